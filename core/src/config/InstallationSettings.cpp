#include "zorvalis/config/InstallationSettings.h"

#include "core/Loggers.h"

#include <zvplatform/ini.h>
#include <zvplatform/protection.h>

#include <cstdlib>

namespace Zorvalis::Configuration {

std::filesystem::path InstallationSettingsFile()
{
    const char* overridden = std::getenv("ZV_INSTALLATION_CONF");
    return overridden != nullptr && overridden[0] != '\0' ? std::filesystem::path(overridden)
                                                          : std::filesystem::path("/etc/xdg/halvorn/zorvalis.conf");
}

std::optional<std::string> DefaultConsolePassword()
{
    if (const char* fromEnvironment = std::getenv("ZORVALIS_CONSOLE_PASSWORD");
        fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return std::string(fromEnvironment);
    }
    const std::filesystem::path file = InstallationSettingsFile();
    std::string error;
    auto settings = zv::platform::IniFile::load(file, &error);
    if (!settings) {
        LOG4CXX_WARN(Zorvalis::Loggers::Configuration(), "installation settings not read: " << error);
        return std::nullopt;
    }
    auto value = settings->getString("", "ConsolePassword");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    if (zv::platform::DataProtector::scopeOf(*value) != zv::platform::ProtectionScope::Machine) {
        return value;
    }
    auto clear = zv::platform::DataProtector::forMachine().unprotect(*value, &error);
    zv::platform::wipe(*value);
    if (!clear) {
        LOG4CXX_WARN(Zorvalis::Loggers::Configuration(),
                     "the console password of " << file.string() << " cannot be decrypted: " << error);
        return std::nullopt;
    }
    if (clear->empty()) {
        return std::nullopt;
    }
    return clear;
}

} // namespace Zorvalis::Configuration
