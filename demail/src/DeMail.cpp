/*
 * Parses one message out of a byte range of a stream and prepares the values that a check of its
 * hashes needs. The constructor works in three steps: it reads the header into fields, searches
 * the end of the body backwards, and splits the integrity field into tokens from which most other
 * values are derived. The getters then return these stored results. The body is not kept in
 * memory: populateBodyHash reads it again through the offsets found, so the stream must still be
 * usable then, and the call moves its position.
 */
#include "peltodemail/DeMail.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

zv::trace::LoggerPtr DeMail::m_logger = zv::trace::getLogger("PeltoAPI_DEMAIL");

namespace {

// The body is read in pieces of this size, so that memory use does not
// depend on the message.
constexpr long kPiece = 4096;

bool isFoldingWs(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `text` holds a CR that no LF follows.
bool hasBareCR(const std::string& text)
{
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            return true;
        }
    }
    return false;
}

// A CR before every LF that has none.
std::string checkCRLF(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // The zero start value makes a LF at the very beginning count as one without CR. "a\nb"
    // becomes "a\r\nb", while text that already has CR LF comes out unchanged, so a second pass
    // does no harm.
    char previous = '\0';
    for (const char c : text) {
        if (c == '\n' && previous != '\r') {
            out.push_back('\r');
        }
        out.push_back(c);
        previous = c;
    }
    return out;
}

std::string removeFoldingWS(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (!isFoldingWs(c)) {
            out.push_back(c);
        }
    }
    return out;
}

