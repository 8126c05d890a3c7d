// Entry points of the main library that check signatures and read the
// certificates of signature files. The checks themselves are the verify
// component's; here they get their settings, their arguments are checked,
// and every outcome becomes a status and a description in the caller's
// buffer.

#include "EntryPoint.h"

#include "verify/CheckStatus.h"
#include "verify/PdfSignatureCheck.h"
#include "verify/SignatureFile.h"
#include "verify/TiffSignatureCheck.h"

#include <zvplatform/files.h>

#include <filesystem>
#include <string>

using peltoapi::verify::CheckOptions;
using peltoapi::verify::CheckStatus;

namespace {

// The caller's raw values, not yet checked. The entry points fill it by position, so swapping two
// of the int members would still compile and silently mix up the arguments. The url is only
// borrowed for the length of the call and may be null.
struct CheckArguments {
    int object;
    int method;
    const char* url;
    int model;
};

// No length comes from the caller, so desc must have room for PELTO_DESCRIPTION_CAPACITY bytes.
void writeDescription(char* desc, const std::string& text) noexcept
{
    writeText(desc, PELTO_DESCRIPTION_CAPACITY, text, nullptr);
}

// Runs one check. `body` gets the options and answers a CheckStatus; the
// description is written whatever happens, so that the caller never reads
// a stale one.
template <class Body>
int checkCall(const char* entry, const char* subject, char* desc, const CheckArguments& args, Body&& body) noexcept
{
    // Emptied outside the guarded part, so an old text is gone even if the check breaks off before
    // it has a status.
    if (desc != nullptr) desc[0] = '\0';
    const int rc = guarded(entry, [&] {
        CheckStatus status;
        const auto settings = callSettings(entry);
        if (!settings) {
            // Problems are turned into a CheckStatus instead of an early return, so they too pass
            // through the one place that writes the description.
            status =
                CheckStatus{PELTO_E_CONFIG, "Die Einstellungen der Signaturbibliothek können nicht gelesen werden."};
        } else if (args.model != PELTO_MODEL_SHELL && args.model != PELTO_MODEL_CHAIN) {
            // This test has to come before the options are built: the choice there takes whatever
            // is not PELTO_MODEL_SHELL as the chain model, so an unknown number would otherwise be
            // checked under the wrong rules.
            status = CheckStatus{PELTO_E_INVALID_ARGUMENT,
                                 "Das Gültigkeitsmodell " + std::to_string(args.model) + " gibt es nicht."};
        } else {
            CheckOptions options;
            options.object = args.object;
            options.method = args.method;
            options.model =
                args.model == PELTO_MODEL_SHELL ? peltoapi::verify::Model::Shell : peltoapi::verify::Model::Chain;
            options.ocspUrl = args.url != nullptr ? args.url : "";
            options.trustFolder = settings->trustFolder;
            options.network = peltoapi::detail::networkOptions(*settings);
            options.ocspMaxAgeSeconds = settings->ocspMaxAgeSeconds;
            // The body runs only with readable settings and a known model. A missing file name is
            // therefore reported after those two problems.
            status = body(options);
        }
        // Text and return code come from the same status, so they agree. Building the text stays
        // inside the guarded part because it can fail as well.
        writeDescription(desc, status.description());
        return status.status();
    });
    // If the check was broken off, the line that writes its description was not reached and desc
    // is still empty. These two codes get a fixed text instead. The numbers in the texts are typed
    // by hand and have to follow the constants if those change.
    if (rc == PELTO_E_INTERNAL) {
        writeDescription(desc, "-3002: Bei der Prüfung ist ein interner Fehler aufgetreten.");
    } else if (rc == PELTO_E_NO_MEMORY) {
        writeDescription(desc, "-3004: Für die Prüfung ist nicht genügend Arbeitsspeicher vorhanden.");
    }
    traceResult(entry, subject != nullptr ? subject : "(null)", rc);
    return rc;
}

// Returned from within the body, so that a missing file is described and traced like any other
// outcome of a check.
CheckStatus missingArgument() { return CheckStatus{PELTO_E_INVALID_ARGUMENT, "Es wurde keine Datei angegeben."}; }

// Reads one field of a signature file's certificate into buf.
template <class Body>
int fieldCall(const char* entry, const char* file, const char* key, char* buf, int* len, Body&& body) noexcept
{
    writeEmpty(buf, len);
    const int rc = guarded(entry, [&] {
        // The result is dropped on purpose of the flow here: reading a field needs none of the
        // settings, and the call goes on without them.
        callSettings(entry, false);
        // Must precede the body call, since neither a path nor a std::string may be built from a
        // null pointer.
        if (file == nullptr || key == nullptr) return PELTO_E_INVALID_ARGUMENT;
        std::string value;
        const int code = body(std::filesystem::path(file), std::string(key), value);
        // The value is copied out only on success; after an error buf keeps the empty text written
        // at the start.
        if (code == PELTO_OK) writeText(buf, PELTO_SIGFIELD_CAPACITY, value, len);
        return code;
    });
    traceResult(entry, file != nullptr ? file : "(null)", rc);
    return rc;
}

// Whether `file` starts as a TIFF file does (classic or BigTIFF, either
// byte order).
bool looksLikeTiff(const std::filesystem::path& file)
{
    std::string magic;
    // A file that cannot be read counts as not being TIFF. GetSignatureCertField then hands it to
    // the PDF side, whose status becomes the answer.
    if (!zv::platform::readLeading(file, 4, magic)) return false;
    // The explicit length 4 is needed because each mark contains a zero byte. Without it "II*\0"
    // would become a string of three characters and never equal the four bytes read.
    return magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4) ||
           magic == std::string("II+\0", 4) || magic == std::string("MM\0+", 4);
}

} // namespace

