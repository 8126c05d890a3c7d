#pragma once
// The settings of the portal client: peltotsa.conf, an INI file of
// zvplatform's reader. The keys are documented in soap/README.md.

#include <filesystem>
#include <optional>
#include <string>

namespace peltotsa::soap {

struct PortalSettings {
    // The file that was read; it need not exist (then every value is its
    // default).
    std::filesystem::path file;
    // [Network] ConnectTimeout (1-600 s), Timeout (1-3600 s; the whole
    // exchange).
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 60;
    // [Network] Proxy: used for every host, whatever no_proxy says; empty:
    // libcurl's http_proxy, https_proxy and no_proxy of the environment.
    std::string proxy;
    // [Network] CAFile: the PEM bundle https servers must chain to; empty:
    // the system's CAs.
    std::filesystem::path caFile;
    // [Portal] DefaultHost: the portal's host name (a host name or an IP
    // address).
    std::string defaultHost = "portal.example";
};

// $PELTOTSA_CONF, else $XDG_CONFIG_HOME/halvorn/peltotsa.conf; empty when no
// home folder can be told.
std::filesystem::path portalSettingsFile();

// Reads the settings. A missing file gives the defaults; a file that cannot
// be read or parsed, or holds a value that is out of range or no host name,
// is an error (nullopt and `error`), never silently replaced by defaults.
std::optional<PortalSettings> loadPortalSettings(std::string* error = nullptr);

// A host name (letters, digits, '-', '_' and dots), an IPv4 address or an
// IPv6 address (bare or in brackets): nothing that could change the shape of
// a URL built around it.
bool isHostName(const std::string& host);

} // namespace peltotsa::soap