std::string trim(const std::string& text)
{
    std::size_t first = 0;
    // `last` is one past the kept part. For a text of white space alone the two indexes meet and
    // the result is empty.
    std::size_t last = text.size();
    while (first < last && isFoldingWs(text[first])) {
        ++first;
    }
    while (last > first && isFoldingWs(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// The part after the first "="; the whole text when it has none.
std::string afterFirstEquals(const std::string& text)
{
    const std::size_t at = text.find('=');
    // Later "=" signs belong to the value: "b=QUI=" gives "QUI=", so Base64 padding survives.
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The visible form of line ends and tabs, for DEBUG output only.
std::string showEols(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// `end` is exclusive, and a negative value stands for the end of the data; a negative `start`
// stands for 0. The order of the three calls at the end matters: readBodyRange needs the body
// start that readHeaders finds, and parseIntegrity needs the filled header map.
DeMail::DeMail(std::istream* stream, long start, long end) : m_stream(stream)
{
    ZV_TRACE_DEBUG(m_logger, "entering DeMail::DeMail");
    long dataEnd = 0;
    // Without a stream the data length stays 0 and the range below becomes empty. The later steps
    // touch the stream only for a non-empty range, so a null stream is not dereferenced.
    if (m_stream) {
        m_stream->clear();
        m_stream->seekg(0, std::ios::end);
        const auto size = static_cast<long>(m_stream->tellg());
        dataEnd = m_stream->fail() || size < 0 ? 0 : size;
    }
    m_messageStart = start < 0 ? 0 : start;
    m_messageEnd = end < 0 || end > dataEnd ? dataEnd : end;
    // A start at or past the end gives an empty range, not a negative one: with 100 bytes of data,
    // start 150 and end 200 become 150 and 150.
    if (m_messageStart >= m_messageEnd) {
        m_messageEnd = m_messageStart;
    }
    ZV_TRACE_DEBUG(m_logger, "file starts at " << m_messageStart << " and ends at " << m_messageEnd);

    readHeaders();
    readBodyRange();
    parseIntegrity();
}

DeMail::~DeMail() = default;

// Reads one field per round, where a line that starts with a space or tab continues the field
// before it. In "A: 1\r\n b\r\n\r\nX" at offset 0 the first ten bytes are one field, the empty
// line takes bytes 10 and 11, and the body starts at 12.
void DeMail::readHeaders()
{
    // An end one below the start is how an empty body is written; it stands if the range is empty.
    m_bodyStart = m_messageStart;
    m_bodyEnd = m_messageStart - 1;
    if (m_messageStart >= m_messageEnd) {
        ZV_TRACE_DEBUG(m_logger, "end of mail reached in headers!");
        return;
    }
    m_stream->clear();
    m_stream->seekg(m_messageStart);
    long pos = m_messageStart;
    // A field is cut here: a line without LF is never read whole.
    const long readLimit = std::min(m_messageEnd, m_messageStart + MAX_SUPPORTED_HEADER_LENGTH + 1);
    // The stream does not know where the message ends. Without this bound, the bytes after the
    // range, such as the next mail of a mailbox, could be taken for a continuation line.
    const auto peek = [&]() -> int { return pos < m_messageEnd ? m_stream->peek() : EOF; };

    bool dataEnded = false;
    int next = peek();
    if (next == '\r' || next == '\n') {
        ZV_TRACE_DEBUG(m_logger, "finished with headers!");
    } else if (next == EOF) {
        dataEnded = true;
    }
    while (next != '\r' && next != '\n' && !dataEnded) {
        std::string raw;
        while (pos < readLimit) {
            const int byte = m_stream->get();
            if (byte == EOF) {
                dataEnded = true;
                break;
            }
            ++pos;
            raw.push_back(static_cast<char>(byte));
            if (byte == '\n') {
                // Peeking does not consume the byte, so `pos` keeps counting just the bytes that
                // went into a field.
                const int following = peek();
                if (following != ' ' && following != '\t') {
                    break;
                }
            }
        }
        // Line ends are made uniform before storing, because parseIntegrity joins these texts into
        // the data to hash. The bare CR test gives the same answer after this step, since a CR is
        // only added directly before a LF.
        raw = checkCRLF(raw);
        m_headerHasBareCR = m_headerHasBareCR || hasBareCR(raw);
        // In a line without a colon find gives npos, so the whole line, line end included, becomes
        // the key.
        const std::string key = toLower(raw.substr(0, raw.find(':')));
        // emplace keeps the first field of a name and ignores later ones. m_headerFields takes
        // them all in message order, which lets validateHeaderFields count duplicates.
        m_headerMap.emplace(key, raw);
        m_headerFields.push_back(raw);
        ZV_TRACE_DEBUG(m_logger, "KEY: '" << key << "'");
        ZV_TRACE_DEBUG(m_logger, "String-Value: |" << raw << "|");

        if (pos >= m_messageEnd || dataEnded) {
            break;
        }
        // readLimit lets one byte more than the maximum through, so this test can tell a header
        // that just fits from one that was cut.
        if (pos - m_messageStart > MAX_SUPPORTED_HEADER_LENGTH) {
            ZV_TRACE_DEBUG(m_logger, "maximum size of supported headers reached");
            break;
        }
        next = peek();
        if (next == '\r' || next == '\n') {
            ZV_TRACE_DEBUG(m_logger, "finished with headers!");
        } else if (next == EOF) {
            dataEnded = true;
        }
    }
    if (dataEnded || pos >= m_messageEnd) {
        ZV_TRACE_DEBUG(m_logger, "end of mail reached in headers!");
        // The stream ended before the range did, so the message end is pulled back to what was
        // really read.
        if (dataEnded) {
            m_messageEnd = pos;
        }
        m_bodyStart = pos;
        return;
    }

    // The empty line: CR LF, a lone LF, or (after a cut) any one byte.
    const int first = m_stream->get();
    if (first != EOF) {
        ++pos;
        if (first == '\r' && peek() == '\n') {
            m_stream->get();
            ++pos;
        } else if (first == '\r') {
            // A CR alone still ends the header, and the body starts right after it; the flag lets
            // validateHeaderFields report it.
            m_headerHasBareCR = true;
        }
    }
    m_bodyStart = pos;
}

// Reads pieces backwards from the message end until a byte is neither CR nor LF, so empty lines at
// the end stay out of the hash. m_bodyEnd is inclusive, unlike m_messageEnd: for "hi\r\n\r\n" at
// offsets 12 to 17 it becomes 13.
void DeMail::readBodyRange()
{
    m_bodyEnd = m_bodyStart - 1;
    std::array<char, kPiece> buffer{};
    long at = m_messageEnd;
    while (at > m_bodyStart) {
        const long count = std::min(kPiece, at - m_bodyStart);
        at -= count;
        m_stream->clear();
        m_stream->seekg(at);
        m_stream->read(buffer.data(), count);
        // After a short read m_bodyEnd is still one below m_bodyStart, which populateBodyHash
        // takes as an empty body.
        if (m_stream->gcount() != count) {
            return;
        }
        for (auto i = static_cast<std::size_t>(count); i > 0; --i) {
            if (buffer[i - 1] != '\r' && buffer[i - 1] != '\n') {
                m_bodyEnd = at + static_cast<long>(i) - 1;
                return;
            }
        }
    }
}

void DeMail::parseIntegrity()
{
    m_signerCertificate = removeFoldingWS(getHeaderValue("x-de-mail-signature-certificate"));

    const std::string integrity = getHeaderValue("x-de-mail-integrity");
    // The tokens must be in place before the first getIntegrityToken call below. Removing white
    // space undoes folding and moves the tag to the front of its token: " bh=ab\r\n cd" becomes
    // "bh=abcd".
    m_integrityTokens = tokenize(integrity, ";", true);
    m_isDeMail = !integrity.empty();

    m_hashAlgorithm = getIntegrityToken("a=", true);
    if (const std::size_t slash = m_hashAlgorithm.find('/'); slash != std::string::npos) {
        m_hashAlgorithm.erase(slash);
    }
    ZV_TRACE_DEBUG(m_logger, "hash-algo: |" << m_hashAlgorithm << "|");

    m_bodyHash = getIntegrityToken("bh=", true);
    ZV_TRACE_DEBUG(m_logger, "body-hash: |" << m_bodyHash << "|");

    const std::string covered = getIntegrityToken("h=", true);
    ZV_TRACE_DEBUG(m_logger, "headerreihenfolge: '" << covered << "'");
    m_coveredHeaders = tokenize(covered, ":", true);

    // The fields are joined in the order that h= names them, not in message order, as the hash
    // depends on it. They bring their own line ends, a name without a field adds nothing, and the
    // integrity field comes last.
    m_headerDataToHash.clear();
    for (const auto& name : m_coveredHeaders) {
        m_headerDataToHash += getHeader(name);
    }
    const std::string integrityLine = prepareIntegrityLine();
    m_headerDataToHash += integrityLine;
    ZV_TRACE_DEBUG(m_logger, "integrity:|" << integrity << "|");
    ZV_TRACE_DEBUG(m_logger, "hashIntegrity: '" << integrityLine << "'");
    ZV_TRACE_DEBUG(m_logger, "dataToHash:|" << showEols(m_headerDataToHash) << "|");

    // This exact value decides how b= is read: as a signature if it matches, otherwise as a plain
    // header hash.
    m_isSigned = getIntegrityToken("q=", true) == "x-header/x-de-mail-signature-certificate";
    ZV_TRACE_DEBUG(m_logger, "signiert: '" << (m_isSigned ? "true" : "false") << "'");

    m_signatureOrHeaderHash = getIntegrityToken("b=", true);
    if (m_isSigned) {
        ZV_TRACE_DEBUG(m_logger, "Signatur: '" << m_signatureOrHeaderHash << "'");
        ZV_TRACE_DEBUG(m_logger, "Zertifikat: '" << m_signerCertificate << "'");
    } else {
        ZV_TRACE_DEBUG(m_logger, "Header-Hash: '" << m_signatureOrHeaderHash << "'");
    }

    m_version = getHeaderValue("x-de-mail-version");
    ZV_TRACE_DEBUG(m_logger, "de-mail version: |" << m_version << "|");
    m_date = getHeaderValue("date");
    ZV_TRACE_DEBUG(m_logger, "de-mail date: |" << m_date << "|");
}

// The integrity field as the sender's value covers it: the value of the
// token whose tag is b (at the start of the field's value, or after ";" and
// white space) emptied, and no line end at the end. Only that token counts:
// "b=" can stand inside other values (Base64 text, h= names), and a field
// without the token is only trimmed.
std::string DeMail::prepareIntegrityLine() const
{
    std::string raw = getHeader("x-de-mail-integrity");
    const std::size_t colon = raw.find(':');
    std::size_t at = colon == std::string::npos ? 0 : colon + 1;
    std::size_t valueAt = std::string::npos;
    while (at < raw.size()) {
        while (at < raw.size() && isFoldingWs(raw[at])) {
            ++at;
        }
        if (at < raw.size() && raw[at] == 'b') {
            std::size_t equals = at + 1;
            while (equals < raw.size() && isFoldingWs(raw[equals])) {
                ++equals;
            }
            // In the bh token an "h" follows the "b", so it fails here and the walk goes on after
            // the next ";".
            if (equals < raw.size() && raw[equals] == '=') {
                valueAt = equals + 1;
                break;
            }
        }
        at = raw.find(';', at);
        if (at == std::string::npos) {
            break;
        }
        ++at;
    }
    if (valueAt != std::string::npos) {
        // The tag, its "=" and the ";" stay: "X: a=1; b=QUI=; h=date" becomes "X: a=1; b=;
        // h=date". Without a later ";" everything to the end goes.
        const std::size_t stop = raw.find(';', valueAt);
        raw.erase(valueAt, stop == std::string::npos ? std::string::npos : stop - valueAt);
    }
    return checkCRLF(trim(raw));
}

// The keys are in lower case and the lookup is exact, so `name` has to be in lower case too. An
// absent field gives an empty string.
std::string DeMail::getHeader(const std::string& name) const
{
    const auto found = m_headerMap.find(name);
    return found == m_headerMap.end() ? std::string() : found->second;
}

// Drops the name, one leading space and the line ends at the end. Folds inside the value and
// further leading spaces stay, so "S:  x\r\n" gives " x".
std::string DeMail::getHeaderValue(const std::string& name) const
{
    const std::string raw = getHeader(name);
    const std::size_t colon = raw.find(':');
    if (colon == std::string::npos) {
        return raw;
    }
    std::string value = raw.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') {
        value.erase(0, 1);
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
        value.pop_back();
    }
    return value;
}

std::map<std::string, std::string> DeMail::getHeaderMap() const
{
    return m_headerMap;
}

std::string DeMail::getIntegrityToken(const std::string& tag, bool valueOnly) const
{
    // The "=" is part of the comparison, so that "b" does not match the "bh=" token. The first
    // matching token wins.
    const std::string prefix = tag.find('=') == std::string::npos ? tag + "=" : tag;
    for (const auto& token : m_integrityTokens) {
        if (token.compare(0, prefix.size(), prefix) == 0) {
            return valueOnly ? afterFirstEquals(token) : token;
        }
    }
    ZV_TRACE_DEBUG(m_logger, "no value found for token '" << prefix << "'");
    return {};
}

std::string DeMail::getBodyHash() const { return m_bodyHash; }
std::string DeMail::getHashAlgorithm() const { return m_hashAlgorithm; }
std::string DeMail::getSignerCertificate() const { return m_signerCertificate; }
std::string DeMail::getSignatureOrHeaderHash() const { return m_signatureOrHeaderHash; }
std::string DeMail::getDeMailVersion() const { return m_version; }
std::string DeMail::getDeMailDate() const { return m_date; }
std::string DeMail::getHeaderDataToHash() const { return m_headerDataToHash; }
bool DeMail::getIsDeMail() const { return m_isDeMail; }
bool DeMail::getIsSigned() const { return m_isSigned; }
std::vector<std::string> DeMail::getHeaderFields() const { return m_headerFields; }
bool DeMail::getHeaderHasBareCR() const { return m_headerHasBareCR; }

// Resets the digest first, so one object can serve several hashes, and leaves finishing it to the
// caller.
void DeMail::populateHeaderHash(IMessageDigest* digest) const
{
    if (digest == nullptr) {
        return;
    }
    digest->Reset();
    // Header data is bounded by the header limit, far below INT_MAX.
    digest->AddData(reinterpret_cast<const unsigned char*>(m_headerDataToHash.data()),
                    static_cast<int>(m_headerDataToHash.size()));
}

void DeMail::populateBodyHash(IMessageDigest* digest)
{
    if (digest == nullptr) {
        return;
    }
    digest->Reset();
    if (m_bodyEnd >= m_bodyStart) {
        m_stream->clear();
        m_stream->seekg(m_bodyStart);
        std::array<char, kPiece> piece{};
        std::string converted;
        // A piece of LF bytes can double in size at most, so the buffer need not grow.
        converted.reserve(2 * kPiece);
        // The byte before a piece is the last byte of the one before it, so
        // a CR LF pair split by a piece boundary gets no extra CR.
        char previous = '\0';
        long remaining = m_bodyEnd - m_bodyStart + 1;
        while (remaining > 0) {
            const long count = std::min(kPiece, remaining);
            m_stream->read(piece.data(), count);
            const long got = m_stream->gcount();
            if (got <= 0) {
                break;
            }
            converted.clear();
            for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
                if (piece[i] == '\n' && previous != '\r') {
                    converted.push_back('\r');
                }
                converted.push_back(piece[i]);
                previous = piece[i];
            }
            digest->AddData(reinterpret_cast<const unsigned char*>(converted.data()),
                            static_cast<int>(converted.size()));
            remaining -= got;
            // The bytes of a short read are hashed, but a further read would fail, as the stream
            // is now in a failed state.
            if (got < count) {
                break;
            }
        }
    }
    // One line end replaces those that readBodyRange left out: "hi\r\n\r\n" is hashed as "hi\r\n",
    // and an empty body as CR LF alone.
    static const unsigned char kLineEnd[] = {'\r', '\n'};
    digest->AddData(kLineEnd, 2);
}

// Each character of `delimiters` separates on its own. Empty pieces between two delimiters are
// kept, but a delimiter at the end adds none: "a;;b;" gives "a", "" and "b".
std::vector<std::string> DeMail::tokenize(const std::string& text, const std::string& delimiters, bool removeWS) const
{
    std::vector<std::string> result;
    const auto add = [&](std::string piece) {
        if (removeWS) {
            piece = removeFoldingWS(piece);
        }
        ZV_TRACE_DEBUG(m_logger, "res.push_back(" << piece << ");");
        result.push_back(std::move(piece));
    };
    std::size_t begin = 0;
    for (std::size_t at = text.find_first_of(delimiters); at != std::string::npos;
         at = text.find_first_of(delimiters, begin)) {
        add(text.substr(begin, at - begin));
        begin = at + 1;
    }
    if (begin < text.size()) {
        add(text.substr(begin));
    }
    return result;
}

// Changes ASCII letters only and ignores the locale, so header keys come out the same on any
// system setting.
std::string DeMail::toLower(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}
