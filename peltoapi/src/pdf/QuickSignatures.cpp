#include "QuickSignatures.h"

#include "ObjectScan.h"
#include "Syntax.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi::pdf {

namespace {

using detail::ScannedObject;
using detail::ScannedValue;
using detail::ScanResult;

// Any reason not to take the document; caught in readSignaturesQuickly.
struct Decline {};

[[noreturn]] void decline() { throw Decline{}; }

// qpdf looks for "startxref" in this many bytes at the end of the file.
constexpr std::uint64_t kStartxrefWindow = 1054;
constexpr std::size_t kEntry = 20;
constexpr std::size_t kMaxSections = 1024;
constexpr long long kMaxEntries = 1 << 20;
// Objects read at most, and the bytes of one object.
constexpr std::size_t kMaxObjects = 4096;
constexpr std::uint64_t kMaxObjectBytes = std::uint64_t{16} << 20;
// As walkFields.
constexpr int kMaxFieldDepth = 64;
constexpr std::size_t kMaxVisits = 1 << 16;
// What the DocMDP rules take where a transform gives no permission.
constexpr int kDefaultPermission = 2;

// The white space this reader accepts between the tokens of the
// cross-reference data: the kinds that qpdf's line and token readers agree
// on.
bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Reads of the first size() bytes of a file.
class Bytes {
public:
    Bytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    int fd() const noexcept { return fd_; }
    std::uint64_t size() const noexcept { return size_; }

