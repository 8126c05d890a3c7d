// Entry points of the main library that tell what a file is or holds.

#include "peltoapi.h"

#include "CallSettings.h"
#include "cms/FileKinds.h"
#include "entry.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/SignatureReader.h"
#include "tiff/TiffPages.h"
#include "trace/Trace.h"

#include <string>

using peltoapi::detail::callSettings;
using peltoapi::detail::guarded;
using peltoapi::detail::kTraceError;
using peltoapi::detail::trace;
using peltoapi::detail::traceResult;

namespace {

// Runs a check of one file: the trace set from the settings (a broken
// peltoapi.conf does not keep a file from being looked at), the result traced.
template <class Body>
int fileCall(const char* entry, const char* file, Body&& body)
{
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        if (file == nullptr) return PELTO_E_INVALID_ARGUMENT;
        return body(std::filesystem::path(file));
    });
    traceResult(entry, file != nullptr ? file : "(null)", rc);
    return rc;
}

} // namespace

extern "C" {

int PKCS7_isPkcs7mFile(const char* file)
{
    return fileCall("PKCS7_isPkcs7mFile", file, peltoapi::detail::envelopingCmsKind);
}

int PKCS7_isTimestampFile(const char* file)
{
    return fileCall("PKCS7_isTimestampFile", file, peltoapi::detail::timestampKind);
}

int GetNumSignature(const char* file)
{
    // The signatures as the PDF component numbers them for every call that
    // takes a signature number.
    return fileCall("GetNumSignature", file, [](const std::filesystem::path& path) {
        try {
            auto document = peltoapi::pdf::PdfDocument::open(path);
            const auto signatures = peltoapi::pdf::readSignatures(*document);
            return static_cast<int>(std::min<std::size_t>(signatures.size(), INT32_MAX));
        } catch (const peltoapi::pdf::PdfError& e) {
            trace(kTraceError, "GetNumSignature", e.what());
            return peltoapi::pdf::statusCode(e.kind());
        }
    });
}

int GetTiffPageCount(const char* file)
{
    const int rc = fileCall("GetTiffPageCount", file, peltoapi::detail::tiffPageCount);
    // The callers know only these two failures.
    if (rc < 0 && rc != PELTO_E_TIFF_NOT_TIFF) return PELTO_E_TIFF_OPEN;
    return rc;
}

} // extern "C"
