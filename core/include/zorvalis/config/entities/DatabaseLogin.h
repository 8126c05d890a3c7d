#pragma once
// The login of a database connection: data source name, user and password,
// shared by every descriptor that connects to a database. The password is
// wiped when its holder is destroyed and may carry a sealed form
// (SealedSecret.h).

#include "zorvalis/config/entities/SealedSecret.h"

#include <string>
#include <utility>

namespace Zorvalis::Configuration {

// A base of the descriptors only, never used on its own.
class DatabaseLogin {
public:
    std::string GetDSN() const { return dsn_; }
    void SetDSN(std::string value) { dsn_ = std::move(value); }
    std::string GetUser() const { return user_; }
    void SetUser(std::string value) { user_ = std::move(value); }
    const std::string& GetPassword() const { return password_; }
    // A password different from the held one drops the sealed form.
    void SetPassword(std::string value);
    const SealedSecret& GetSealedPassword() const { return sealedPassword_; }
    // Empties the password and keeps its stored form.
    void SealPassword(SealedSecret sealed);

protected:
    DatabaseLogin() = default;
    DatabaseLogin(const DatabaseLogin&) = default;
    DatabaseLogin& operator=(const DatabaseLogin&) = default;
    ~DatabaseLogin();

private:
    std::string dsn_;
    std::string user_;
    std::string password_;
    SealedSecret sealedPassword_;
};

} // namespace Zorvalis::Configuration
