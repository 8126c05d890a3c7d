/*
 * Lists, unlocks, fills and empties a certificate store folder. Listing and lookup share one path:
 * listNames gets the names in their shared order, and readEntry turns a name into a StoreEntry,
 * reading NAME.crt through a cache tied to the state of the file. That entry is the input of
 * certificateOf, which decodes its DER through a second cache, and of unlockKey, which opens the
 * PKCS#12 and requires its certificate to equal that DER. importPkcs12 writes the certificate last
 * and then lists and unlocks its own result, while removeEntry deletes in the reverse order. Both
 * caches are process-wide, and their mutexes are not held during decoding.
 */
#include "peltoapi/store/CertStore.h"

#include "peltoapi.h"

#include <zvplatform/certstore.h>
#include <zvplatform/encoding.h>
#include <zvplatform/errno_text.h>
#include <zvplatform/files.h>
#include <zvplatform/protection.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace peltoapi::store {

namespace fs = std::filesystem;

namespace {

// The limits are 1 MiB, 16 MiB and 64 KiB. The first also keeps the length of a .crt within the
// int that BIO_new_mem_buf takes.
constexpr std::size_t kMaxCertFile = 1u << 20;  // a .crt is a few KiB
constexpr std::size_t kMaxKeyFile = 16u << 20;  // a PKCS#12 with a long chain
constexpr std::size_t kMaxPinFile = 64u << 10;

// A caller that wants no message passes null, and the text is dropped.
void setError(std::string* error, std::string text)
{
    if (error != nullptr) *error = std::move(text);
}

// Plain bytes rather than an X509, so that a copy handed out by the cache shares no OpenSSL object
// with it.
struct ParsedCert {
    std::vector<unsigned char> der;
    std::string alias;
};

// NAME.crt: the first PEM certificate, plain or with auxiliary data, or a
// DER certificate.
std::optional<ParsedCert> parseCertFile(const std::string& pem, std::string* error)
{
    // Errors left over from earlier calls on this thread would otherwise turn up in the message
    // takeErrors builds below.
    ossl::clearErrors();
    // The BIO reads pem in place without copying it, so pem has to outlive it.
    ossl::Ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw std::bad_alloc();
    ossl::Ptr<X509> cert(PEM_read_bio_X509_AUX(bio.get(), nullptr, ossl::noPrompt, nullptr));
    if (!cert) {
        // A DER certificate, which the shared enumeration's reader takes too.
        ossl::clearErrors();
        // d2i_X509 advances the pointer it is given, hence a separate p. The failed PEM attempt
        // moved only the position of the BIO, so decoding starts at the first byte again.
        const auto* p = reinterpret_cast<const unsigned char*>(pem.data());
        cert.reset(d2i_X509(nullptr, &p, static_cast<long>(pem.size())));
    }
    if (!cert) {
        if (error != nullptr) *error = "no certificate: " + ossl::takeErrors();
        return std::nullopt;
    }
    ParsedCert parsed;
    // i2d_X509 leaves the auxiliary data out, so a plain and a "TRUSTED CERTIFICATE" file of one
    // certificate give the same bytes. unlockKey depends on that when it compares them with the
    // certificate of the PKCS#12.
    parsed.der = ossl::encode(i2d_X509, cert.get());
    if (parsed.der.empty()) {
        if (error != nullptr) *error = "certificate cannot be encoded: " + ossl::takeErrors();
        return std::nullopt;
    }
    int aliasLength = 0;
    // The alias is taken by its length and kept as raw bytes; displayName replaces control
    // characters when it is shown.
    if (const unsigned char* alias = X509_alias_get0(cert.get(), &aliasLength);
        alias != nullptr && aliasLength > 0) {
        parsed.alias.assign(reinterpret_cast<const char*>(alias), static_cast<std::size_t>(aliasLength));
    }
    return parsed;
}

// Parsed .crt files, valid while the open file's device, inode, size and
// modification time stay those it was read with: every call that names a
// certificate lists the store, and a store is read far more often than it
// changes. The key comes from the descriptor the content is read from, so
// that a file replaced between the look and the read cannot be cached
// under the look of the other.
class CertCache {
public:
    std::optional<ParsedCert> get(const fs::path& path, std::string* error)
    {
        struct stat st {};
        const zv::platform::UniqueFd fd = zv::platform::openRegularFile(path, error, &st);
        if (!fd.valid()) return std::nullopt;
        const Key key{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
        {
            // The lock covers only the lookup and the copy of the result. Reading and parsing run
            // without it, so a slow file does not hold up threads that ask for other certificates.
            std::lock_guard lock(mutex_);
            auto it = entries_.find(path.string());
            if (it != entries_.end() && it->second.key == key) return it->second.cert;
        }
        std::string pem;
        if (!readOpen(fd.get(), path, pem, error)) return std::nullopt;
        auto parsed = parseCertFile(pem, error);
        // A failure is not cached: a damaged file is read again at the next call, and each caller
        // gets its own message.
        if (!parsed) return std::nullopt;
        std::lock_guard lock(mutex_);
        // A full cache is emptied as a whole, which also sheds paths whose files are gone. The
        // price is one new read per file still in use.
        if (entries_.size() >= kMaxEntries) entries_.clear();
        // The cache keeps a copy because readEntry moves der and alias out of the returned one.
        // When two threads parse the same file at once, the later store simply replaces the
        // earlier.
        entries_[path.string()] = Cached{key, *parsed};
        return parsed;
    }

private:
    // What identifies the state of a file. A file replaced by rename normally shows another inode,
    // and one rewritten in place another modification time; the nanoseconds tell apart two writes
    // within the same second where the file system records them.
    struct Key {
        dev_t dev;
        ino_t ino;
        off_t size;
        time_t sec;
        long nsec;
        bool operator==(const Key&) const = default;
    };
    struct Cached {
        Key key;
        ParsedCert cert;
    };

    // All of the open file, up to kMaxCertFile bytes.
    static bool readOpen(int fd, const fs::path& path, std::string& content, std::string* error)
    {
        std::string bytes;
        char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                setError(error, path.string() + ": " + zv::platform::errnoText(errno));
                return false;
            }
            if (got == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
            // Checked after each block, so at most 16 KiB beyond the limit are held before reading
            // stops; exactly 1048576 bytes still pass. Counting the bytes read, not the size seen
            // at opening, also covers a file that grows meanwhile.
            if (bytes.size() > kMaxCertFile) {
                setError(error, path.string() + ": larger than " + std::to_string(kMaxCertFile) + " bytes");
                return false;
            }
        }
        // The caller's string is set only once the whole file has been read; on failure it stays
        // as it was.
        content = std::move(bytes);
        return true;
    }

