#pragma once
// Certified documents: a certification is the author signature that the
// catalog names as /Perms /DocMDP, whose signature dictionary carries a
// DocMDP transform (/Reference [<< /TransformMethod /DocMDP
// /TransformParams << /P n >> >>]). Its permission n says what later
// revisions may do: 1 nothing, 2 fill in fields and sign, 3 also annotate.
//
// What this library makes of them: it signs a document certified with 2 or
// 3 (a signature is allowed) and refuses one certified with 1; it adds
// neither form fields nor attachments to a certified document, since no
// permission allows new fields other than signature fields, nor new
// embedded files. A check holds the revisions after a certification to its
// permission (RevisionCompare.h).

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <optional>

namespace peltoapi::pdf {

// The DocMDP permission that the signature dictionary `signature` sets:
// the /P of its DocMDP transform, 2 when the transform gives none (the
// format's default), and 1 for a value that is not 1, 2 or 3 (a permission
// that cannot be read allows nothing). Nothing when `signature` holds no
// DocMDP transform.
std::optional<int> docMdpPermission(QPDFObjectHandle signature);

// The permission of the document's certification (the signature dictionary
// of the catalog's /Perms /DocMDP; 2 when it holds no DocMDP transform).
// Nothing when the document is not certified.
std::optional<int> certificationPermission(QPDF& qpdf);

// Whether `signature` is the signature dictionary the catalog names as the
// certification.
bool isCertification(QPDF& qpdf, QPDFObjectHandle signature);

// What the library adds to a document.
enum class DocumentChange { Signature, FormFields, Attachment };

// Throws PdfError when the document's certification does not allow
// `change`: CertifiedNoChanges under permission 1, CertifiedNoSuchChange
// for form fields and attachments under 2 and 3.
void requireCertificationAllows(QPDF& qpdf, DocumentChange change);

} // namespace peltoapi::pdf
