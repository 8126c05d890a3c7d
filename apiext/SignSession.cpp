/*
 * Keeps one signing handle of the signing library together with the certificate it was opened for.
 * That certificate decides which library function closes the handle, whether on request, on
 * destruction or before another session is moved in. The certificate is not owned and has to
 * outlive the open session, because closing asks it for its kind.
 */
#include "peltoapiext/SignSession.h"

#include "peltoapiext/Certificate.h"

#include "Binding.h"
#include "Loggers.h"

#include <utility>

namespace peltoapi::core {

CSignSession::~CSignSession()
{
    if (handle_ != nullptr) closeSession();
}

CSignSession::CSignSession(CSignSession&& other) noexcept
    : certificate_(std::exchange(other.certificate_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)),
      startedAt_(std::move(other.startedAt_)),
      signatureCount_(std::exchange(other.signatureCount_, 0))
{
}

CSignSession& CSignSession::operator=(CSignSession&& other) noexcept
{
    if (this != &other) {
        // The old handle has to be closed before the lines below overwrite it.
        if (handle_ != nullptr) closeSession();
        certificate_ = std::exchange(other.certificate_, nullptr);
        handle_ = std::exchange(other.handle_, nullptr);
        startedAt_ = std::move(other.startedAt_);
        signatureCount_ = std::exchange(other.signatureCount_, 0);
    }
    return *this;
}

// Overwrites a handle held before without closing it, so call this on a fresh or closed session.
void CSignSession::openSession(CCertificate* certificate, unsigned long* handle)
{
    ZV_TRACE_DEBUG(loggers::SignSession(), "entering CSignSession::openSession");
    certificate_ = certificate;
    handle_ = handle;
    startedAt_ = std::make_unique<std::time_t>(std::time(nullptr));
    signatureCount_ = 0;
}

// Returns the library's code, or 0 for a store session with no handle.
int CSignSession::closeSession()
{
    ZV_TRACE_DEBUG(loggers::SignSession(), "entering CSignSession::closeSession");
    if (certificate_ != nullptr && certificate_->getSSLActive()) return closeSessionSSL();
    int result = 0;
    if (handle_ != nullptr) {
        result = binding::table().CloseSignSession(handle_);
        handle_ = nullptr;
    }
    certificate_ = nullptr;
    return result;
}

// Returns -1 when there is no handle or the library lacks the function.
int CSignSession::closeSessionSSL()
{
    ZV_TRACE_DEBUG(loggers::SignSession(), "entering CSignSession::closeSessionSSL");
    int result = -1;
    if (handle_ != nullptr) {
        if (binding::table().CloseSignSessionSSL != nullptr) {
            result = binding::table().CloseSignSessionSSL(handle_);
        }
        handle_ = nullptr;
    }
    certificate_ = nullptr;
    return result;
}

void CSignSession::incSignatureCount()
{
    ZV_TRACE_DEBUG(loggers::SignSession(), "entering CSignSession::incSignatureCount");
    ++signatureCount_;
}

} // namespace peltoapi::core
