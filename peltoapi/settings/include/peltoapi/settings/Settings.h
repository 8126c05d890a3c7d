#pragma once
// The settings of our signing library: peltoapi.conf (an INI file of
// zvplatform) and the environment variables that override it. The library,
// the signing layer's store check, the store tool and the desktop program
// read them through this one function, so that all of them see the same
// folders. The keys are documented in peltoapi/README.md.

#include <filesystem>
#include <optional>
#include <string>

namespace peltoapi::settings {

struct Settings {
    // The file that was read; it need not exist (then every value is its
    // default).
    std::filesystem::path confFile;
    // [Store] Folder, $PELTOAPI_STORE; default $XDG_DATA_HOME/halvorn/certstore.
    std::filesystem::path storeFolder;
    // [Trust] Folder, $PELTOAPI_TRUST; default $XDG_DATA_HOME/halvorn/trust.
    std::filesystem::path trustFolder;
    // [PKCS11] Module, $PELTOAPI_PKCS11_MODULE; empty: no card readers.
    std::filesystem::path pkcs11Module;
    // [Network] ConnectTimeout (1-600 s), Timeout (1-3600 s), Proxy ("" for
    // libcurl's own choice from the environment).
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 30;
    std::string proxy;
    // [Network] CAFile: the PEM bundle every https request of the library
    // (time stamps, OCSP, CRLs) checks servers against; empty: the
    // system's.
    std::filesystem::path caFile;
    // [Verify] OcspMaxAge (60-2592000 s): how old an OCSP answer that does
    // not echo our nonce and names no nextUpdate may be.
    int ocspMaxAgeSeconds = 86400;
    // [Image] MaxPixels (1000000-2000000000): the most pixels an image
    // conversion decodes from one file, all its pages together.
    int imageMaxPixels = 64'000'000;
    // [Trace] File and Level (0 off .. 9 everything); no file, no trace.
    std::filesystem::path traceFile;
    int traceLevel = 0;
    // [Trace] Stderr (or $PELTOAPI_STDERR): a failed call's diagnostic goes
    // to standard error as well as to the trace; off by default.
    bool traceStderr = false;
};

// $PELTOAPI_CONF, else $XDG_CONFIG_HOME/halvorn/peltoapi.conf (zvplatform's
// peltoapiConfFile()); empty when no home folder can be told.
std::filesystem::path settingsFile();

// Reads the settings. A missing file gives the defaults; a file that cannot
// be read or parsed, or holds a value out of range, is an error (nullopt and
// `error`), never silently replaced by defaults. The file is parsed again
// only when it changed (another file at its path, another size, time of
// modification or of change); the environment is read at every call. Paths are taken as they
// stand (a relative one relative to the current folder): give absolute ones.
// The store folder is the one zvplatform's certStoreFolder() names, the
// folder of the shared enumeration.
std::optional<Settings> loadSettings(std::string* error = nullptr);

} // namespace peltoapi::settings
