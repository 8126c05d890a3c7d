#pragma once
// Settings of the installation, kept by the administrator in
// /etc/xdg/halvorn/zorvalis.conf (INI; $ZV_INSTALLATION_CONF names another
// file), read only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Zorvalis::Configuration {

std::filesystem::path InstallationSettingsFile();

// The name of the setting below, which is also the element a protected
// value of it is bound to (zvtool protect --machine --element
// ConsolePassword -).
inline constexpr std::string_view kConsolePasswordSetting = "ConsolePassword";

// The password of the default "administrator" console account:
// $ZORVALIS_CONSOLE_PASSWORD when set and not empty, else "ConsolePassword"
// at the head of the installation settings (before any section). A value
// protected with the machine key (zvtool protect --machine) is decrypted;
// one that cannot be decrypted counts as not set. nullopt when neither is
// set: the account then has no usable password.
std::optional<std::string> DefaultConsolePassword();

// The folders below which the spool engines may read and replace documents
// that a spool database names: $ZORVALIS_SPOOL_ROOTS when set and not empty,
// else "SpoolRoots" at the head of the installation settings; folders
// separated by ":". Only absolute folders count; empty when none is set,
// and the spool engines then refuse to start.
std::vector<std::string> SpoolRoots();

} // namespace Zorvalis::Configuration
