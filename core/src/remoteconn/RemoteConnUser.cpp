#include "zorvalis/remoteconn/RemoteConnUser.h"

#include <zvplatform/protection.h>

namespace Zorvalis::Configuration {

RemoteConnUser::~RemoteConnUser()
{
    zv::platform::wipe(password_);
}

void RemoteConnUser::setPassword(std::string password)
{
    zv::platform::wipe(password_);
    password_ = std::move(password);
}

} // namespace Zorvalis::Configuration
