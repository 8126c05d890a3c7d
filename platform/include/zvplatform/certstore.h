#pragma once
// The certificate store folder of our signing library, and the one sorted
// enumeration of it that the library, the signing layer and the desktop
// program share: a certificate's index means the same to all of them.
//
// The folder holds for each certificate NAME.p12 (key and chain), NAME.crt
// (the public certificate in PEM, possibly a TRUSTED CERTIFICATE with an
// alias) and optionally NAME.p12.pin (the PKCS#12 password, protected).
// Listing reads only the .crt files, never a .p12.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv::platform {

struct StoreCertificate {
    std::string name;                // NAME
    std::filesystem::path p12;       // NAME.p12
    std::filesystem::path crt;       // NAME.crt
    std::filesystem::path pinFile;   // NAME.p12.pin; may not exist
};

// The settings file of the signing library: $PELTOAPI_CONF, else
// $XDG_CONFIG_HOME/halvorn/peltoapi.conf.
std::filesystem::path peltoapiConfFile();

// The store folder: $PELTOAPI_STORE, else "folder" of section [store] in
// peltoapi.conf, else $XDG_DATA_HOME/halvorn/certstore.
std::filesystem::path certStoreFolder();

// Every NAME with both NAME.crt and NAME.p12 as regular files in `folder`,
// sorted by NAME in byte order. A missing or unreadable folder is an empty
// store. Hidden files (starting with '.') are not listed.
std::vector<StoreCertificate> listCertStore(const std::filesystem::path& folder);

// The DER bytes of the certificate in a PEM file ("CERTIFICATE" or "TRUSTED
// CERTIFICATE"; the first one) or of a DER file. nullopt and `error` when the
// file cannot be read or holds no certificate block.
std::optional<std::vector<std::uint8_t>> readCertificateDer(const std::filesystem::path& file,
                                                            std::string* error = nullptr);

} // namespace zv::platform
