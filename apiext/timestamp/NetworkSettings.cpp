/*
 * Lays the values found in the configuration file over a default set of options, so a key that is
 * absent keeps its default. The two timeouts go through readSeconds, which writes its target after
 * all its tests have passed; the first bad value ends the call without options.
 */
#include "timestamp/NetworkSettings.h"

#include <zvplatform/certstore.h>
#include <zvplatform/ini.h>

#include <charconv>

namespace peltoapi::timestamp {

namespace {

bool readSeconds(const zv::platform::IniFile& ini, const char* name, int low, int high, int& target,
                 std::string& error)
{
    const auto text = ini.getString("Network", name);
    if (!text) return true;
    int value = 0;
    const char* end = text->data() + text->size();
    // from_chars skips no blanks and accepts no plus sign, and ptr has to reach the end: "30s"
    // stops at the s and is refused, as are an empty value and a ConnectTimeout of 700.
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        error = std::string("[Network] ") + name + "=" + *text + " is not a number from " + std::to_string(low) +
                " to " + std::to_string(high);
        return false;
    }
    target = value;
    return true;
}

} // namespace

std::optional<zv::platform::NetworkOptions> networkSettings(std::string& error)
{
    zv::platform::NetworkOptions options;
    const auto file = zv::platform::peltoapiConfFile();
    if (file.empty()) return options;
    std::string why;
    const auto ini = zv::platform::IniFile::load(file, &why);
    if (!ini) {
        error = file.string() + ": " + why;
        return std::nullopt;
    }
    if (!readSeconds(*ini, "ConnectTimeout", 1, 600, options.connectTimeoutSeconds, why) ||
        !readSeconds(*ini, "Timeout", 1, 3600, options.timeoutSeconds, why)) {
        error = file.string() + ": " + why;
        return std::nullopt;
    }
    if (auto proxy = ini->getString("Network", "Proxy")) options.proxy = *proxy;
    if (auto ca = ini->getString("Network", "CAFile")) options.caFile = *ca;
    return options;
}

} // namespace peltoapi::timestamp
