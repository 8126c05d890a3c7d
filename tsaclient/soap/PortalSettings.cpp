/*
 * Finds and reads the client's INI file and checks host names. loadPortalSettings() starts from
 * the struct's defaults, overwrites them key by key and stops at the first bad value, so the
 * caller gets either a complete set or nullopt with a reason. isHostName() checks DefaultHost
 * here, but depends on no settings and can be used alone.
 */
#include "PortalSettings.h"

#include <zvplatform/ini.h>
#include <zvplatform/layout.h>

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>

namespace peltotsa::soap {

namespace fs = std::filesystem;

namespace {

// A missing key returns true and leaves `target` at its default; false means `error` is filled and
// `target` is untouched.
bool readInt(const zv::platform::IniFile& ini, const char* section, const char* name, int low, int high,
             int& target, std::string& error)
{
    const auto text = ini.getString(section, name);
    if (!text) return true;
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    // from_chars stops at the first character it cannot use, so `ptr != end` refuses "10s"; a
    // number too large for int is caught through `ec`.
    if (text->empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        error = "[" + std::string(section) + "] " + name + "=" + *text + " is not a number from " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    target = value;
    return true;
}

} // namespace

fs::path portalSettingsFile()
{
    if (const char* named = std::getenv("PELTOTSA_CONF"); named != nullptr && *named != '\0') return named;
    const fs::path dir = zv::platform::makerConfigDir();
    return dir.empty() ? fs::path() : dir / "peltotsa.conf";
}

bool isHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253) return false;
    std::string bare = host;
    if (bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in6_addr v6{};
    // Any colon forces the IPv6 reading, so "host:443" fails here and a port cannot slip in with
    // the name.
    if (bare.find(':') != std::string::npos) return ::inet_pton(AF_INET6, bare.c_str(), &v6) == 1;
    // Brackets were stripped but no colon was found, as in "[abc]": only IPv6 addresses may be
    // bracketed.
    if (bare.size() != host.size()) return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return host.front() != '.' && host.front() != '-';
}

std::optional<PortalSettings> loadPortalSettings(std::string* error)
{
    PortalSettings settings;
    settings.file = portalSettingsFile();
    std::string why;
    const auto fail = [&](const std::string& reason) -> std::optional<PortalSettings> {
        if (error != nullptr) *error = settings.file.string() + ": " + reason;
        return std::nullopt;
    };
    if (settings.file.empty()) return fail("no settings folder can be told (neither XDG_CONFIG_HOME nor HOME)");
    const auto ini = zv::platform::IniFile::load(settings.file, &why);
    if (!ini) return fail(why);
    if (!readInt(*ini, "Network", "ConnectTimeout", 1, 600, settings.connectTimeoutSeconds, why) ||
        !readInt(*ini, "Network", "Timeout", 1, 3600, settings.timeoutSeconds, why)) {
        return fail(why);
    }
    if (auto v = ini->getString("Network", "Proxy")) settings.proxy = *v;
    if (auto v = ini->getString("Network", "CAFile")) settings.caFile = *v;
    // An empty DefaultHost keeps the default, whereas an empty Proxy or CAFile is stored as it is.
    if (auto v = ini->getString("Portal", "DefaultHost"); v && !v->empty()) {
        if (!isHostName(*v)) return fail("[Portal] DefaultHost=" + *v + " is no host name");
        settings.defaultHost = *v;
    }
    return settings;
}

} // namespace peltotsa::soap
