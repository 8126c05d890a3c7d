#pragma once
// One account of the remote console. The password is held in clear only so
// that the configuration can be written (the file stores it protected); it
// is wiped when it is replaced or the account is destroyed, and it never
// goes to a trace, an event or a reply. Logons are checked against a salted
// digest of it, in constant time.
//
// An account may have no usable password: none was given (the installation
// names none for the default account), the given one was empty, or the
// stored one cannot be decrypted. Such an account accepts no password at
// all, and it is stored with an empty one.

#include "zorvalis/config/entities/SealedSecret.h"

#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::platform {
class PasswordDigest;
} // namespace zv::platform

namespace Zorvalis::Configuration {

class RemoteConnUser {
public:
    RemoteConnUser() = default;
    RemoteConnUser(const RemoteConnUser&) = default;
    RemoteConnUser& operator=(const RemoteConnUser&) = default;
    virtual ~RemoteConnUser();

    std::string getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    bool hasUsablePassword() const { return password_.has_value(); }
    // True only for an account with a usable password that equals
    // `offered`; the comparison of the digests takes the same time wherever
    // the two differ.
    bool acceptsPassword(std::string_view offered) const;
    // The password as it is stored: empty without a usable one.
    const std::string& getPassword() const;
    // A password different from the held one drops the sealed form; an empty
    // one leaves the account without a usable password.
    void setPassword(std::string password);
    // The account accepts no password; the sealed form is dropped.
    void setNoUsablePassword();
    // A stored password this account cannot decrypt: no usable password,
    // and the stored form is kept for writing back.
    const SealedSecret& getSealedPassword() const { return sealedPassword_; }
    void sealPassword(SealedSecret sealed);

private:
    void dropPassword();

    std::string name_;
    // Never holds an empty string.
    std::optional<std::string> password_;
    // Of `password_`, when it is set; shared by copies, never changed.
    std::shared_ptr<const zv::platform::PasswordDigest> digest_;
    SealedSecret sealedPassword_;
};

} // namespace Zorvalis::Configuration