    static constexpr std::size_t kMaxEntries = 4096;
    std::mutex mutex_;
    std::map<std::string, Cached> entries_;
};

// Built at the first call; the language makes that initialisation safe between threads.
CertCache& certCache()
{
    static CertCache cache;
    return cache;
}

// Looks at the name itself, not at what a link points to: a dangling link counts as existing, so
// an import does not take its name and a removal deletes it.
bool existsNoFollow(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The password of an entry from its PIN file; nullopt when it cannot be had.
std::optional<std::string> readPin(const StoreEntry& entry, std::string* error)
{
    std::string content;
    if (!zv::platform::readFile(entry.pinFile, kMaxPinFile, content, error)) return std::nullopt;
    // White space around the protected text is dropped, above all the newline importPkcs12
    // appends. For "abc\n" first is 0 and last is 2, so three characters remain; a file of blanks
    // alone gives an empty value.
    const auto first = content.find_first_not_of(" \t\r\n");
    const auto last = content.find_last_not_of(" \t\r\n");
    const std::string value =
        first == std::string::npos ? std::string() : content.substr(first, last - first + 1);
    std::string why;
    auto pin = zv::platform::DataProtector::forUser().unprotect(value, &why);
    zv::platform::wipe(content);
    if (!pin) {
        setError(error, entry.pinFile.string() + " cannot be opened: " + why);
        return std::nullopt;
    }
    return pin;
}

// True when `password` (empty: none) opens the MAC of the PKCS#12 or it has
// none.
bool passwordOpens(PKCS12* p12, const std::string& password)
{
    // Without a MAC there is nothing to test the password against here, and PKCS12_parse has to
    // find out whether it decrypts the contents.
    if (PKCS12_mac_present(p12) == 0) return true;
    if (!password.empty()) return PKCS12_verify_mac(p12, password.c_str(), -1) == 1;
    // PKCS#12 knows two forms of "no password": no bytes at all, or an empty string encoded as its
    // two-byte terminator. Programs write either, and they give different MACs, so both are tried.
    return PKCS12_verify_mac(p12, nullptr, 0) == 1 || PKCS12_verify_mac(p12, "", 0) == 1;
}

struct Parsed12 {
    ossl::Ptr<EVP_PKEY> key;
    ossl::Ptr<X509> certificate;
    ossl::Ptr<stack_st_X509> chain;
};

// The reasons unlockKey must tell apart: Format becomes PELTO_E_FORMAT, Content
// PELTO_E_KEY_MISMATCH and Password PELTO_E_KEY_LOCKED.
enum class P12Failure { None, Format, Password, Content };

std::optional<Parsed12> parsePkcs12(const std::string& bytes, const std::string& password,
                                    P12Failure& failure, std::string& why)
{
    ossl::clearErrors();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ossl::Ptr<PKCS12> p12(d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())));
    if (!p12) {
        failure = P12Failure::Format;
        why = "not a PKCS#12 file: " + ossl::takeErrors();
        return std::nullopt;
    }
    // Tested ahead of PKCS12_parse so that a wrong password gets a plain message instead of
    // OpenSSL's error text.
    if (!passwordOpens(p12.get(), password)) {
        failure = P12Failure::Password;
        why = password.empty() ? "the PKCS#12 has a password" : "the password does not open the PKCS#12";
        ossl::clearErrors();
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(p12.get(), password.empty() ? nullptr : password.c_str(), &key, &cert, &chain) != 1) {
        failure = P12Failure::Password;
        why = "the PKCS#12 cannot be opened: " + ossl::takeErrors();
        return std::nullopt;
    }
    // The raw pointers get their owners at once, so the early returns below free whatever was
    // parsed.
    Parsed12 parsed{ossl::Ptr<EVP_PKEY>(key), ossl::Ptr<X509>(cert), ossl::Ptr<stack_st_X509>(chain)};
    // PKCS12_parse also succeeds on a file that has only certificates, or a key with no matching
    // certificate; the missing part is then null.
    if (!parsed.key || !parsed.certificate) {
        failure = P12Failure::Content;
        why = parsed.key ? "the PKCS#12 holds no certificate for its key" : "the PKCS#12 holds no key";
        return std::nullopt;
    }
    if (X509_check_private_key(parsed.certificate.get(), parsed.key.get()) != 1) {
        failure = P12Failure::Content;
        why = "the key of the PKCS#12 does not belong to its certificate";
        ossl::clearErrors();
        return std::nullopt;
    }
    failure = P12Failure::None;
    return parsed;
}

