// Entry points of the main library for PDF signatures with store
// certificates: the invisible and the visible signature in an incremental
// update, and the fields of the signatures a PDF holds.
//
// A signature is PAdES baseline B-B: a CMS over the two byte ranges around
// /Contents, with signing-certificate-v2 and without a signing time (the
// time is the signature dictionary's /M). The document is read from the
// input and written, with the update, to a hidden file beside the output;
// only the complete, signed file is renamed to the output path.

#include "EntryPoint.h"

#include "Digest.h"
#include "cms/CmsError.h"
#include "cms/SignedData.h"
#include "pdf/Appearance.h"
#include "pdf/FormFields.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/Placement.h"
#include "pdf/PdfSignature.h"
#include "pdf/SignatureReader.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf = peltoapi::pdf;
namespace fs = std::filesystem;

namespace {

// More records than any appearance has: a count beyond is a broken call.
constexpr int kMaxRecords = 1000;

std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

struct SignatureTexts {
    std::string signer;
    std::string reason;
    std::string location;
};

// Gives a request the page, rectangle and appearance of a visible
// signature on the document it will be prepared on.
using VisiblePart = std::function<void(pdf::PdfDocument&, pdf::SignatureRequest&)>;

// Signs `in` into `out` with the session's key; the arguments are checked.
// `visible` is empty for an invisible signature.
int signPdf(const char* entry, const fs::path& in, const fs::path& out, const SignatureTexts& texts,
            std::shared_ptr<Session> session, const EVP_MD* md, const VisiblePart& visible = {})
{
    SessionKey key(std::move(session));
    if (!peltoapi::detail::usableForSignatures(key.certificate())) {
        trace(kTraceError, entry, "the certificate's key usage is not for signatures");
        return PELTO_E_NO_SIGNING_KEY_USAGE;
    }
    // One attempt; `rewritten` tells whether it signed a rewrite.
    const auto attempt = [&](bool rewriteAlways, bool& rewritten) -> int {
        // A document that must be rewritten first is rewritten where the
        // output goes.
        pdf::PdfDocument::Options options;
        options.rewriteFolder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
        options.rewriteAlways = rewriteAlways;
        auto document = pdf::PdfDocument::open(in, options);
        if (document->isInputFile(out)) {
            trace(kTraceError, entry, "the output " + out.string() + " is the input");
            return PELTO_E_SAME_FILE;
        }
        rewritten = document->rewritten();
        if (rewritten) {
            trace(peltoapi::detail::kTraceWarning, entry, "the cross-reference data was broken: signing a rewrite");
        }

        pdf::SignatureRequest request;
        request.signerName = texts.signer;
        request.reason = texts.reason;
        request.location = texts.location;
        request.signingTime = pdf::pdfDate(std::time(nullptr));
        request.contentsSize = pdf::reservedContentsSize(peltoapi::detail::carriedCertificateBytes(key));
        if (visible) visible(*document, request);
        auto prepared = pdf::PreparedSignature::prepare(*document, request);

        peltoapi::Digest digest(md);
        auto output = prepared->writeOutput(out, digest.sink());
        cms::SignedDataOptions cmsOptions;
        cmsOptions.signingTime = false;
        const std::vector<unsigned char> value = cms::detachedSignedData(key, md, digest.finish(), cmsOptions);
        output->complete(value);
        trace(kTraceInfo, entry,
              "signed as " + prepared->fieldName() + " at " + request.signingTime + ", " +
                  std::to_string(value.size()) + " of " + std::to_string(prepared->contentsCapacity()) +
                  " bytes for the signature");
        return PELTO_OK;
    };
    try {
        bool rewritten = false;
        try {
            return attempt(false, rewritten);
        } catch (...) {
            // Damage that shows only while the objects are read (an offset
            // a few bytes off) is repaired as damage found at open is: by a
            // complete rewrite, which a document with signatures refuses.
            const pdf::PdfError e = pdf::currentQpdfFailure();
            if (e.kind() != pdf::PdfErrorKind::Damaged || rewritten) throw e;
            trace(peltoapi::detail::kTraceWarning, entry, std::string(e.what()) + ": trying a rewrite");
        }
        return attempt(true, rewritten);
    } catch (const peltoapi::Error& e) {
        trace(kTraceError, entry, e.what());
        return e.code();
    } catch (...) {
        const pdf::PdfError e = pdf::currentQpdfFailure();
        trace(kTraceError, entry, e.what());
        return e.code();
    }
}

// The visible part of a signature: the field at anchor, x, y, width and
// height on `page`, its appearance made of the background and the records.
// Everything that can fail does so before anything is written.
VisiblePart visiblePart(int page, const pdf::FieldBox& box, const fs::path& background,
                        std::vector<pdf::AppearanceText> texts)
{
    return [=](pdf::PdfDocument& document, pdf::SignatureRequest& request) {
        QPDFObjectHandle target;
        try {
            target = document.page(page);
        } catch (const pdf::PdfError& e) {
            // For a visible field a missing page is a field that cannot be placed.
            if (e.kind() != pdf::PdfErrorKind::PageRange) throw;
            throw pdf::PdfError(pdf::PdfErrorKind::Placement, e.what());
        }
        const pdf::PageFrame frame = pdf::frameOf(target);
        const pdf::DisplayedRect at = pdf::place(frame, box.anchor, box.x, box.y, box.width, box.height);
        request.page = page;
        request.rect = pdf::userRect(frame, at);
        pdf::AppearanceRequest look;
        look.width = at.width;
        look.height = at.height;
        look.rotation = frame.rotation;
        look.background = background;
        look.texts = texts;
        request.decorateWidget = [look](pdf::IncrementalUpdate& update, QPDFObjectHandle& widget) {
            QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", pdf::addAppearance(update, look));
            widget.replaceKey("/AP", ap);
        };
    };
}

// Up to `count` decimal digits of `text` from `at` as a number; nullopt
// when fewer digits stand there.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A PDF date in the one form the callers read: "D:YYYYMMDDHHmmSS+hh'mm'".
// Fields the date leaves out take their first value (month and day 1, the
// time 0); a date without zone, or with "Z", is UTC. A text that is no PDF
// date is given as it stands.
std::string normalisedDate(const std::string& date)
{
    std::string_view text(date);
    if (text.starts_with("D:")) text.remove_prefix(2);
    const auto year = digitsAt(text, 0, 4);
    if (!year) return date;
    // Month, day, hour, minute, second: each optional, each only after the
    // one before it.
    constexpr std::array<int, 5> kFirst = {1, 1, 0, 0, 0};
    constexpr std::array<int, 5> kLast = {12, 31, 23, 59, 59};
    std::array<int, 5> fields = kFirst;
    std::size_t at = 4;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto value = digitsAt(text, at, 2);
        if (!value) break;
        if (*value < kFirst[i] || *value > kLast[i]) return date;
        fields[i] = *value;
        at += 2;
    }
    char sign = '+';
    int zoneHours = 0;
    int zoneMinutes = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        sign = text[at];
        const auto hours = digitsAt(text, at + 1, 2);
        if (!hours || *hours > 23) return date;
        zoneHours = *hours;
        std::size_t next = at + 3;
        if (next < text.size() && text[next] == '\'') ++next;
        if (const auto minutes = digitsAt(text, next, 2)) {
            if (*minutes > 59) return date;
            zoneMinutes = *minutes;
        }
    } else if (at < text.size() && text[at] != 'Z') {
        return date;
    }
    char out[48];
    std::snprintf(out, sizeof out, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", *year, fields[0], fields[1], fields[2],
                  fields[3], fields[4], sign, zoneHours, zoneMinutes);
    return out;
}

