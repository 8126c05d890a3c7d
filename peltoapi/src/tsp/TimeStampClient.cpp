/*
 * Builds RFC 3161 time-stamp requests, sends them over HTTP and judges what comes back. A Request
 * carries the digest, the nonce and the encoded query from makeRequest or requestFromDer to
 * readReply, which holds the reply against it; exchange ties sending and checking together.
 * tokenOf takes the token out of a reply, and checkTokenOver tests a token against the data
 * itself, with no request needed. Building and extracting throw Error, while the checks return a
 * PELTO_ code and put the reason in `why`.
 */
#include "tsp/TimeStampClient.h"

#include "Error.h"
#include "cms/CmsContent.h"
#include "peltoapi.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace peltoapi::tsp {

namespace {

// Copies the content, so the result outlives the OpenSSL object it came from; a null string gives
// an empty vector.
std::vector<unsigned char> bytesOf(const ASN1_STRING* s)
{
    if (s == nullptr) return {};
    const unsigned char* p = ASN1_STRING_get0_data(s);
    return std::vector<unsigned char>(p, p + ASN1_STRING_length(s));
}

// The DER of an INTEGER: equal numbers have equal encodings.
std::vector<unsigned char> integerDer(const ASN1_INTEGER* value)
{
    // OpenSSL's encoder takes a non-const pointer but does not change the value. The number 5
    // becomes 02 01 05, so nonces can be compared as plain bytes whatever their length.
    return ossl::encode(i2d_ASN1_INTEGER, const_cast<ASN1_INTEGER*>(value));
}

int digestNidOf(const TS_MSG_IMPRINT* imprint)
{
    // Points into the imprint's algorithm and is not freed here. It stays null when there is no
    // algorithm, which ends as NID_undef.
    const ASN1_OBJECT* object = nullptr;
    const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(const_cast<TS_MSG_IMPRINT*>(imprint));
    if (algorithm != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    return object != nullptr ? OBJ_obj2nid(object) : NID_undef;
}

// Lets a check report and return in one statement; callers that want no reason pass null. `why` is
// written on failure only, so its old text survives a success.
int fail(int code, std::string reason, std::string* why)
{
    if (why != nullptr) *why = std::move(reason);
    return code;
}

// An http or https address with something after the scheme; libcurl judges
// the rest.
bool plausibleUrl(const std::string& url)
{
    std::string scheme;
    const auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (scheme == "http" || scheme == "https") && url.size() > colon + 3;
}

} // namespace

// Takes a digest already computed, not the data. A wrong digest or length is the caller's error
// and is thrown before anything is allocated; later failures are PELTO_E_INTERNAL.
Request makeRequest(int digestNid, std::span<const unsigned char> imprint)
{
    const EVP_MD* md = EVP_get_digestbynid(digestNid);
    if (md == nullptr) {
        ossl::clearErrors();
        throw Error(PELTO_E_UNSUPPORTED_DIGEST, "no digest of NID " + std::to_string(digestNid));
    }
    // The length must match the algorithm exactly, so SHA-256 takes 32 bytes and no others.
    if (imprint.size() != static_cast<std::size_t>(EVP_MD_get_size(md))) {
        throw Error(PELTO_E_INVALID_ARGUMENT, "a digest of " + std::to_string(imprint.size()) + " bytes for " +
                                                  OBJ_nid2sn(digestNid));
    }
    // Only builds the Error with OpenSSL's reasons in it; the caller throws it.
    const auto failed = [](const char* what) { return Error(PELTO_E_INTERNAL, ossl::takeErrors(what)); };

    ossl::Ptr<X509_ALGOR> algorithm(X509_ALGOR_new());
    ossl::Ptr<TS_MSG_IMPRINT> messageImprint(TS_MSG_IMPRINT_new());
    ossl::Ptr<TS_REQ> request(TS_REQ_new());
    ossl::Ptr<BIGNUM> random(BN_new());
    if (!algorithm || !messageImprint || !request || !random) throw failed("no memory for the request");
    X509_ALGOR_set_md(algorithm.get(), md);
    // OpenSSL's setters copy what they are given, so each Ptr here still frees its own object.
    if (TS_MSG_IMPRINT_set_algo(messageImprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(messageImprint.get(), const_cast<unsigned char*>(imprint.data()),
                               static_cast<int>(imprint.size())) != 1 ||
        TS_REQ_set_version(request.get(), 1) != 1 || TS_REQ_set_msg_imprint(request.get(), messageImprint.get()) != 1) {
        throw failed("the request cannot be built");
    }
    // 64 random bits: a replayed reply carries another nonce.
    if (BN_rand(random.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1) throw failed("no random nonce");
    ossl::Ptr<ASN1_INTEGER> nonce(BN_to_ASN1_INTEGER(random.get(), nullptr));
    // Asking for the certificate matters later: readReply needs the signer's certificate inside
    // the token to verify the signature.
    if (!nonce || TS_REQ_set_nonce(request.get(), nonce.get()) != 1 || TS_REQ_set_cert_req(request.get(), 1) != 1) {
        throw failed("the nonce cannot be set");
    }

    // The nonce is kept encoded, in the form in which readReply compares it.
    Request result;
    result.digestNid = digestNid;
    result.imprint.assign(imprint.begin(), imprint.end());
    result.nonce = integerDer(nonce.get());
    result.der = ossl::encode(i2d_TS_REQ, request.get());
    if (result.der.empty() || result.nonce.empty()) throw failed("the request cannot be encoded");
    return result;
}

// Rebuilds a Request from stored or foreign bytes so that readReply can check a reply to it. A
// request without a nonce is refused, because the reply could then not be tied to it.
Request requestFromDer(std::span<const unsigned char> der)
{
    const unsigned char* p = der.data();
    ossl::Ptr<TS_REQ> request(d2i_TS_REQ(nullptr, &p, static_cast<long>(der.size())));
    ossl::clearErrors();
    // The decoder moves `p` past what it read, so anything short of the end means trailing bytes.
    if (!request || p != der.data() + der.size()) throw Error(PELTO_E_FORMAT, "no TimeStampReq");
    const ASN1_INTEGER* nonce = TS_REQ_get_nonce(request.get());
    TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(request.get());
    if (nonce == nullptr || imprint == nullptr) throw Error(PELTO_E_FORMAT, "a TimeStampReq without nonce");
    Request result;
    result.digestNid = digestNidOf(imprint);
    result.imprint = bytesOf(TS_MSG_IMPRINT_get_msg(imprint));
    result.nonce = integerDer(nonce);
    // The given bytes are kept rather than encoded anew, so exchange sends exactly these.
    result.der.assign(der.begin(), der.end());
    return result;
}

// Runs from plain field comparisons to the costly signature check, and stops at the first
// mismatch. PELTO_OK means that the token answers this request and its signature verifies.
int readReply(const Request& request, std::span<const unsigned char> reply, std::string* why)
{
    const unsigned char* p = reply.data();
    ossl::Ptr<TS_RESP> response(d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.size())));
    ossl::clearErrors();
    if (!response) return fail(PELTO_E_TSA_REPLY, "the reply is no TimeStampResp", why);
    if (p != reply.data() + reply.size()) return fail(PELTO_E_TSA_REPLY, "bytes after the TimeStampResp", why);

    const ASN1_INTEGER* status = TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get()));
    // A missing status becomes -1 and is rejected like any other non-zero value. Status 1, granted
    // with modifications, is rejected too: only 0 passes.
    const long value = status != nullptr ? ASN1_INTEGER_get(status) : -1;
    if (value != 0) {
        ossl::clearErrors();
        return fail(PELTO_E_TSA_REJECTED, "the reply's status is " + std::to_string(value) + ", not granted", why);
    }
    // Both pointers belong to `response` and are valid only as long as it lives.
    PKCS7* token = TS_RESP_get_token(response.get());
    TS_TST_INFO* info = TS_RESP_get_tst_info(response.get());
    if (token == nullptr || info == nullptr) return fail(PELTO_E_TSA_REPLY, "a granted reply without token", why);

    if (TS_TST_INFO_get_version(info) != 1) {
        return fail(PELTO_E_TSA_REPLY, "a TSTInfo of another version", why);
    }
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
    if (imprint == nullptr || digestNidOf(imprint) != request.digestNid) {
        return fail(PELTO_E_TSA_REPLY, "the token stamps a digest of another algorithm", why);
    }
    if (bytesOf(TS_MSG_IMPRINT_get_msg(imprint)) != request.imprint) {
        return fail(PELTO_E_TSA_REPLY, "the token stamps another digest", why);
    }
    const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(info);
    if (nonce == nullptr || integerDer(nonce) != request.nonce) {
        return fail(PELTO_E_TSA_REPLY, "the token carries another nonce (a replayed reply?)", why);
    }

    // The verifier works on bytes, so the decoded token is encoded again.
    const std::vector<unsigned char> tokenDer = ossl::encode(i2d_PKCS7, token);
    ossl::clearErrors();
    if (tokenDer.empty()) return fail(PELTO_E_TSA_REPLY, "the token cannot be encoded", why);
    std::string reason;
    const int verified = cms::verifyEmbeddedContent(tokenDer, &reason);
    // The signer's certificate is looked for among the token's own only: a
    // token without it (the request always asks for it) does not hold.
    if (verified != PELTO_OK) return fail(PELTO_E_TSA_REPLY, "the token's signature does not hold: " + reason, why);
    return PELTO_OK;
}

