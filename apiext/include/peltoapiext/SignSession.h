#pragma once
// An open signing session of the signing library for one certificate.

#include <ctime>
#include <memory>

namespace peltoapi::core {

class CCertificate;

class CSignSession {
public:
    CSignSession() = default;
    // Closes the session when it is still open.
    ~CSignSession();
    // A session is one open handle of the signing library: it can be handed
    // on (moved) but not duplicated, so it is never closed twice.
    CSignSession(const CSignSession&) = delete;
    CSignSession& operator=(const CSignSession&) = delete;
    CSignSession(CSignSession&& other) noexcept;
    CSignSession& operator=(CSignSession&& other) noexcept;

    // Stores the certificate (not owned) and the handle (also an empty one),
    // starts the clock and sets the count to 0.
    void openSession(CCertificate* certificate, unsigned long* handle);
    // Closes with the close function of the certificate's kind; 0 without a
    // handle (store), the library's result otherwise. Clears the certificate.
    int closeSession();
    // Closes through the reader-side library; -1 without a handle or without
    // that function. Clears the certificate.
    int closeSessionSSL();

    CCertificate* getCertificate() const { return certificate_; }
    unsigned long* getSessionHandle() const { return handle_; }
    // The moment openSession ran; nullptr before. Owned by the session.
    const std::time_t* getStartedAt() const { return startedAt_.get(); }
    int getSignatureCount() const { return signatureCount_; }
    bool isSessionOpen() const { return handle_ != nullptr; }
    void incSignatureCount();

private:
    CCertificate* certificate_ = nullptr;
    unsigned long* handle_ = nullptr;
    std::unique_ptr<std::time_t> startedAt_;
    int signatureCount_ = 0;
};

} // namespace peltoapi::core
