/*
 * Builds the library's settings in layers: folders under the XDG data home first, then the
 * settings file, then environment variables, each overriding the one before. An unreadable file or
 * a bad number ends the load with no settings and a message, if the caller wants one. Relative
 * paths resolve differently by source: those in the file against its own folder, those in the
 * environment against the current directory.
 */
#include "peltoapi/store/Settings.h"

#include <zvplatform/ini.h>
#include <zvplatform/layout.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace peltoapi::store {

namespace fs = std::filesystem;

namespace {

// A variable set to the empty string counts as unset, so it can't blank out a setting.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Made absolute now, so a later change of the working directory doesn't move it. If that fails,
// the value is kept as written.
fs::path fromEnvironment(const std::string& value)
{
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(value), ec);
    return ec ? fs::path(value) : path.lexically_normal();
}

// With /etc/a/peltoapi.conf, "../certs" becomes /etc/certs; an absolute value is only normalized.
fs::path fromFile(const fs::path& confFile, const std::string& value)
{
    fs::path path(value);
    if (path.is_relative()) path = confFile.parent_path() / path;
    return path.lexically_normal();
}

// A missing key is no error: it returns true and leaves the target at its default. The target is
// written only after every check has passed.
bool readInt(const zv::platform::IniFile& ini, const char* section, const char* name, int low,
             int high, int& target, std::string* error)
{
    auto text = ini.getString(section, name);
    if (!text) return true;
    int value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // The end check rejects trailing text: "30s" parses as 30 but stops at the "s". Blanks before
    // the number and a leading "+" fail too.
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        if (error != nullptr) {
            *error = "[" + std::string(section) + "] " + name + "=" + *text + " is not a number from " +
                     std::to_string(low) + " to " + std::to_string(high);
        }
        return false;
    }
    target = value;
    return true;
}

} // namespace

fs::path settingsFile()
{
    if (auto conf = environment("PELTOAPI_CONF")) return fromEnvironment(*conf);
    const fs::path dir = zv::platform::makerConfigDir();
    // An empty path tells loadSettings to skip the file layer.
    if (dir.empty()) return {};
    return dir / "peltoapi.conf";
}

std::optional<Settings> loadSettings(std::string* error)
{
    Settings settings;
    settings.confFile = settingsFile();
    const fs::path data = zv::platform::xdgDataHome();
    if (!data.empty()) {
        settings.storeFolder = data / "halvorn" / "certstore";
        settings.trustFolder = data / "halvorn" / "trust";
    }

    if (!settings.confFile.empty()) {
        std::string why;
        auto ini = zv::platform::IniFile::load(settings.confFile, &why);
        if (!ini) {
            if (error != nullptr) *error = settings.confFile.string() + ": " + why;
            return std::nullopt;
        }
        const fs::path& conf = settings.confFile;
        if (auto v = ini->getString("Store", "Folder"); v && !v->empty()) {
            settings.storeFolder = fromFile(conf, *v);
        }
        if (auto v = ini->getString("Trust", "Folder"); v && !v->empty()) {
            settings.trustFolder = fromFile(conf, *v);
        }
        if (auto v = ini->getString("PKCS11", "Module"); v && !v->empty()) {
            settings.pkcs11Module = fromFile(conf, *v);
        }
        // Unlike the paths, an empty value is taken over here, so the file can set the proxy to
        // nothing.
        if (auto v = ini->getString("Network", "Proxy")) settings.proxy = *v;
        if (auto v = ini->getString("Trace", "File"); v && !v->empty()) {
            settings.traceFile = fromFile(conf, *v);
        }
        std::string why2;
        // Stops at the first bad number, so why2 describes that one alone.
        if (!readInt(*ini, "Network", "ConnectTimeout", 1, 600, settings.connectTimeoutSeconds, &why2) ||
            !readInt(*ini, "Network", "Timeout", 1, 3600, settings.timeoutSeconds, &why2) ||
            !readInt(*ini, "Trace", "Level", 0, 9, settings.traceLevel, &why2)) {
            if (error != nullptr) *error = conf.string() + ": " + why2;
            return std::nullopt;
        }
    }

    // Must stay after the file block to win over it; it also applies when there is no settings
    // file.
    if (auto v = environment("PELTOAPI_STORE")) settings.storeFolder = fromEnvironment(*v);
    if (auto v = environment("PELTOAPI_TRUST")) settings.trustFolder = fromEnvironment(*v);
    if (auto v = environment("PELTOAPI_PKCS11_MODULE")) settings.pkcs11Module = fromEnvironment(*v);
    return settings;
}

} // namespace peltoapi::store
