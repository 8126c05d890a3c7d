#pragma once
// The options of a signature check, handed to the signing library as they
// stand. A value type.

#include <string>

namespace peltoapi::core {

class CVerificationDescriptor {
public:
    // Verification object bit: revocation check of the signer's certificate.
    static constexpr int kObjectRevocation = 0x10;
    // Verification methods.
    static constexpr int kMethodPlain = 1;
    static constexpr int kMethodCrl = 2;
    static constexpr int kMethodOcsp = 8;
    // Validity models.
    static constexpr int kModelShell = 0;
    static constexpr int kModelChain = 1;

    // Object 0x0F, method plain, chain model, no URL.
    CVerificationDescriptor() = default;
    CVerificationDescriptor(const CVerificationDescriptor&) = default;
    CVerificationDescriptor& operator=(const CVerificationDescriptor&) = default;
    ~CVerificationDescriptor();

    int getVerificationObject() const { return m_object; }
    int getVerificationMethod() const { return m_method; }
    int getVerificationModel() const { return m_model; }
    const std::string& getURL() const { return m_url; }

    void setVerificationObject(int object) { m_object = object; }
    void setVerificationMethod(int method) { m_method = method; }
    void setVerificationModel(int model) { m_model = model; }
    void setURL(const std::string& url) { m_url = url; }

    bool isCRLCheck() const { return (m_object & kObjectRevocation) != 0; }
    bool isOCSPCheck() const { return (m_method & kMethodOcsp) != 0; }
    // Each sets object and method together, so the later call wins:
    // on gives object 0x1D and the method CRL (OCSP), off object 0x0D and
    // the plain method.
    void setCRLCheck(bool on);
    void setOCSPCheck(bool on);

private:
    int m_object = 0x0F;
    int m_method = kMethodPlain;
    // Every caller sets the model before a check.
    int m_model = kModelChain;
    std::string m_url;
};

} // namespace peltoapi::core
