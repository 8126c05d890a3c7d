#pragma once
// The static entry class of the De-Mail reader: loading a message from a
// file or from a byte range of a mailbox file, splitting a mailbox into its
// messages, copying one message out of a mailbox, the values of a loaded
// message handed out into the caller's buffers, and the checks of a loaded
// message against the rules of De-Mail version "1.0". No object is made.
//
// Results are int codes; the warning and failure codes share the bit
// 0x40000000 and differ in the others, so that they combine by bitwise or
// (0x40000101: line breaks and version). A caller tests for one with
// (result & CODE) == CODE.
//
// Buffers of the getters. The byte getters (GetBodyHash, GetSignature,
// GetSignatureCert) take the buffer's capacity in `length` and give back
// the value's length there; with a null buffer only the length is given.
// The text getters take a capacity and add a terminating zero when the
// capacity has room for one after the text. A value that does not fit is
// not copied at all (the buffer is left untouched): the result is
// BUFFER_TOO_SMALL and `length` receives the size needed. Nothing is ever
// written beyond the capacity. A null DeMail* gives NOT_A_DEMAIL and
// touches nothing.

#include <zvtrace/trace.h>

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <vector>

class DeMail;

class DeMailVerifier {
public:
    static constexpr int SUCCESS = 0;
    // The message's version is not "1.0".
    static constexpr int UNSUPPORTED_VERSION = 0x40000001;
    // Not all line breaks of the message are CR LF; it was loaded all the
    // same.
    static constexpr int INVALID_LINEBREAKS = 0x40000100;
    // The value does not fit the caller's buffer; nothing was copied.
    static constexpr int BUFFER_TOO_SMALL = 0x40000200;
    // A file could not be opened, read or written, or an output would
    // replace the mailbox it is copied from.
    static constexpr int FILE_NOT_OPENED = 0x40000400;
    // No message object or out pointer given, the file is not a De-Mail, or
    // the requested value is empty.
    static constexpr int NOT_A_DEMAIL = 0x40002000;

    // Loads the message in the byte range `start` (0 when negative) to
    // `end` (exclusive; the end of the file when negative or beyond it) of
    // the file at `path`. On SUCCESS and INVALID_LINEBREAKS `*mail`
    // receives a new DeMail, which owns the open file and which the caller
    // deletes; on any other result `*mail` is untouched. Only a regular
    // file is opened (a FIFO or device is refused without waiting). A null
    // `mail` gives NOT_A_DEMAIL before any file is touched.
    static int LoadDeMail(const std::string& path, DeMail** mail, long start, long end);
    // Copies the byte range `start` to `end` (as LoadDeMail takes them) of
    // the mailbox into the file `outPath`, with a CR put before every LF
    // that has none in the range; a range is judged on its own, so an LF as
    // its first byte gets a CR. A range beyond the file copies what exists.
    // The output replaces `outPath` atomically: a failure leaves no part of
    // a file. An output that is the mailbox itself (same device and inode,
    // also through another name) is refused with FILE_NOT_OPENED, and the
    // mailbox is left as it is.
    static int SaveDeMailFromBox(const std::string& boxPath, const std::string& outPath, long start, long end);
    // Adds the messages of the mailbox file to `items`: key "START:END"
    // (decimal byte positions, END exclusive), value the separator line
    // ("From " and at least one more character) without its line end, cut
    // at MAX_SEPARATOR_LENGTH bytes. An item starts at the first non-empty
    // line after its separator line and ends where the next separator line
    // begins or at the end of the file. Keys already in the map keep their
    // values; a file that cannot be opened or read adds nothing.
    static void GetMailBoxItems(const std::string& path, std::map<std::string, std::string>* items);

    // The bh= value, decoded: its length is 0 when the token is absent.
    static int GetBodyHash(DeMail* mail, char* buffer, unsigned long& length);
    // The b= value of a signed message, decoded; an empty value gives
    // NOT_A_DEMAIL (and length 0). A message that is not signed has no
    // signature: length 0 and SUCCESS, the buffer untouched.
    static int GetSignature(DeMail* mail, unsigned char* buffer, unsigned long& length);
    // The signer certificate (DER) of a signed message, as GetSignature.
    static int GetSignatureCert(DeMail* mail, unsigned char* buffer, unsigned long& length);
    static int GetDeMailDate(DeMail* mail, char* buffer, unsigned long capacity);
    // Lower case.
    static int GetDeMailHashAlgorithm(DeMail* mail, char* buffer, unsigned long capacity);
    // Lower case; UNSUPPORTED_VERSION (combined with BUFFER_TOO_SMALL when
    // it does not fit) unless it is "1.0". The text is copied either way.
    static int GetDeMailVersion(DeMail* mail, char* buffer, unsigned long capacity);
    // Whether the message must be signed: it is a signed De-Mail, or
    // shouldBeSigned says so. A null `flag` is allowed.
    static int GetMustBeSigned(DeMail* mail, bool* flag);

    // The longest separator text kept in a mailbox item map: the line
    // limit of an Internet message, so that a hostile line cannot make
    // the map hold more.
    static constexpr std::size_t MAX_SEPARATOR_LENGTH = 998;

    // Whether the message must carry a signature: by its type
    // (confirmations and identification) or because it is authoritative.
    static bool shouldBeSigned(DeMail* mail);
    // Whether the message's header fields fit its x-de-mail-message-type;
    // the reasons of a failure are appended to `errors`.
    static bool validateHeadersForType(DeMail* mail, const std::string& version, std::vector<std::string>& errors);
    // Whether the h= list of the integrity header names every required
    // field of `version` and nothing unknown; only "1.0" can pass.
    static bool validateIntegrityTokens(DeMail* mail, const std::string& version,
                                        std::vector<std::string>& errors);
    // Whether every header field reads the same to this reader and to a
    // mail program: no CR without its LF in the header block, every field
    // a name of printable characters (no blank, tab or control byte before
    // the colon) and a colon, and each field that the integrity value
    // covers (the h= names), the integrity field and the signer
    // certificate at most once. Otherwise a field that the integrity value
    // does not cover could stand where a mail program shows the covered
    // one. The reasons of a failure are appended to `errors`.
    static bool validateHeaderFields(DeMail* mail, std::vector<std::string>& errors);
    // Whether every line break in the byte range (`start` 0 when negative,
    // `end` the end of the data when negative) is CR LF. The stream is left
    // at the range start, ready for a parse.
    static bool validateLinebreaks(std::istream* stream, long start, long end);

    static zv::trace::LoggerPtr m_logger;

private:
    DeMailVerifier() = default;
    ~DeMailVerifier() = default;
};