    // Up to `length` bytes at `offset`; fewer at the end.
    std::string read(std::uint64_t offset, std::uint64_t length) const
    {
        if (offset >= size_) return {};
        length = std::min(length, size_ - offset);
        std::string text(static_cast<std::size_t>(length), '\0');
        text.resize(detail::readAt(
            fd_, offset, std::span(reinterpret_cast<unsigned char*>(text.data()), text.size())));
        if (text.size() != length) decline(); // the file became shorter
        return text;
    }

private:
    int fd_;
    std::uint64_t size_;
};

// Where "trailer" first stands in the file; nullopt when nowhere.
std::optional<std::uint64_t> firstTrailerKeyword(const Bytes& bytes)
{
    static constexpr std::string_view kKeyword = "trailer";
    constexpr std::uint64_t kWindow = 1024 * 1024;
    for (std::uint64_t begin = 0; begin < bytes.size(); begin += kWindow) {
        const std::string text = bytes.read(begin, kWindow + kKeyword.size() - 1);
        const std::size_t at = text.find(kKeyword);
        if (at != std::string::npos) return begin + at;
    }
    return std::nullopt;
}

long long digitsValue(std::string_view digits)
{
    long long value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

// ---- Texts as qpdf gives them ----------------------------------------------

// The bytes of a literal string token (with its parentheses), decoded as
// qpdf's tokenizer decodes them: escapes, \ddd octal (high-order overflow
// dropped), a backslash before a line end joining the lines, and CR or CR LF
// read as LF.
std::string literalBytes(std::string_view token)
{
    const std::string_view inner = token.substr(1, token.size() - 2);
    std::string out;
    out.reserve(inner.size());
    enum class State { Plain, Escape, AfterCr, Octal } state = State::Plain;
    int code = 0;
    int digits = 0;
    const auto plain = [&](char c) {
        if (c == '\\') {
            state = State::Escape;
        } else if (c == '\r') {
            out += '\n';
            state = State::AfterCr;
        } else {
            out += c;
        }
    };
    for (const char c : inner) {
        switch (state) {
        case State::Plain: plain(c); break;
        case State::AfterCr:
            state = State::Plain;
            if (c != '\n') plain(c);
            break;
        case State::Escape:
            state = State::Plain;
            if (c >= '0' && c <= '7') {
                state = State::Octal;
                code = c - '0';
                digits = 1;
                break;
            }
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case '\n': break;
            case '\r': state = State::AfterCr; break;
            default: out += c; break;
            }
            break;
        case State::Octal:
            if (c >= '0' && c <= '7') {
                code = code * 8 + (c - '0');
                if (++digits < 3) break;
                out += static_cast<char>(code % 256);
                state = State::Plain;
                break;
            }
            out += static_cast<char>(code % 256);
            state = State::Plain;
            plain(c);
            break;
        }
    }
    // The token is balanced, so it cannot end inside an escape; a \d or \dd
    // just before the closing parenthesis still stands for its byte.
    if (state == State::Octal) out += static_cast<char>(code % 256);
    return out;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code points of PDFDocEncoding where they differ from Latin-1, as
// qpdf maps them (undefined codes to U+FFFD).
constexpr std::array<std::uint16_t, 8> kDocLow = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr std::array<std::uint16_t, 34> kDocHigh = {
    0xFFFD, 0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152,
    0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// A text string in UTF-8 as qpdf's getUTF8Value gives it: UTF-16 (big- or
// little-endian) after its byte order mark, UTF-8 after its mark as it
// stands, else PDFDocEncoding. UTF-16 of an odd length or with a surrogate
// out of its pair, which qpdf reads in ways of its own, is not taken.
std::string utf8Of(const std::string& bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    std::string out;
    if (bytes.size() >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE))) {
        const bool little = byte(0) == 0xFF;
        if (bytes.size() % 2 != 0) decline();
        std::uint32_t high = 0;
        for (std::size_t i = 2; i < bytes.size(); i += 2) {
            const std::uint32_t unit =
                little ? (byte(i + 1) << 8 | byte(i)) : (byte(i) << 8 | byte(i + 1));
            if ((unit & 0xFC00) == 0xD800) {
                if (high != 0) decline();
                high = unit;
                continue;
            }
            if ((unit & 0xFC00) == 0xDC00) {
                if (high == 0) decline();
                appendUtf8(out, 0x10000 + ((high & 0x3FF) << 10) + (unit & 0x3FF));
                high = 0;
                continue;
            }
            if (high != 0) decline();
            appendUtf8(out, unit);
        }
        if (high != 0) decline();
        return out;
    }
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return bytes.substr(3);
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t c = byte(i);
        if (c >= 0x18 && c <= 0x1F) {
            appendUtf8(out, kDocLow[c - 0x18]);
        } else if (c >= 0x7F && c <= 0xA0) {
            appendUtf8(out, kDocHigh[c - 0x7F]);
        } else if (c == 0xAD) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// ---- Objects ----------------------------------------------------------------

// The text of an object and what the scan made of it.
struct Loaded {
    explicit Loaded(std::pmr::memory_resource* memory) : object(memory) {}
    std::string text;
    ScannedObject object;
};

// A value within the text of its object; null when `value` is nullptr.
struct Val {
    const ScannedValue* value = nullptr;
    const std::string* text = nullptr;

    bool isNull() const noexcept { return value == nullptr || value->kind == ScannedValue::Kind::Null; }
    bool isReference() const noexcept { return value != nullptr && value->kind == ScannedValue::Kind::Reference; }
    bool isDictionary() const noexcept { return value != nullptr && value->kind == ScannedValue::Kind::Dictionary; }
    bool isArray() const noexcept { return value != nullptr && value->kind == ScannedValue::Kind::Array; }
    bool isName() const noexcept { return value != nullptr && value->kind == ScannedValue::Kind::Name; }
    // The token of a value the scan calls Other: a number, a string or a
    // boolean.
    std::string_view token() const
    {
        return std::string_view(*text).substr(value->begin, value->end - value->begin);
    }
    bool isString() const
    {
        if (value == nullptr || value->kind != ScannedValue::Kind::Other) return false;
        const char first = token().front();
        return first == '(' || first == '<';
    }
    bool isInteger() const
    {
        if (value == nullptr || value->kind != ScannedValue::Kind::Other) return false;
        const std::string_view t = token();
        return (detail::isDigit(t.front()) || t.front() == '+' || t.front() == '-') &&
               t.find('.') == std::string_view::npos;
    }
    long long integer() const
    {
        const std::string_view t = token();
        const bool sign = t.front() == '+' || t.front() == '-';
        const long long magnitude = digitsValue(t.substr(sign ? 1 : 0));
        return t.front() == '-' ? -magnitude : magnitude;
    }
    std::string bytes() const
    {
        const std::string_view t = token();
        return t.front() == '(' ? literalBytes(t) : detail::hexStringBytes(t.substr(1, t.size() - 2));
    }
    std::string name() const { return std::string(value->name); }
    // The raw entry of a dictionary; null when there is none.
    Val entry(std::string_view key) const
    {
        const ScannedValue* found = isDictionary() ? value->find(key) : nullptr;
        return found != nullptr ? Val{found, text} : Val{};
    }
    Val item(std::size_t i) const { return Val{&value->items[i], text}; }
};

// Names that hold a character other than the printable ones (qpdf's
// tokenizer ends a name at a vertical tab, the scan does not) are not taken.
void checkNames(const ScannedValue& value)
{
    const auto plain = [](std::string_view name) {
        for (const char c : name) {
            if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) decline();
        }
    };
    switch (value.kind) {
    case ScannedValue::Kind::Name: plain(value.name); break;
    case ScannedValue::Kind::Dictionary:
        for (const detail::ScannedEntry& entry : value.entries) {
            plain(entry.key);
            checkNames(entry.value);
        }
        break;
    case ScannedValue::Kind::Array:
        for (const ScannedValue& item : value.items) checkNames(item);
        break;
    default: break;
    }
}

struct Subsection {
    long long first = 0;
    long long count = 0;
    // Its entries, kEntry bytes each.
    std::string entries;
};

// A document in the first bytes.size() bytes of a file.
class Reader {
public:
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    // The offset named by the startxref that qpdf finds (the last one in
    // the file's last kStartxrefWindow bytes); nullopt when there is none,
    // and qpdf rebuilds the cross-reference data.
    std::optional<std::uint64_t> startxref() const
    {
        const std::uint64_t size = bytes_.size();
        const std::uint64_t from = size > kStartxrefWindow ? size - kStartxrefWindow : 0;
        const std::string tail = bytes_.read(from, size - from);
        const std::size_t at = tail.rfind("startxref");
        if (at == std::string::npos) return std::nullopt;
        std::size_t i = at + 9;
        if (i >= tail.size() || !isBlank(tail[i])) decline();
        while (i < tail.size() && isBlank(tail[i])) ++i;
        const std::size_t digits = i;
        while (i < tail.size() && detail::isDigit(tail[i])) ++i;
        if (i == digits || i - digits > 15 || i >= tail.size() || !(isBlank(tail[i]) || tail[i] == '%')) decline();
        const auto offset = static_cast<std::uint64_t>(digitsValue(std::string_view(tail).substr(digits, i - digits)));
        if (offset == 0 || offset >= size) decline();
        return offset;
    }

