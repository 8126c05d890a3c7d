#include "zorvalis/remoteconn/RemoteConnUser.h"

#include "config/entities/SecretFields.h"

namespace Zorvalis::Configuration {

RemoteConnUser::~RemoteConnUser()
{
    zv::platform::wipe(password_);
}

void RemoteConnUser::setPassword(std::string password)
{
    detail::replaceSecret(password_, sealedPassword_, std::move(password));
}

void RemoteConnUser::sealPassword(SealedSecret sealed)
{
    detail::sealSecret(password_, sealedPassword_, std::move(sealed));
}

} // namespace Zorvalis::Configuration
