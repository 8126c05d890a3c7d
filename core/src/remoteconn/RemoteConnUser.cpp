#include "zorvalis/remoteconn/RemoteConnUser.h"

#include <zvplatform/protection.h>

namespace Zorvalis::Configuration {

RemoteConnUser::~RemoteConnUser()
{
    dropPassword();
}

bool RemoteConnUser::acceptsPassword(std::string_view offered) const
{
    if (!password_) {
        return false;
    }
    // The loop runs over the offered text only and never stops early, so its
    // time tells nothing about the held password but, at most, its length.
    const std::string& held = *password_;
    unsigned difference = offered.size() == held.size() ? 0u : 1u;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        difference |= static_cast<unsigned>(static_cast<unsigned char>(offered[i]) ^
                                            static_cast<unsigned char>(held[i % held.size()]));
    }
    return difference == 0;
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
        password_ = std::move(password);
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
}

} // namespace Zorvalis::Configuration
