/*
 * Presents sections of an INI file as registry keys with number and text values, one file for each
 * hive. Opening a key loads the file into a copy in memory, and the getters answer from that copy.
 * The setters only queue values; commit loads the file again, applies the queue, saves, and makes
 * the result the new copy. So a value that was set cannot be read back before a successful commit,
 * and only keys of the user hive can be committed.
 */
#include "zvplatform/registry.h"

#include "zvplatform/files.h"
#include "zvplatform/layout.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace zv::platform {

namespace {

constexpr const char* kMachineRegistry = "/etc/xdg/halvorn/registry.ini";

std::filesystem::path fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::filesystem::path(value) : std::filesystem::path{};
}

} // namespace

// The environment overrides come first, and an empty one counts as not set. The user's path can
// come back empty when there is no config folder; open then yields a key that does not exist, and
// commit refuses.
std::filesystem::path registryFile(RegistryHive hive)
{
    if (hive == RegistryHive::Machine) {
        std::filesystem::path overridden = fromEnvironment("ZV_MACHINE_REGISTRY");
        return overridden.empty() ? std::filesystem::path(kMachineRegistry) : overridden;
    }
    std::filesystem::path overridden = fromEnvironment("ZV_USER_REGISTRY");
    if (!overridden.empty()) {
        return overridden;
    }
    const std::filesystem::path maker = makerConfigDir();
    return maker.empty() ? std::filesystem::path{} : maker / "registry.ini";
}

// Both kinds of slash separate parts, and empty parts vanish: "\A\\B/C\" becomes "A/B/C". A path
// of nothing but separators gives an empty name, which open and commit treat as no key.
std::string registrySectionName(std::string_view keyPath)
{
    std::string section;
    std::string part;
    auto flush = [&] {
        if (!part.empty()) {
            if (!section.empty()) {
                section.push_back('/');
            }
            section.append(part);
            part.clear();
        }
    };
    for (const char c : keyPath) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            part.push_back(c);
        }
    }
    // The last part has no separator after it to trigger the flush.
    flush();
    return section;
}

RegistryKey::RegistryKey(RegistryHive hive, std::filesystem::path file, std::string section)
    : hive_(hive), file_(std::move(file)), section_(std::move(section))
{
}

RegistryKey RegistryKey::open(RegistryHive hive, std::string_view keyPath)
{
    return open(hive, registryFile(hive), keyPath);
}

// Always returns a key. An unusable path, a file that does not load and an absent section all
// leave exists_ false, and the getters then return nothing.
RegistryKey RegistryKey::open(RegistryHive hive, std::filesystem::path file, std::string_view keyPath)
{
    RegistryKey key(hive, std::move(file), registrySectionName(keyPath));
    if (key.file_.empty() || key.section_.empty()) {
        return key;
    }
    if (auto ini = IniFile::load(key.file_)) {
        key.read_ = std::move(*ini);
        key.exists_ = key.read_.hasSection(key.section_);
    }
    return key;
}

std::optional<std::uint32_t> RegistryKey::getNumber(std::string_view name) const
{
    if (!exists_) {
        return std::nullopt;
    }
    if (auto number = read_.getDword(section_, name)) {
        return number;
    }
    const auto text = read_.getString(section_, name);
    if (!text) {
        return std::nullopt;
    }
    // The data of a text value is the text and its terminating zero byte.
    std::uint32_t number = 0;
    // Takes up to four bytes, lowest first: the text "12" gives 0x31 + 0x32 * 256 = 12849, not
    // twelve. Shorter texts leave the upper bytes zero, longer ones are cut. The cast to unsigned
    // char keeps bytes above 127 from being sign extended.
    for (std::size_t i = 0; i < 4 && i < text->size(); ++i) {
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>((*text)[i])) << (8 * i);
    }
    return number;
}

std::optional<std::string> RegistryKey::getText(std::string_view name) const
{
    if (!exists_) {
        return std::nullopt;
    }
    return read_.getString(section_, name);
}

void RegistryKey::setNumber(std::string_view name, std::uint32_t value)
{
    staged_.push_back({std::string(name), true, value, {}});
}

void RegistryKey::setText(std::string_view name, std::string_view text)
{
    staged_.push_back({std::string(name), false, 0, std::string(text)});
}

bool RegistryKey::commit(std::string* error)
{
    // The queue is emptied before any check, so a failed commit drops the values and the caller
    // must set them again to retry.
    std::vector<Staged> staged = std::exchange(staged_, {});
    auto fail = [&](std::string why) {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return false;
    };
    if (hive_ != RegistryHive::User) {
        return fail("the machine registry is read only");
    }
    if (file_.empty() || section_.empty()) {
        return fail("no user registry file or key");
    }
    // One value that cannot be stored as it is refuses the whole commit:
    // the file is left untouched rather than holding part of the change.
    for (const auto& value : staged) {
        // A number has no text to refuse, so only its section and name are tested.
        const std::string why = IniFile::refusal(section_, value.name, value.isNumber ? "" : value.text);
        if (!why.empty()) {
            return fail("the value \"" + value.name + "\" of [" + section_ + "] cannot be stored: " + why);
        }
    }
    std::string loadError;
    // Loaded afresh instead of reusing read_, so that changes saved by others since open are kept.
    auto ini = IniFile::load(file_, &loadError);
    if (!ini) {
        return fail(loadError);
    }
    ini->ensureSection(section_);
    // Applied in the order in which they were set. With nothing staged the section is still
    // created and the file saved.
    for (const auto& value : staged) {
        if (value.isNumber) {
            ini->setDword(section_, value.name, value.number);
        } else {
            ini->setString(section_, value.name, value.text);
        }
    }
    std::string ioError;
    if (const auto folder = file_.parent_path(); !folder.empty() && !makeDirectories(folder, 0700, &ioError)) {
        return fail(ioError);
    }
    if (!ini->save(file_, 0600, &ioError)) {
        return fail(ioError);
    }
    // Only after the save has succeeded; until then the getters keep answering from the old copy.
    read_ = std::move(*ini);
    exists_ = true;
    return true;
}

} // namespace zv::platform
