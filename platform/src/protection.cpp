/*
 * Seals short texts with AES-256-GCM under a key kept in a file, and keeps salted SHA-256 digests
 * against which an offered password can be compared. A sealed value is the Base64 of a version
 * byte, a nonce, the cipher text and a tag; the version tells which scope's key is needed and
 * whether the value is bound to an element. protect and unprotect read and check the key file on
 * each call and wipe the key when they return. Only protect creates a missing key, and only in
 * user scope.
 */
#include "zvplatform/protection.h"

#include "zvplatform/base64.h"
#include "zvplatform/files.h"
#include "zvplatform/layout.h"

#include "detail.h"
#include "zvplatform/unique_fd.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv::platform {

using detail::errnoText;
using detail::setError;

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// The version byte and the nonce: 13 bytes before the cipher text. With the 16 byte tag at the
// end, the smallest sealed value, that of an empty text, has 29 bytes.
constexpr std::size_t kHeaderSize = 1 + kNonceSize;
// The older, unbound form and the form bound to an element.
constexpr std::uint8_t kUserVersion = 1;
// These numbers are written into stored values, so changing or reusing one makes existing values
// unreadable.
constexpr std::uint8_t kMachineVersion = 2;
constexpr std::uint8_t kUserBoundVersion = 3;
constexpr std::uint8_t kMachineBoundVersion = 4;
// Base64 of 32 bytes is 44 characters; room for a line break and some
// blanks an installer might add, and no more.
constexpr std::size_t kMaxKeyFileSize = 128;

// The inverse of scopeOfVersion and isBoundVersion taken together; a new version number has to be
// entered in all three.
std::uint8_t versionOf(ProtectionScope scope, bool bound)
{
    if (scope == ProtectionScope::User) {
        return bound ? kUserBoundVersion : kUserVersion;
    }
    return bound ? kMachineBoundVersion : kMachineVersion;
}

std::optional<ProtectionScope> scopeOfVersion(std::uint8_t version)
{
    switch (version) {
    case kUserVersion:
    case kUserBoundVersion: return ProtectionScope::User;
    case kMachineVersion:
    case kMachineBoundVersion: return ProtectionScope::Machine;
    default: return std::nullopt;
    }
}

// An unknown version also gives false here, so a caller that needs "known and unbound" must ask
// scopeOfVersion as well, as isUnbound does.
bool isBoundVersion(std::uint8_t version)
{
    return version == kUserBoundVersion || version == kMachineBoundVersion;
}

// The authenticated data: the version byte and, for a bound value, the
// element it belongs to.
bool addAssociatedData(EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t& version, std::string_view element)
{
    // OpenSSL demands a place for the length, but nothing here uses it.
    int length = 0;
    // A null output buffer tells OpenSSL that the bytes are associated data: they go into the tag
    // but produce no cipher text.
    const auto update = [&](const unsigned char* data, std::size_t size) {
        return encrypt ? EVP_EncryptUpdate(ctx, nullptr, &length, data, static_cast<int>(size)) == 1
                       : EVP_DecryptUpdate(ctx, nullptr, &length, data, static_cast<int>(size)) == 1;
    };
    if (!update(&version, 1)) {
        return false;
    }
    // An unbound version leaves the element out, so such a value opens whatever element the caller
    // names. A bound value opened with an empty element skips the update too, but then the tag
    // does not match and the final step fails.
    return !isBoundVersion(version) || element.empty() ||
           update(reinterpret_cast<const unsigned char*>(element.data()), element.size());
}

const char* scopeName(ProtectionScope scope)
{
    return scope == ProtectionScope::User ? "user" : "machine";
}

