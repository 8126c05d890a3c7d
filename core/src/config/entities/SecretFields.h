#pragma once
// The setters shared by every holder of a secret of the configuration file.

#include "zorvalis/config/entities/SealedSecret.h"

#include <zvplatform/protection.h>

#include <string>
#include <utility>

namespace Zorvalis::Configuration::detail {

// A value other than the held one drops the sealed form; the old value is
// wiped.
inline void replaceSecret(std::string& held, SealedSecret& sealed, std::string value)
{
    if (value != held) {
        sealed = {};
    }
    zv::platform::wipe(held);
    held = std::move(value);
    // A short value moves by copying and stays behind in `value`.
    zv::platform::wipe(value);
}

// The secret becomes empty; its stored form is kept.
inline void sealSecret(std::string& held, SealedSecret& sealed, SealedSecret value)
{
    zv::platform::wipe(held);
    held.clear();
    sealed = std::move(value);
}

} // namespace Zorvalis::Configuration::detail
