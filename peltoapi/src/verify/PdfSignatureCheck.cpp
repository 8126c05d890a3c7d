#include "verify/PdfSignatureCheck.h"

#include "cms/FileKinds.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/PlainDocument.h"
#include "pdf/RevisionCompare.h"
#include "pdf/SignatureReader.h"
#include "pdf/Syntax.h"
#include "trace/Trace.h"
#include "verify/LastParse.h"
#include "verify/SignatureFile.h"

#include "peltoapi.h"

#include <openssl/cms.h>

#include <cstdint>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace peltoapi::verify {

namespace {

using pdf::PdfDocument;
using pdf::PdfError;
using pdf::SignatureInfo;

CheckStatus documentFailure(const PdfError& e)
{
    detail::trace(detail::kTraceError, "CheckSignatureExt", e.what());
    return CheckStatus{e.code(), e.text(), false};
}

// The document and its signature `index`: read by the library's own reader
// where it takes the document and the check needs no comparison of
// revisions, else opened the qpdf way. Throws PdfError for a document that
// cannot be read, Invalid for an index out of range.
struct Located {
    std::optional<pdf::PlainDocument> plain;
    std::unique_ptr<PdfDocument> document;
    SignatureInfo signature;
    // The end of the last signed revision.
    std::uint64_t signedEnd = 0;

    std::uint64_t size() const { return plain ? plain->read.size : document->size(); }
    std::uint64_t lastRevisionEnd() const
    {
        return plain ? plain->read.lastRevisionEnd : document->lastRevisionEnd();
    }
    void readBase(std::uint64_t offset, std::uint64_t length, const pdf::ByteSink& sink) const
    {
        if (plain) {
            plain->readBase(offset, length, sink);
        } else {
            document->readBase(offset, length, sink);
        }
    }
};

// Whether the check of `signature` compares its revision with the
// document's last state (checkRevision): only a signature whose revision
// ends before the document's last one.
bool comparesRevisions(const SignatureInfo& signature, std::uint64_t size, std::uint64_t lastRevisionEnd)
{
    if (!signature.hasValidByteRange()) return false;
    const std::uint64_t end = signature.revisionEnd();
    return end < size && end != lastRevisionEnd;
}

// The signature `index` of `signatures` and the end of the last signed
// revision of a document of `size` bytes, into `located`.
void pick(Located& located, const std::vector<SignatureInfo>& signatures, int index, std::uint64_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= signatures.size()) {
        throw Invalid(PELTO_E_INDEX_RANGE, "Das Dokument hat keine Unterschrift mit der Nummer " +
                                               std::to_string(index) + " (es hat " +
                                               std::to_string(signatures.size()) + ").");
    }
    for (const SignatureInfo& signature : signatures) {
        if (signature.revisionEnd() <= size) located.signedEnd = std::max(located.signedEnd, signature.revisionEnd());
    }
    located.signature = signatures[static_cast<std::size_t>(index)];
}

Located locate(const std::filesystem::path& file, int index)
{
    Located located;
    if (std::optional<pdf::PlainDocument> plain = pdf::openPlain(file)) {
        const pdf::QuickRead& read = plain->read;
        pick(located, read.signatures, index, read.size);
        if (!comparesRevisions(located.signature, read.size, read.lastRevisionEnd)) {
            located.plain = std::move(plain);
            return located;
        }
        located = Located{};
    }
    located.document = PdfDocument::open(file);
    // The callers ask for the fields of the signatures first: these are
    // the signatures read then, when the document holds the same bytes.
    const auto read = pdf::documentSignatures(*located.document);
    pick(located, read->signatures, index, located.document->size());
    return located;
}

