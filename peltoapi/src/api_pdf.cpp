// Entry points of the main library for PDF signatures with store
// certificates: the invisible and the visible signature, the two steps of a
// signature whose time stamp the caller fetches (their bodies, shared with
// the reader side: SignPdf.cpp), and the fields of the signatures a PDF
// holds.

#include "EntryPoint.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/SignatureReader.h"

#include <peltoapi/store/CertStore.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pdf = peltoapi::pdf;
namespace fs = std::filesystem;
using peltoapi::detail::digitsAt;

namespace {

// A PDF date in the one form the callers read: "D:YYYYMMDDHHmmSS+hh'mm'".
// Fields the date leaves out take their first value (month and day 1, the
// time 0); a date without zone, or with "Z", is UTC. A text that is no PDF
// date is given as it stands.
std::string normalisedDate(const std::string& date)
{
    // Parsing works on a view and leaves `date` untouched, so each early return below can give
    // back the caller's text whole, prefix included.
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
    // `at` moves past a field only once it is accepted. For "D:202403" the month 3 is read at 4,
    // `at` becomes 6, no day follows and the loop ends: the result is D:20240301000000+00'00'.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto value = digitsAt(text, at, 2);
        if (!value) break;
        // One field out of range, such as month 13, gives up the whole date rather than mending
        // it; the day is held to 31 whatever the month.
        if (*value < kFirst[i] || *value > kLast[i]) return date;
        fields[i] = *value;
        at += 2;
    }
    char sign = '+';
    int zoneHours = 0;
    int zoneMinutes = 0;
    // The zone is looked for where the last field ended, so it may follow a shortened date:
    // "D:20240305+01'30'" gives D:20240305000000+01'30'.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        sign = text[at];
        const auto hours = digitsAt(text, at + 1, 2);
        if (!hours || *hours > 23) return date;
        zoneHours = *hours;
        std::size_t next = at + 3;
        // The apostrophe is optional, so +0130 and +01'30' read alike; if no minutes follow, they
        // stay 0.
        if (next < text.size() && text[next] == '\'') ++next;
        if (const auto minutes = digitsAt(text, next, 2)) {
            if (*minutes > 59) return date;
            zoneMinutes = *minutes;
        }
    } else if (at < text.size() && text[at] != 'Z') {
        // What is left is neither a sign nor Z, for example the lone 0 of "D:2024010" after month
        // 01, so the text goes back as it is.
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
    // An empty date is a value like an empty name and ends in PELTO_OK; nullopt stays reserved for
    // a key that is none of the four, compared case for case.
    if (key == "DATE") return signature.date.empty() ? std::string() : normalisedDate(signature.date);
    return std::nullopt;
}

// The certificate of store entry `index`; throws peltoapi::Error
// (PELTO_E_CERT_NOT_FOUND, PELTO_E_INPUT_OPEN).
peltoapi::ossl::Ptr<X509> storeCertificate(const fs::path& storeFolder, int index)
{
    std::string error;
    // Two failures are told apart: no lookup at all means the store could not be searched, and
    // `error` has the reason; a lookup without entry means the search went through but found
    // nothing at `index`.
    const auto lookup = peltoapi::store::findEntry(storeFolder, index, &error);
    if (!lookup) throw peltoapi::Error(PELTO_E_INPUT_OPEN, error);
    if (!lookup->entry) throw peltoapi::Error(PELTO_E_CERT_NOT_FOUND, "no certificate with index " + std::to_string(index));
    auto certificate = peltoapi::store::certificateOf(*lookup->entry);
    if (!certificate) throw peltoapi::Error(PELTO_E_CERT_NOT_FOUND, "the certificate of index " + std::to_string(index) + " cannot be read");
    return certificate;
}

} // namespace

