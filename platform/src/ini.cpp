/*
 * Holds settings as an ordered list of sections, each with an ordered list of name=value entries,
 * and turns them into text and back. load() reads a file and hands it to parse(), which fills the
 * sections line by line; save() passes the text of serialize() to an atomic write. Section and
 * entry names are compared without regard to ASCII case. The setters ask refusal() first, so that
 * what they store can be read back from the written text. Comments and blank lines are skipped on
 * reading and so are gone after a load and a save.
 */
#include "zvplatform/ini.h"

#include "zvplatform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace zv::platform {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";

// Line ends are not blanks here: trim() leaves '\r' and '\n' in place, and hasControlBreak() is
// what finds them.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Only A to Z change, whatever the locale; the bytes of UTF-8 letters beyond ASCII stay as they
// are.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // The sizes must be compared first, since std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool hasControlBreak(std::string_view text)
{
    // The length 3 is spelled out because the set itself contains a NUL, at which a view of the
    // bare literal would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isTrimmed(std::string_view text)
{
    return trim(text).size() == text.size();
}

// Why `section` cannot be written as a header that reads back as itself;
// empty when it can.
std::string sectionRefusal(std::string_view section)
{
    if (hasControlBreak(section)) return "the section name holds a line break or a NUL byte";
    if (!isTrimmed(section)) return "the section name begins or ends with a blank";
    return {};
}

// Why `name` cannot be written as an entry name that reads back as itself
// (not as a comment, a header, an entry split at another '=', or a byte
// order mark at the start of the file); empty when it can.
std::string nameRefusal(std::string_view name)
{
    if (name.empty()) return "the name is empty";
    if (hasControlBreak(name)) return "the name holds a line break or a NUL byte";
    if (!isTrimmed(name)) return "the name begins or ends with a blank";
    if (name.find('=') != std::string_view::npos) return "the name holds '='";
    if (name.front() == ';' || name.front() == '#' || name.front() == '[') {
        return "the name begins with ';', '#' or '['";
    }
    if (name.substr(0, kBom.size()) == kBom) return "the name begins with a byte order mark";
    return {};
}

// A value may be empty and may hold '=', because parse() splits a line at its first '='.
std::string valueRefusal(std::string_view value)
{
    if (hasControlBreak(value)) return "the value holds a line break or a NUL byte";
    if (!isTrimmed(value)) return "the value begins or ends with a blank";
    return {};
}

// Gives 0 to 15, or -1 for any other character, which the caller must test for before it shifts
// the digit in.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = asciiLower(c);
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

// Takes the prefix in either case and exactly eight hex digits after it: "dword:0000001f" gives
// 31, while "dword:1f" gives nothing.
std::optional<std::uint32_t> parseDword(std::string_view value)
{
    if (value.size() != kDwordPrefix.size() + 8 || !equalsIgnoreCase(value.substr(0, kDwordPrefix.size()), kDwordPrefix)) {
        return std::nullopt;
    }
    std::uint32_t result = 0;
    for (const char c : value.substr(kDwordPrefix.size())) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up by four bits; eight digits fill the 32 bits
        // exactly, so none is shifted out.
        result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    return result;
}

std::string formatDword(std::uint32_t value)
{
    // Room for eight digits and the closing NUL. The zero padding matters, as parseDword() takes
    // no shorter form: 31 must become "dword:0000001f".
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return std::string(kDwordPrefix) + digits;
}

// Replaces the value of the first entry that matches, keeping its place and the spelling of its
// name; a new name goes to the end. Nothing is checked here, so callers must pass text that fits
// the format.
void setEntry(IniFile::Section& section, std::string_view name, std::string_view value)
{
    for (auto& entry : section.entries) {
        if (equalsIgnoreCase(entry.name, name)) {
            entry.value.assign(value);
            return;
        }
    }
    section.entries.push_back({std::string(name), std::string(value)});
}

} // namespace

std::optional<IniFile> IniFile::load(const std::filesystem::path& path, std::string* error)
{
    std::string text;
    std::string readError;
    if (!readFile(path, std::size_t{16} << 20, text, &readError)) {
        // A file that does not exist counts as an empty one, not as an error. This reads errno as
        // readFile() left it, so no call that may change errno belongs in between.
        if (errno == ENOENT) {
            return IniFile{};
        }
        if (error != nullptr) {
            *error = readError;
        }
        return std::nullopt;
    }
    std::string parseError;
    auto result = parse(text, &parseError);
    if (!result && error != nullptr) {
        *error = path.string() + ": " + parseError;
    }
    return result;
}

