#include "peltoapi/settings/Settings.h"

#include <zvplatform/certstore.h>
#include <zvplatform/ini.h>
#include <zvplatform/layout.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace peltoapi::settings {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool readInt(const zv::platform::IniFile& ini, const char* section, const char* name, int low,
             int high, int& target, std::string* error)
{
    auto text = ini.getString(section, name);
    if (!text) return true;
    int value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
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

fs::path settingsFile() { return zv::platform::peltoapiConfFile(); }

std::optional<Settings> loadSettings(std::string* error)
{
    Settings settings;
    settings.confFile = settingsFile();
    const fs::path data = zv::platform::xdgDataHome();
    if (!data.empty()) settings.trustFolder = data / "halvorn" / "trust";

    if (!settings.confFile.empty()) {
        std::string why;
        auto ini = zv::platform::IniFile::load(settings.confFile, &why);
        if (!ini) {
            if (error != nullptr) *error = settings.confFile.string() + ": " + why;
            return std::nullopt;
        }
        if (auto v = ini->getString("Trust", "Folder"); v && !v->empty()) settings.trustFolder = *v;
        if (auto v = ini->getString("PKCS11", "Module"); v && !v->empty()) settings.pkcs11Module = *v;
        if (auto v = ini->getString("Network", "Proxy")) settings.proxy = *v;
        if (auto v = ini->getString("Trace", "File"); v && !v->empty()) settings.traceFile = *v;
        if (!readInt(*ini, "Network", "ConnectTimeout", 1, 600, settings.connectTimeoutSeconds, &why) ||
            !readInt(*ini, "Network", "Timeout", 1, 3600, settings.timeoutSeconds, &why) ||
            !readInt(*ini, "Verify", "OcspMaxAge", 60, 2592000, settings.ocspMaxAgeSeconds, &why) ||
            !readInt(*ini, "Trace", "Level", 0, 9, settings.traceLevel, &why)) {
            if (error != nullptr) *error = settings.confFile.string() + ": " + why;
            return std::nullopt;
        }
    }

    // The store folder as the shared enumeration finds it ([Store] Folder,
    // $PELTOAPI_STORE, the default), so that the library and the signing
    // layer list the same folder.
    settings.storeFolder = zv::platform::certStoreFolder();
    if (auto v = environment("PELTOAPI_TRUST")) settings.trustFolder = *v;
    if (auto v = environment("PELTOAPI_PKCS11_MODULE")) settings.pkcs11Module = *v;
    return settings;
}

} // namespace peltoapi::settings
