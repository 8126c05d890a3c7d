#pragma once
// Settings of the installation, kept by the administrator in
// /etc/xdg/halvorn/zorvalis.conf (INI; $ZV_INSTALLATION_CONF names another
// file), read only.

#include <filesystem>
#include <optional>
#include <string>

namespace Zorvalis::Configuration {

std::filesystem::path InstallationSettingsFile();

// The password of the default "administrator" console account:
// $ZORVALIS_CONSOLE_PASSWORD when set and not empty, else "ConsolePassword"
// at the head of the installation settings (before any section). A value
// protected with the machine key (zvtool protect --machine) is decrypted;
// one that cannot be decrypted counts as not set. nullopt when neither is
// set: the account then has no usable password.
std::optional<std::string> DefaultConsolePassword();

} // namespace Zorvalis::Configuration
