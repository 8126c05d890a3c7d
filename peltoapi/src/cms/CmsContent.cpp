/*
 * Parses a CMS held in memory, then either hands out its embedded content or checks the signatures
 * over it. Reading reports failure by exception and accepts only id-data; verifying returns codes
 * for these checks and accepts any content type.
 */
#include "cms/CmsContent.h"

#include "cms/CmsError.h"
#include "cms/FileKinds.h"

#include "peltoapi.h"

#include <openssl/cms.h>
#include <openssl/objects.h>

namespace peltoapi::cms {

EmbeddedContent readEmbeddedContent(std::span<const unsigned char> data)
{
    EmbeddedContent result;
    result.cms = detail::parseCms(data);
    if (!detail::isSignedWithContent(result.cms.get(), NID_pkcs7_data)) {
        throw CmsError(PELTO_E_FORMAT, "no signed data with its content inside");
    }
    // The check above proved both pointers non-null. Empty content leaves the default empty span.
    const ASN1_OCTET_STRING* content = *CMS_get0_content(result.cms.get());
    const int length = ASN1_STRING_length(content);
    if (length > 0) result.content = {ASN1_STRING_get0_data(content), static_cast<std::size_t>(length)};
    return result;
}

int verifyEmbeddedContent(std::span<const unsigned char> data, std::string* why)
{
    const auto failed = [why](int code, std::string reason) {
        if (why != nullptr) *why = std::move(reason);
        return code;
    };
    ossl::Ptr<CMS_ContentInfo> cms = detail::parseCms(data);
    if (!detail::isSignedWithContent(cms.get(), NID_undef)) {
        return failed(PELTO_E_FORMAT, "no signed data with its content inside");
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) == 0) return failed(PELTO_E_SIG_NONE, "no signer");
    // Errors left by earlier calls would otherwise end up in the reason given below.
    ossl::clearErrors();
    // No store is needed because certificate chains are not checked; CMS_BINARY keeps line endings
    // unconverted.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
        return failed(PELTO_E_SIG_INVALID, ossl::takeErrors("the signature does not hold"));
    }
    return PELTO_OK;
}

} // namespace peltoapi::cms
