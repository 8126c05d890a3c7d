#pragma once
// What the store-mode signing calls share: the session a call must name,
// and that session's key as the CMS code sees it.
//
// A store-mode signing call needs an open session of the certificate it
// names; only calls without a session argument unlock a key for
// themselves (unlockStoreSession).

#include "peltoapi.h"

#include "cms/SignatureKey.h"
#include "session/Sessions.h"

#include <filesystem>
#include <memory>

namespace peltoapi::detail {

// The key of a session. Only sign() touches the private key, and it holds
// the session's lock while it does; OpenSSL's set-up of the signer sees the
// certificate's public key (the store checked when it unlocked the key that
// the two belong together).
class SessionKey final : public cms::SignatureKey {
public:
    explicit SessionKey(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    X509* certificate() const override { return session_->certificate(); }
    stack_st_X509* chain() const override { return session_->chain(); }
    EVP_PKEY* cmsKey() const override;
    std::vector<unsigned char> sign(const EVP_MD* md, std::span<const unsigned char> data) override;
    const cms::PreparedSigner* prepared() const override { return &session_->prepared(); }

private:
    std::shared_ptr<Session> session_;
};

// False for a certificate whose key usage leaves out both digitalSignature
// and nonRepudiation; one without the extension is for signatures.
bool usableForSignatures(X509* certificate);

// The session of a signing call that names store certificate `index`:
// PELTO_OK with `session` set, else PELTO_E_NO_SESSION (NULL, closed or
// foreign handle), PELTO_E_CERT_NOT_FOUND, PELTO_E_SESSION_MISMATCH (a
// session of another certificate) or PELTO_E_INPUT_OPEN (the store cannot
// be listed). The reason goes to the trace.
int sessionOfCall(const char* entry, const std::filesystem::path& storeFolder, int index, PELTO_SESSION handle,
                  std::shared_ptr<Session>& session);

// Checks the file arguments every signing call has: PELTO_OK, or
// PELTO_E_INVALID_ARGUMENT for a NULL or empty path.
int checkFiles(const char* in, const char* out);

// The digest of a signing call's number; nullptr (traced) for a number
// outside 0-4.
const EVP_MD* digestOfCall(const char* entry, int hash);

// The DER bytes of the certificates a signature of `key` carries: the
// signer's and every further one of its chain, each once.
std::size_t carriedCertificateBytes(const cms::SignatureKey& key);

} // namespace peltoapi::detail
