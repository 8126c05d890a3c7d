/*
 * Reads one indirect object from raw bytes by recursive descent and reports whether it was taken,
 * was cut short or must be left to qpdf. scanObject checks the "N G obj" line, then parseValue and
 * parseDictionary call each other through parseValueAt, which notes where each value stands, and
 * fill a ScannedValue tree. All of them draw from one Lexer, whose tokens are views into the
 * scanned text. Giving up at any depth throws a Stop that scanObject turns back into a result.
 * hexStringBytes works apart from this and decodes digits the scan has already passed over.
 */
#include "ObjectScan.h"

#include "Syntax.h"

#include <algorithm>
#include <cstdint>

namespace peltoapi::pdf::detail {

namespace {

// The object's own value is at depth 0 and each dictionary or array adds one, so a value at depth
// 64 is still read. One at 65 refuses the object before the recursion can run the stack out.
constexpr int kMaxDepth = 64;
// Integers longer than this are left to qpdf (which reads them with range
// checks of its own).
constexpr std::size_t kMaxDigits = 18;

// Short and Bad are not real tokens: expect turns them into a Stop, so the parse functions never
// see them. The R of a reference comes out as a Keyword.
enum class Kind { Short, Bad, Integer, Real, Name, String, Keyword, DictOpen, DictClose, ArrayOpen, ArrayClose };

struct Token {
    Kind kind = Kind::Short;
    // A view into the lexer's text, valid only while that text lives; empty for Short and Bad.
    std::string_view text;
};

// Thrown out of the parse; caught in scanObject.
struct Stop {
    ScanResult result;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::size_t position() const noexcept { return at_; }
    // Where `token`, which this lexer gave, starts in the text.
    std::size_t offsetOf(const Token& token) const noexcept
    {
        // Works by pointer distance, so the token must be one with text: a Short or Bad token does
        // not point into text_.
        return static_cast<std::size_t>(token.text.data() - text_.data());
    }
    void reset(std::size_t at) noexcept { at_ = at; }

