/*
 * Constructors, destructors and secret setters of the core descriptors. A constructor that takes a
 * pointer goes through copyOrDefault, so null gives a default object. Three of the classes hold a
 * secret as a pair of members, one plain and one sealed; their setters hand both to one helper,
 * and their destructors wipe the plain one.
 */
#include "zorvalis/config/entities/CoreDescriptors.h"

#include "config/entities/CopyOrDefault.h"
#include "config/entities/SecretFields.h"

namespace Zorvalis::Configuration {

namespace {

using detail::copyOrDefault;
using detail::replaceSecret;
using detail::sealSecret;

} // namespace

// Delegates with an object, not a pointer, so the copy or move constructor is chosen and this one
// does not call itself. The other pointer constructors here work the same way.
CRemoteConnDescriptor::CRemoteConnDescriptor(const CRemoteConnDescriptor* source)
    : CRemoteConnDescriptor(copyOrDefault(source))
{
}
CRemoteConnDescriptor::~CRemoteConnDescriptor() = default;

CSignatureModeDescriptor::CSignatureModeDescriptor(const CSignatureModeDescriptor* source)
    : CSignatureModeDescriptor(copyOrDefault(source))
{
}
CSignatureModeDescriptor::~CSignatureModeDescriptor() = default;

CPDFSignatureAttributes::CPDFSignatureAttributes(const CPDFSignatureAttributes* source)
    : CPDFSignatureAttributes(copyOrDefault(source))
{
}
CPDFSignatureAttributes::~CPDFSignatureAttributes() = default;

CSignatureSessionConstraint::CSignatureSessionConstraint(const CSignatureSessionConstraint* source)
    : CSignatureSessionConstraint(copyOrDefault(source))
{
}
CSignatureSessionConstraint::~CSignatureSessionConstraint() = default;

CSignaturePosition::~CSignaturePosition() = default;

CCSPModuleDescriptor::CCSPModuleDescriptor(const CCSPModuleDescriptor* source)
    : CCSPModuleDescriptor(copyOrDefault(source))
{
}
// The body runs before the members are destroyed, so the PIN is overwritten while the string still
// owns its memory. A defaulted destructor would release the memory without the wipe.
CCSPModuleDescriptor::~CCSPModuleDescriptor()
{
    zv::platform::wipe(advancedPin_);
}
// Pass a new plain value through here and not into advancedPin_ alone: the sealed member belongs
// to the same secret and has to be dealt with in the same step.
void CCSPModuleDescriptor::SetAdvancedPin(std::string value)
{
    replaceSecret(advancedPin_, sealedAdvancedPin_, std::move(value));
}
void CCSPModuleDescriptor::SealAdvancedPin(SealedSecret sealed)
{
    sealSecret(advancedPin_, sealedAdvancedPin_, std::move(sealed));
}

CEmailAccountDescriptor::CEmailAccountDescriptor(const CEmailAccountDescriptor* source)
    : CEmailAccountDescriptor(copyOrDefault(source))
{
}
// Wipes the plain password only; the sealed member is left to its own destructor.
CEmailAccountDescriptor::~CEmailAccountDescriptor()
{
    zv::platform::wipe(passwd_);
}
void CEmailAccountDescriptor::SetPasswd(std::string value)
{
    replaceSecret(passwd_, sealedPasswd_, std::move(value));
}
void CEmailAccountDescriptor::SealPasswd(SealedSecret sealed)
{
    sealSecret(passwd_, sealedPasswd_, std::move(sealed));
}

// The login has no pointer constructor here, but follows the same pattern of plain and sealed
// member as the two classes above.
DatabaseLogin::~DatabaseLogin()
{
    zv::platform::wipe(password_);
}
void DatabaseLogin::SetPassword(std::string value)
{
    replaceSecret(password_, sealedPassword_, std::move(value));
}
void DatabaseLogin::SealPassword(SealedSecret sealed)
{
    sealSecret(password_, sealedPassword_, std::move(sealed));
}

CLogDSN::CLogDSN(const CLogDSN* source) : CLogDSN(copyOrDefault(source)) {}
CLogDSN::~CLogDSN() = default;

} // namespace Zorvalis::Configuration
