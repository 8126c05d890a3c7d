#pragma once
// The certificate store folder of our signing library.
//
// For each certificate NAME the folder holds
//   NAME.p12      the key and its chain (PKCS#12),
//   NAME.crt      the certificate in PEM, as "CERTIFICATE" or, with an alias
//                 that serves as its display name, as "TRUSTED CERTIFICATE"
//                 (what `openssl x509 -setalias` writes),
//   NAME.p12.pin  optional: the PKCS#12 password, protected for the user
//                 (zvplatform DataProtector::forUser()); without it the
//                 PKCS#12 has no password.
// Listing reads only the .crt files and never decrypts a .p12.
//
// listStore() takes its entries and their order from zvplatform's
// listCertStore(), the one enumeration of the store that the signing layer's
// store check and the desktop program use too, so an index means the same
// certificate everywhere; it adds what each NAME.crt holds.

#include "peltoapi/ossl/Ossl.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi::store {

struct StoreEntry {
    std::string name;
    std::filesystem::path certFile; // NAME.crt
    std::filesystem::path keyFile;  // NAME.p12
    std::filesystem::path pinFile;  // NAME.p12.pin, whether or not it exists
    bool hasPin = false;
    std::vector<unsigned char> der; // the certificate, DER, without the alias
    std::string alias;              // empty when NAME.crt carries none
    // Why NAME.crt holds no usable certificate; empty when it does. Such an
    // entry keeps its index (the enumeration does not read the files), but
    // has no fields and opens no session.
    std::string problem;
};

struct StoreListing {
    std::vector<StoreEntry> entries; // in the order of the shared enumeration
};

// The entries of `folder`: every NAME with NAME.crt and NAME.p12 (see
// zvplatform's listCertStore; a missing folder is an empty store), each with
// its certificate read from NAME.crt (PEM, plain or with an alias, or DER).
// nullopt (and `error`) when the folder exists but cannot be read.
std::optional<StoreListing> listStore(const std::filesystem::path& folder,
                                      std::string* error = nullptr);

// One entry of the listing, for a call that names one certificate: the
// folder listed as listStore lists it, only the entry at `index` read.
struct StoreLookup {
    std::size_t count = 0;           // entries in the store
    std::optional<StoreEntry> entry; // empty when `index` is not below count
};
// nullopt (and `error`) when the folder exists but cannot be read.
std::optional<StoreLookup> findEntry(const std::filesystem::path& folder, int index,
                                     std::string* error = nullptr);

// A name usable as NAME: 1 to 200 bytes of UTF-8, no '/', no control
// character, not starting with '.'.
bool isValidEntryName(std::string_view name);

// The certificate of an entry.
ossl::Ptr<X509> certificateOf(const StoreEntry& entry);

// An unlocked key: the private key, the entry's certificate and the further
// certificates of the PKCS#12 (its chain).
struct UnlockedKey {
    ossl::Ptr<EVP_PKEY> key;
    ossl::Ptr<X509> certificate;
    ossl::Ptr<stack_st_X509> chain;
};

// Opens NAME.p12 with the password of its PIN file, or without a password.
// Never prompts. On failure nullopt, *code a PELTO_E_* code
// (PELTO_E_INPUT_OPEN, PELTO_E_FORMAT, PELTO_E_KEY_LOCKED when the PIN file
// or the password does not open it, PELTO_E_KEY_MISMATCH when its key or
// certificate is not the one of NAME.crt, PELTO_E_DAMAGED when NAME.crt holds
// no certificate) and `error` says why; neither
// ever holds the password.
std::optional<UnlockedKey> unlockKey(const StoreEntry& entry, int* code,
                                     std::string* error = nullptr);

// Adds NAME to the store from the PKCS#12 file `p12File` opened with
// `password` (empty: none): writes NAME.p12 (the file as it is), the
// protected NAME.p12.pin when there is a password, and NAME.crt with the
// PKCS#12's friendly name as its alias, all owner-only, the folder 0700 when
// it is made. Refuses a NAME that is taken or invalid, a PKCS#12 the
// password does not open, and one without a key that matches its
// certificate. On failure nothing is left behind.
bool importPkcs12(const std::filesystem::path& folder, const std::filesystem::path& p12File,
                  std::string_view name, std::string_view password, std::string* error);

// Removes NAME.crt (first, so that the entry disappears at once),
// NAME.p12.pin and NAME.p12. False (and `error`) when NAME is invalid or none
// of its files exists, or a file cannot be removed.
bool removeEntry(const std::filesystem::path& folder, std::string_view name,
                 std::string* error = nullptr);

} // namespace peltoapi::store
