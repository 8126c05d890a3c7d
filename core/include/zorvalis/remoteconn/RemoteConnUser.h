#pragma once
// One account of the remote console. The password is held in clear in
// memory only (the configuration file stores it protected) and is wiped when
// the account is destroyed; it never goes to a trace, an event or a reply.

#include "zorvalis/config/entities/SealedSecret.h"

#include <string>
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
    std::string getPassword() const { return password_; }
    // A password different from the held one drops the sealed form.
    void setPassword(std::string password);
    // A stored password this account cannot decrypt: the password becomes
    // empty and the stored form is kept for writing back.
    const SealedSecret& getSealedPassword() const { return sealedPassword_; }
    void sealPassword(SealedSecret sealed);

private:
    std::string name_;
    std::string password_;
    SealedSecret sealedPassword_;
};

} // namespace Zorvalis::Configuration
