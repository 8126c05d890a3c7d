#include "peltoapiext/VerificationDescriptor.h"

#include "Loggers.h"

namespace peltoapi::core {

CVerificationDescriptor::~CVerificationDescriptor()
{
    ZV_TRACE_DEBUG(loggers::VerificationDescriptor(), "destroying VerificationDescriptor");
}

void CVerificationDescriptor::setCRLCheck(bool on)
{
    m_object = on ? 0x1D : 0x0D;
    m_method = on ? kMethodCrl : kMethodPlain;
}

void CVerificationDescriptor::setOCSPCheck(bool on)
{
    m_object = on ? 0x1D : 0x0D;
    m_method = on ? kMethodOcsp : kMethodPlain;
}

} // namespace peltoapi::core