    std::vector<SignatureInfo> read(std::uint64_t lastXRef)
    {
        readSections(lastXRef);
        // The catalog, and the page tree's root that qpdf's later versions
        // require at open.
        const Val root = rootOf();
        if (!get(root, "/Pages").isDictionary()) decline();
        std::vector<SignatureInfo> signatures;
        walkFields(root, [&](Val field, const std::string& fullName, const std::string& type) {
            // Read whatever the field's kind, so that every object qpdf may
            // read on the way has been seen to be sound.
            const Val raw = field.entry("/V");
            const Val value = resolve(raw);
            if (type != "/Sig" || !value.isDictionary()) return;
            SignatureInfo info;
            info.fieldName = fullName;
            info.name = textOf(value, "/Name");
            info.reason = textOf(value, "/Reason");
            info.location = textOf(value, "/Location");
            const Val date = get(value, "/M");
            if (date.isString()) info.date = date.bytes();
            info.filter = nameOf(value, "/Filter");
            info.subFilter = nameOf(value, "/SubFilter");
            const Val range = get(value, "/ByteRange");
            if (range.isArray()) {
                for (std::size_t i = 0; i < range.value->items.size(); ++i) {
                    const Val item = resolve(range.item(i));
                    info.byteRange.push_back(item.isInteger() ? item.integer() : -1);
                }
            }
            const Val contents = get(value, "/Contents");
            if (contents.isString()) info.contents = contents.bytes();
            if (isCertification(root, raw, value)) info.certification = certificationPermission(root);
            signatures.push_back(std::move(info));
        });
        return signatures;
    }

