#pragma once
// The settings store in place of the Windows registry: two INI files (see
// ini.h), one for the machine and one for the user.
//
//   machine  /etc/xdg/halvorn/registry.ini          ($ZV_MACHINE_REGISTRY names another)
//   user     $XDG_CONFIG_HOME/halvorn/registry.ini  ($ZV_USER_REGISTRY names another)
//
// The machine file belongs to the installation: it is only ever read, never
// created or written. A registry key is a section whose name is the key path
// with "/" between its parts: the key "Software\Halvorn\Minidriver" is the
// section [Software/Halvorn/Minidriver] ("\" and "/" are taken alike; names
// compare ignoring ASCII case, as the registry does). A 32-bit number is
// stored as "Name=dword:0000000a", a text as "Name=text".
//
// Reading never creates anything, neither file nor section. A file that is
// missing, unreadable or damaged yields no values; a damaged user file is
// never rewritten.

#include "zvplatform/ini.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

enum class RegistryHive { Machine, User };

// The file of a hive. Empty for the user hive when no home can be told.
std::filesystem::path registryFile(RegistryHive hive);

// One key, read once from its hive's file when opened; changes are staged
// and written together by commit().
class RegistryKey {
public:
    // Reads `keyPath` from the hive's file. The object is usable whether or
    // not the key exists.
    static RegistryKey open(RegistryHive hive, std::string_view keyPath);
    // The same on an explicit file (the hive decides whether it may be
    // written).
    static RegistryKey open(RegistryHive hive, std::filesystem::path file, std::string_view keyPath);

    RegistryHive hive() const { return hive_; }
    const std::filesystem::path& file() const { return file_; }
    // The section name the key path maps to.
    const std::string& section() const { return section_; }
    // True when the file was read and holds the key's section.
    bool exists() const { return exists_; }

    // A number: a "dword:" value as it is. A text value is not rejected: as
    // the registry does for a text queried as a number, its first four data
    // bytes (the UTF-8 text followed by one zero byte, missing bytes zero)
    // give the number, lowest byte first. nullopt when the value is absent.
    std::optional<std::uint32_t> getNumber(std::string_view name) const;
    // A text: the value as stored; a "dword:" value comes back as that text.
    // nullopt when the value is absent.
    std::optional<std::string> getText(std::string_view name) const;

    // Staged for commit(); what was read stays as it was until then.
    void setNumber(std::string_view name, std::uint32_t value);
    void setText(std::string_view name, std::string_view text);

    // User hive only: reads the file afresh (so that other keys changed in
    // the meantime are kept), creates the folder (0700) and the section as
    // needed, stores every staged value and replaces the file atomically
    // (mode 0600). False, with `error`, for the machine hive (its file is
    // not touched), for a user file that cannot be read or parsed (it is
    // kept as it is), for a key or a staged value the file cannot hold as it
    // is (IniFile::refusal: nothing is written then), or when writing
    // fails. The staged values are dropped either way.
    bool commit(std::string* error = nullptr);

private:
    struct Staged {
        std::string name;
        bool isNumber = false;
        std::uint32_t number = 0;
        std::string text;
    };

    RegistryKey(RegistryHive hive, std::filesystem::path file, std::string section);

    RegistryHive hive_;
    std::filesystem::path file_;
    std::string section_;
    bool exists_ = false;
    IniFile read_; // the file as read when opened; empty when it could not be read
    std::vector<Staged> staged_;
};

// "Software\Halvorn\Minidriver" -> "Software/Halvorn/Minidriver": "\" becomes
// "/", and empty parts (doubled or outer separators) are dropped.
std::string registrySectionName(std::string_view keyPath);

} // namespace zv::platform