// Extraction only: status, digest, nonce and signature are not looked at here, so a reply should
// have passed readReply first.
std::vector<unsigned char> tokenOf(std::span<const unsigned char> reply)
{
    const unsigned char* p = reply.data();
    ossl::Ptr<TS_RESP> response(d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.size())));
    ossl::clearErrors();
    PKCS7* token = response ? TS_RESP_get_token(response.get()) : nullptr;
    // The encoding is a copy, needed because the token is freed together with `response`.
    std::vector<unsigned char> der = token != nullptr ? ossl::encode(i2d_PKCS7, token) : std::vector<unsigned char>{};
    ossl::clearErrors();
    if (der.empty()) throw Error(PELTO_E_TSA_REPLY, "the reply carries no time-stamp token");
    return der;
}

// Ties a token to the data long after the exchange, when no request or nonce is at hand. The token
// names the digest algorithm, the data is hashed with it, and the two digests must agree before
// the signature is verified.
int checkTokenOver(std::span<const unsigned char> token, std::span<const unsigned char> data, std::string* why)
{
    const unsigned char* p = token.data();
    ossl::Ptr<PKCS7> pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(token.size())));
    ossl::clearErrors();
    if (!pkcs7 || p != token.data() + token.size()) return fail(PELTO_E_TSA_REPLY, "no time-stamp token", why);
    // Gives a new object, unlike the getters on a TS_RESP, so it needs an owner of its own.
    ossl::Ptr<TS_TST_INFO> info(PKCS7_to_TS_TST_INFO(pkcs7.get()));
    ossl::clearErrors();
    if (!info) return fail(PELTO_E_TSA_REPLY, "a token without TSTInfo", why);
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
    const int nid = imprint != nullptr ? digestNidOf(imprint) : NID_undef;
    // The token chooses the algorithm, so the choice is limited to this list before hashing; one
    // stamped with MD5 is refused here.
    static constexpr int kStamped[] = {NID_sha1, NID_sha256, NID_sha384, NID_sha512, NID_ripemd160};
    if (std::find(std::begin(kStamped), std::end(kStamped), nid) == std::end(kStamped)) {
        return fail(PELTO_E_TSA_REPLY, "the token stamps a digest of an algorithm not taken", why);
    }
    const EVP_MD* md = EVP_get_digestbynid(nid);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (md == nullptr || EVP_Digest(data.data(), data.size(), digest, &length, md, nullptr) != 1) {
        ossl::clearErrors();
        return fail(PELTO_E_TSA_REPLY, std::string("no digest ") + OBJ_nid2sn(nid) + " here", why);
    }
    // The vectors compare by length as well as content, so a shortened digest in the token does
    // not match.
    if (bytesOf(TS_MSG_IMPRINT_get_msg(imprint)) != std::vector<unsigned char>(digest, digest + length)) {
        return fail(PELTO_E_TSA_REPLY, "the token stamps another digest", why);
    }
    std::string reason;
    if (cms::verifyEmbeddedContent(token, &reason) != PELTO_OK) {
        return fail(PELTO_E_TSA_REPLY, "the token's signature does not hold: " + reason, why);
    }
    return PELTO_OK;
}

