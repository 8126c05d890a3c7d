#include "QuickOpen.h"

#include "FdInputSource.h"
#include "Syntax.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace peltoapi::pdf::detail {

namespace {

// Any reason not to take the document; caught in quickOpen.
struct NotPlain {};

constexpr std::size_t kEntry = 20;
constexpr int kMaxSections = 64;
constexpr long long kMaxEntries = 16 * 1024 * 1024;
constexpr int kMaxDepth = 64;
// The page tree's nodes are scanned within this many bytes.
constexpr std::size_t kMaxNodeBytes = 16 * 1024 * 1024;
// Free entries passed over while looking for the highest number in use.
constexpr int kMaxFreeAtTop = 4096;
// Objects of the form read at most; a form larger is read by qpdf.
constexpr std::size_t kMaxLoaded = 4096;

std::string readText(int fd, std::uint64_t offset, std::size_t length, std::uint64_t size)
{
    if (offset >= size) return {};
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - offset));
    std::string text(length, '\0');
    text.resize(readAt(fd, offset, std::span(reinterpret_cast<unsigned char*>(text.data()), text.size())));
    return text;
}

// The tokens of PDF syntax, as far as a scan needs them.
enum class Kind { End, Integer, Other, Name, Keyword, DictOpen, DictClose, ArrayOpen, ArrayClose };

struct Token {
    Kind kind = Kind::End;
    std::string_view text;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::size_t position() const noexcept { return at_; }
    void reset(std::size_t at) noexcept { at_ = at; }
    // True once next() gave Kind::End: the text may stop short of the object.
    bool exhausted() const noexcept { return exhausted_; }

    // Passes over the references ("N G R") that follow, as next() would
    // read them: a page tree's /Kids holds thousands.
    void skipReferences()
    {
        const std::size_t size = text_.size();
        for (;;) {
            std::size_t i = at_;
            const auto spaces = [&] {
                while (i < size && isSpace(text_[i])) ++i;
            };
            const auto number = [&] {
                const std::size_t start = i;
                while (i < size && isDigit(text_[i])) ++i;
                return i > start && i < size && isSpace(text_[i]);
            };
            spaces();
            if (!number()) return;
            spaces();
            if (!number()) return;
            spaces();
            if (i + 1 >= size || text_[i] != 'R' || !(isSpace(text_[i + 1]) || isDelimiter(text_[i + 1]))) return;
            at_ = i + 1;
        }
    }

