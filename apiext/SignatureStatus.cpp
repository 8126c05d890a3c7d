#include "peltoapiext/SignatureStatus.h"

#include "Loggers.h"

namespace peltoapi::core {

CSignatureStatus::CSignatureStatus()
{
    ZV_TRACE_INFO(loggers::SignatureStatus(), "entering CSignatureStatus::CSignatureStatus()");
}

CSignatureStatus::CSignatureStatus(int code, const std::string& description, int severity)
    : code_(code), description_(description), severity_(severity)
{
    ZV_TRACE_INFO(loggers::SignatureStatus(), "entering CSignatureStatus::CSignatureStatus()");
}

CSignatureStatus::CSignatureStatus(const CSignatureStatus& other)
    : code_(other.code_), description_(other.description_), severity_(other.severity_)
{
    ZV_TRACE_INFO(loggers::SignatureStatus(), "entering CSignatureStatus::CSignatureStatus()");
}

CSignatureStatus& CSignatureStatus::operator=(const CSignatureStatus& other)
{
    if (this != &other) {
        code_ = other.code_;
        description_ = other.description_;
        severity_ = other.severity_;
    }
    return *this;
}

} // namespace peltoapi::core
