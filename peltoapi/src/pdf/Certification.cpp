/*
 * Finds the signature that certifies a document, reduces its DocMDP transform to a number from 1
 * to 3, and refuses additions which that number rules out. requireCertificationAllows asks
 * certificationPermission, which looks the signature up in the catalog and passes it to
 * docMdpPermission. An empty optional means uncertified and lets every change through.
 */
#include "Certification.h"

#include "PdfError.h"

namespace peltoapi::pdf {

namespace {

constexpr int kDefaultPermission = 2;

// The result may be null or of another type, since /DocMDP is handed back unchecked; callers test
// isDictionary() before using it.
QPDFObjectHandle certificationSignature(QPDF& qpdf)
{
    QPDFObjectHandle perms = qpdf.getRoot().getKey("/Perms");
    if (!perms.isDictionary()) return QPDFObjectHandle::newNull();
    return perms.getKey("/DocMDP");
}

} // namespace

std::optional<int> docMdpPermission(QPDFObjectHandle signature)
{
    if (!signature.isDictionary()) return std::nullopt;
    QPDFObjectHandle references = signature.getKey("/Reference");
    if (!references.isArray()) return std::nullopt;
    for (QPDFObjectHandle reference : references.aitems()) {
        // Entries for other transforms are skipped, and the first DocMDP entry decides.
        if (!reference.isDictionary() || !reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP")) continue;
        QPDFObjectHandle params = reference.getKey("/TransformParams");
        QPDFObjectHandle permission = params.isDictionary() ? params.getKey("/P") : QPDFObjectHandle::newNull();
        if (permission.isNull()) return kDefaultPermission;
        if (!permission.isInteger()) return 1;
        const long long value = permission.getIntValue();
        // The range is tested on the 64-bit value, before the cast can cut it: /P 3 gives 3, while
        // 0 or 4 gives 1.
        return value >= 1 && value <= 3 ? static_cast<int>(value) : 1;
    }
    return std::nullopt;
}

std::optional<int> certificationPermission(QPDF& qpdf)
{
    QPDFObjectHandle signature = certificationSignature(qpdf);
    if (!signature.isDictionary()) return std::nullopt;
    return docMdpPermission(signature).value_or(kDefaultPermission);
}

bool isCertification(QPDF& qpdf, QPDFObjectHandle signature)
{
    QPDFObjectHandle named = certificationSignature(qpdf);
    if (!named.isDictionary() || !signature.isDictionary()) return false;
    // Object number and generation identify a dictionary only within one document, so `signature`
    // must come from `qpdf`.
    if (named.isIndirect() && signature.isIndirect()) return named.getObjGen() == signature.getObjGen();
    // A dictionary held directly (against the format) is known by its
    // signature value.
    QPDFObjectHandle a = named.getKey("/Contents");
    QPDFObjectHandle b = signature.getKey("/Contents");
    return a.isString() && b.isString() && a.getStringValue() == b.getStringValue();
}

void requireCertificationAllows(QPDF& qpdf, DocumentChange change)
{
    const std::optional<int> permission = certificationPermission(qpdf);
    if (!permission) return;
    if (*permission == 1) {
        throw PdfError(PdfErrorKind::CertifiedNoChanges, "the document is certified with DocMDP permission 1");
    }
    // Only 2 or 3 gets this far.
    if (change != DocumentChange::Signature) {
        throw PdfError(PdfErrorKind::CertifiedNoSuchChange,
                       "the document is certified with DocMDP permission " + std::to_string(*permission) +
                           ", which allows no " +
                           (change == DocumentChange::FormFields ? "new form fields" : "attachments"));
    }
}

} // namespace peltoapi::pdf