    // Kind::Short where the text ends before the token is known to end.
    Token next()
    {
        at_ = skipSpaceAndComments(text_, at_);
        if (at_ >= text_.size()) return {};
        const std::size_t start = at_;
        const char c = text_[at_];
        switch (c) {
        case '<':
            // A "<" as the last byte could open a dictionary or a hexadecimal string, so nothing
            // can be decided without more text.
            if (at_ + 1 >= text_.size()) return {};
            if (text_[at_ + 1] == '<') {
                at_ += 2;
                return {Kind::DictOpen, text_.substr(start, 2)};
            }
            // Digits first: a signature's value runs to tens of thousands.
            for (++at_; at_ < text_.size(); ++at_) {
                const char h = text_[at_];
                if (isHexDigit(h)) continue;
                if (h == '>') {
                    ++at_;
                    return {Kind::String, text_.substr(start, at_ - start)};
                }
                if (!isSpace(h)) return {Kind::Bad, {}};
            }
            return {};
        case '>':
            if (at_ + 1 >= text_.size()) return {};
            if (text_[at_ + 1] != '>') return {Kind::Bad, {}};
            at_ += 2;
            return {Kind::DictClose, text_.substr(start, 2)};
        case '[':
        case ']':
            ++at_;
            return {c == '[' ? Kind::ArrayOpen : Kind::ArrayClose, text_.substr(start, 1)};
        case '(': {
            // The loop starts on the opening parenthesis itself: "(a(b)c)" takes the depth through
            // 1, 2, 1 and 0, and ends at the last one.
            int depth = 0;
            for (; at_ < text_.size(); ++at_) {
                const char s = text_[at_];
                if (s == '\\') {
                    // Steps over the escaped character, so that "\(" and "\)" do not count. A
                    // backslash at the end of the text leaves the loop and gives Short.
                    ++at_;
                } else if (s == '(') {
                    ++depth;
                } else if (s == ')' && --depth == 0) {
                    ++at_;
                    return {Kind::String, text_.substr(start, at_ - start)};
                }
            }
            return {};
        }
        case ')':
        case '{':
        case '}': return {Kind::Bad, {}};
        default: break;
        }
        if (c == '/') ++at_;
        while (at_ < text_.size() && !isSpace(text_[at_]) && !isDelimiter(text_[at_])) ++at_;
        // A token that runs to the end of the text may go on beyond it.
        if (at_ >= text_.size()) return {};
        const std::string_view word = text_.substr(start, at_ - start);
        // qpdf's tokenizer takes a vertical tab for white space, which the
        // format does not: such a token is left to qpdf.
        if (word.find('\v') != std::string_view::npos) return {Kind::Bad, {}};
        if (c == '/') {
            // Keys are compared byte by byte, so "/A#42" and "/AB", which are the same name, would
            // pass as two keys.
            if (word.find('#') != std::string_view::npos) return {Kind::Bad, {}};
            return {Kind::Name, word};
        }
        return {classify(word), word};
    }

private:
    // Needs a word of at least one character. "-12" is an Integer and "4." a Real; "obj" is a
    // Keyword; "12a", "-x", "1.2.3" and a lone "+" are Bad.
    static Kind classify(std::string_view word)
    {
        std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
        std::size_t digits = 0;
        std::size_t points = 0;
        for (std::size_t j = i; j < word.size(); ++j) {
            if (isDigit(word[j])) {
                ++digits;
            } else if (word[j] == '.') {
                ++points;
            } else {
                // Not a number: a keyword when it holds no number's start.
                return i == 0 && !isDigit(word[0]) && word[0] != '.' ? Kind::Keyword : Kind::Bad;
            }
        }
        if (digits == 0 || points > 1 || digits > kMaxDigits) return Kind::Bad;
        return points == 0 ? Kind::Integer : Kind::Real;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

Token expect(Lexer& lexer)
{
    const Token token = lexer.next();
    if (token.kind == Kind::Short) throw Stop{ScanResult::Short};
    if (token.kind == Kind::Bad) throw Stop{ScanResult::Refused};
    return token;
}

[[noreturn]] void refuse() { throw Stop{ScanResult::Refused}; }

// Takes only the text of an Integer token: an optional sign and at most kMaxDigits digits.
// Eighteen nines stay below the limit of long long, so the sum cannot overflow.
long long integerOf(std::string_view text)
{
    long long value = 0;
    const std::size_t from = text[0] == '+' || text[0] == '-' ? 1 : 0;
    for (std::size_t i = from; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    return text[0] == '-' ? -value : value;
}

void parseValueAt(Lexer& lexer, Token token, int depth, ScannedValue& value);

void parseDictionary(Lexer& lexer, int depth, ScannedValue& value)
{
    value.kind = ScannedValue::Kind::Dictionary;
    // Neither ScannedEntry nor ScannedValue declares an allocator type, so the vectors do not pass
    // their memory on. It is handed over by hand, or nested values would fall back to the default
    // resource.
    std::pmr::memory_resource* memory = value.entries.get_allocator().resource();
    for (;;) {
        const Token key = expect(lexer);
        if (key.kind == Kind::DictClose) break;
        if (key.kind != Kind::Name) refuse();
        value.entries.push_back(ScannedEntry{std::pmr::string(key.text, memory), ScannedValue(memory)});
        // The entry is added first and filled in place; nested values grow their own vectors, so
        // the reference from back() stays valid. In "/A >>" the closing token arrives here as the
        // value and is refused.
        parseValueAt(lexer, expect(lexer), depth + 1, value.entries.back().value);
    }
    auto& entries = value.entries;
    // The order by key is what find's binary search relies on, and it brings equal keys side by
    // side for the check below.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    const auto twice = std::adjacent_find(entries.begin(), entries.end(),
                                          [](const auto& a, const auto& b) { return a.key == b.key; });
    if (twice != entries.end()) refuse();
}

void parseValue(Lexer& lexer, Token token, int depth, ScannedValue& value);

// parseValue, and where the value stands.
void parseValueAt(Lexer& lexer, Token token, int depth, ScannedValue& value)
{
    value.begin = lexer.offsetOf(token);
    parseValue(lexer, token, depth, value);
    // Containers and references span several tokens, so they end where the lexer stands: "12 0 R"
    // at offset 10 gives [10, 16). Other values end with their own token: "true" at 10 gives [10,
    // 14).
    value.end = value.kind == ScannedValue::Kind::Dictionary || value.kind == ScannedValue::Kind::Array ||
                        value.kind == ScannedValue::Kind::Reference
                    ? lexer.position()
                    : value.begin + token.text.size();
}

void parseValue(Lexer& lexer, Token token, int depth, ScannedValue& value)
{
    if (depth > kMaxDepth) refuse();
    switch (token.kind) {
    case Kind::Integer: {
        // "N G R" is a reference; the lookahead goes back otherwise.
        const std::size_t back = lexer.position();
        // The lookahead can itself stop the scan: an integer too near the end of the text gives
        // Short, though its own digits are complete.
        const Token generation = expect(lexer);
        if (generation.kind == Kind::Integer) {
            const Token r = expect(lexer);
            if (r.kind == Kind::Keyword && r.text == "R") {
                if (!isDigit(token.text[0]) || !isDigit(generation.text[0])) refuse();
                const long long n = integerOf(token.text);
                const long long g = integerOf(generation.text);
                // The upper bounds also keep both casts to int below from losing digits.
                if (n < 1 || n > INT32_MAX || g > 65535) refuse();
                value.kind = ScannedValue::Kind::Reference;
                value.reference = QPDFObjGen(static_cast<int>(n), static_cast<int>(g));
                return;
            }
        }
        // In "[1 2 3]" the 1 looks ahead to 2 and 3, finds no R and returns to just after the 1,
        // so that the 2 is read again as the next item.
        lexer.reset(back);
        value.kind = ScannedValue::Kind::Other;
        return;
    }
    case Kind::Real:
    case Kind::String: value.kind = ScannedValue::Kind::Other; return;
    case Kind::Name:
        value.kind = ScannedValue::Kind::Name;
        value.name = token.text;
        return;
    case Kind::Keyword:
        if (token.text == "null") {
            value.kind = ScannedValue::Kind::Null;
        } else if (token.text == "true" || token.text == "false") {
            value.kind = ScannedValue::Kind::Other;
        } else {
            refuse();
        }
        return;
    case Kind::DictOpen: parseDictionary(lexer, depth, value); return;
    case Kind::ArrayOpen:
        value.kind = ScannedValue::Kind::Array;
        for (Token item = expect(lexer); item.kind != Kind::ArrayClose; item = expect(lexer)) {
            value.items.emplace_back(value.items.get_allocator().resource());
            parseValueAt(lexer, item, depth + 1, value.items.back());
        }
        return;
    // Reached by a "]" or ">>" where a value should stand.
    default: refuse();
    }
}

} // namespace

ScannedValue::ScannedValue(std::pmr::memory_resource* memory) : name(memory), entries(memory), items(memory) {}

// Needs the entries sorted, as parseDictionary leaves them. The key is written with its slash, and
// a value that is no dictionary has no entries, so the answer is nullptr.
const ScannedValue* ScannedValue::find(std::string_view key) const
{
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const ScannedEntry& entry, std::string_view k) { return entry.key < k; });
    return found != entries.end() && found->key == key ? &found->value : nullptr;
}

ScanResult scanObject(std::string_view text, QPDFObjGen id, ScannedObject& object)
{
    // Starts afresh in the same memory, so one object can serve several attempts. After Short or
    // Refused it may hold a partly read value and is of use only after Done.
    object.value = ScannedValue(object.value.items.get_allocator().resource());
    object.stream = false;
    Lexer lexer(text);
    try {
        const Token n = expect(lexer);
        const Token g = expect(lexer);
        const Token obj = expect(lexer);
        // The numbers must be unsigned and match `id`, so an offset that leads to some other
        // object is refused.
        if (n.kind != Kind::Integer || g.kind != Kind::Integer || obj.kind != Kind::Keyword || obj.text != "obj" ||
            !isDigit(n.text[0]) || !isDigit(g.text[0]) || integerOf(n.text) != id.getObj() ||
            integerOf(g.text) != id.getGen()) {
            refuse();
        }
        parseValueAt(lexer, expect(lexer), 0, object.value);
        // An object that is a reference to another is left to qpdf.
        if (object.value.kind == ScannedValue::Kind::Reference) refuse();
        // A word that touches the end of the text counts as cut off, so the text must hold at
        // least one byte beyond "endobj" or "stream".
        const Token end = expect(lexer);
        if (end.kind != Kind::Keyword) refuse();
        if (end.text == "stream" && object.value.kind == ScannedValue::Kind::Dictionary) {
            object.stream = true;
        } else if (end.text != "endobj") {
            refuse();
        }
        return ScanResult::Done;
    } catch (const Stop& stop) {
        return stop.result;
    }
}

std::string hexStringBytes(std::string_view digits)
{
    // Room for the longest result: five digits make two pairs and one padded byte, which is 5 / 2
    // + 1 = 3. The resize at the end drops what was not used.
    std::string bytes(digits.size() / 2 + 1, '\0');
    char* out = bytes.data();
    const char* p = digits.data();
    const char* const end = p + digits.size();
    // The first digit of a pair still waiting for its second, or -1. "4 142" keeps 4, passes the
    // space and joins it with 1 to 0x41; then "42" is taken as a whole pair.
    int high = -1;
    while (p != end) {
        // Digits come in pairs but where white space parts them.
        if (high < 0 && end - p >= 2) {
            const int first = hexValue(p[0]);
            const int second = hexValue(p[1]);
            // A negative value marks a character that is no digit, and the OR is negative when
            // either one is.
            if ((first | second) >= 0) {
                *out++ = static_cast<char>(first << 4 | second);
                p += 2;
                continue;
            }
        }
        const int value = hexValue(*p++);
        if (value < 0) continue;
        if (high < 0) {
            high = value;
        } else {
            *out++ = static_cast<char>(high << 4 | value);
            high = -1;
        }
    }
    if (high >= 0) *out++ = static_cast<char>(high << 4);
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace peltoapi::pdf::detail
