#pragma once
// One account of the remote console. The password is held in clear in
// memory only (the configuration file stores it protected) and is wiped when
// the account is destroyed; it never goes to a trace, an event or a reply.
//
// An account may have no usable password: none was given (the installation
// names none for the default account), the given one was empty, or the
// stored one cannot be decrypted. Such an account accepts no password at
// all, and it is stored with an empty one.

#include "zorvalis/config/entities/SealedSecret.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
    // `offered`; the comparison takes the same time wherever the two differ.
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
    SealedSecret sealedPassword_;
};

} // namespace Zorvalis::Configuration
