#pragma once
// The one INI reader and writer for every settings file of ours
// (peltoapi.conf, the registry files, the installation settings).
//
// Format: "[section]" lines, "name=value" lines, comments starting with ';'
// or '#', blank lines. Names are compared ignoring ASCII case, sections too;
// the order of sections and values is kept on a round trip. A typed registry
// value is written as "Name=dword:0000000a" (eight lower-case hex digits);
// any other value is plain text (UTF-8, taken as it stands after the first
// '='; leading and trailing blanks of name and value are trimmed).
// A UTF-8 byte order mark and CRLF line ends are accepted; a CR or NUL byte
// anywhere else is not, nor a name that begins with a byte order mark.
// Entries before the first header, or under "[]", belong to the section
// named "", which is written first and without a header (as "[]" when it
// has no entry).
//
// Reading and writing are inverse: what parse() accepts serializes to a
// text that parses to the same sections, names and values in the same
// order, and what cannot be written so is refused by the setters (see
// refusal()). A name repeated within a section: the later value wins.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zv::platform {

class IniFile {
public:
    struct Entry {
        std::string name;
        std::string value; // raw text as in the file, e.g. "dword:0000000a"
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Loads a file. A missing file is an empty IniFile and success;
    // an unreadable file is a failure with `error` set. A malformed line
    // (no '=' and no section header) is a failure too, naming the line, so
    // that a damaged file is never silently rewritten without it.
    static std::optional<IniFile> load(const std::filesystem::path& path, std::string* error = nullptr);
    static std::optional<IniFile> parse(std::string_view text, std::string* error = nullptr);

    // Writes atomically (see atomicWriteFile) with `mode`.
    bool save(const std::filesystem::path& path, mode_t mode = 0600, std::string* error = nullptr) const;
    std::string serialize() const;

    bool hasSection(std::string_view section) const;
    bool has(std::string_view section, std::string_view name) const;

    // Plain text value; nullopt when absent.
    std::optional<std::string> getString(std::string_view section, std::string_view name) const;
    // Typed value "dword:XXXXXXXX" (hex digits of either case); nullopt when
    // absent or not a dword.
    std::optional<std::uint32_t> getDword(std::string_view section, std::string_view name) const;

    // Why `section`, `name` and `value` cannot be stored so that they read
    // back as they are: a line break or NUL byte in any of them, a blank at
    // the start or end of any of them (reading trims it), an empty name, a
    // name holding '=' or beginning with ';', '#', '[' or a byte order mark
    // (it would read back as something else). Empty when they can.
    static std::string refusal(std::string_view section, std::string_view name, std::string_view value);

    // Adds the section when missing, replaces the value in place when
    // present. False, with nothing changed, when refusal() names a reason.
    bool setString(std::string_view section, std::string_view name, std::string_view value);
    bool setDword(std::string_view section, std::string_view name, std::uint32_t value);

    bool remove(std::string_view section, std::string_view name);
    void removeSection(std::string_view section);
    // Creates an empty section when missing. False, with nothing changed,
    // for a name that cannot be stored (see refusal()).
    bool ensureSection(std::string_view section);

    const std::vector<Section>& sections() const { return sections_; }

private:
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    std::vector<Section> sections_;
};

} // namespace zv::platform
