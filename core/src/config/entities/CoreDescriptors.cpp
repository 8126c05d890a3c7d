#include "zorvalis/config/entities/CoreDescriptors.h"

#include <zvplatform/protection.h>

namespace Zorvalis::Configuration {

namespace {

template <class T>
T copyOrDefault(const T* source)
{
    return source != nullptr ? T(*source) : T();
}

} // namespace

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
CCSPModuleDescriptor::~CCSPModuleDescriptor()
{
    zv::platform::wipe(advancedPin_);
}
void CCSPModuleDescriptor::SetAdvancedPin(std::string value)
{
    zv::platform::wipe(advancedPin_);
    advancedPin_ = std::move(value);
}

CEmailAccountDescriptor::CEmailAccountDescriptor(const CEmailAccountDescriptor* source)
    : CEmailAccountDescriptor(copyOrDefault(source))
{
}
CEmailAccountDescriptor::~CEmailAccountDescriptor()
{
    zv::platform::wipe(passwd_);
}
void CEmailAccountDescriptor::SetPasswd(std::string value)
{
    zv::platform::wipe(passwd_);
    passwd_ = std::move(value);
}

CLogDSN::CLogDSN(const CLogDSN* source) : CLogDSN(copyOrDefault(source)) {}
CLogDSN::~CLogDSN()
{
    zv::platform::wipe(password_);
}
void CLogDSN::SetPassword(std::string value)
{
    zv::platform::wipe(password_);
    password_ = std::move(value);
}

} // namespace Zorvalis::Configuration
