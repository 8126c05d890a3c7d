#pragma once
// The login of a database connection: data source name, user and password,
// shared by every descriptor that connects to a database. The password is
// wiped when its holder is destroyed and may carry a sealed form
// (SealedSecret.h).

#include "zorvalis/config/entities/SealedSecret.h"

#include <string>
#include <utility>

namespace Zorvalis::Configuration {

// A base of the descriptors only, never used on its own. The holders declare
// the public setters themselves and forward to the protected ones here: the
// configuration reader takes a setter by address, and such a pointer must
// name the holder's own class.
class DatabaseLogin {
public:
    std::string GetDSN() const { return dsn_; }
    std::string GetUser() const { return user_; }
    std::string GetPassword() const { return password_; }
    const SealedSecret& GetSealedPassword() const { return sealedPassword_; }

protected:
    DatabaseLogin() = default;
    DatabaseLogin(const DatabaseLogin&) = default;
    DatabaseLogin& operator=(const DatabaseLogin&) = default;
    ~DatabaseLogin();

    void setDSN(std::string value) { dsn_ = std::move(value); }
    void setUser(std::string value) { user_ = std::move(value); }
    // A password different from the held one drops the sealed form.
    void setPassword(std::string value);
    // Empties the password and keeps its stored form.
    void sealPassword(SealedSecret sealed);

private:
    std::string dsn_;
    std::string user_;
    std::string password_;
    SealedSecret sealedPassword_;
};

} // namespace Zorvalis::Configuration
