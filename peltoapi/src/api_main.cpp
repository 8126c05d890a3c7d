// Entry points of the main library (libpeltoapi.so). Those not implemented
// yet answer PELTO_E_NOT_SUPPORTED and write empty outputs; the store
// certificates and sessions are in api_store.cpp, the CMS signatures of
// files in api_sign.cpp, PDF signatures in api_pdf.cpp, the file helpers in
// api_files.cpp, the checks in api_verify.cpp, time stamps in api_tsp.cpp.

#include "EntryPoint.h"

#include "TsaAddress.h"

#include <openssl/opensslv.h>

#include <string>

namespace {

int notSupported() noexcept { return PELTO_E_NOT_SUPPORTED; }

// A signing call that is not built yet still takes the pending time-stamp
// address: it was meant for this call and no later one.
int signingNotSupported() noexcept
{
    peltoapi::detail::takePendingTsa();
    return PELTO_E_NOT_SUPPORTED;
}

} // namespace

extern "C" {

// Certificates of the store and sessions: api_store.cpp; CMS signatures of
// files: api_sign.cpp; TIFF signatures and their count: api_tiff.cpp; PDF
// signatures and their fields: api_pdf.cpp; form fields added to a PDF:
// api_fields.cpp.

// --- signing -------------------------------------------------------------------

int SignPDFDocument(const char*, const char*, int, const char*, const char*, const char*,
                    PELTO_SESSION)
{
    return signingNotSupported();
}

int SignPDFDocumentVisible(const char*, const char*, int, int, int, int, int, int, int,
                           const char*, const char*, const char*, PELTO_SESSION)
{
    return signingNotSupported();
}

int SignPDF_TimeStamp(const char*, const char*, int, const char*, const char*, const char*,
                      PELTO_SESSION, const char*)
{
    return signingNotSupported();
}

int setTsServerUrl(const char* url)
{
    const int rc = peltoapi::detail::setPendingTsa(url);
    traceResult("setTsServerUrl", url != nullptr ? url : "(null)", rc);
    return rc;
}

int getTsServerUrl(char* buf, int size)
{
    if (buf == nullptr || size <= 0) return PELTO_E_INVALID_ARGUMENT;
    const std::string& url = peltoapi::detail::pendingTsa();
    if (url.size() >= static_cast<std::size_t>(size)) {
        buf[0] = '\0';
        return PELTO_E_BUFFER_TOO_SMALL;
    }
    writeText(buf, static_cast<std::size_t>(size), url, nullptr);
    return PELTO_OK;
}


// --- time stamps ---------------------------------------------------------------

// RFC 3161 time stamps of data and digests: api_tsp.cpp.

// The two-step PDF time stamp (GetPDFSignature, MergeTimestamp): api_pdf.cpp.

int GetNewPDFHashValue(const char*, int, unsigned char*, int* len)
{
    if (len != nullptr) *len = 0;
    return notSupported();
}

// --- checks and reading signatures -------------------------------------------

// The checks: api_verify.cpp.


// The fields of a signer's certificate: api_verify.cpp; of a PDF's
// signatures: api_pdf.cpp.

int DeleteSignature(const char*, const char*, int) { return notSupported(); }

int GetSignaturePKCS7(const char*, int, unsigned char*, int* len)
{
    if (len != nullptr) *len = 0;
    return notSupported();
}

int GetSignatureBlob(const char*, int, unsigned char*, int* len)
{
    if (len != nullptr) *len = 0;
    return notSupported();
}

int GetPKCS7Size(const char*, int) { return notSupported(); }
int CRL_SetTimeOut(int) { return notSupported(); }

// --- file helpers (the kind of a file, its counts and CMS contents: api_files.cpp;
// attachments: api_attach.cpp) ----------------------------------------------------

int SearchSigPos_PDFDocument(const char*, int* count, PeltoSigPosStruct*, const char*)
{
    if (count != nullptr) *count = 0;
    return notSupported();
}

char* GetPeltoAPIVersion(char* buf)
{
    if (buf == nullptr) return nullptr;
    writeEmpty(buf, nullptr);
    guarded("GetPeltoAPIVersion", [&] {
        const std::string text = std::string("Zorvalis peltoapi ") + PELTOAPI_VERSION_TEXT + " (" +
                                 OPENSSL_VERSION_TEXT + ")";
        writeText(buf, PELTO_VERSION_CAPACITY, text, nullptr);
        return PELTO_OK;
    });
    return buf;
}

int GetAPIFeatures(void) { return PELTO_FEATURE_CMS | PELTO_FEATURE_PDF | PELTO_FEATURE_TIFF | PELTO_FEATURE_TSP; }

} // extern "C"