extern "C" {

int CheckDetachedSignatureExt(const char* file, const char* sigFile, int object, int method, const char* url,
                              char* desc, int model)
{
    // The trace names the signature file, not the signed one. CheckTsrExt does the same with its
    // reply file.
    return checkCall("CheckDetachedSignatureExt", sigFile, desc, {object, method, url, model},
                     [&](const CheckOptions& options) {
                         if (file == nullptr || sigFile == nullptr) return missingArgument();
                         return peltoapi::verify::checkSignatureFile(file, sigFile, options);
                     });
}

int CheckEnvelopedSignatureExt(const char* file, int object, int method, const char* url, char* desc, int model)
{
    return checkCall("CheckEnvelopedSignatureExt", file, desc, {object, method, url, model},
                     [&](const CheckOptions& options) {
                         if (file == nullptr) return missingArgument();
                         return peltoapi::verify::checkEnvelopingFile(file, options);
                     });
}

int CheckDetachedSignature(const char* file, const char* sigFile, char* desc)
{
    // Goes through the Ext entry point, so the trace shows that name. CheckSignature works the
    // same way, whereas CheckSignatures appears under its own.
    return CheckDetachedSignatureExt(file, sigFile, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, PELTO_MODEL_SHELL);
}

int CheckTsrExt(const char* file, const char* replyFile, int object, int method, const char* url, char* desc,
                int model)
{
    return checkCall("CheckTsrExt", replyFile, desc, {object, method, url, model}, [&](const CheckOptions& options) {
        if (file == nullptr || replyFile == nullptr) return missingArgument();
        return peltoapi::verify::checkTimestampFile(file, replyFile, options);
    });
}

int CheckSignatureExt(const char* file, int n, int object, int method, const char* url, char* desc, int model)
{
    return checkCall("CheckSignatureExt", file, desc, {object, method, url, model}, [&](const CheckOptions& options) {
        if (file == nullptr) return missingArgument();
        // The index is passed on unchecked; the check itself answers PELTO_E_INDEX_RANGE when
        // there is no such signature, and CheckSignatures relies on that.
        return peltoapi::verify::checkPdfSignature(file, n, options);
    });
}

int CheckTiffSignature(const char* file, int n, int object, int method, const char* url, char* desc, int model)
{
    return checkCall("CheckTiffSignature", file, desc, {object, method, url, model}, [&](const CheckOptions& options) {
        if (file == nullptr) return missingArgument();
        return peltoapi::verify::checkTiffSignature(file, n, options);
    });
}

int CheckSignature(const char* file, int n, char* desc)
{
    return CheckSignatureExt(file, n, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, PELTO_MODEL_SHELL);
}

int CheckSignatures(const char* file, char* desc)
{
    return checkCall("CheckSignatures", file, desc, {0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, PELTO_MODEL_SHELL},
                     [&](const CheckOptions& options) {
                         if (file == nullptr) return missingArgument();
                         // Every signature in signing order; a warning does
                         // not end the report, and the worst status is the
                         // answer. Nothing beats the first invalid
                         // signature, so the report ends there (also for a
                         // document that cannot be read at all).
                         peltoapi::verify::WorstStatus worst;
                         // The number of signatures is not asked for beforehand; the loop counts
                         // up until the index is refused. With two signatures, 0 and 1 are added,
                         // 2 is out of range, and the worse of the two results is returned.
                         for (int n = 0;; ++n) {
                             CheckStatus next = peltoapi::verify::checkPdfSignature(file, n, options);
                             // Has to be tested before the status is added, or the end of the list
                             // would itself count as a bad result. Refused already at n = 0, it
                             // means the document has no signature at all.
                             if (next.code == PELTO_E_INDEX_RANGE) {
                                 if (n > 0) return worst.status();
                                 return CheckStatus{PELTO_E_SIG_NONE, "Das Dokument enthält keine Unterschrift."};
                             }
                             worst.add(std::move(next));
                             // Besides the refused index, this is the only way out of the loop.
                             if (worst.invalid()) return worst.status();
                         }
                     });
}

int GetSignatureCertField(const char* file, int n, const char* key, char* buf, int* len)
{
    return fieldCall("GetSignatureCertField", file, key, buf, len,
                     [n](const std::filesystem::path& path, const std::string& k, std::string& value) {
                         // n >= 0 names a signature inside a PDF or TIFF
                         // document.
                         if (n >= 0) {
                             // The kind of document is decided by its first bytes, not by its file
                             // name, and anything without a TIFF mark is treated as PDF.
                             if (looksLikeTiff(path)) return peltoapi::verify::tiffSignerField(path, n, k, value);
                             return peltoapi::verify::pdfSignerField(path, n, k, value);
                         }
                         // Here only -1 is left as a valid value, meaning the path is itself a
                         // signature file; -2 and below are refused.
                         if (n != -1) return PELTO_E_INDEX_RANGE;
                         return peltoapi::verify::signerField(path, k, false, value);
                     });
}

int GetTsrCertField(const char* replyFile, int n, const char* key, char* buf, int* len)
{
    return fieldCall("GetTsrCertField", replyFile, key, buf, len,
                     [n](const std::filesystem::path& path, const std::string& k, std::string& value) {
                         // A reply file has no numbered signatures, so even 0 is refused, unlike
                         // in GetSignatureCertField. The flag true passed next is what sets this
                         // call to signerField apart from the one made there.
                         if (n != -1) return PELTO_E_INDEX_RANGE;
                         return peltoapi::verify::signerField(path, k, true, value);
                     });
}

} // extern "C"
