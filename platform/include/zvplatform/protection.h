#pragma once
// Data protection in place of the Windows one: AES-256-GCM under a random key
// that belongs to the user (or, for files that several accounts share, to the
// machine).
//
// A protected value is Base64 of: one version byte, a 12-byte random nonce,
// the ciphertext and the 16-byte tag. Versions 3 (user key) and 4 (machine
// key) are bound to the place they belong to, the element of a settings
// file: its name is authenticated with the version byte, so that the value
// opens only where it was meant to go, and a value copied into another
// element does not. Versions 1 (user key) and 2 (machine key) are the older,
// unbound form: they are still read, wherever they stand, and the caller is
// told so that it can write them again in the bound form. A value that does
// not decrypt is reported as such; no clear text is ever guessed or returned
// then.

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zv::platform {

enum class ProtectionScope { User, Machine };

class DataProtector {
public:
    // The user's key: $XDG_CONFIG_HOME/halvorn/secret.key (XDG_CONFIG_HOME
    // defaults to $HOME/.config), Base64 of 32 random bytes. protect() creates
    // it when missing: the folder with mode 0700, the file with O_EXCL and
    // mode 0600 (two processes racing end up with one key). A key file may
    // end in blanks or a line break; any other content is an error, and the
    // file is never replaced then.
    static DataProtector forUser();
    // The machine key: /etc/xdg/halvorn/machine.key, or the file named by
    // $ZV_MACHINE_KEY. Never created by us (the installer does, readable by
    // the group allowed to run the station). It is used only when root or
    // the running user owns it and no other user may write it; group read
    // is what it is shared by.
    static DataProtector forMachine();

    DataProtector(ProtectionScope scope, std::filesystem::path keyFile);

    ProtectionScope scope() const { return scope_; }
    const std::filesystem::path& keyFile() const { return keyFile_; }
    // True when the key file exists and holds a usable key.
    bool keyAvailable() const;

    // A value bound to `element` (not empty; e.g. the path of the element
    // in the settings file). nullopt (and `error`) when no key can be had or
    // encryption fails.
    std::optional<std::string> protect(std::string_view clear, std::string_view element,
                                       std::string* error = nullptr) const;
    // An unbound value, for files whose values have no element to belong to.
    std::optional<std::string> protect(std::string_view clear, std::string* error = nullptr) const
    {
        return protect(clear, std::string_view(), error);
    }
    // The clear text of a value protected for `element`, or of an unbound
    // one (then `unbound`, when given, is set). nullopt (and `error`) when
    // the value is malformed, of another scope, bound to another element,
    // its key is missing or refused, or authentication fails. Never creates
    // a key.
    std::optional<std::string> unprotect(std::string_view protectedValue, std::string_view element,
                                         std::string* error = nullptr, bool* unbound = nullptr) const;
    std::optional<std::string> unprotect(std::string_view protectedValue, std::string* error = nullptr) const
    {
        return unprotect(protectedValue, std::string_view(), error);
    }

    // The scope of a protected value (either form), or nullopt when it is
    // no protected value at all (used to tell clear values of older files).
    static std::optional<ProtectionScope> scopeOf(std::string_view protectedValue);
    // True for a protected value of the older, unbound form.
    static bool isUnbound(std::string_view protectedValue);

private:
    ProtectionScope scope_;
    std::filesystem::path keyFile_;
};

// A password kept for checking only: a random salt and the SHA-256 of salt
// and password. Offered passwords are compared with it in constant time.
// An empty digest (the default) matches nothing.
class PasswordDigest {
public:
    PasswordDigest() = default;
    ~PasswordDigest();
    PasswordDigest(const PasswordDigest&) = default;
    PasswordDigest& operator=(const PasswordDigest&) = default;

    // nullopt only when no random salt can be had.
    static std::optional<PasswordDigest> of(std::string_view clear);
    bool matches(std::string_view offered) const;
    bool empty() const { return !set_; }

private:
    std::array<unsigned char, 16> salt_{};
    std::array<unsigned char, 32> digest_{};
    bool set_ = false;
};

// Overwrites a buffer holding a secret; the compiler may not drop it.
void wipe(std::string& secret);
void wipe(void* data, std::size_t length);

// The standard allocator, but memory is wiped before it is given back: a
// container that holds a secret and grows leaves no copy of it in the
// buffers it drops. What the container holds when it is destroyed is wiped
// as well; a short string kept inside the object itself is not, so its
// owner wipes it (wipe(data, size)) before clearing or destroying it.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept
    {
    }

    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* data, std::size_t count) noexcept
    {
        wipe(data, count * sizeof(T));
        std::allocator<T>{}.deallocate(data, count);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>& /*other*/) const noexcept
    {
        return true;
    }
};

} // namespace zv::platform