    // Where the keyword "trailer" of the oldest section stands.
    std::uint64_t oldestTrailer() const noexcept { return oldestTrailer_; }

private:
    // ---- Cross-reference tables, newest first, as qpdf reads them -------

    void readSections(std::uint64_t offset)
    {
        std::set<std::uint64_t> seen;
        long long entries = 0;
        for (bool newest = true;; newest = false) {
            if (!seen.insert(offset).second || seen.size() > kMaxSections) decline();
            const std::string head = bytes_.read(offset, 5);
            if (head.size() < 5 || head.compare(0, 4, "xref") != 0 || !isBlank(head[4])) decline();
            std::uint64_t at = offset + 4;
            std::vector<Subsection> section;
            for (;;) {
                const std::string line = bytes_.read(at, 64);
                std::size_t j = 0;
                while (j < line.size() && isBlank(line[j])) ++j;
                if (line.compare(j, 7, "trailer") == 0) {
                    if (j + 7 >= line.size() || !(isBlank(line[j + 7]) || line[j + 7] == '<')) decline();
                    oldestTrailer_ = at + j;
                    at += j + 7;
                    break;
                }
                // "first count", then spaces and one line end.
                const std::optional<detail::SubsectionHeader> header = detail::subsectionHeader(line, j);
                if (!header) decline();
                const long long first = header->first;
                const long long count = header->count;
                const std::size_t m = header->entries;
                entries += count;
                if (count < 1 || entries > kMaxEntries || first + count - 1 > INT32_MAX) decline();
                Subsection subsection{first, count, bytes_.read(at + m, static_cast<std::uint64_t>(count) * kEntry)};
                checkEntries(subsection);
                at += m + static_cast<std::uint64_t>(count) * kEntry;
                section.push_back(std::move(subsection));
            }
            if (section.empty()) decline();
            // An object listed twice in one section is read by qpdf's own
            // rules for in-use and free entries: not taken.
            std::vector<std::pair<long long, long long>> ranges;
            for (const Subsection& s : section) ranges.emplace_back(s.first, s.first + s.count);
            std::sort(ranges.begin(), ranges.end());
            for (std::size_t i = 1; i < ranges.size(); ++i) {
                if (ranges[i].first < ranges[i - 1].second) decline();
            }
            top_ = std::max(top_, ranges.back().second - 1);
            sections_.push_back(std::move(section));

            const Val trailer = readTrailer(at);
            // Encryption, and cross-reference streams of hybrid files, are
            // left to qpdf wherever they are named.
            if (trailer.value->find("/Encrypt") != nullptr || trailer.value->find("/XRefStm") != nullptr) decline();
            if (newest) {
                // qpdf rebuilds the cross-reference data of a document whose
                // last trailer has no integer /Size.
                const Val size = trailer.entry("/Size");
                if (!size.isInteger() || size.integer() < 1 || size.integer() > INT32_MAX) decline();
                size_ = size.integer();
                trailer_ = trailer;
            }
            if (trailer.value->find("/Prev") == nullptr) break;
            const Val prev = trailer.entry("/Prev");
            if (!prev.isInteger() || prev.integer() <= 0 ||
                static_cast<std::uint64_t>(prev.integer()) >= bytes_.size()) {
                decline();
            }
            offset = static_cast<std::uint64_t>(prev.integer());
        }
        // Numbers beyond /Size are read by other rules in other versions of
        // qpdf; a document that lists any is not taken.
        if (top_ >= size_) decline();
    }