// The bytes the byte range leaves out must be exactly the hexadecimal
// string of /Contents: nothing else of the revision may stay unsigned.
void checkGap(const Located& located, const SignatureInfo& signature)
{
    const auto begin = static_cast<std::uint64_t>(signature.byteRange[1]);
    const auto end = static_cast<std::uint64_t>(signature.byteRange[2]);
    const Invalid uncovered(PELTO_E_SIG_INVALID,
                            "Der Bytebereich der Unterschrift lässt mehr als den Wert der Unterschrift aus.");
    if (end - begin != 2 + 2 * static_cast<std::uint64_t>(signature.contents.size())) throw uncovered;
    std::string gap;
    gap.reserve(static_cast<std::size_t>(end - begin));
    located.readBase(begin, end - begin, [&gap](std::span<const unsigned char> chunk) {
        gap.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    });
    if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>') throw uncovered;
    for (std::size_t i = 0; i < signature.contents.size(); ++i) {
        const int high = pdf::detail::hexValue(gap[1 + 2 * i]);
        const int low = pdf::detail::hexValue(gap[2 + 2 * i]);
        if ((high | low) < 0 || static_cast<unsigned char>(signature.contents[i]) != (high << 4 | low)) {
            throw uncovered;
        }
    }
}

// The revision the signature ends must be a document of its own that holds
// the signature, and what it holds must still be there. The revision is
// read through the document's own descriptor, so that it is made of the
// bytes that are hashed.
void checkRevision(const Located& located, const SignatureInfo& signature)
{
    // Nothing follows the revision (but bytes that belong to none).
    if (!comparesRevisions(signature, located.size(), located.lastRevisionEnd())) return;
    const std::uint64_t end = signature.revisionEnd();
    PdfDocument& document = *located.document;
    std::unique_ptr<PdfDocument> revision;
    try {
        revision = document.revision(end);
    } catch (const PdfError& e) {
        detail::trace(detail::kTraceError, "CheckSignatureExt", e.what());
        throw Invalid(PELTO_E_SIG_INVALID, "Die Unterschrift endet nicht mit einer Revision des Dokuments.");
    }
    // What the signature is, the revision it signs says: a later revision
    // cannot make a certification an approval signature.
    std::optional<SignatureInfo> asSigned;
    for (const SignatureInfo& earlier : pdf::readSignatures(*revision)) {
        if (earlier.fieldName == signature.fieldName && earlier.byteRange == signature.byteRange &&
            earlier.contents == signature.contents) {
            asSigned.emplace(earlier);
        }
    }
    if (!asSigned) {
        throw Invalid(PELTO_E_SIG_INVALID, "Die Unterschrift gehört nicht zu der Revision, die sie unterschreibt.");
    }
    if (const auto change = pdf::findForbiddenChange(*revision, document, asSigned->certification)) {
        detail::trace(detail::kTraceWarning, "CheckSignatureExt",
                      "signature " + signature.fieldName + ": " + *change);
        if (asSigned->certification == 1) {
            throw Invalid(PELTO_E_SIG_MODIFIED, "Das Dokument wurde nach dieser Zertifizierung verändert, obwohl sie "
                                                "keine Änderungen erlaubt.");
        }
        if (asSigned->certification) {
            throw Invalid(PELTO_E_SIG_MODIFIED,
                          "Das Dokument wurde nach dieser Zertifizierung unzulässig verändert.");
        }
        throw Invalid(PELTO_E_SIG_MODIFIED, "Das Dokument wurde nach dieser Unterschrift unzulässig verändert.");
    }
}

ossl::Ptr<CMS_ContentInfo> signatureValue(const SignatureInfo& signature)
{
    const std::string_view value = signature.value();
    ossl::Ptr<CMS_ContentInfo> cms = detail::parseCms(
        std::span(reinterpret_cast<const unsigned char*>(value.data()), value.size()));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        throw Invalid(PELTO_E_SIG_NONE, "Der Wert der Unterschrift ist keine CMS-Signatur.");
    }
    return cms;
}

} // namespace

namespace {

// The CMS value whose signer was asked for last, parsed (a check keeps the
// one it parsed: the callers ask for its signer's fields next).
LastParse<ossl::Ptr<CMS_ContentInfo>>& rememberedValue()
{
    static auto* const instance = new LastParse<ossl::Ptr<CMS_ContentInfo>>;
    return *instance;
}

} // namespace

