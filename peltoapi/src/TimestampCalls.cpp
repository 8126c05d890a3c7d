// The RFC 3161 requests of both libraries (TimestampCalls.h).

#include "TimestampCalls.h"

#include "CallSettings.h"
#include "Digest.h"
#include "entry.h"
#include "trace/Trace.h"
#include "tsp/TimeStampClient.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace peltoapi::detail {

namespace {

// The digest of a number as GetTimestampRFC3161 takes it: 0-4 as the
// header says, MD5 refused (anyone who can make collisions could have any
// document stamped), any other number SHA-256.
int digestForData(int hash)
{
    switch (hash) {
    case PELTO_HASH_SHA1: return NID_sha1;
    case PELTO_HASH_SHA256: return NID_sha256;
    case PELTO_HASH_SHA384: return NID_sha384;
    case PELTO_HASH_SHA512: return NID_sha512;
    case PELTO_HASH_RIPEMD160: return NID_ripemd160;
    case PELTO_HASH_MD5:
        throw Error(PELTO_E_UNSUPPORTED_DIGEST, "MD5 is not stamped");
    default: return NID_sha256;
    }
}

// The digest of a number and a digest length as GetTimestampRFC3161FromHash
// takes them: 0-4 must have their own length; another number (not MD5)
// goes by the length, where 20 bytes could be SHA-1 or RIPEMD-160 and is
// refused with every other length.
int digestForHash(int hash, int length)
{
    struct Known {
        int hash;
        int nid;
        int length;
    };
    static constexpr Known kKnown[] = {{PELTO_HASH_SHA1, NID_sha1, 20},
                                       {PELTO_HASH_SHA256, NID_sha256, 32},
                                       {PELTO_HASH_SHA384, NID_sha384, 48},
                                       {PELTO_HASH_SHA512, NID_sha512, 64},
                                       {PELTO_HASH_RIPEMD160, NID_ripemd160, 20}};
    if (hash == PELTO_HASH_MD5) throw Error(PELTO_E_UNSUPPORTED_DIGEST, "MD5 is not stamped");
    for (const Known& k : kKnown) {
        if (k.hash != hash) continue;
        if (length != k.length) {
            throw Error(PELTO_E_INVALID_ARGUMENT, "a digest of " + std::to_string(length) +
                                                                " bytes for digest number " + std::to_string(hash));
        }
        return k.nid;
    }
    switch (length) {
    case 32: return NID_sha256;
    case 48: return NID_sha384;
    case 64: return NID_sha512;
    default:
        throw Error(PELTO_E_UNSUPPORTED_DIGEST, "no digest of " + std::to_string(length) +
                                                              " bytes can be told for digest number " +
                                                              std::to_string(hash));
    }
}

// One time-stamp call: `imprint` gives the digest to be stamped (it may
// throw for its arguments). The reply reaches `reply` only whole and only
// when it answers the request; *replyLen is 0 on every failure.
template <class Imprint>
int timestampCall(const char* entry, const char* url, unsigned char* reply, int* replyLen, Imprint&& imprint) noexcept
{
    if (replyLen != nullptr) *replyLen = 0;
    const int rc = guarded(entry, [&] {
        if (reply == nullptr || replyLen == nullptr) return PELTO_E_INVALID_ARGUMENT;
        const auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (url == nullptr || *url == '\0') return PELTO_E_TSA_URL;
        int nid = NID_undef;
        const std::vector<unsigned char> digest = imprint(nid);
        const auto request = tsp::makeRequest(nid, digest);
        std::vector<unsigned char> bytes;
        std::string why;
        const int code = tsp::exchange(url, request, networkOptions(*settings),
                                                 PELTO_TSR_REPLY_CAPACITY, bytes, &why);
        if (code != PELTO_OK) {
            trace(kTraceError, entry, why);
            return code;
        }
        std::memcpy(reply, bytes.data(), bytes.size());
        *replyLen = static_cast<int>(bytes.size());
        trace(kTraceDebug, entry, std::string("reply of ") + std::to_string(bytes.size()) + " bytes with " +
                                      OBJ_nid2sn(nid));
        return PELTO_OK;
    });
    traceResult(entry, url != nullptr ? url : "(null)", rc);
    return rc;
}

} // namespace

int timestampOfData(const char* entry, const unsigned char* data, int len, const char* url, int hash,
                    unsigned char* reply, int* replyLen) noexcept
{
    return timestampCall(entry, url, reply, replyLen, [&](int& nid) {
        if (len < 0 || (data == nullptr && len > 0)) {
            throw Error(PELTO_E_INVALID_ARGUMENT, "no data of " + std::to_string(len) + " bytes");
        }
        if (len > PELTO_TSR_MAX_DATA) {
            throw Error(PELTO_E_TOO_LARGE, std::to_string(len) + " bytes of data; stamp their digest");
        }
        nid = digestForData(hash);
        Digest digest(EVP_get_digestbynid(nid));
        if (len > 0) digest.update(std::span(data, static_cast<std::size_t>(len)));
        return digest.finish();
    });
}

int timestampOfDigest(const char* entry, const unsigned char* digest, int dlen, const char* url, int hash,
                      unsigned char* reply, int* replyLen) noexcept
{
    return timestampCall(entry, url, reply, replyLen, [&](int& nid) {
        if (digest == nullptr || dlen <= 0) {
            throw Error(PELTO_E_INVALID_ARGUMENT, "no digest");
        }
        nid = digestForHash(hash, dlen);
        return std::vector<unsigned char>(digest, digest + dlen);
    });
}

} // namespace peltoapi::detail