    // Every entry "nnnnnnnnnn ggggg n" or "... f" with a two-byte line end,
    // as qpdf reads them without a warning.
    static void checkEntries(const Subsection& subsection)
    {
        const std::string& bytes = subsection.entries;
        if (bytes.size() != static_cast<std::size_t>(subsection.count) * kEntry) decline();
        for (std::size_t e = 0; e < bytes.size(); e += kEntry) {
            const char* p = bytes.data() + e;
            for (int d = 0; d < 10; ++d) {
                if (!detail::isDigit(p[d])) decline();
            }
            if (p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f')) decline();
            for (int d = 11; d < 16; ++d) {
                if (!detail::isDigit(p[d])) decline();
            }
            const bool eol = (p[18] == ' ' && (p[19] == '\n' || p[19] == '\r')) || (p[18] == '\r' && p[19] == '\n');
            if (!eol) decline();
        }
        // A table that starts at 1 with object 0's free entry is one that
        // qpdf may renumber.
        if (subsection.first == 1 && bytes.compare(11, 7, "65535 f") == 0) decline();
    }

    // The trailer dictionary after the keyword that ends at `at`: the text
    // up to the first "startxref" behind it must be that dictionary alone.
    Val readTrailer(std::uint64_t at)
    {
        for (const std::uint64_t window : {std::uint64_t{4096}, std::uint64_t{64 * 1024}}) {
            const std::string text = bytes_.read(at, window);
            const std::size_t end = text.find("startxref");
            if (end == std::string::npos) {
                if (text.size() < window) decline();
                continue;
            }
            auto loaded = std::make_unique<Loaded>(&arena_);
            loaded->text = "1 0 obj\n" + text.substr(0, end) + "\nendobj\n";
            if (detail::scanObject(loaded->text, QPDFObjGen(1, 0), loaded->object) != ScanResult::Done ||
                loaded->object.stream || loaded->object.value.kind != ScannedValue::Kind::Dictionary) {
                decline();
            }
            checkNames(loaded->object.value);
            trailers_.push_back(std::move(loaded));
            return Val{&trailers_.back()->object.value, &trailers_.back()->text};
        }
        decline();
    }

    // Where object `id` starts; nullopt when the newest section that lists
    // its number lists it free (qpdf reads it as null then).
    std::optional<std::uint64_t> lookup(QPDFObjGen id) const
    {
        const long long number = id.getObj();
        for (const std::vector<Subsection>& section : sections_) {
            for (const Subsection& s : section) {
                if (number < s.first || number >= s.first + s.count) continue;
                const std::string_view entry =
                    std::string_view(s.entries).substr(static_cast<std::size_t>(number - s.first) * kEntry, kEntry);
                if (entry[17] == 'f') return std::nullopt;
                // Another generation: qpdf might find this one in an older
                // section.
                if (digitsValue(entry.substr(11, 5)) != id.getGen()) decline();
                const auto offset = static_cast<std::uint64_t>(digitsValue(entry.substr(0, 10)));
                if (offset == 0 || offset >= bytes_.size()) decline();
                return offset;
            }
        }
        // Listed nowhere.
        decline();
    }

    // Object `id` as qpdf resolves it; a null value where it reads null.
    Val object(QPDFObjGen id)
    {
        const auto known = objects_.find(id);
        if (known != objects_.end()) {
            const Loaded* loaded = known->second.get();
            return loaded != nullptr ? Val{&loaded->object.value, &loaded->text} : Val{};
        }
        if (objects_.size() >= kMaxObjects) decline();
        const std::optional<std::uint64_t> offset = lookup(id);
        if (!offset) {
            objects_.emplace(id, nullptr);
            return {};
        }
        auto loaded = std::make_unique<Loaded>(&arena_);
        const std::uint64_t available = bytes_.size() - *offset;
        for (std::uint64_t window = 2048;; window = std::min(window * 32, kMaxObjectBytes)) {
            const std::uint64_t length = std::min(window, available);
            loaded->text = bytes_.read(*offset, length);
            const ScanResult result = detail::scanObject(loaded->text, id, loaded->object);
            if (result == ScanResult::Done) break;
            if (result == ScanResult::Refused || length < window || window >= kMaxObjectBytes) decline();
        }
        // A stream is read with its /Length, which qpdf may have to recover.
        if (loaded->object.stream) decline();
        checkNames(loaded->object.value);
        const Loaded& stored = *objects_.emplace(id, std::move(loaded)).first->second;
        return Val{&stored.object.value, &stored.text};
    }

    Val resolve(Val value) { return value.isReference() ? object(value.value->reference) : value; }
    Val get(Val dictionary, std::string_view key) { return resolve(dictionary.entry(key)); }
    // As qpdf's hasKey: the entry is there and is not null.
    bool has(Val dictionary, std::string_view key) { return !get(dictionary, key).isNull(); }

    std::string textOf(Val dictionary, std::string_view key)
    {
        const Val value = get(dictionary, key);
        return value.isString() ? utf8Of(value.bytes()) : std::string();
    }

    std::string nameOf(Val dictionary, std::string_view key)
    {
        const Val value = get(dictionary, key);
        return value.isName() ? value.name() : std::string();
    }

    Val rootOf()
    {
        const Val root = trailer_.entry("/Root");
        if (!root.isReference()) decline();
        const Val dictionary = resolve(root);
        if (!dictionary.isDictionary()) decline();
        return dictionary;
    }

    // ---- The form, as walkFields walks it --------------------------------

    using Visit = std::function<void(Val, const std::string&, const std::string&)>;

    void walkFields(Val root, const Visit& visit)
    {
        const Val form = get(root, "/AcroForm");
        if (!form.isDictionary()) return;
        const Val fields = get(form, "/Fields");
        if (!fields.isArray()) return;
        std::set<QPDFObjGen> seen;
        for (std::size_t i = 0; i < fields.value->items.size(); ++i) {
            walk(fields.item(i), "", "", 0, seen, visit);
        }
    }

    void walk(Val raw, const std::string& parentName, const std::string& parentType, int depth,
              std::set<QPDFObjGen>& seen, const Visit& visit)
    {
        if (depth > kMaxFieldDepth) return;
        const Val node = resolve(raw);
        if (!node.isDictionary()) return;
        if (raw.isReference() && !seen.insert(raw.value->reference).second) return;
        if (++visits_ > kMaxVisits) decline();

        std::string name = parentName;
        const Val partial = get(node, "/T");
        if (partial.isString()) {
            const std::string text = utf8Of(partial.bytes());
            name = parentName.empty() ? text : parentName + "." + text;
        }
        std::string type = parentType;
        const Val ft = get(node, "/FT");
        if (ft.isName()) type = ft.name();

        // Kids without /T are the field's widgets, not fields of their own.
        std::vector<Val> fieldKids;
        const Val kids = get(node, "/Kids");
        if (kids.isArray()) {
            for (std::size_t i = 0; i < kids.value->items.size(); ++i) {
                const Val kid = resolve(kids.item(i));
                if (kid.isDictionary() && has(kid, "/T")) fieldKids.push_back(kids.item(i));
            }
        }
        if (fieldKids.empty()) {
            visit(node, name, type);
            return;
        }
        for (const Val& kid : fieldKids) walk(kid, name, type, depth + 1, seen, visit);
    }

    // ---- Certification, as Certification.cpp reads it -------------------

    // The catalog's /Perms /DocMDP entry, unresolved; null when /Perms is no
    // dictionary.
    Val docMdpEntry(Val root)
    {
        const Val perms = get(root, "/Perms");
        return perms.isDictionary() ? perms.entry("/DocMDP") : Val{};
    }

    bool isCertification(Val root, Val raw, Val signature)
    {
        const Val namedRaw = docMdpEntry(root);
        const Val named = resolve(namedRaw);
        if (!named.isDictionary() || !signature.isDictionary()) return false;
        if (namedRaw.isReference() && raw.isReference()) {
            return namedRaw.value->reference == raw.value->reference;
        }
        const Val a = get(named, "/Contents");
        const Val b = get(signature, "/Contents");
        return a.isString() && b.isString() && a.bytes() == b.bytes();
    }

    std::optional<int> certificationPermission(Val root)
    {
        const Val signature = resolve(docMdpEntry(root));
        if (!signature.isDictionary()) return std::nullopt;
        const Val references = get(signature, "/Reference");
        if (references.isArray()) {
            for (std::size_t i = 0; i < references.value->items.size(); ++i) {
                const Val reference = resolve(references.item(i));
                if (!reference.isDictionary()) continue;
                const Val method = get(reference, "/TransformMethod");
                if (!method.isName() || method.value->name != "/DocMDP") continue;
                const Val params = get(reference, "/TransformParams");
                const Val permission = params.isDictionary() ? get(params, "/P") : Val{};
                if (permission.isNull()) return kDefaultPermission;
                if (!permission.isInteger()) return 1;
                const long long value = permission.integer();
                return value >= 1 && value <= 3 ? static_cast<int>(value) : 1;
            }
        }
        return kDefaultPermission;
    }

    const Bytes& bytes_;
    // Before the objects, whose parts it holds.
    std::pmr::monotonic_buffer_resource arena_;
    std::vector<std::vector<Subsection>> sections_;
    std::vector<std::unique_ptr<Loaded>> trailers_;
    Val trailer_;
    long long size_ = 0;
    long long top_ = 0;
    std::uint64_t oldestTrailer_ = 0;
    std::map<QPDFObjGen, std::unique_ptr<Loaded>> objects_;
    std::size_t visits_ = 0;
};

std::vector<SignatureInfo> inSigningOrder(std::vector<SignatureInfo> signatures)
{
    sortInSigningOrder(signatures);
    return signatures;
}

QuickRead readDocument(const detail::UniqueFd& fd, std::uint64_t size)
{
    const Bytes file(fd.get(), size);
    if (file.read(0, 5) != "%PDF-") decline();
    {
        Reader whole(file);
        if (const std::optional<std::uint64_t> lastXRef = whole.startxref()) {
            QuickRead read;
            read.size = size;
            read.signatures = inSigningOrder(whole.read(*lastXRef));
            // A few bytes after the last %%EOF are no part of the revision.
            read.lastRevisionEnd = detail::endOfLastEof(file.fd(), file.size(), *lastXRef).value_or(size);
            return read;
        }
    }
    // qpdf finds no startxref at the end and rebuilds the cross-reference
    // data: open() then reads the revision that ends at the last %%EOF.
    const std::optional<std::uint64_t> end = detail::endOfLastEof(file.fd(), file.size(), 0);
    if (!end || *end >= size) decline();
    const Bytes revision(fd.get(), *end);
    Reader reader(revision);
    const std::optional<std::uint64_t> lastXRef = reader.startxref();
    if (!lastXRef) decline();
    QuickRead read;
    read.size = size;
    read.lastRevisionEnd = *end;
    read.signatures = inSigningOrder(reader.read(*lastXRef));
    // The rebuild takes the first trailer it meets, which must be one whose
    // /Encrypt this reader has seen to be absent: else it might ask for a
    // password instead of failing as damaged.
    if (firstTrailerKeyword(file) != reader.oldestTrailer()) decline();
    return read;
}

} // namespace

std::optional<QuickRead> readSignaturesQuickly(const detail::UniqueFd& fd, std::uint64_t size)
{
    if (!fd.valid() || size == 0) return std::nullopt;
    try {
        return readDocument(fd, size);
    } catch (...) {
        // Whatever this reader does not take (or cannot read) is read by
        // qpdf as before.
        return std::nullopt;
    }
}

} // namespace peltoapi::pdf
