#pragma once
// Settings of the installation, kept by the administrator in
// /etc/xdg/halvorn/zorvalis.conf (INI; $ZV_INSTALLATION_CONF names another
// file), read only.

#include <filesystem>
#include <string>

namespace Zorvalis::Configuration {

std::filesystem::path InstallationSettingsFile();

// The password of the default "administrator" console account:
// $ZORVALIS_CONSOLE_PASSWORD when set and not empty, else "ConsolePassword"
// at the head of the installation settings (before any section). A value
// protected with the machine key (zvtool protect --machine) is decrypted;
// one that cannot be decrypted counts as not set. Empty when neither is
// set: the console refuses a logon with an empty password.
std::string DefaultConsolePassword();

} // namespace Zorvalis::Configuration
