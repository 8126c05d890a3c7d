#pragma once
// The result of every signing and time-stamp operation: a code, the
// catalogue's message for it and its severity.

#include <string>

namespace peltoapi::core {

// The layer's own codes; every other non-zero code is the signing library's.
enum : int {
    ZV_STATUS_TSA_URL = 8000,          // the time-stamp service address cannot be used
    ZV_STATUS_TSA_FAILED = 8001,       // the time-stamp request failed or was refused
    ZV_STATUS_CERT_VALIDITY = 8002,    // the certificate is outside its validity period
    ZV_STATUS_EXCEPTION = 8003,        // reader-side URL function missing, or processing broke off
    ZV_STATUS_READER_FUNCTION = 8004,  // the reader-side library lacks the function needed
    ZV_STATUS_DIGEST = 8005,           // the digest cannot be used for the PDF time stamp
};

class CSignatureStatus {
public:
    CSignatureStatus();
    CSignatureStatus(int code, const std::string& description, int severity);
    CSignatureStatus(const CSignatureStatus& other);
    CSignatureStatus& operator=(const CSignatureStatus& other);
    virtual ~CSignatureStatus() = default;

    int getErrorCode() const { return code_; }
    std::string getErrorDescription() const { return description_; }
    int getSeverity() const { return severity_; }
    void setErrorCode(int code) { code_ = code; }
    void setErrorDescription(const std::string& description) { description_ = description; }
    void setSeverity(int severity) { severity_ = severity; }
    // The code is 0.
    bool wasSuccesful() const { return code_ == 0; }

private:
    int code_ = 0;
    std::string description_;
    // An empty status is no failure yet: information.
    int severity_ = 1;
};

} // namespace peltoapi::core
