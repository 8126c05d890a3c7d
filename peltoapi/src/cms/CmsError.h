#pragma once
// Failures of the CMS component. Each carries the PELTO_E_* code that the
// entry points return for it, so that no layer in between has to translate.

#include <stdexcept>
#include <string>

namespace peltoapi::cms {

class CmsError : public std::runtime_error {
public:
    CmsError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

// Throws CmsError(code, what + OpenSSL's error queue of this thread); the
// queue is empty afterwards.
[[noreturn]] void throwOpenSsl(int code, const std::string& what);

} // namespace peltoapi::cms