// Stops at the first bad line and then returns nothing, not the sections read so far. Empty text
// gives a file without sections.
std::optional<IniFile> IniFile::parse(std::string_view text, std::string* error)
{
    // Left in place, the mark would hide a '[' or ';' at the start of the first line.
    if (text.substr(0, kBom.size()) == kBom) {
        text.remove_prefix(kBom.size());
    }

    IniFile ini;
    // Points into the section list of `ini`, so it is looked up again after each ensureSection(),
    // which may move the sections.
    Section* current = nullptr;
    std::size_t lineNumber = 0;
    const auto fail = [&](const std::string& why) -> std::optional<IniFile> {
        if (error != nullptr) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        }
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final '\n', `end` is npos: the line is all that is left, and emptying `text`
        // ends the loop. With "a=1\nb=2", `end` is 3 and four characters go.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Takes off one '\r', so that files with CRLF line ends read like those with LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // What no writer of ours puts there: a name or value holding it
        // could not be written back as it was read.
        if (hasControlBreak(line)) {
            return fail("a carriage return or a NUL byte inside the line");
        }
        line = trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 2) {
                return fail("section header without ']'");
            }
            // "[ a ]" and "[a]" name the same section, and "[]" the nameless one. A header met
            // again continues the section that is already there.
            const std::string_view name = trim(line.substr(1, line.size() - 2));
            ini.ensureSection(name);
            current = ini.findSection(name);
            continue;
        }
        // "a=b=c" gives the name "a" and the value "b=c". A line without '=' gets an empty name
        // and so fails the same test as "=c".
        const std::size_t equals = line.find('=');
        const std::string_view name = equals == std::string_view::npos ? std::string_view{} : trim(line.substr(0, equals));
        if (name.empty()) {
            return fail("neither '[section]' nor 'name=value'");
        }
        if (name.substr(0, kBom.size()) == kBom) {
            return fail("a name that begins with a byte order mark");
        }
        // Entries ahead of any header go to the section with the empty name, made when the first
        // of them appears.
        if (current == nullptr) {
            ini.ensureSection("");
            current = ini.findSection("");
        }
        // A repeated name: the later value wins, at the place of the first.
        setEntry(*current, name, trim(line.substr(equals + 1)));
    }
    return ini;
}

bool IniFile::save(const std::filesystem::path& path, mode_t mode, std::string* error) const
{
    return atomicWriteFile(path, serialize(), mode, error);
}

// Relies on parse() and the setters for text that fits the format and checks nothing itself.
std::string IniFile::serialize() const
{
    std::string out;
    // Entries before the first header have no header to stand under, so
    // they go first wherever the nameless section was created.
    if (const Section* nameless = findSection(""); nameless != nullptr) {
        // Without an entry, only a header keeps the section.
        if (nameless->entries.empty()) {
            out.append("[]\n");
        }
        for (const auto& entry : nameless->entries) {
            out.append(entry.name).append("=").append(entry.value).append("\n");
        }
    }
    for (const auto& section : sections_) {
        if (section.name.empty()) {
            continue;
        }
        if (!out.empty()) {
            out.append("\n");
        }
        out.append("[").append(section.name).append("]\n");
        for (const auto& entry : section.entries) {
            out.append(entry.name).append("=").append(entry.value).append("\n");
        }
    }
    return out;
}

bool IniFile::hasSection(std::string_view section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::has(std::string_view section, std::string_view name) const
{
    return getString(section, name).has_value();
}

std::optional<std::string> IniFile::getString(std::string_view section, std::string_view name) const
{
    const Section* found = findSection(section);
    if (found == nullptr) {
        return std::nullopt;
    }
    for (const auto& entry : found->entries) {
        if (equalsIgnoreCase(entry.name, name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// A missing entry and one that is no well-formed dword both give nothing; has() tells the two
// apart.
std::optional<std::uint32_t> IniFile::getDword(std::string_view section, std::string_view name) const
{
    const auto value = getString(section, name);
    return value ? parseDword(*value) : std::nullopt;
}

// Gives the first reason found, in the order section, name, value; empty when all three can be
// written.
std::string IniFile::refusal(std::string_view section, std::string_view name, std::string_view value)
{
    std::string why = sectionRefusal(section);
    if (why.empty()) why = nameRefusal(name);
    if (why.empty()) why = valueRefusal(value);
    return why;
}

bool IniFile::setString(std::string_view section, std::string_view name, std::string_view value)
{
    // Tested before anything is created, so a refused entry leaves no empty section behind.
    if (!refusal(section, name, value).empty()) {
        return false;
    }
    ensureSection(section);
    // Never null here: refusal() has passed the section name, so ensureSection() has found or made
    // the section.
    setEntry(*findSection(section), name, value);
    return true;
}

bool IniFile::setDword(std::string_view section, std::string_view name, std::uint32_t value)
{
    return setString(section, name, formatDword(value));
}

// Leaves the section in place even when its last entry goes; serialize() then still writes its
// header. False means that there was nothing to remove.
bool IniFile::remove(std::string_view section, std::string_view name)
{
    Section* found = findSection(section);
    if (found == nullptr) {
        return false;
    }
    const auto it = std::find_if(found->entries.begin(), found->entries.end(),
                                 [&](const Entry& entry) { return equalsIgnoreCase(entry.name, name); });
    if (it == found->entries.end()) {
        return false;
    }
    found->entries.erase(it);
    return true;
}

void IniFile::removeSection(std::string_view section)
{
    std::erase_if(sections_, [&](const Section& s) { return equalsIgnoreCase(s.name, section); });
}

// True when the section exists afterwards, whether found or newly made; false for a name that
// cannot be written.
bool IniFile::ensureSection(std::string_view section)
{
    if (!sectionRefusal(section).empty()) {
        return false;
    }
    if (findSection(section) == nullptr) {
        // The nameless section is written first, so it is kept first.
        sections_.insert(section.empty() ? sections_.begin() : sections_.end(), {std::string(section), {}});
    }
    return true;
}

// The const overload does the search; casting its result back is allowed because this object is
// not const here.
IniFile::Section* IniFile::findSection(std::string_view name)
{
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

// The pointer leads into the section list and holds until a section is added or removed.
const IniFile::Section* IniFile::findSection(std::string_view name) const
{
    // Names are stored trimmed, so a query with blanks around it still matches.
    name = trim(name);
    for (const auto& section : sections_) {
        if (equalsIgnoreCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

} // namespace zv::platform
