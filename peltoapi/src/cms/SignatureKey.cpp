#include "cms/SignatureKey.h"

#include "cms/CmsError.h"

#include "peltoapi.h"

#include <peltoapi/ossl/Ossl.h>

#include <openssl/evp.h>

namespace peltoapi::cms {

std::vector<unsigned char> signWithKey(EVP_PKEY* key, const EVP_MD* md, std::span<const unsigned char> data)
{
    ossl::clearErrors();
    ossl::Ptr<EVP_MD_CTX> context(EVP_MD_CTX_new());
    if (!context) throw std::bad_alloc();
    std::size_t size = 0;
    if (EVP_DigestSignInit(context.get(), nullptr, md, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, data.data(), data.size()) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size, data.data(), data.size()) != 1) {
        throwOpenSsl(PELTO_E_SIGN_FAILED, "the key refuses to sign");
    }
    signature.resize(size);
    return signature;
}

} // namespace peltoapi::cms