extern "C" {

int SignPDFDocument2008(const char* in, const char* out, int index, const char* reason, const char* location,
                        const char* signer, void*, PELTO_SESSION handle, int hash)
{
    // `texts` lives in this frame and the body refers to it, so signingCall must have run the body
    // by the time it returns.
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    return signingCall("SignPDFDocument2008", in, out, hash, storeSessionKey(index, handle),
                       [&](const SigningCall& call) { return signPdfFile(call, texts); });
}

int SignPDFDocumentVisible2008(const char* in, const char* out, int page, int anchor, int x, int y, int width,
                               int height, int index, void*, const char* reason, const char* location,
                               const char* signer, void*, PELTO_SESSION handle, int, int bgPresent,
                               const char* bgImage, const PeltoFormFieldRecord* recs, int nrecs, int hash)
{
    static constexpr const char* entry = "SignPDFDocumentVisible2008";
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    const VisibleSignature visible{page, anchor, x, y, width, height, bgPresent, bgImage, recs, nrecs};
    CallForm form;
    form.checkArguments = [&] { return checkRecords(entry, recs, nrecs); };
    return signingCall(entry, in, out, hash, storeSessionKey(index, handle),
                       [&](const SigningCall& call) { return signPdfFile(call, texts, &visible); }, form);
}

int GetSignatureField(const char* file, int n, const char* key, char* buf, int* len)
{
    static constexpr const char* entry = "GetSignatureField";
    // The buffer is written whatever happens: the callers read it.
    writeEmpty(buf, len);
    const int rc = guarded(entry, [&] {
        // The result is not looked at: nothing below reads a setting, so a call without usable
        // settings still gets its field.
        callSettings(entry, false);
        if (file == nullptr || key == nullptr || buf == nullptr) return PELTO_E_INVALID_ARGUMENT;
        try {
            const auto read = pdf::documentSignatures(file);
            const auto& signatures = read->signatures;
            // The sign is tested before the cast, which would turn -1 into a huge index. With two
            // signatures 0 and 1 are valid, and a PDF without signatures has no valid `n` at all.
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
            // currentQpdfFailure takes no argument and reads the exception being handled, so it
            // belongs inside this handler. Failures of the PDF reader thus get their own code
            // before guarded sees them.
            const pdf::PdfError e = pdf::currentQpdfFailure();
            trace(kTraceError, entry, e.what());
            return e.code();
        }
    });
    traceResult(entry, file != nullptr ? file : "(null)", rc);
    return rc;
}

int GetPDFSignature(const char* in, int index, const char* reason, const char* location, const char* signer,
                    const char* date, unsigned char* sig, int sigSize, unsigned char* digest, int hash)
{
    // The first of two steps: the output path is nullptr because the results go to the caller's
    // `sig` and `digest` buffers. The caller fetches a time stamp and hands it to MergeTimestamp
    // together with `sig`, naming the texts and the date again.
    static constexpr const char* entry = "GetPDFSignature";
    const SignatureTexts texts = signatureTexts(signer, reason, location);
    return signingCall(
        entry, in, nullptr, hash, unlockedStoreKey(index, hash),
        [&](const SigningCall& call) { return preparePdfValue(call, texts, date, sig, sigSize, digest); },
        twoStepForm(entry, date, sig, sigSize, digest));
}

int MergeTimestamp(const char* in, const char* out, int index, const char* reason, const char* location,
                   const char* signer, const char* date, const unsigned char* sig, int sigSize,
                   const unsigned char* token, int tokenLen)
{
    static constexpr const char* entry = "MergeTimestamp";
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        // This has to come before the spans below: they cast the signed sizes to size_t, where a
        // negative length would become a huge one.
        if (int code = checkMergeArguments(entry, in, out, date, sig, sigSize, token, tokenLen); code != PELTO_OK) {
            return code;
        }
        const SignatureTexts texts = signatureTexts(signer, reason, location);
        // Only the certificate is loaded and no key is unlocked, as the signature value already
        // exists. The pointer passed on is borrowed, so `certificate` must stay alive until the
        // merge returns.
        const auto certificate = storeCertificate(settings->storeFolder, index);
        return mergePdfTimestamp(entry, in, out, certificate.get(), texts, date,
                                 std::span(sig, static_cast<std::size_t>(sigSize)),
                                 std::span(token, static_cast<std::size_t>(tokenLen)));
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
}

} // extern "C"
