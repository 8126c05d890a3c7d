#pragma once
// Settings of the installation, kept by the administrator in
// /etc/xdg/halvorn/zorvalis.conf (INI; $ZV_INSTALLATION_CONF names another
// file), read only.

#include <cstddef>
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

// How the log targets that talk to a peer (the log database, the mail
// server) deliver: section [LogDelivery] of the installation settings. A
// missing file, section or key, or a value that is no number, gives the
// default; the limits below are enforced.
struct LogDeliverySettings {
    // QueueLimit: events a target holds while its peer is slow or away
    // (1 to 1000000); further events are counted as lost.
    std::size_t queueLimit = 10000;
    // DrainSeconds: how long a stopping target may go on delivering what it
    // holds (0 to 3600); what is left then is counted as lost.
    unsigned drainSeconds = 10;
    // DatabaseLoginTimeout, DatabaseQueryTimeout: seconds a logon to the log
    // database and each of its statements may take (1 to 3600).
    unsigned databaseLoginTimeoutSeconds = 10;
    unsigned databaseQueryTimeoutSeconds = 30;
    // MailTimeout: seconds one e-mail may take from the connection to QUIT,
    // on top of the time-out of each reply (1 to 3600).
    unsigned mailTimeoutSeconds = 60;
};

LogDeliverySettings ReadLogDeliverySettings();

} // namespace Zorvalis::Configuration
