/*
 * Turns what a signing call names into what the signing code works with: a handle and an index
 * into a checked session, a number into a digest. SessionKey passes each signature on to the
 * session it shares. The remaining helpers judge a certificate's key usage and add up the size of
 * the certificates a signature will carry.
 */
#include "StoreSigning.h"

#include "cms/SignedData.h"
#include "trace/Trace.h"

#include <peltoapi/store/CertStore.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

namespace peltoapi::detail {

// The certificate keeps ownership of this key: callers must not free it, and may use it only while
// the session lives.
EVP_PKEY* SessionKey::cmsKey() const { return X509_get0_pubkey(session_->certificate()); }

std::vector<unsigned char> SessionKey::sign(const EVP_MD* md, std::span<const unsigned char> data)
{
    // Needs a name: an unnamed lock would be released at the end of this statement, before the
    // signing starts.
    auto lock = session_->use();
    return session_->sign(md, data);
}

bool usableForSignatures(X509* certificate)
{
    if ((X509_get_extension_flags(certificate) & EXFLAG_KUSAGE) == 0) return true;
    // One of the two bits is enough. A certificate limited to key encipherment has neither and is
    // refused.
    return (X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

int sessionOfCall(const char* entry, const std::filesystem::path& storeFolder, int index, PELTO_SESSION handle,
                  std::shared_ptr<Session>& session)
{
    session = handle != nullptr ? SessionRegistry::instance().find(handle) : nullptr;
    if (!session) {
        trace(kTraceError, entry, "no open session");
        return PELTO_E_NO_SESSION;
    }
    std::string error;
    // Two levels of absence: no lookup means the store could not be listed, a lookup without entry
    // that the index is not there.
    auto lookup = store::findEntry(storeFolder, index, &error);
    if (!lookup) {
        trace(kTraceError, entry, error);
        session.reset();
        return PELTO_E_INPUT_OPEN;
    }
    if (!lookup->entry) {
        trace(kTraceError, entry, "no certificate with index " + std::to_string(index));
        session.reset();
        return PELTO_E_CERT_NOT_FOUND;
    }
    // Compares the whole encoded certificate, as an index alone does not show which certificate
    // the session was opened for.
    if (lookup->entry->der != session->certificateDer()) {
        trace(kTraceError, entry,
              "the session belongs to '" + session->storeName() + "', not to index " + std::to_string(index));
        session.reset();
        return PELTO_E_SESSION_MISMATCH;
    }
    return PELTO_OK;
}

int checkFiles(const char* in, const char* out)
{
    if (in == nullptr || out == nullptr || *in == '\0' || *out == '\0') return PELTO_E_INVALID_ARGUMENT;
    return PELTO_OK;
}

const EVP_MD* digestOfCall(const char* entry, int hash)
{
    const EVP_MD* md = cms::digestOfNumber(hash);
    if (md == nullptr) trace(kTraceError, entry, "digest number " + std::to_string(hash) + " is none of 0-4");
    return md;
}

std::size_t carriedCertificateBytes(const cms::SignatureKey& key)
{
    // With a null output i2d_X509 only reports the length; a failure counts as 0 bytes.
    const auto derSize = [](X509* certificate) {
        const int size = i2d_X509(certificate, nullptr);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{0};
    };
    X509* signer = key.certificate();
    std::size_t total = derSize(signer);
    // Starts with the signer, so a chain that repeats it adds nothing. A signer of 1500 bytes with
    // a chain of signer, issuer (1200) and issuer again gives 2700.
    std::vector<X509*> counted{signer};
    if (stack_st_X509* chain = key.chain(); chain != nullptr) {
        for (int i = 0; i < sk_X509_num(chain); ++i) {
            X509* further = sk_X509_value(chain, i);
            bool seen = false;
            for (X509* c : counted) seen = seen || X509_cmp(c, further) == 0;
            if (seen) continue;
            counted.push_back(further);
            total += derSize(further);
        }
    }
    return total;
}

} // namespace peltoapi::detail
