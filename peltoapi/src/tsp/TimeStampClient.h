#pragma once
// The RFC 3161 client of the signing library: a request for a digest (with a
// random nonce, asking for the TSA's certificate), its exchange over
// zvplatform's HTTP client, and the reader that decides whether a reply
// answers that request. Only a reply that passes the reader reaches a
// caller.

#include <peltoapi/ossl/Ossl.h>
#include <zvplatform/http.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::tsp {

// A TimeStampReq as sent, and what its reply must echo.
struct Request {
    int digestNid = 0;                 // NID_sha256, ...
    std::vector<unsigned char> imprint; // the digest to be stamped
    std::vector<unsigned char> nonce;   // the DER of the nonce INTEGER
    std::vector<unsigned char> der;     // the encoding sent
};

// A request for `imprint`, a digest with `digestNid` (whose length it must
// have), with a fresh random nonce of 64 bits and certReq. Throws
// peltoapi::Error (PELTO_E_UNSUPPORTED_DIGEST, PELTO_E_INVALID_ARGUMENT for
// a digest of the wrong length, PELTO_E_INTERNAL).
Request makeRequest(int digestNid, std::span<const unsigned char> imprint);

// The request a DER TimeStampReq stands for (the fuzz harness feeds replies
// to requests made elsewhere). Throws peltoapi::Error (PELTO_E_FORMAT) when
// `der` is no TimeStampReq with a nonce.
Request requestFromDer(std::span<const unsigned char> der);

// Whether `reply` answers `request`: a TimeStampResp (DER, nothing after
// it) whose status is granted (0; grantedWithMods is not taken, as the
// token may then differ from what was asked), with a time-stamp token whose
// TSTInfo carries the request's imprint, digest and nonce, signed by the
// certificate it carries with a signature that holds (signature value,
// signed attributes, message digest, ESS signing-certificate). Whether that certificate is trusted is for the checks.
// PELTO_OK, PELTO_E_TSA_REJECTED (a status other than granted) or
// PELTO_E_TSA_REPLY; `why` (when given) says why, for the trace.
int readReply(const Request& request, std::span<const unsigned char> reply, std::string* why = nullptr);

// The TimeStampToken (DER ContentInfo) of a reply that readReply took.
// Throws peltoapi::Error (PELTO_E_TSA_REPLY) for a reply without one.
std::vector<unsigned char> tokenOf(std::span<const unsigned char> reply);

// Whether `token` (DER) is a time-stamp token whose signature holds (as
// readReply asks of a reply's token) and whose imprint is the digest of
// `data` with the token's own digest algorithm, one of SHA-1, SHA-2 or
// RIPEMD-160. PELTO_OK or PELTO_E_TSA_REPLY; `why` (when given) says why.
int checkTokenOver(std::span<const unsigned char> token, std::span<const unsigned char> data,
                   std::string* why = nullptr);

// Sends `request` to `url` and reads the reply, which may hold at most
// `capacity` bytes. PELTO_OK with the reply's bytes in `reply`, or:
// PELTO_E_TSA_URL (not an http or https address), PELTO_E_TSA_CONNECT (no
// connection, a server certificate refused, the time-out passed),
// PELTO_E_TSA_HTTP (another HTTP status than 200), PELTO_E_BUFFER_TOO_SMALL
// (a longer reply), and the codes of readReply; `reply` is empty then.
int exchange(const std::string& url, const Request& request, const zv::platform::NetworkOptions& network,
             std::size_t capacity, std::vector<unsigned char>& reply, std::string* why = nullptr);

} // namespace peltoapi::tsp