// The key lives only here and is overwritten when it goes.
struct Key {
    // Copying is forbidden so that the one cleanse in the destructor reaches the only array of
    // this Key. OPENSSL_cleanse is used because a plain memset before the end of a lifetime may be
    // optimised away.
    std::array<std::uint8_t, kKeySize> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Missing stands only for a file that does not exist. It must stay apart from Failed, since
// protect answers Missing by creating a key, while an unreadable or damaged key file has to be
// reported.
enum class KeyStatus { Loaded, Missing, Failed };

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The user's key must be the user's own and hidden from everyone else, as
// ssh wants its keys: a key that others could read protects nothing, and
// one that others could write could be swapped for theirs.
bool privateEnough(const std::filesystem::path& file, const struct stat& st, std::string* error)
{
    if (st.st_uid != ::geteuid()) {
        setError(error, "key file '" + file.string() + "' belongs to another user; it is not used (fix: chown " +
                            std::to_string(::geteuid()) + " '" + file.string() + "')");
        return false;
    }
    // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600
    // and 0400 leave 0.
    if ((st.st_mode & 077) != 0) {
        setError(error, "key file '" + file.string() + "' is open to other users; it is not used (fix: chmod 600 '" +
                            file.string() + "')");
        return false;
    }
    return true;
}

// The machine key is shared with a group on purpose, but it must come from
// the installer: a key that a stranger owns or that every user may write
// could have been swapped for one whose values the stranger made.
bool trustedMachineKey(const std::filesystem::path& file, const struct stat& st, std::string* error)
{
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        setError(error, "machine key file '" + file.string() + "' belongs to user " + std::to_string(st.st_uid) +
                            ", neither root nor this user (" + std::to_string(::geteuid()) +
                            "); it is not used (fix: chown root '" + file.string() + "')");
        return false;
    }
    // Only the write bit for others counts here, so 0640 passes and 0642 is refused.
    if ((st.st_mode & S_IWOTH) != 0) {
        setError(error, "machine key file '" + file.string() +
                            "' may be written by every user; it is not used (fix: chmod o-w '" + file.string() + "')");
        return false;
    }
    return true;
}

// Fills key only when the result is Loaded; on any other result its bytes are as the caller left
// them. The owner and mode checks work on the stat data that readFile hands back, so the path is
// not looked up a second time here.
KeyStatus readKey(const std::filesystem::path& file, ProtectionScope scope, Key& key, std::string* error)
{
    if (file.empty()) {
        setError(error, "no folder for the key file (neither XDG_CONFIG_HOME nor HOME is usable)");
        return KeyStatus::Failed;
    }
    // A stack buffer, wiped below: the key text never reaches the heap.
    std::array<char, kMaxKeyFileSize> text{};
    std::size_t length = 0;
    struct stat st {};
    std::string readError;
    if (!readFile(file, text, length, &readError, &st)) {
        // Saved at once, because the wiping and the building of messages below may change errno,
        // and the choice between Missing and Failed depends on it.
        const int cause = errno;
        OPENSSL_cleanse(text.data(), text.size());
        // A file too large for the buffer cannot hold a key, so it gets the same message as a text
        // that decodes to the wrong size.
        if (cause == EFBIG) {
            setError(error, "key file '" + file.string() + "' does not hold a key (Base64 of 32 bytes)");
        } else {
            setError(error, "cannot read key file: " + readError);
        }
        return cause == ENOENT ? KeyStatus::Missing : KeyStatus::Failed;
    }

    // Failed until a key has been copied. From here on no branch returns early, so the wipe of the
    // text buffer at the end is reached in every case.
    KeyStatus status = KeyStatus::Failed;
    if (scope == ProtectionScope::User ? privateEnough(file, st, error) : trustedMachineKey(file, st, error)) {
        // Only blanks at the end are dropped: 44 characters and a newline give length 45 and end
        // 44. A file of nothing but blanks ends at 0 and cannot yield the 32 bytes demanded below.
        std::size_t end = length;
        while (end > 0 && isSpace(text[end - 1])) {
            --end;
        }
        auto decoded = base64Decode(std::string_view(text.data(), end));
        // The exact size is what lets the copy below fill key.bytes without running past it or
        // leaving a part unset.
        if (decoded && decoded->size() == kKeySize) {
            std::copy(decoded->begin(), decoded->end(), key.bytes.begin());
            status = KeyStatus::Loaded;
        } else {
            setError(error, "key file '" + file.string() + "' does not hold a key (Base64 of 32 bytes)");
        }
        // A decoded text of the wrong size is wiped as well, since it may be a damaged key.
        if (decoded) {
            OPENSSL_cleanse(decoded->data(), decoded->size());
        }
    }
    OPENSSL_cleanse(text.data(), text.size());
    return status;
}

