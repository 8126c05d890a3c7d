/*
 * Obtains a timestamp token for a digest over HTTP and keeps it only if it answers the request
 * that was sent. Constructing the service runs the whole exchange: the request is built, execute()
 * posts it, and readReply() walks the DER reply and compares it with that same request. The
 * outcome lands in status_, token_, errorText_ and failed_.
 */
#include "peltoapiext/timestamp/TimestampService.h"

#include "Loggers.h"
#include "timestamp/NetworkSettings.h"

#include <zvplatform/der.h>
#include <zvplatform/http.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>

namespace peltoapi::timestamp {

namespace der = zv::platform::der;

namespace {

// Content octets of id-signedData (1.2.840.113549.1.7.2) and of
// id-ct-TSTInfo (1.2.840.113549.1.9.16.1.4).
constexpr std::array<unsigned char, 9> kSignedData = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
// The first octet folds two arcs into one, 40 * 1 + 2 = 0x2A. Larger arcs take seven bits per
// octet, with the top bit set on all but the last, so 840 = 6 * 128 + 72 becomes 0x86 0x48.
constexpr std::array<unsigned char, 11> kTstInfo = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                                    0x01, 0x09, 0x10, 0x01, 0x04};

// Differing lengths compare unequal too, so a mere prefix of an identifier or digest does not
// match.
bool equal(der::Bytes a, std::span<const unsigned char> b) { return std::ranges::equal(a, b); }

// The child `index` of `element` with identifier `tag`; throws der::Malformed
// when it is missing or of another kind.
der::Element child(const std::vector<der::Element>& children, std::size_t index, unsigned char tag, const char* what)
{
    // The index is tested first, so a sequence that is too short throws instead of being read past
    // its end.
    if (index >= children.size() || children[index].tag != tag) throw der::Malformed(std::string("no ") + what);
    return children[index];
}

// The value of a small non-negative INTEGER; -1 for any other.
int smallInteger(const der::Element& integer)
{
    const der::Bytes v = integer.content;
    // A set top bit marks a negative number, and three octets reach at most 0x7FFFFF, which fits
    // an int. The octets 02 01 give 2 * 256 + 1 = 513.
    if (v.empty() || v.size() > 3 || (v[0] & 0x80u) != 0) return -1;
    int value = 0;
    for (const unsigned char b : v) value = (value << 8) | b;
    return value;
}

// The TSTInfo a TimeStampToken carries, as its children.
std::vector<der::Element> tstInfoOf(der::Bytes token)
{
    const der::Element contentInfo = der::read(token);
    if (contentInfo.tag != 0x30) throw der::Malformed("the token is no ContentInfo");
    const auto top = der::children(contentInfo);
    if (!equal(child(top, 0, 0x06, "content type").content, kSignedData)) {
        throw der::Malformed("the token is no signed data");
    }
    const auto explicitContent = der::children(child(top, 1, 0xA0, "content"));
    const auto signedData = der::children(child(explicitContent, 0, 0x30, "SignedData"));
    // Index 2, because the version and the digest algorithms come before it in SignedData.
    const auto encapsulated = der::children(child(signedData, 2, 0x30, "encapsulated content"));
    if (!equal(child(encapsulated, 0, 0x06, "encapsulated content type").content, kTstInfo)) {
        throw der::Malformed("the token's content is no TSTInfo");
    }
    const auto wrapped = der::children(child(encapsulated, 1, 0xA0, "TSTInfo"));
    const der::Element octets = child(wrapped, 0, 0x04, "TSTInfo octets");
    // The octet string holds a DER encoding of its own, so it is read afresh; the size test below
    // refuses octets after the TSTInfo.
    const der::Element info = der::read(octets.content);
    if (info.tag != 0x30 || info.whole.size() != octets.content.size()) throw der::Malformed("no TSTInfo");
    return der::children(info);
}

} // namespace

CTimestampService::CTimestampService(const entities::URL* address, const unsigned char* digest, int algorithm)
    : address_(address)
{
    try {
        request_ = std::make_unique<entities::CTimestampRequest>(digest, algorithm);
    } catch (const std::exception& e) {
        ZV_TRACE_ERROR(loggers::TimestampService(), "the request cannot be made: " << e.what());
        errorText_ = e.what();
        failed_ = true;
        // Going on to execute() would clear the text just stored and replace it with "no request".
        return;
    }
    if (!execute()) failed_ = true;
}

CTimestampService::~CTimestampService() = default;

