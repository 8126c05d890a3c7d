#pragma once
// The simplest entry point of the De-Mail reader: static operations that
// take file paths as zero-terminated strings, load the message or mailbox
// themselves through DeMailVerifier, copy the requested values into the
// caller's buffers or into maps they allocate for the caller, and free
// everything else before they return. No DeMail reaches the caller.
//
// Results are the codes of DeMailVerifier, plus PATH_TOO_LONG. A path
// longer than MAX_PATH_LENGTH characters, or a null path, is refused before
// any file is touched: PATH_TOO_LONG, an empty map, or -1 from the count.
// Maps are allocated with new; the caller owns and deletes them.
//
// Buffers: each length argument holds the capacity of its buffer on entry.
// A value that does not fit is not copied (the buffer is left untouched):
// the result is DeMailVerifier::BUFFER_TOO_SMALL and the length receives
// the size needed. A value that fits is copied and the rest of the stated
// capacity is filled with zero bytes. Nothing is ever written beyond a
// stated capacity.

#include <cstddef>
#include <map>
#include <string>

class CPeltoDemail {
public:
    static constexpr int PATH_TOO_LONG = -1007;
    // Characters of a path, without its terminating zero.
    static constexpr std::size_t MAX_PATH_LENGTH = 256;

    CPeltoDemail() = default;
    CPeltoDemail(const CPeltoDemail&) = default;
    CPeltoDemail& operator=(const CPeltoDemail&) = default;

    // Header name (lower case) to raw header field, of the whole file; an
    // empty map when the file cannot be loaded or is no De-Mail.
    static std::map<std::string, std::string>* getDeMailHeaderMap(const char* path);
    // The same for the message at the byte range `start` to `end` of a
    // mailbox file (DeMailVerifier::LoadDeMail takes the range).
    static std::map<std::string, std::string>* getDeMailInBoxHeaderMap(const char* path, long start, long end);

    // Hands out, each only when its length pointer is not null, the
    // signature (b= of a signed message), the signer certificate (DER) and
    // the header data that b= covers. A null buffer asks for the length
    // only. A message that is not signed has signature and certificate
    // length 0. The result is the first failure of the three steps (a
    // later step's success never hides it); with no failure it is SUCCESS
    // when a step ran, else the result of loading (SUCCESS or
    // INVALID_LINEBREAKS). A failure to load returns its code at once.
    static int getDeMailInBoxSignatureDataIntern(const char* path, long start, long end, unsigned char* signature,
                                                 unsigned long* signatureLength, unsigned char* certificate,
                                                 unsigned long* certificateLength, unsigned char* data,
                                                 unsigned long* dataLength);

    // The lower-cased version of the message file into `version` (with a
    // terminating zero when `capacity` has room for one). The result
    // combines the codes of loading and of DeMailVerifier::GetDeMailVersion
    // by bitwise or: 0x40000101 is LF line breaks and a version other than
    // "1.0".
    static int getDeMailVersion(const char* path, char* version, unsigned long capacity);

    // The number of messages of the mailbox file (0 when it cannot be
    // opened).
    static int getMailBoxItemCount(const char* path);
    // The item map of DeMailVerifier::GetMailBoxItems.
    static std::map<std::string, std::string>* getMailBoxItems(const char* path);
    // DeMailVerifier::SaveDeMailFromBox.
    static int saveDeMailFromMailBox(const char* boxPath, const char* outPath, long start, long end);
};
