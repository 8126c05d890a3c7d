#pragma once
// One RFC 3161 exchange of the signing layer: the request for a digest is
// posted to the service address over zvplatform's HTTP client (https with
// certificate checks), with the time-outs, proxy and CA file of the
// [Network] section of peltoapi.conf, and the token is taken out of the
// reply. A reply counts only when it is read whole (at most 64 KiB), its
// status is granted (0), and its token echoes the request's digest,
// algorithm and nonce; the token's signature is the signing library's to
// check when it merges the token.

#include "peltoapiext/timestamp/TimestampRequest.h"
#include "peltoapiext/timestamp/URL.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::timestamp {

class CTimestampService {
public:
    static constexpr std::size_t kMaxReply = 64 * 1024;

    // Makes the request and runs execute() at once. `address` is not owned
    // and must outlive the service (execute() reads it); `digest` is read
    // during the constructor only.
    CTimestampService(const entities::URL* address, const unsigned char* digest, int algorithm);
    ~CTimestampService();
    CTimestampService(const CTimestampService&) = delete;
    CTimestampService& operator=(const CTimestampService&) = delete;

    // One request-reply exchange; true when a reply was taken (see above).
    bool execute();

    bool isFailed() const { return failed_; }
    // The reply's status; -1 when none was read.
    int getStatus() const { return status_; }
    const unsigned char* getToken() const { return token_.data(); }
    int getTokenLength() const { return static_cast<int>(token_.size()); }
    const std::vector<unsigned char>& getReply() const { return reply_; }
    // Why the exchange failed (English, for the trace); empty when it did not.
    const std::string& getErrorText() const { return errorText_; }
    const entities::CTimestampRequest& getRequest() const { return *request_; }

    // The reply reader: whether `reply` (a DER TimeStampResp, nothing after
    // it) answers `request`. `status` gets the reply's status (-1 when the
    // bytes hold none), `token` the whole TimeStampToken when the reply is
    // taken, `why` the reason when it is not. Never throws for any bytes.
    static bool readReply(std::span<const unsigned char> reply, const entities::CTimestampRequest& request,
                          int& status, std::vector<unsigned char>& token, std::string& why);

private:
    const entities::URL* address_;
    std::unique_ptr<entities::CTimestampRequest> request_;
    std::vector<unsigned char> reply_;
    std::vector<unsigned char> token_;
    std::string errorText_;
    int status_ = -1;
    bool failed_ = false;
};

} // namespace peltoapi::timestamp
