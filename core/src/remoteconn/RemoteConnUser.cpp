#include "zorvalis/remoteconn/RemoteConnUser.h"

#include <zvplatform/protection.h>

namespace Zorvalis::Configuration {

RemoteConnUser::~RemoteConnUser()
{
    dropPassword();
}

bool RemoteConnUser::acceptsPassword(std::string_view offered) const
{
    return password_.has_value() && digest_ && digest_->matches(offered);
}

const std::string& RemoteConnUser::getPassword() const
{
    static const std::string kNone;
    return password_ ? *password_ : kNone;
}

void RemoteConnUser::setPassword(std::string password)
{
    if (password != getPassword()) {
        sealedPassword_ = {};
    }
    dropPassword();
    if (!password.empty()) {
        // Without a digest (no random salt to be had) the account accepts
        // no password rather than one compared otherwise.
        if (auto digest = zv::platform::PasswordDigest::of(password)) {
            digest_ = std::make_shared<const zv::platform::PasswordDigest>(*digest);
            password_ = std::move(password);
        }
    }
    // A short password moves by copying and stays behind in `password`.
    zv::platform::wipe(password);
}

void RemoteConnUser::setNoUsablePassword()
{
    dropPassword();
    sealedPassword_ = {};
}

void RemoteConnUser::sealPassword(SealedSecret sealed)
{
    dropPassword();
    sealedPassword_ = std::move(sealed);
}

void RemoteConnUser::dropPassword()
{
    if (password_) {
        zv::platform::wipe(*password_);
        password_.reset();
    }
    digest_.reset();
}

} // namespace Zorvalis::Configuration