// Earlier results are cleared first, so a failed run leaves no token of a previous one behind.
// Returns true only once readReply() has accepted the reply.
bool CTimestampService::execute()
{
    ZV_TRACE_INFO(loggers::TimestampService(), "entering execute");
    reply_.clear();
    token_.clear();
    status_ = -1;
    errorText_.clear();
    const auto failure = [this](std::string why) {
        errorText_ = std::move(why);
        failed_ = true;
        ZV_TRACE_DEBUG(loggers::TimestampService(), "Http connection finished");
        return false;
    };
    if (request_ == nullptr) return failure("no request");
    if (address_ == nullptr || address_->isError()) return failure("no usable address");
    std::string settingsError;
    const auto network = networkSettings(settingsError);
    if (!network) {
        ZV_TRACE_ERROR(loggers::TimestampService(), "the network settings cannot be read: " << settingsError);
        return failure(settingsError);
    }

    ZV_TRACE_DEBUG(loggers::TimestampService(), "open HTTP connection");
    const auto& body = request_->getBytes();
    // The length goes along with the pointer because DER is binary and may contain zero octets.
    const zv::platform::HttpReply answer = zv::platform::httpPost(
        address_->toString(), std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
        "application/timestamp-query", *network, kMaxReply);
    ZV_TRACE_DEBUG(loggers::TimestampService(), "status code=" << answer.status);
    if (!answer.ok) {
        if (answer.failure == zv::platform::HttpFailure::Status) {
            ZV_TRACE_ERROR(loggers::TimestampService(), "post operation return " << answer.status);
        } else {
            ZV_TRACE_ERROR(loggers::TimestampService(), "HTTP connection error occured: " << answer.error);
        }
        return failure(answer.error.empty() ? "unknown network error occured" : answer.error);
    }
    reply_.assign(answer.body.begin(), answer.body.end());
    std::string why;
    if (!readReply(reply_, *request_, status_, token_, why)) {
        ZV_TRACE_ERROR(loggers::TimestampService(), "the reply is not taken: " << why);
        return failure(why);
    }
    ZV_TRACE_DEBUG(loggers::TimestampService(), "Http connection finished");
    return true;
}

// The token is assigned last, after the comparisons have passed; until then it stays empty. The
// status keeps the number read even when the result is false, and is -1 if none could be read.
bool CTimestampService::readReply(std::span<const unsigned char> reply, const entities::CTimestampRequest& request,
                                  int& status, std::vector<unsigned char>& token, std::string& why)
{
    status = -1;
    token.clear();
    try {
        const der::Element response = der::read(reply);
        if (response.tag != 0x30 || response.whole.size() != reply.size()) {
            throw der::Malformed("the reply is not one TimeStampResp");
        }
        const auto parts = der::children(response);
        const auto statusInfo = der::children(child(parts, 0, 0x30, "PKIStatusInfo"));
        status = smallInteger(child(statusInfo, 0, 0x02, "status"));
        // Only 0 passes; 1, which RFC 3161 calls granted with modifications, is refused as well.
        // This comes before the token is looked for, since a refusal need not carry one.
        if (status != 0) {
            why = "the reply's status is " + std::to_string(status) + ", not granted";
            return false;
        }
        if (parts.size() != 2) throw der::Malformed("a granted reply without one token");
        const der::Element tokenElement = child(parts, 1, 0x30, "token");
        const auto info = tstInfoOf(tokenElement.whole);
        if (smallInteger(child(info, 0, 0x02, "TSTInfo version")) != 1) {
            throw der::Malformed("a TSTInfo of another version");
        }
        const auto imprint = der::children(child(info, 2, 0x30, "message imprint"));
        const auto algorithm = der::children(child(imprint, 0, 0x30, "hash algorithm"));
        if (!equal(child(algorithm, 0, 0x06, "algorithm").content, request.getAlgorithmOid())) {
            why = "the token stamps a digest of another algorithm";
            return false;
        }
        if (!equal(child(imprint, 1, 0x04, "hashed message").content, request.getDigest())) {
            why = "the token stamps another digest";
            return false;
        }
        // The results are dropped; the calls throw if either field is missing. They also guarantee
        // at least five children, without which info.begin() + 5 below would point past the end.
        child(info, 3, 0x02, "serial number");
        child(info, 4, 0x18, "time");
        // After serial number and time: accuracy, ordering, then the nonce,
        // the first INTEGER there.
        const auto nonce = std::find_if(info.begin() + 5, info.end(),
                                        [](const der::Element& e) { return e.tag == 0x02; });
        // Compared octet by octet, so getNonce() has to yield the INTEGER's content exactly as
        // encoded, any leading zero included.
        if (nonce == info.end() || !equal(nonce->content, request.getNonce())) {
            why = "the token carries another nonce, or none";
            return false;
        }
        token.assign(tokenElement.whole.begin(), tokenElement.whole.end());
        return true;
    } catch (const der::Malformed& e) {
        why = e.what();
        return false;
    }
}

} // namespace peltoapi::timestamp