namespace {

CheckStatus checkLocated(const Located& located, const CheckOptions& options);

} // namespace

CheckStatus checkPdfSignature(const std::filesystem::path& file, int index, const CheckOptions& options)
{
    std::optional<Located> located;
    try {
        located.emplace(locate(file, index));
    } catch (const Invalid& e) {
        return CheckStatus{e.code(), e.text(), false};
    } catch (const PdfError& e) {
        return documentFailure(e);
    }
    CheckStatus status = checkLocated(*located, options);
    if (located->signedEnd < located->size()) status.note = kUnsignedBytesSentence;
    return status;
}

namespace {

CheckStatus checkLocated(const Located& located, const CheckOptions& options)
{
    try {
        const SignatureInfo& signature = located.signature;
        const bool timestamp = signature.subFilter == "/ETSI.RFC3161";
        if (!timestamp && signature.subFilter != "/ETSI.CAdES.detached" &&
            signature.subFilter != "/adbe.pkcs7.detached") {
            return CheckStatus{PELTO_E_FORMAT,
                               "Die Art der Unterschrift (" + signature.subFilter + ") wird nicht unterstützt.",
                               false};
        }
        if (!signature.hasValidByteRange()) {
            return CheckStatus{PELTO_E_SIG_INVALID, "Der Bytebereich der Unterschrift ist ungültig.", false};
        }
        if (signature.revisionEnd() > located.size()) {
            return CheckStatus{PELTO_E_SIG_INVALID, "Der Bytebereich der Unterschrift reicht über das Dokument hinaus.",
                               false};
        }
        checkGap(located, signature);
        checkRevision(located, signature);

        ossl::Ptr<CMS_ContentInfo> cms = signatureValue(signature);
        const auto& range = signature.byteRange;
        const SignedContent covered = SignedContent::stream([&](const SignedContent::Chunk& chunk) {
            try {
                located.readBase(0, static_cast<std::uint64_t>(range[1]), chunk);
                located.readBase(static_cast<std::uint64_t>(range[2]), static_cast<std::uint64_t>(range[3]), chunk);
            } catch (const PdfError& e) {
                detail::trace(detail::kTraceError, "CheckSignatureExt", e.what());
                throw Invalid(PELTO_E_INPUT_OPEN, "Das Dokument kann nicht gelesen werden.");
            }
        });
        CheckStatus status = timestamp ? checkTimeStampToken(cms.get(), covered, options).status
                                       : checkSignedData(cms.get(), covered, options).status;
        rememberedValue().keep(signature.value(), std::move(cms));
        return status;
    } catch (const Invalid& e) {
        return CheckStatus{e.code(), e.text(), false};
    } catch (const PdfError& e) {
        return documentFailure(e);
    }
}

} // namespace

int pdfSignerField(const std::filesystem::path& file, int index, std::string_view key, std::string& value)
{
    value.clear();
    try {
        const auto read = pdf::documentSignatures(file);
        if (index < 0 || static_cast<std::size_t>(index) >= read->signatures.size()) {
            throw Invalid(PELTO_E_INDEX_RANGE, "Das Dokument hat keine Unterschrift mit der Nummer " +
                                                   std::to_string(index) + " (es hat " +
                                                   std::to_string(read->signatures.size()) + ").");
        }
        const SignatureInfo& signature = read->signatures[static_cast<std::size_t>(index)];
        return rememberedValue().with(
            signature.value(), [&] { return signatureValue(signature); },
            [&](const ossl::Ptr<CMS_ContentInfo>& cms) { return signerFieldOf(cms.get(), key, value); });
    } catch (const Invalid& e) {
        return e.code();
    } catch (const PdfError& e) {
        detail::trace(detail::kTraceError, "GetSignatureCertField", e.what());
        return e.code();
    }
}

} // namespace peltoapi::verify