// Creates the user's key. The key is written completely to a temporary
// file first and then linked to its name, which fails when the name exists:
// of two racing processes one wins, and the other reads the winner's
// complete key instead of its own.
KeyStatus createKey(const std::filesystem::path& file, Key& key, std::string* error)
{
    if (!makeDirectories(file.parent_path(), 0700, error)) {
        return KeyStatus::Failed;
    }
    // The random bytes go straight into the caller's key, so the winner of a race can use them
    // without reading the file back.
    if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) {
        setError(error, "no random bytes for a new key");
        return KeyStatus::Failed;
    }

    std::string text = base64Encode(key.bytes.data(), key.bytes.size());
    AtomicWriter writer;
    // The chain stops at the first step that fails, and the name appears only with commitNew,
    // after the whole text has been appended.
    const bool written = writer.open(file, FileMode::exact(0600)) && writer.append(text) && writer.commitNew();
    // Taken before wipe, which could change errno; EEXIST is what tells a lost race from a real
    // failure.
    const int cause = errno;
    wipe(text);
    if (written) {
        return KeyStatus::Loaded;
    }
    // The new key did not reach its file, so it must not be used: a value sealed with it could
    // never be opened again. In a lost race readKey then loads the winner's key, with the same
    // owner and mode checks as for any user key.
    OPENSSL_cleanse(key.bytes.data(), key.bytes.size());
    if (cause == EEXIST) {
        return readKey(file, ProtectionScope::User, key, error); // another process was first
    }
    setError(error, "cannot create key file: " + writer.error());
    return KeyStatus::Failed;
}

} // namespace

// Without a config folder the path stays empty instead of becoming a relative "secret.key".
// readKey reports an empty path as Failed, not Missing, so protect does not try to create a key
// there.
DataProtector DataProtector::forUser()
{
    const std::filesystem::path folder = makerConfigDir();
    return DataProtector(ProtectionScope::User, folder.empty() ? folder : folder / "secret.key");
}

// An empty ZV_MACHINE_KEY counts as not set.
DataProtector DataProtector::forMachine()
{
    const char* overridden = std::getenv("ZV_MACHINE_KEY");
    return DataProtector(ProtectionScope::Machine, overridden != nullptr && overridden[0] != '\0'
                                                       ? std::filesystem::path(overridden)
                                                       : std::filesystem::path("/etc/xdg/halvorn/machine.key"));
}

DataProtector::DataProtector(ProtectionScope scope, std::filesystem::path keyFile)
    : scope_(scope), keyFile_(std::move(keyFile))
{
}

// Runs the full read with its checks, but creates nothing. A user who has never protected a value
// therefore gets false, although protect would then make the key.
bool DataProtector::keyAvailable() const
{
    Key key;
    return readKey(keyFile_, scope_, key, nullptr) == KeyStatus::Loaded;
}

