// Entry points of the main library that tell what a file is or holds.

#include "EntryPoint.h"

#include "cms/CmsContent.h"
#include "cms/CmsError.h"
#include "cms/FileKinds.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/SignatureReader.h"
#include "tiff/TiffPages.h"

#include <cstring>
#include <string>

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

// Runs a look at a CMS held in memory, as fileCall does for files.
template <class Body>
int memoryCall(const char* entry, Body&& body)
{
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        try {
            return body();
        } catch (const peltoapi::Error& e) {
            trace(kTraceError, entry, e.what());
            return e.code();
        }
    });
    traceResult(entry, "(memory)", rc);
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

int PKCS7_Verify(const unsigned char* data, int len)
{
    return memoryCall("PKCS7_Verify", [&] {
        if (data == nullptr || len <= 0) return PELTO_E_INVALID_ARGUMENT;
        std::string why;
        const int code = peltoapi::cms::verifyEmbeddedContent({data, static_cast<std::size_t>(len)}, &why);
        if (code != PELTO_OK) trace(kTraceError, "PKCS7_Verify", why);
        return code;
    });
}

int PKCS7_GetData(const unsigned char* data, int size, unsigned char* content, int* contentLen)
{
    // Read before anything is written: the same int is the capacity going in
    // and the length coming out.
    const int capacity = content != nullptr && contentLen != nullptr ? *contentLen : 0;
    if (contentLen != nullptr) *contentLen = 0;
    return memoryCall("PKCS7_GetData", [&] {
        if (data == nullptr || size <= 0 || contentLen == nullptr) return PELTO_E_INVALID_ARGUMENT;
        const auto embedded = peltoapi::cms::readEmbeddedContent({data, static_cast<std::size_t>(size)});
        // The content lies inside data, so it is never longer than size.
        const int length = static_cast<int>(embedded.content.size());
        *contentLen = length;
        if (content == nullptr) return PELTO_OK;
        if (length > capacity) {
            trace(kTraceError, "PKCS7_GetData",
                  "the content has " + std::to_string(length) + " bytes, the buffer " + std::to_string(capacity));
            return PELTO_E_BUFFER_TOO_SMALL;
        }
        if (length > 0) std::memcpy(content, embedded.content.data(), embedded.content.size());
        return PELTO_OK;
    });
}

int GetNumSignature(const char* file)
{
    // The signatures as the PDF component numbers them for every call that
    // takes a signature number.
    return fileCall("GetNumSignature", file, [](const std::filesystem::path& path) {
        try {
            const auto read = peltoapi::pdf::documentSignatures(path);
            return static_cast<int>(std::min<std::size_t>(read->signatures.size(), INT32_MAX));
        } catch (const peltoapi::Error& e) {
            trace(kTraceError, "GetNumSignature", e.what());
            return e.code();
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