int exchange(const std::string& url, const Request& request, const zv::platform::NetworkOptions& network,
             std::size_t capacity, std::vector<unsigned char>& reply, std::string* why)
{
    // Emptied first and filled only after readReply accepts the answer, so a failed call leaves no
    // unchecked bytes with the caller.
    reply.clear();
    if (!plausibleUrl(url)) return fail(PELTO_E_TSA_URL, "not an http or https address: " + url, why);
    // A view into the request, not a copy; `request` has to stay alive and unchanged during the
    // post.
    const std::string_view body(reinterpret_cast<const char*>(request.der.data()), request.der.size());
    const zv::platform::HttpReply answer =
        zv::platform::httpPost(url, body, "application/timestamp-query", network, capacity);
    switch (answer.failure) {
    case zv::platform::HttpFailure::None: break;
    case zv::platform::HttpFailure::Url: return fail(PELTO_E_TSA_URL, answer.error, why);
    case zv::platform::HttpFailure::Connect: return fail(PELTO_E_TSA_CONNECT, answer.error, why);
    case zv::platform::HttpFailure::Status: return fail(PELTO_E_TSA_HTTP, answer.error, why);
    // `capacity` is the caller's limit on the reply, hence the buffer code rather than a network
    // one.
    case zv::platform::HttpFailure::TooLarge: return fail(PELTO_E_BUFFER_TOO_SMALL, answer.error, why);
    case zv::platform::HttpFailure::Other: return fail(PELTO_E_TSA_CONNECT, answer.error, why);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(answer.body.data());
    const int code = readReply(request, std::span(bytes, answer.body.size()), why);
    if (code != PELTO_OK) return code;
    reply.assign(bytes, bytes + answer.body.size());
    return PELTO_OK;
}

} // namespace peltoapi::tsp
