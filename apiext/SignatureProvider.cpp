#include "peltoapiext/SignatureProvider.h"

#include "Binding.h"
#include "Loggers.h"

namespace peltoapi::core {

std::string CSignatureProvider::getVersion()
{
    LOG4CXX_INFO(loggers::SignatureProvider(), "entering CSignatureProvider::getVersion()");
    char buffer[PELTO_VERSION_CAPACITY] = {};
    const char* text = binding::table().GetPeltoAPIVersion(buffer);
    std::string result = text != nullptr ? std::string(text) : std::string();
    LOG4CXX_INFO(loggers::SignatureProvider(),
                 "leaving CSignatureProvider::getVersion, result=" << result);
    return result;
}

bool CSignatureProvider::SSLSupport() { return binding::table().GetCertX509 != nullptr; }

} // namespace peltoapi::core