std::vector<unsigned char> derOf(X509* cert)
{
    return ossl::encode(i2d_X509, cert);
}

} // namespace

bool isValidEntryName(std::string_view name)
{
    // With a leading '.' and '/' refused, the name cannot be "..", nor lead out of the folder when
    // it is joined to it. The size counts bytes, so a name in umlauts reaches the limit at 100
    // letters.
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (const char c : name) {
        // char may be signed: a UTF-8 byte such as 0xC3 would be -61 and pass for a control
        // character, but as unsigned it is 195. Bytes from 0x80 up are left to the UTF-8 check at
        // the end.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) return false;
    }
    return zv::platform::isValidUtf8(name);
}

namespace {

// The names of the store as the shared enumeration lists them; nullopt
// (and `error`) when the folder exists but cannot be read.
std::optional<std::vector<zv::platform::StoreCertificate>> listNames(const fs::path& folder, std::string* error)
{
    // An empty path is an error and not an empty store, since it means that no folder could be
    // determined.
    if (folder.empty()) {
        setError(error, "no certificate store folder (no home folder)");
        return std::nullopt;
    }
    auto names = zv::platform::listCertStore(folder);
    if (names.empty()) {
        // The shared enumeration takes an unreadable folder for an empty
        // one; the library tells the two apart.
        std::error_code ec;
        // Opening the folder is the whole test, no entry is read. Only a missing folder goes on as
        // an empty store; one without read permission, or a path that is no directory, is
        // reported.
        fs::directory_iterator probe(folder, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            setError(error, folder.string() + ": " + ec.message());
            return std::nullopt;
        }
    }
    return names;
}

StoreEntry readEntry(const zv::platform::StoreCertificate& found)
{
    StoreEntry entry;
    entry.name = found.name;
    entry.certFile = found.crt;
    entry.keyFile = found.p12;
    entry.pinFile = found.pinFile;
    // A dangling link counts as a PIN file too, so unlockKey then reports a locked key instead of
    // trying without a password.
    entry.hasPin = existsNoFollow(entry.pinFile);
    if (auto parsed = certCache().get(entry.certFile, &entry.problem)) {
        entry.der = std::move(parsed->der);
        entry.alias = std::move(parsed->alias);
        entry.problem.clear();
    } else if (entry.problem.empty()) {
        // Keeps the rule that an entry without DER always has a problem text, which unlockKey
        // tests first.
        entry.problem = "no certificate";
    }
    return entry;
}

} // namespace

