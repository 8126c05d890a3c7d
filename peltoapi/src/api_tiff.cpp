// Entry points of the main library for the signatures inside TIFF files
// (peltoapi/TIFF-SIGNATURES.md): signing every page with a store
// certificate, and counting the signatures. Their checks and signer fields:
// api_verify.cpp.
//
// SignTIFFDocument follows the rules of the other store-mode signing calls
// (api_sign.cpp, SigningCall.h): a session of the named certificate, a certificate for
// signatures, the call's digest, a time-stamp address taken at the start;
// input and output must not be one file, and nothing is left at the output
// when the call fails. Each page gets one signature of this round; the
// signatures of earlier rounds stay as they are.

#include "EntryPoint.h"

#include "tiff/TiffSignatures.h"

#include <string>

namespace {

namespace tiff = peltoapi::tiff;

tiff::Bytes bytesOf(const std::string& file)
{
    return {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
}

} // namespace

extern "C" {

int SignTIFFDocument(const char* in, const char* out, int index, void*, PELTO_SESSION handle, int hash)
{
    return signingCall("SignTIFFDocument", in, out, hash, storeSessionKey(index, handle), signTiffFile);
}

int GetTiffSignatureCount(const char* file)
{
    static constexpr const char* entry = "GetTiffSignatureCount";
    const int rc = guarded(entry, [&] {
        callSettings(entry, false);
        if (file == nullptr || *file == '\0') return PELTO_E_INVALID_ARGUMENT;
        const std::string content = tiff::readFile(file);
        const std::size_t count = tiff::readLayout(bytesOf(content)).signatureCount();
        return count > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
    });
    traceResult(entry, file != nullptr ? file : "(null)", rc);
    return rc;
}

} // extern "C"