std::optional<std::string> DataProtector::protect(std::string_view clear, std::string_view element,
                                                  std::string* error) const
{
    // OpenSSL takes lengths as int. The limit leaves room for the 29 bytes of header and tag, so
    // the whole sealed size fits an int too.
    if (clear.size() > static_cast<std::size_t>(INT_MAX) - kHeaderSize - kTagSize) {
        setError(error, "value too long to protect");
        return std::nullopt;
    }
    Key key;
    KeyStatus status = readKey(keyFile_, scope_, key, error);
    // A missing machine key is not created here, since it has to come from the installer. For a
    // missing user key, readKey has already reported an error before createKey succeeds, so
    // callers must judge by the returned optional and not by the error text.
    if (status == KeyStatus::Missing && scope_ == ProtectionScope::User) {
        status = createKey(keyFile_, key, error);
    }
    if (status != KeyStatus::Loaded) {
        return std::nullopt;
    }

    const std::uint8_t version = versionOf(scope_, !element.empty());
    // Sized once for all parts, because the three pointers below point into it and a reallocation
    // would leave them dangling. For 5 bytes of clear text it holds 13 + 5 + 16 = 34 bytes, with
    // the tag starting at 18.
    std::vector<std::uint8_t> sealed(kHeaderSize + clear.size() + kTagSize);
    sealed[0] = version;
    std::uint8_t* nonce = sealed.data() + 1;
    std::uint8_t* cipherText = sealed.data() + kHeaderSize;
    std::uint8_t* tag = cipherText + clear.size();
    // A fresh nonce for every value: GCM loses its protection when a nonce is repeated under the
    // same key. It also makes two sealings of one text differ.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        setError(error, "no random bytes for the nonce");
        return std::nullopt;
    }

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order is fixed by GCM in OpenSSL: choose the cipher, set the nonce length, then give key
    // and nonce, then the associated data, then the text. The tag can be fetched only after the
    // final step. An empty text skips its update but still gets a tag, which covers the version
    // and the element.
    const bool sealedOk =
        ctx != nullptr && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
        addAssociatedData(ctx.get(), true, version, element) &&
        (clear.empty() ||
         EVP_EncryptUpdate(ctx.get(), cipherText, &length, reinterpret_cast<const unsigned char*>(clear.data()),
                           static_cast<int>(clear.size())) == 1) &&
        EVP_EncryptFinal_ex(ctx.get(), cipherText + clear.size(), &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) == 1;
    if (!sealedOk) {
        setError(error, "encryption failed");
        return std::nullopt;
    }
    return base64Encode(sealed.data(), sealed.size());
}

// Checks the form, size and scope of the value before it touches the key file, so a value of the
// wrong kind gets a message about itself and not about a key. The version byte is also
// authenticated: a changed one that passes the scope check still fails at the tag.
std::optional<std::string> DataProtector::unprotect(std::string_view protectedValue, std::string_view element,
                                                    std::string* error, bool* unbound) const
{
    const auto sealed = base64Decode(protectedValue);
    if (!sealed) {
        setError(error, "not a protected value: invalid Base64");
        return std::nullopt;
    }
    if (sealed->size() < kHeaderSize + kTagSize) {
        setError(error, "not a protected value: too short");
        return std::nullopt;
    }
    const std::uint8_t version = (*sealed)[0];
    const auto valueScope = scopeOfVersion(version);
    // An empty optional differs from every scope, so this catches unknown versions as well as
    // values of the other scope; the inner test tells the two apart.
    if (valueScope != scope_) {
        if (valueScope) {
            setError(error, std::string("the value is protected with the ") + scopeName(*valueScope) +
                                " key, not the " + scopeName(scope_) + " key");
        } else {
            setError(error, "not a protected value: unknown version " + std::to_string(version));
        }
        return std::nullopt;
    }

    Key key;
    // Missing is an error here even for the user's key, since a newly made key could not open a
    // value sealed earlier.
    if (readKey(keyFile_, scope_, key, error) != KeyStatus::Loaded) {
        return std::nullopt;
    }

    // Cannot wrap below zero, because values shorter than 29 bytes were refused above; exactly 29
    // gives an empty text.
    const std::size_t clearSize = sealed->size() - kHeaderSize - kTagSize;
    if (clearSize > static_cast<std::size_t>(INT_MAX)) {
        setError(error, "protected value too long");
        return std::nullopt;
    }
    const std::uint8_t* nonce = sealed->data() + 1;
    const std::uint8_t* cipherText = sealed->data() + kHeaderSize;
    // A copy, because OpenSSL takes the tag through a non-const pointer and sealed is const.
    std::array<std::uint8_t, kTagSize> tag{};
    std::copy_n(cipherText + clearSize, kTagSize, tag.begin());

    std::string clear(clearSize, '\0');
    auto* clearBytes = reinterpret_cast<unsigned char*>(clear.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The same order as in protect, except that the expected tag is set before the final step,
    // which compares it. DecryptUpdate writes clear text before anything has been verified, so
    // clear must not be used until the whole chain has succeeded.
    const bool opened =
        ctx != nullptr && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce) == 1 &&
        addAssociatedData(ctx.get(), false, version, element) &&
        (clearSize == 0 ||
         EVP_DecryptUpdate(ctx.get(), clearBytes, &length, cipherText, static_cast<int>(clearSize)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), clearBytes + clearSize, &length) == 1;
    if (!opened) {
        // The buffer may already hold decrypted but unverified text.
        wipe(clear);
        if (isBoundVersion(version)) {
            setError(error, "the protected value does not open here: it was protected for another element than '" +
                                std::string(element) + "', changed, or protected under another key");
        } else {
            setError(error, "the protected value does not decrypt: it was changed or protected under another key");
        }
        return std::nullopt;
    }
    // Written only on success, so the caller's variable keeps its old value after a failure. True
    // means that the element was not checked.
    if (unbound != nullptr) {
        *unbound = !isBoundVersion(version);
    }
    return clear;
}