std::optional<StoreListing> listStore(const fs::path& folder, std::string* error)
{
    auto names = listNames(folder, error);
    if (!names) return std::nullopt;
    StoreListing listing;
    listing.entries.reserve(names->size());
    // An unreadable certificate still adds its entry, so the entries after it keep their index.
    for (const auto& found : *names) listing.entries.push_back(readEntry(found));
    return listing;
}

std::optional<StoreLookup> findEntry(const fs::path& folder, int index, std::string* error)
{
    auto names = listNames(folder, error);
    if (!names) return std::nullopt;
    StoreLookup lookup;
    lookup.count = names->size();
    // The sign is tested before the cast, which would turn -1 into a huge number. With three
    // entries, index 2 gives the last one, while 3 and -1 leave entry empty and count at 3.
    if (index >= 0 && static_cast<std::size_t>(index) < names->size()) {
        lookup.entry = readEntry((*names)[static_cast<std::size_t>(index)]);
    }
    return lookup;
}

namespace {

// Certificates parsed from their DER: the callers read one certificate's
// fields one call each, and OpenSSL's decoding of the public key costs
// more than the rest of such a call. The objects are shared by reference
// count and only read. Never destroyed: OpenSSL may be ended before this
// library's statics go.
class ParsedCertificates {
public:
    ossl::Ptr<X509> get(const std::vector<unsigned char>& der)
    {
        // The complete DER is the key, so two certificates share an object only when they are
        // equal byte for byte.
        const std::string key(der.begin(), der.end());
        {
            std::lock_guard lock(mutex_);
            // The added reference belongs to the Ptr returned below. It is taken under the lock,
            // since another thread could otherwise clear the map and free the object first.
            if (const auto known = parsed_.find(key); known != parsed_.end() && X509_up_ref(known->second.get()) == 1) {
                return ossl::Ptr<X509>(known->second.get());
            }
        }
        const unsigned char* data = der.data();
        ossl::Ptr<X509> cert(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
        // Only a certificate that is all of the DER stands for it.
        if (!cert || data != der.data() + der.size() || X509_up_ref(cert.get()) != 1) return cert;
        std::lock_guard lock(mutex_);
        // Dropping the map releases only its own references; certificates that callers still hold
        // live on.
        if (parsed_.size() >= kMaxEntries) parsed_.clear();
        // If another thread stored the same DER meanwhile, its object is replaced and loses just
        // the reference of the map.
        parsed_.insert_or_assign(key, ossl::Ptr<X509>(cert.get()));
        return cert;
    }

private:
    static constexpr std::size_t kMaxEntries = 256;
    std::mutex mutex_;
    std::map<std::string, ossl::Ptr<X509>, std::less<>> parsed_;
};

ParsedCertificates& parsedCertificates()
{
    static ParsedCertificates* const instance = new ParsedCertificates;
    return *instance;
}

} // namespace

ossl::Ptr<X509> certificateOf(const StoreEntry& entry)
{
    // An entry with a problem has no DER and yields null, which callers have to expect.
    if (entry.der.empty()) return nullptr;
    return parsedCertificates().get(entry.der);
}

std::optional<UnlockedKey> unlockKey(const StoreEntry& entry, int* code, std::string* error)
{
    // Every failure leaves through here, so code and message are set together and the message
    // begins with the entry's name.
    auto fail = [&](int c, std::string why) -> std::optional<UnlockedKey> {
        if (code != nullptr) *code = c;
        setError(error, entry.name + ": " + why);
        return std::nullopt;
    };
    if (!entry.problem.empty()) return fail(PELTO_E_DAMAGED, entry.problem);
    std::string bytes;
    std::string why;
    if (!zv::platform::readFile(entry.keyFile, kMaxKeyFile, bytes, &why)) return fail(PELTO_E_INPUT_OPEN, why);

    std::string password;
    if (entry.hasPin) {
        auto pin = readPin(entry, &why);
        if (!pin) return fail(PELTO_E_KEY_LOCKED, why);
        password = std::move(*pin);
        zv::platform::wipe(*pin); // a short string leaves its bytes behind a move
    }
    P12Failure failure = P12Failure::None;
    auto parsed = parsePkcs12(bytes, password, failure, why);
    // Wiped before the result is looked at, so that success and failure both pass here.
    zv::platform::wipe(password);
    if (!parsed) {
        switch (failure) {
        case P12Failure::Format: return fail(PELTO_E_FORMAT, why);
        case P12Failure::Content: return fail(PELTO_E_KEY_MISMATCH, why);
        default: return fail(PELTO_E_KEY_LOCKED, why);
        }
    }
    // The whole certificate is compared, not just its key: a renewed certificate in NAME.crt is
    // refused even when it was issued for the same key as the one in the PKCS#12.
    if (derOf(parsed->certificate.get()) != entry.der) {
        return fail(PELTO_E_KEY_MISMATCH, "the PKCS#12 holds another certificate than " + entry.name + ".crt");
    }
    UnlockedKey unlocked;
    unlocked.key = std::move(parsed->key);
    unlocked.certificate = std::move(parsed->certificate);
    unlocked.chain = std::move(parsed->chain);
    // OpenSSL may leave the chain null when there are no further certificates. An empty stack
    // takes its place, so that a caller finds a chain in every unlocked key.
    if (!unlocked.chain) {
        unlocked.chain.reset(sk_X509_new_null());
        if (!unlocked.chain) throw std::bad_alloc();
    }
    if (code != nullptr) *code = PELTO_OK;
    return unlocked;
}

namespace {

// NAME.crt: the certificate alone as PEM, with its friendly name (when it
// has one) as the alias. Nothing (and `why`) when it cannot be written.
std::optional<std::string> certificatePem(X509* certificate, std::string& why)
{
    // PKCS12_parse has stored the friendly name of the PKCS#12 as the alias of the certificate.
    int aliasLength = 0;
    const unsigned char* aliasData = X509_alias_get0(certificate, &aliasLength);
    const std::string alias = aliasData != nullptr && aliasLength > 0
                                  ? std::string(reinterpret_cast<const char*>(aliasData),
                                                static_cast<std::size_t>(aliasLength))
                                  : std::string();
    const std::vector<unsigned char> der = derOf(certificate);
    const unsigned char* p = der.data();
    // Encoding and decoding again gives a certificate without auxiliary data, so nothing but the
    // alias set below can get into the file, and the caller's object is not changed.
    ossl::Ptr<X509> plain(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ossl::Ptr<BIO> out(BIO_new(BIO_s_mem()));
    if (!plain || !out) throw std::bad_alloc();
    bool written = false;
    if (!alias.empty()) {
        written = X509_alias_set1(plain.get(), reinterpret_cast<const unsigned char*>(alias.data()),
                                  static_cast<int>(alias.size())) == 1 &&
                  PEM_write_bio_X509_AUX(out.get(), plain.get()) == 1;
    } else {
        written = PEM_write_bio_X509(out.get(), plain.get()) == 1;
    }
    if (!written) {
        why = "the certificate cannot be written: " + ossl::takeErrors();
        return std::nullopt;
    }
    char* pemData = nullptr;
    const long pemLength = BIO_get_mem_data(out.get(), &pemData);
    // The memory belongs to the BIO and goes with it at the return, hence the copy.
    return std::string(pemData, static_cast<std::size_t>(pemLength));
}

// Whether the entry `name` of `folder` is listed and unlocks.
bool opensAsStored(const fs::path& folder, const std::string& name, std::string& why)
{
    // Takes the same way as a later user of the store: the name must be listed, the PIN file must
    // give back the password, and key and certificate must match. The unlocked key is released at
    // once.
    const auto listing = listStore(folder, &why);
    if (!listing) return false;
    for (const auto& e : listing->entries) {
        int code = 0;
        if (e.name == name) return unlockKey(e, &code, &why).has_value();
    }
    return false;
}

} // namespace

bool importPkcs12(const fs::path& folder, const fs::path& p12File, std::string_view name,
                  std::string_view password, std::string* error)
{
    if (!isValidEntryName(name)) {
        setError(error, "'" + std::string(name) +
                            "' cannot be a name in the store (1 to 200 characters, no '/', no "
                            "control character, not starting with '.')");
        return false;
    }
    const std::string n(name);
    const fs::path certFile = folder / (n + ".crt");
    const fs::path keyFile = folder / (n + ".p12");
    const fs::path pinFile = folder / (n + ".p12.pin");
    // Any one of the three files blocks the name, even a leftover that is not listed. This also
    // lets rollBack delete all three names later without touching an older entry.
    if (existsNoFollow(certFile) || existsNoFollow(keyFile) || existsNoFollow(pinFile)) {
        setError(error, "'" + n + "' is already in the store " + folder.string() + "; remove it first");
        return false;
    }
    std::string bytes;
    std::string why;
    if (!zv::platform::readFile(p12File, kMaxKeyFile, bytes, &why)) {
        setError(error, why);
        return false;
    }
    // A copy of our own that can be wiped; the caller's password is only viewed and stays the
    // caller's to clear.
    std::string secret(password);
    P12Failure failure = P12Failure::None;
    auto parsed = parsePkcs12(bytes, secret, failure, why);
    if (!parsed) {
        zv::platform::wipe(secret);
        setError(error, p12File.string() + ": " + why);
        return false;
    }

    // The PEM and the protected password are both made before the folder is touched, so a failure
    // up to there needs no roll-back.
    const std::optional<std::string> pem = certificatePem(parsed->certificate.get(), why);
    if (!pem) {
        zv::platform::wipe(secret);
        setError(error, why);
        return false;
    }

    std::optional<std::string> protectedPin;
    if (!secret.empty()) {
        protectedPin = zv::platform::DataProtector::forUser().protect(secret, &why);
        zv::platform::wipe(secret);
        if (!protectedPin) {
            setError(error, "the password cannot be protected: " + why);
            return false;
        }
    }

    if (!zv::platform::makeDirectories(folder, 0700, &why)) {
        setError(error, why);
        return false;
    }
    // Files not written yet are no error here, as ec is ignored. The certificate goes first, which
    // takes the entry out of the listing before its key disappears.
    auto rollBack = [&] {
        std::error_code ec;
        fs::remove(certFile, ec);
        fs::remove(pinFile, ec);
        fs::remove(keyFile, ec);
    };
    // The certificate comes last because an entry is listed only with both NAME.crt and NAME.p12:
    // whoever lists the store meanwhile sees either nothing or an entry whose key and PIN file are
    // in place.
    if (!zv::platform::atomicWriteFile(keyFile, bytes, 0600, &why) ||
        (protectedPin && !zv::platform::atomicWriteFile(pinFile, *protectedPin + "\n", 0600, &why)) ||
        !zv::platform::atomicWriteFile(certFile, *pem, 0600, &why)) {
        rollBack();
        setError(error, why);
        return false;
    }

    // What was written must open the way the library opens it.
    if (!opensAsStored(folder, n, why)) {
        rollBack();
        setError(error, "the stored entry does not open: " + why);
        return false;
    }
    return true;
}

bool removeEntry(const fs::path& folder, std::string_view name, std::string* error)
{
    if (!isValidEntryName(name)) {
        setError(error, "'" + std::string(name) + "' is no name in the store");
        return false;
    }
    const std::string n(name);
    const fs::path files[] = {folder / (n + ".crt"), folder / (n + ".p12.pin"), folder / (n + ".p12")};
    bool found = false;
    for (const auto& file : files) {
        // Missing files are skipped, so a removal that stopped halfway can be repeated: if
        // NAME.crt is already gone, the next call still deletes the other two.
        if (!existsNoFollow(file)) continue;
        found = true;
        // unlink removes a link itself and leaves its target alone. The first failure ends the
        // loop, and files deleted before it stay deleted.
        if (::unlink(file.c_str()) != 0) {
            setError(error, file.string() + ": " + zv::platform::errnoText(errno));
            return false;
        }
    }
    if (!found) {
        setError(error, "'" + n + "' is not in the store " + folder.string());
        return false;
    }
    return true;
}

} // namespace peltoapi::store
