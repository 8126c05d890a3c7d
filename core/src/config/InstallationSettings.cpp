/*
 * Reads the installation-wide settings: a default console password, the folders for spooling and
 * the limits of log delivery. Nothing is kept here between calls; a reader loads the settings file
 * again unless an environment variable has already given the answer, which is possible for the
 * password and the spool roots but not for log delivery. A file that cannot be loaded is logged as
 * a warning and not reported to the caller, who gets no password, an empty list or the default
 * limits instead.
 */
#include "zorvalis/config/InstallationSettings.h"

#include "core/Loggers.h"

#include <zvplatform/ini.h>
#include <zvplatform/protection.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

namespace Zorvalis::Configuration {

std::filesystem::path InstallationSettingsFile()
{
    // A variable that is set but empty counts as unset, so the path returned is not empty.
    const char* overridden = std::getenv("ZV_INSTALLATION_CONF");
    return overridden != nullptr && overridden[0] != '\0' ? std::filesystem::path(overridden)
                                                          : std::filesystem::path("/etc/xdg/halvorn/zorvalis.conf");
}

std::optional<std::string> DefaultConsolePassword()
{
    // The environment wins over the file, which is then not opened at all. The value is taken as
    // it stands, without going through decryption.
    if (const char* fromEnvironment = std::getenv("ZORVALIS_CONSOLE_PASSWORD");
        fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return std::string(fromEnvironment);
    }
    const std::filesystem::path file = InstallationSettingsFile();
    std::string error;
    auto settings = zv::platform::IniFile::load(file, &error);
    if (!settings) {
        ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(), "installation settings not read: " << error);
        return std::nullopt;
    }
    auto value = settings->getString("", std::string(kConsolePasswordSetting));
    if (!value || value->empty()) {
        return std::nullopt;
    }
    // Only a value of machine scope is decrypted below; any other one is returned just as it was
    // written.
    if (zv::platform::DataProtector::scopeOf(*value) != zv::platform::ProtectionScope::Machine) {
        return value;
    }
    auto clear = zv::platform::DataProtector::forMachine().unprotect(*value, kConsolePasswordSetting, &error);
    // Wiped before the result is checked, so the protected text is gone on the failing path as
    // well.
    zv::platform::wipe(*value);
    if (!clear) {
        ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(),
                     "the console password of " << file.string() << " cannot be decrypted: " << error);
        return std::nullopt;
    }
    // Together with the checks above this means that a returned password is never empty: callers
    // need to test only for nullopt.
    if (clear->empty()) {
        return std::nullopt;
    }
    return clear;
}

std::vector<std::string> SpoolRoots()
{
    std::string text;
    if (const char* fromEnvironment = std::getenv("ZORVALIS_SPOOL_ROOTS");
        fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        text = fromEnvironment;
    } else {
        std::string error;
        auto settings = zv::platform::IniFile::load(InstallationSettingsFile(), &error);
        if (!settings) {
            ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(), "installation settings not read: " << error);
            return {};
        }
        text = settings->getString("", "SpoolRoots").value_or(std::string());
    }
    std::vector<std::string> roots;
    std::size_t begin = 0;
    // The "<=" lets the piece after the last colon be handled and ends the loop once begin passes
    // the size. With "/a::b:/c" the pieces are "/a", "", "b" and "/c": the empty one is dropped
    // silently, "b" is dropped with a warning, and "/a" and "/c" are returned in that order.
    while (begin <= text.size()) {
        // Without a further colon find gives npos, the largest value; min turns it into the end of
        // the text, which also keeps end + 1 below from wrapping to 0.
        const std::size_t end = std::min(text.find(':', begin), text.size());
        const std::string folder = text.substr(begin, end - begin);
        if (!folder.empty() && folder.front() == '/') {
            roots.push_back(folder);
        } else if (!folder.empty()) {
            ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(),
                          "a spool root that is not absolute is left out: " << folder);
        }
        begin = end + 1;
    }
    return roots;
}

LogDeliverySettings ReadLogDeliverySettings()
{
    LogDeliverySettings settings;
    std::string error;
    const auto ini = zv::platform::IniFile::load(InstallationSettingsFile(), &error);
    if (!ini) {
        ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(), "installation settings not read: " << error);
        return settings;
    }
    // Reads one key into value; a missing or empty key leaves the default that the settings object
    // was built with.
    const auto number = [&](const char* key, auto& value, unsigned long long least, unsigned long long most) {
        const auto text = ini->getString("LogDelivery", key);
        if (!text || text->empty()) {
            return;
        }
        std::size_t used = 0;
        unsigned long long parsed = 0;
        try {
            parsed = std::stoull(*text, &used, 10);
        } catch (const std::exception&) {
            used = 0;
        }
        // The whole text must have been used: "30s" stops after 2 of 3 characters and keeps the
        // default. An exception, for no digits or too large a number, sets used to 0, which cannot
        // match a text that is not empty. The minus is tested apart because stoull accepts it and
        // wraps the number.
        if (used != text->size() || (*text)[0] == '-') {
            ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(),
                         "LogDelivery " << key << " is no number, the default is used: " << *text);
            return;
        }
        // A number out of range moves to the nearer bound and does not fall back to the default: a
        // QueueLimit of 0 becomes 1, a DrainSeconds of 9999 becomes 3600.
        value = static_cast<std::remove_reference_t<decltype(value)>>(std::clamp(parsed, least, most));
    };
    number("QueueLimit", settings.queueLimit, 1, 1000000);
    number("DrainSeconds", settings.drainSeconds, 0, 3600);
    number("DatabaseLoginTimeout", settings.databaseLoginTimeoutSeconds, 1, 3600);
    number("DatabaseQueryTimeout", settings.databaseQueryTimeoutSeconds, 1, 3600);
    number("MailTimeout", settings.mailTimeoutSeconds, 1, 3600);
    return settings;
}

} // namespace Zorvalis::Configuration
