#pragma once
// One De-Mail message (an Internet message with x-de-mail- header fields),
// read from a seekable byte stream: the whole stream or a byte range of it
// (one item of a mailbox file). The constructor parses everything; the
// object then answers getters and feeds a caller's digest with the canonical
// header data or body, so that the caller can recompute the values of the
// integrity header and compare.
//
// Line ends: header lines end in CR LF; a bare LF is taken as CR LF, and
// every raw header line and the digest input carry CR LF. A header field is
// read no further than MAX_SUPPORTED_HEADER_LENGTH + 1 bytes past the
// message start, so no input makes the object hold more than that of it.

#include <messagedigest/IMessageDigest.h>

#include <zvtrace/trace.h>

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DeMail {
public:
    // Bytes of the header block, counted from the message start.
    static constexpr long MAX_SUPPORTED_HEADER_LENGTH = 50000;

    // Takes ownership of `stream` (which must be seekable) and parses the
    // bytes from `start` (0 when negative) up to `end`, exclusive (the end
    // of the data when negative or beyond it). Never fails: what is absent
    // stays empty. No byte before `start` or at or after `end` is read.
    DeMail(std::istream* stream, long start, long end);
    virtual ~DeMail();
    DeMail(const DeMail&) = delete;
    DeMail& operator=(const DeMail&) = delete;

    // The raw header field stored under exactly `name` (callers pass lower
    // case), with its continuation lines and line ends; empty when absent.
    std::string getHeader(const std::string& name) const;
    // The raw field after its first ":", without one leading blank and
    // without trailing CR and LF; inner line ends of a folded field stay.
    std::string getHeaderValue(const std::string& name) const;
    // Lower-case name to raw field; the first field of a name wins.
    std::map<std::string, std::string> getHeaderMap() const;
    // The first integrity token beginning with `tag` ("=" appended when the
    // tag has none); with `valueOnly` the part after its first "=".
    std::string getIntegrityToken(const std::string& tag, bool valueOnly) const;

    std::string getBodyHash() const;
    std::string getHashAlgorithm() const;
    std::string getSignerCertificate() const;
    std::string getSignatureOrHeaderHash() const;
    std::string getDeMailVersion() const;
    std::string getDeMailDate() const;
    // The bytes the sender's integrity value covers: the covered fields in
    // the order of h=, then the integrity field with the b= value emptied.
    std::string getHeaderDataToHash() const;
    bool getIsDeMail() const;
    bool getIsSigned() const;
    // Every header field as it was read, in the order of the message, each
    // raw as in the header map; unlike the map it keeps a name's later
    // fields, so that a caller can tell a field that occurs twice.
    std::vector<std::string> getHeaderFields() const;
    // Whether the header block (its fields and the line that ends it)
    // holds a CR that no LF follows. The reader ends lines at LF only, so
    // such a CR leaves in one field what a mail program that ends lines at
    // a CR as well would show as another.
    bool getHeaderHasBareCR() const;

    // Reset, then the header data to hash. The digest is never finalised.
    void populateHeaderHash(IMessageDigest* digest) const;
    // Reset, then the body from its start to its last byte that is neither
    // CR nor LF, bare LF turned into CR LF, then CR LF. Reads the body again
    // from the stream, in bounded pieces.
    void populateBodyHash(IMessageDigest* digest);

    // Splits `text` at each of the `delimiters`: every piece before a
    // delimiter counts, also an empty one; the piece after the last one
    // only when it is not empty. With `removeWS` blanks, tabs, CR and LF
    // are removed from each piece.
    std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters,
                                      bool removeWS) const;
    static std::string toLower(const std::string& text);

    static zv::trace::LoggerPtr m_logger;

private:
    void readHeaders();
    void readBodyRange();
    void parseIntegrity();
    std::string prepareIntegrityLine() const;

    std::unique_ptr<std::istream> m_stream;
    std::string m_headerDataToHash;
    std::string m_bodyHash;
    std::string m_hashAlgorithm;
    bool m_isDeMail = false;
    bool m_isSigned = false;
    std::string m_signerCertificate;
    std::string m_signatureOrHeaderHash;
    std::string m_version;
    std::vector<std::string> m_coveredHeaders;
    std::vector<std::string> m_integrityTokens;
    std::string m_date;
    std::map<std::string, std::string> m_headerMap;
    std::vector<std::string> m_headerFields;
    bool m_headerHasBareCR = false;
    // Byte positions in the stream; the body end is its last byte
    // (inclusive), the message end exclusive.
    long m_bodyStart = 0;
    long m_bodyEnd = -1;
    long m_messageStart = 0;
    long m_messageEnd = 0;
};