// Looks only at length and version byte and needs no key, so a result does not prove that the
// value can be opened.
std::optional<ProtectionScope> DataProtector::scopeOf(std::string_view protectedValue)
{
    const auto sealed = base64Decode(protectedValue);
    if (!sealed || sealed->size() < kHeaderSize + kTagSize) {
        return std::nullopt;
    }
    return scopeOfVersion((*sealed)[0]);
}

// False also covers text that is no protected value at all, so it must not be read as "bound".
bool DataProtector::isUnbound(std::string_view protectedValue)
{
    const auto sealed = base64Decode(protectedValue);
    return sealed && sealed->size() >= kHeaderSize + kTagSize && scopeOfVersion((*sealed)[0]) &&
           !isBoundVersion((*sealed)[0]);
}

PasswordDigest::~PasswordDigest()
{
    OPENSSL_cleanse(digest_.data(), digest_.size());
    OPENSSL_cleanse(salt_.data(), salt_.size());
}

namespace {

// The salt goes in before the text. of and matches both come through here, which keeps their
// digests comparable.
bool saltedDigest(const std::array<unsigned char, 16>& salt, std::string_view clear,
                  std::array<unsigned char, 32>& digest)
{
    struct MdCtxFree {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned int length = 0;
    return ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1 &&
           EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) == 1 &&
           EVP_DigestUpdate(ctx.get(), clear.data(), clear.size()) == 1 &&
           EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) == 1 && length == digest.size();
}

} // namespace

// Each call draws a new salt, so two digests of the same password differ and can be compared only
// through matches. set_ is raised last, once salt and digest are both in place.
std::optional<PasswordDigest> PasswordDigest::of(std::string_view clear)
{
    PasswordDigest made;
    if (RAND_bytes(made.salt_.data(), static_cast<int>(made.salt_.size())) != 1 ||
        !saltedDigest(made.salt_, clear, made.digest_)) {
        return std::nullopt;
    }
    made.set_ = true;
    return made;
}

bool PasswordDigest::matches(std::string_view offered) const
{
    // An object that never got a digest matches nothing, not even an empty password.
    if (!set_) {
        return false;
    }
    std::array<unsigned char, 32> digest{};
    const bool computed = saltedDigest(salt_, offered, digest);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing does not
    // show how much of the digest agreed. The result counts only together with computed, as a
    // failed hash leaves no meaningful digest.
    const bool equal = CRYPTO_memcmp(digest.data(), digest_.data(), digest.size()) == 0;
    OPENSSL_cleanse(digest.data(), digest.size());
    return computed && equal;
}

void wipe(std::string& secret)
{
    // The whole allocation, not only the characters in use: a shorter value
    // assigned earlier leaves the older, longer one behind the end.
    secret.resize(secret.capacity());
    // Growing to the capacity does not reallocate, so this is still the buffer that held the
    // secret. With 10 characters in a capacity of 30, all 30 are overwritten.
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

void wipe(void* data, std::size_t length)
{
    if (data != nullptr && length > 0) {
        OPENSSL_cleanse(data, length);
    }
}

} // namespace zv::platform
