// Entry points of the main library that fetch RFC 3161 time stamps: for
// data the library digests, and for a digest the caller made
// (TimestampCalls.h, shared with the reader side).

#include "EntryPoint.h"

#include "TimestampCalls.h"

extern "C" {

int GetTimestampRFC3161(const unsigned char* data, int len, const char* url, int hash, unsigned char* reply,
                        int* replyLen)
{
    return peltoapi::detail::timestampOfData("GetTimestampRFC3161", data, len, url, hash, reply, replyLen);
}

int GetTimestampRFC3161FromHash(const unsigned char* digest, int dlen, const char* url, int hash,
                                unsigned char* reply, int* replyLen)
{
    return peltoapi::detail::timestampOfDigest("GetTimestampRFC3161FromHash", digest, dlen, url, hash, reply,
                                               replyLen);
}

} // extern "C"