    // Kind::End also where the text ends inside a token.
    Token next()
    {
        const Token token = scan();
        if (token.kind == Kind::End) exhausted_ = true;
        return token;
    }

private:
    Token scan()
    {
        at_ = skipSpaceAndComments(text_, at_);
        if (at_ >= text_.size()) return {};
        const std::size_t start = at_;
        const char c = text_[at_];
        if (c == '<' || c == '>') {
            if (at_ + 1 >= text_.size()) return {};
            if (text_[at_ + 1] == c) {
                at_ += 2;
                return {c == '<' ? Kind::DictOpen : Kind::DictClose, text_.substr(start, 2)};
            }
            if (c == '>') return {};
            const std::size_t close = text_.find('>', at_);
            if (close == std::string_view::npos) return {};
            at_ = close + 1;
            return {Kind::Other, text_.substr(start, at_ - start)};
        }
        if (c == '[' || c == ']') {
            ++at_;
            return {c == '[' ? Kind::ArrayOpen : Kind::ArrayClose, text_.substr(start, 1)};
        }
        if (c == '(') {
            int depth = 0;
            for (; at_ < text_.size(); ++at_) {
                if (text_[at_] == '\\') {
                    ++at_;
                } else if (text_[at_] == '(') {
                    ++depth;
                } else if (text_[at_] == ')' && --depth == 0) {
                    ++at_;
                    return {Kind::Other, text_.substr(start, at_ - start)};
                }
            }
            return {};
        }
        if (c == ')' || c == '{' || c == '}') return {};
        if (c == '/') ++at_;
        while (at_ < text_.size() && !isSpace(text_[at_]) && !isDelimiter(text_[at_])) ++at_;
        // A token that runs to the end of the text may go on beyond it.
        if (at_ >= text_.size()) return {};
        const std::string_view word = text_.substr(start, at_ - start);
        // qpdf's tokenizer takes a vertical tab for white space, which the
        // format does not: such a document is left to qpdf.
        if (word.find('\v') != std::string_view::npos) throw NotPlain{};
        if (c == '/') return {Kind::Name, word};
        std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
        bool digits = i < word.size();
        for (; i < word.size(); ++i) digits = digits && isDigit(word[i]);
        if (digits) return {Kind::Integer, word};
        return {isDigit(c) || c == '.' || c == '+' || c == '-' ? Kind::Other : Kind::Keyword, word};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool exhausted_ = false;
};

long long integerOf(std::string_view text)
{
    long long value = 0;
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (text.size() - i > 15) throw NotPlain{};
    for (; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
    return text[0] == '-' ? -value : value;
}

// Checks "N G obj" for `id` at the lexer's position.
void expectHeader(Lexer& lexer, QPDFObjGen id)
{
    const Token n = lexer.next();
    const Token g = lexer.next();
    const Token obj = lexer.next();
    if (n.kind != Kind::Integer || g.kind != Kind::Integer || obj.kind != Kind::Keyword || obj.text != "obj" ||
        integerOf(n.text) != id.getObj() || integerOf(g.text) != id.getGen()) {
        throw NotPlain{};
    }
}

// A value as the page tree's scan sees it.
struct Value {
    enum { Reference, Integer, Name, Array, Other } kind = Other;
    QPDFObjGen reference;
    long long integer = 0;
    std::string_view name;
    // For an array: its first element, when it is a reference.
    std::optional<QPDFObjGen> first;
    bool empty = false;
};

Value valueAfter(Lexer& lexer, Token token, int depth);

// The rest of a dictionary whose "<<" has been read.
void skipDictionary(Lexer& lexer, int depth)
{
    for (;;) {
        const Token key = lexer.next();
        if (key.kind == Kind::DictClose) return;
        if (key.kind != Kind::Name) throw NotPlain{};
        valueAfter(lexer, lexer.next(), depth + 1);
    }
}

Value valueAfter(Lexer& lexer, Token token, int depth)
{
    if (depth > kMaxDepth) throw NotPlain{};
    Value value;
    switch (token.kind) {
    case Kind::Integer: {
        const std::size_t back = lexer.position();
        const Token generation = lexer.next();
        if (generation.kind == Kind::Integer) {
            const Token r = lexer.next();
            if (r.kind == Kind::Keyword && r.text == "R") {
                const long long n = integerOf(token.text);
                const long long g = integerOf(generation.text);
                if (n < 1 || n > INT32_MAX || g < 0 || g > 65535) throw NotPlain{};
                value.kind = Value::Reference;
                value.reference = QPDFObjGen(static_cast<int>(n), static_cast<int>(g));
                return value;
            }
            if (r.kind == Kind::End) throw NotPlain{};
        } else if (generation.kind == Kind::End) {
            throw NotPlain{};
        }
        lexer.reset(back);
        value.kind = Value::Integer;
        value.integer = integerOf(token.text);
        return value;
    }
    case Kind::Name:
        value.kind = Value::Name;
        value.name = token.text;
        return value;
    case Kind::DictOpen:
        skipDictionary(lexer, depth);
        return value;
    case Kind::ArrayOpen: {
        value.kind = Value::Array;
        value.empty = true;
        for (Token item = lexer.next(); item.kind != Kind::ArrayClose; item = lexer.next()) {
            const Value element = valueAfter(lexer, item, depth + 1);
            if (value.empty && element.kind == Value::Reference) value.first = element.reference;
            value.empty = false;
            lexer.skipReferences();
        }
        return value;
    }
    case Kind::Keyword:
    case Kind::Other:
        return value;
    default:
        throw NotPlain{};
    }
}

// True when `dict` has `key` at all. Not hasKey(): that resolves the value
// to see whether it is null, and an object not read yet resolves to null.
bool holds(QPDFObjectHandle dict, const std::string& key)
{
    return dict.getDictAsMap().count(key) != 0;
}

// What findPage reads of a node of the page tree.
struct Node {
    bool typePage = false;
    bool kidsArray = false;
    std::optional<QPDFObjGen> firstKid;
    bool kidsEmpty = false;
    std::optional<long long> count;
};

class Reader {
public:
    Reader(std::shared_ptr<UniqueFd> fd, std::uint64_t size, std::string name)
        : fd_(std::move(fd)), size_(size), name_(std::move(name)),
          input_(std::make_shared<FdInputSource>(fd_, size_, name_))
    {
    }

    QuickDocument open(std::uint64_t lastXRef, int pageIndex)
    {
        checkStartXRef(lastXRef);
        QuickDocument document;
        document.qpdf = std::make_unique<QPDF>();
        qpdf_ = document.qpdf.get();
        qpdf_->setSuppressWarnings(true);
        // Objects are parsed into it while it has read no file: qpdf then
        // keeps the references they hold as references, which a read file
        // would make null unless it lists them.
        readSections(lastXRef);
        QPDFObjectHandle trailer = trailer_;
        if (holds(trailer, "/Encrypt")) throw NotPlain{};
        document.firstUnlisted = highestInUse() + 1;

        QPDFObjectHandle root = trailer.getKey("/Root");
        if (!root.isIndirect()) throw NotPlain{};
        load(root.getObjGen(), false);
        if (!root.isDictionary() || holds(root, "/Perms")) throw NotPlain{};
        std::vector<QPDFObjectHandle> written{root};
        readForm(root, written);
        QPDFObjectHandle pages = root.getKey("/Pages");
        if (!pages.isIndirect()) throw NotPlain{};

        const Node top = scanNode(pages.getObjGen());
        if (!top.count || *top.count < 0 || *top.count > INT32_MAX) throw NotPlain{};
        document.pageCount = static_cast<int>(*top.count);
        const long long wanted = pageIndex == -1 ? *top.count - 1 : pageIndex;
        if (wanted != 0 || *top.count < 1) throw NotPlain{};
        document.page = firstPage(pages.getObjGen(), top);

        QPDFObjectHandle page = qpdf_->getObject(document.page);
        load(document.page, false);
        if (!page.isDictionary()) throw NotPlain{};
        written.push_back(page);
        QPDFObjectHandle annots = page.getKey("/Annots");
        loadIfHeld(annots);
        if (annots.isIndirect()) written.push_back(annots);
        for (QPDFObjectHandle& object : written) standIn(object, 0);

        // Then it reads a document of no objects, for a trailer to take
        // the document's.
        static constexpr char kEmpty[] =
            "%PDF-1.3\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n";
        qpdf_->processMemoryFile("quick", kEmpty, sizeof kEmpty - 1);
        QPDFObjectHandle own = qpdf_->getTrailer();
        own.removeKey("/Size");
        for (const auto& [key, value] : trailer.getDictAsMap()) own.replaceKey(key, value);
        if (!qpdf_->getRoot().isDictionary() || !qpdf_->getObject(document.page).isDictionary()) throw NotPlain{};
        return document;
    }

private:
    struct Subsection {
        long long first = 0;
        long long count = 0;
        std::uint64_t at = 0;
    };

    // qpdf looks for the last "startxref" in the last 1,054 bytes and takes
    // it when a number follows as a token of its own; otherwise it rebuilds
    // the cross-reference data.
    void checkStartXRef(std::uint64_t lastXRef)
    {
        constexpr std::uint64_t kTail = 1054;
        const std::uint64_t from = size_ > kTail ? size_ - kTail : 0;
        const std::string tail = readText(fd_->get(), from, static_cast<std::size_t>(size_ - from), size_) + "\n";
        const std::size_t at = tail.rfind("startxref");
        if (at == std::string::npos) throw NotPlain{};
        Lexer lexer(std::string_view(tail).substr(at));
        const Token keyword = lexer.next();
        const Token offset = lexer.next();
        if (keyword.kind != Kind::Keyword || keyword.text != "startxref" || offset.kind != Kind::Integer ||
            integerOf(offset.text) != static_cast<long long>(lastXRef)) {
            throw NotPlain{};
        }
    }

    // Reads the cross-reference tables from the newest on, and the newest
    // trailer.
    void readSections(std::uint64_t offset)
    {
        std::set<std::uint64_t> seen;
        long long entries = 0;
        for (bool newest = true;; newest = false) {
            if (!seen.insert(offset).second || seen.size() > kMaxSections) throw NotPlain{};
            std::vector<Subsection> section;
            const std::string head = readText(fd_->get(), offset, 64, size_);
            // qpdf takes "xref" only followed by white space of its own
            // kind, which leaves out NUL and has a vertical tab: taken here
            // is what both call white space.
            const auto blank = [](char c) { return c != '\0' && isSpace(c); };
            if (head.size() < 5 || head.compare(0, 4, "xref") != 0 || !blank(head[4])) throw NotPlain{};
            std::uint64_t at = offset + 4;
            for (;;) {
                const std::string line = readText(fd_->get(), at, 64, size_);
                std::size_t j = 0;
                while (j < line.size() && isSpace(line[j])) ++j;
                if (line.compare(j, 7, "trailer") == 0) {
                    if (j + 7 >= line.size() || !(isSpace(line[j + 7]) || isDelimiter(line[j + 7]))) throw NotPlain{};
                    at += j + 7;
                    break;
                }
                const std::optional<SubsectionHeader> header = subsectionHeader(line, j);
                if (!header) throw NotPlain{};
                const long long first = header->first;
                const long long count = header->count;
                const std::size_t m = header->entries;
                entries += count;
                if (count < 1 || entries > kMaxEntries || first + count - 1 > INT32_MAX) throw NotPlain{};
                const Subsection subsection{first, count, at + m};
                checkEntries(subsection);
                section.push_back(subsection);
                at = subsection.at + static_cast<std::uint64_t>(count) * kEntry;
            }
            if (section.empty()) throw NotPlain{};
            sections_.push_back(std::move(section));

            input_->seek(static_cast<qpdf_offset_t>(at), SEEK_SET);
            QPDFTokenizer tokenizer;
            bool empty = false;
            QPDFObjectHandle trailer = QPDFObjectHandle::parse(input_, "trailer", tokenizer, empty, nullptr, qpdf_);
            if (!trailer.isDictionary() || holds(trailer, "/XRefStm")) throw NotPlain{};
            if (newest) {
                // qpdf rebuilds the cross-reference data of a document whose
                // last trailer has no integer /Size.
                if (!holds(trailer, "/Size") || trailer.getKey("/Size").isIndirect() ||
                    !trailer.getKey("/Size").isInteger()) {
                    throw NotPlain{};
                }
                trailer_ = trailer;
            }
            QPDFObjectHandle prev = trailer.getKey("/Prev");
            if (!holds(trailer, "/Prev")) return;
            if (prev.isIndirect()) throw NotPlain{};
            if (!prev.isInteger() || prev.getIntValue() <= 0 || static_cast<std::uint64_t>(prev.getIntValue()) >= size_) {
                throw NotPlain{};
            }
            offset = static_cast<std::uint64_t>(prev.getIntValue());
        }
    }

    // Every entry "nnnnnnnnnn ggggg n" or "... f" with a two-byte end of line.
    void checkEntries(const Subsection& subsection)
    {
        const std::size_t length = static_cast<std::size_t>(subsection.count) * kEntry;
        const std::string bytes = readText(fd_->get(), subsection.at, length, size_);
        if (bytes.size() != length) throw NotPlain{};
        for (std::size_t e = 0; e < bytes.size(); e += kEntry) {
            const char* p = bytes.data() + e;
            for (int d = 0; d < 10; ++d) {
                if (!isDigit(p[d])) throw NotPlain{};
            }
            if (p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f')) throw NotPlain{};
            for (int d = 11; d < 16; ++d) {
                if (!isDigit(p[d])) throw NotPlain{};
            }
            const bool eol = (p[18] == ' ' && (p[19] == '\n' || p[19] == '\r')) || (p[18] == '\r' && p[19] == '\n');
            if (!eol) throw NotPlain{};
        }
        // A table that starts at 1 with object 0's free entry is one that
        // qpdf renumbers.
        if (subsection.first == 1 && bytes.compare(11, 7, "65535 f") == 0) throw NotPlain{};
    }

    struct Entry {
        bool inUse = false;
        std::uint64_t offset = 0;
        int generation = 0;
    };

    // The entry of the newest table that lists `number`.
    std::optional<Entry> entryOf(long long number)
    {
        for (const std::vector<Subsection>& section : sections_) {
            for (const Subsection& s : section) {
                if (number < s.first || number >= s.first + s.count) continue;
                const std::string bytes = readText(
                    fd_->get(), s.at + static_cast<std::uint64_t>(number - s.first) * kEntry, kEntry, size_);
                if (bytes.size() != kEntry) throw NotPlain{};
                Entry entry;
                entry.inUse = bytes[17] == 'n';
                entry.offset = std::stoull(bytes.substr(0, 10));
                entry.generation = std::stoi(bytes.substr(11, 5));
                return entry;
            }
        }
        return std::nullopt;
    }

    // Where object `id` starts; nullopt when the tables do not list it in
    // use (qpdf reads it as null then).
    std::optional<std::uint64_t> lookup(QPDFObjGen id)
    {
        const std::optional<Entry> entry = entryOf(id.getObj());
        if (!entry || !entry->inUse) return std::nullopt;
        // Older tables may list this generation: qpdf would find it there.
        if (entry->generation != id.getGen()) throw NotPlain{};
        if (entry->offset == 0 || entry->offset >= size_) throw NotPlain{};
        return entry->offset;
    }

    long long highestInUse()
    {
        long long top = 0;
        for (const std::vector<Subsection>& section : sections_) {
            for (const Subsection& s : section) top = std::max(top, s.first + s.count - 1);
        }
        for (int passed = 0; top > 0; --top, ++passed) {
            if (passed > kMaxFreeAtTop) throw NotPlain{};
            const std::optional<Entry> entry = entryOf(top);
            if (entry && entry->inUse) return top;
        }
        return 0;
    }

    // Has qpdf parse object `id` into the document's QPDF.
    void load(QPDFObjGen id, bool anyKind)
    {
        const std::optional<std::uint64_t> offset = lookup(id);
        if (!offset) throw NotPlain{};
        const std::string head = readText(fd_->get(), *offset, 64, size_);
        Lexer lexer(head);
        expectHeader(lexer, id);
        input_->seek(static_cast<qpdf_offset_t>(*offset + lexer.position()), SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle object =
            QPDFObjectHandle::parse(input_, id.unparse(' '), tokenizer, empty, nullptr, qpdf_);
        if (empty || (!anyKind && !object.isDictionary()) || object.isIndirect()) throw NotPlain{};
        const std::string tail = readText(fd_->get(), static_cast<std::uint64_t>(input_->tell()), 32, size_);
        Lexer after(tail);
        const Token end = after.next();
        if (end.kind != Kind::Keyword || end.text != "endobj") throw NotPlain{};
        qpdf_->replaceObject(id, object);
        loaded_.insert(id);
    }

    // Loads `value` when it is a reference to an object the document holds
    // that is not loaded yet.
    void loadIfHeld(QPDFObjectHandle value)
    {
        if (!value.isIndirect() || loaded_.count(value.getObjGen()) != 0 || !lookup(value.getObjGen())) return;
        if (loaded_.size() >= kMaxLoaded) throw NotPlain{};
        load(value.getObjGen(), true);
    }

    // The form and what walkFields and addToForm read of it: /Fields and
    // the fields, down the kids that have a /T. The form and an /Fields
    // object of its own are objects the update may write.
    void readForm(QPDFObjectHandle root, std::vector<QPDFObjectHandle>& written)
    {
        if (!holds(root, "/AcroForm")) return;
        QPDFObjectHandle form = root.getKey("/AcroForm");
        loadIfHeld(form);
        if (form.isIndirect()) written.push_back(form);
        if (!form.isDictionary() || !holds(form, "/Fields")) return;
        QPDFObjectHandle fields = form.getKey("/Fields");
        loadIfHeld(fields);
        if (fields.isIndirect()) written.push_back(fields);
        if (!fields.isArray()) return;
        std::set<QPDFObjGen> seen;
        for (QPDFObjectHandle field : fields.aitems()) readField(field, 0, seen);
    }

    // What Walker::walk reads of `node`; values it reads that are
    // references make the document no plain one.
    void readField(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& seen)
    {
        loadIfHeld(node);
        if (depth > kMaxDepth || !node.isDictionary()) return;
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
        std::map<std::string, QPDFObjectHandle> entries = node.getDictAsMap();
        for (const char* key : {"/T", "/FT", "/Kids"}) {
            const auto held = entries.find(key);
            if (held != entries.end() && held->second.isIndirect()) throw NotPlain{};
        }
        const auto entry = entries.find("/Kids");
        if (entry == entries.end()) return;
        QPDFObjectHandle kids = entry->second;
        if (!kids.isArray()) return;
        for (QPDFObjectHandle kid : kids.aitems()) {
            loadIfHeld(kid);
            if (!kid.isDictionary()) continue;
            std::map<std::string, QPDFObjectHandle> kidEntries = kid.getDictAsMap();
            const auto partial = kidEntries.find("/T");
            if (partial == kidEntries.end()) continue;
            QPDFObjectHandle name = partial->second;
            if (name.isIndirect()) throw NotPlain{};
            readField(kid, depth + 1, seen);
        }
    }

    // Scans the dictionary of page tree node `id` for what findPage reads.
    Node scanNode(QPDFObjGen id)
    {
        const std::optional<std::uint64_t> offset = lookup(id);
        if (!offset) throw NotPlain{};
        for (std::size_t window = 64 * 1024;; window *= 4) {
            const std::string text = readText(fd_->get(), *offset, window, size_);
            try {
                return scanText(text, id);
            } catch (const NotPlain&) {
                // Only a scan that ran out of text is tried again, longer.
                if (text.size() < window || window >= kMaxNodeBytes || !ranOut_) throw;
            }
        }
    }

    Node scanText(std::string_view text, QPDFObjGen id)
    {
        Lexer lexer(text);
        try {
            return scanNodeText(lexer, id);
        } catch (const NotPlain&) {
            ranOut_ = lexer.exhausted();
            throw;
        }
    }

    static Node scanNodeText(Lexer& lexer, QPDFObjGen id)
    {
        Node node;
        expectHeader(lexer, id);
        if (lexer.next().kind != Kind::DictOpen) throw NotPlain{};
        std::set<std::string_view> keys;
        for (;;) {
            const Token key = lexer.next();
            if (key.kind == Kind::DictClose) break;
            if (key.kind != Kind::Name || key.text.find('#') != std::string_view::npos ||
                !keys.insert(key.text).second) {
                throw NotPlain{};
            }
            const Value value = valueAfter(lexer, lexer.next(), 0);
            if (key.text == "/Type") {
                if (value.kind == Value::Reference || value.name.find('#') != std::string_view::npos) throw NotPlain{};
                node.typePage = value.kind == Value::Name && value.name == "/Page";
            } else if (key.text == "/Kids") {
                if (value.kind == Value::Reference) throw NotPlain{};
                node.kidsArray = value.kind == Value::Array;
                node.firstKid = value.first;
                node.kidsEmpty = value.empty;
            } else if (key.text == "/Count") {
                if (value.kind == Value::Reference) throw NotPlain{};
                if (value.kind == Value::Integer) node.count = value.integer;
            }
        }
        return node;
    }

    // Page 0 below the root `top` of the page tree, as findPage finds it.
    QPDFObjGen firstPage(QPDFObjGen id, Node node)
    {
        std::set<QPDFObjGen> seen{id};
        for (int depth = 0; depth <= kMaxDepth; ++depth) {
            if (node.typePage || !node.kidsArray) return id;
            // The first kid must be an object of its own.
            if (node.kidsEmpty || !node.firstKid) throw NotPlain{};
            id = *node.firstKid;
            if (!seen.insert(id).second) throw NotPlain{};
            node = scanNode(id);
            // findPage passes over an empty subtree.
            if (!node.typePage && node.count && *node.count == 0) throw NotPlain{};
        }
        throw NotPlain{};
    }

    // Makes every object the direct parts of `value` name from a dictionary
    // stand in the QPDF: an empty dictionary for each the document holds,
    // unless it is null there.
    void standIn(QPDFObjectHandle value, int depth)
    {
        if (depth > kMaxDepth) throw NotPlain{};
        if (value.isIndirect() && depth > 0) return;
        if (value.isArray()) {
            for (QPDFObjectHandle item : value.aitems()) {
                if (!item.isIndirect()) standIn(item, depth + 1);
            }
        } else if (value.isDictionary()) {
            // Not ditems(): qpdf's list of keys leaves out (and so
            // resolves) every value that is null.
            for (const auto& [key, item] : value.getDictAsMap()) {
                if (item.isIndirect()) {
                    standInFor(item.getObjGen());
                } else {
                    standIn(item, depth + 1);
                }
            }
        }
    }

    void standInFor(QPDFObjGen id)
    {
        if (loaded_.count(id) != 0 || !checked_.insert(id).second) return;
        const std::optional<std::uint64_t> offset = lookup(id);
        if (!offset) return;
        const std::string head = readText(fd_->get(), *offset, 64, size_);
        Lexer lexer(head);
        expectHeader(lexer, id);
        const Token first = lexer.next();
        if (first.kind == Kind::End) throw NotPlain{};
        if (first.kind == Kind::Keyword && first.text == "null") return;
        qpdf_->replaceObject(id, QPDFObjectHandle::newDictionary());
    }

    std::shared_ptr<UniqueFd> fd_;
    std::uint64_t size_;
    std::string name_;
    std::shared_ptr<FdInputSource> input_;
    QPDF* qpdf_ = nullptr;
    QPDFObjectHandle trailer_;
    std::vector<std::vector<Subsection>> sections_;
    std::set<QPDFObjGen> loaded_;
    std::set<QPDFObjGen> checked_;
    bool ranOut_ = false;
};

} // namespace

std::optional<QuickDocument> quickOpen(const std::shared_ptr<UniqueFd>& fd, std::uint64_t size,
                                       const std::string& name, std::uint64_t lastXRef, int page)
{
    try {
        Reader reader(fd, size, name);
        return reader.open(lastXRef, page);
    } catch (...) {
        // Whatever this reader does not take, qpdf reads as before.
        return std::nullopt;
    }
}

} // namespace peltoapi::pdf::detail