// The value of a GetSignatureField key; nullopt for an unknown key.
std::optional<std::string> fieldOf(const pdf::SignatureInfo& signature, std::string_view key)
{
    if (key == "NAME") return signature.name;
    if (key == "REASON") return signature.reason;
    if (key == "LOCATION") return signature.location;
    if (key == "DATE") return signature.date.empty() ? std::string() : normalisedDate(signature.date);
    return std::nullopt;
}

} // namespace

extern "C" {

int SignPDFDocument2008(const char* in, const char* out, int index, const char* reason, const char* location,
                        const char* signer, void*, PELTO_SESSION handle, int hash)
{
    static constexpr const char* entry = "SignPDFDocument2008";
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = peltoapi::detail::checkFiles(in, out); code != PELTO_OK) return code;
        const EVP_MD* md = peltoapi::detail::digestOfCall(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::shared_ptr<Session> session;
        if (int code = peltoapi::detail::sessionOfCall(entry, settings->storeFolder, index, handle, session);
            code != PELTO_OK) {
            return code;
        }
        const SignatureTexts texts{textOf(signer), textOf(reason), textOf(location)};
        return signPdf(entry, in, out, texts, std::move(session), md);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

int SignPDFDocumentVisible2008(const char* in, const char* out, int page, int anchor, int x, int y, int width,
                               int height, int index, void*, const char* reason, const char* location,
                               const char* signer, void*, PELTO_SESSION handle, int, int bgPresent,
                               const char* bgImage, const PeltoFormFieldRecord* recs, int nrecs, int hash)
{
    static constexpr const char* entry = "SignPDFDocumentVisible2008";
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = peltoapi::detail::checkFiles(in, out); code != PELTO_OK) return code;
        if (nrecs < 0 || nrecs > kMaxRecords || (nrecs > 0 && recs == nullptr)) {
            trace(kTraceError, entry, "no valid array of " + std::to_string(nrecs) + " records");
            return PELTO_E_INVALID_ARGUMENT;
        }
        const EVP_MD* md = peltoapi::detail::digestOfCall(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::shared_ptr<Session> session;
        if (int code = peltoapi::detail::sessionOfCall(entry, settings->storeFolder, index, handle, session);
            code != PELTO_OK) {
            return code;
        }
        fs::path background;
        if (bgPresent == 1 && bgImage != nullptr) {
            background = std::string(bgImage, strnlen(bgImage, PELTO_BACKGROUND_PATH_MAX));
        }
        std::vector<pdf::AppearanceText> texts;
        for (int i = 0; i < nrecs; ++i) texts.push_back(pdf::recordText(recs[i]));
        const pdf::FieldBox box{anchor, static_cast<double>(x), static_cast<double>(y), static_cast<double>(width),
                                static_cast<double>(height)};
        const SignatureTexts signatureTexts{textOf(signer), textOf(reason), textOf(location)};
        return signPdf(entry, in, out, signatureTexts, std::move(session), md,
                       visiblePart(page, box, background, std::move(texts)));
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

int GetSignatureField(const char* file, int n, const char* key, char* buf, int* len)
{
    static constexpr const char* entry = "GetSignatureField";
    // The buffer is written whatever happens: the callers read it.
    writeEmpty(buf, len);
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        if (file == nullptr || key == nullptr || buf == nullptr) return PELTO_E_INVALID_ARGUMENT;
        try {
            auto document = pdf::PdfDocument::open(file);
            const auto signatures = pdf::readSignatures(*document);
            if (n < 0 || static_cast<std::size_t>(n) >= signatures.size()) {
                trace(kTraceError, entry,
                      "no signature " + std::to_string(n) + " of " + std::to_string(signatures.size()));
                return PELTO_E_INDEX_RANGE;
            }
            const auto value = fieldOf(signatures[static_cast<std::size_t>(n)], key);
            if (!value) {
                trace(kTraceError, entry, std::string("no field '") + key + "'");
                return PELTO_E_INVALID_ARGUMENT;
            }
            writeText(buf, PELTO_SIGFIELD_CAPACITY, *value, len);
            return PELTO_OK;
        } catch (...) {
            const pdf::PdfError e = pdf::currentQpdfFailure();
            trace(kTraceError, entry, e.what());
            return e.code();
        }
    });
    traceResult(entry, file != nullptr ? file : "(null)", rc);
    return rc;
}

} // extern "C"
