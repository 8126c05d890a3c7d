#pragma once
// Failures of the CMS component. Each carries the PELTO_E_* code that the
// entry points return for it, so that no layer in between has to translate.

#include "Error.h"

#include <string>

namespace peltoapi::cms {

class CmsError : public Error {
public:
    CmsError(int code, const std::string& what) : Error(code, what) {}
};

// Throws CmsError(code, what + OpenSSL's error queue of this thread); the
// queue is empty afterwards.
[[noreturn]] void throwOpenSsl(int code, const std::string& what);

} // namespace peltoapi::cms
