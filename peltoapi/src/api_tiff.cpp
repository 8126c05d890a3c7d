// Entry points of the main library for the signatures inside TIFF files
// (peltoapi/TIFF-SIGNATURES.md): signing every page with a store
// certificate, and counting the signatures. Their checks and signer fields:
// api_verify.cpp.
//
// SignTIFFDocument follows the rules of the other store-mode signing calls
// (api_sign.cpp): a session of the named certificate, a certificate for
// signatures, the call's digest, a time-stamp address taken at the start;
// input and output must not be one file, and nothing is left at the output
// when the call fails. Each page gets one signature of this round; the
// signatures of earlier rounds stay as they are.

#include "EntryPoint.h"

#include "Digest.h"
#include "SignatureTimestamp.h"
#include "TsaAddress.h"
#include "cms/CmsFiles.h"
#include "cms/SignedData.h"
#include "tiff/TiffPages.h"
#include "tiff/TiffSignatures.h"

#include <memory>
#include <string>
#include <vector>

namespace {

namespace tiff = peltoapi::tiff;

tiff::Bytes bytesOf(const std::string& file)
{
    return {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
}

int signTiff(const char* entry, const char* in, const char* out, std::shared_ptr<Session> session,
             const EVP_MD* md, const peltoapi::settings::Settings& settings, const std::string& tsa)
{
    SessionKey key(std::move(session));
    if (!usableForSignatures(key.certificate())) {
        trace(kTraceError, entry, "the certificate's key usage is not for signatures");
        return PELTO_E_NO_SIGNING_KEY_USAGE;
    }
    cms::InputFile input(in);
    if (input.isSameFile(out)) {
        trace(kTraceError, entry, std::string("'") + out + "' is the input");
        return PELTO_E_SAME_FILE;
    }
    const std::string file = tiff::readFile(in);
    const tiff::Layout layout = tiff::readLayout(bytesOf(file));
    // What libtiff cannot read is not signed: the signed file must stay
    // readable by every TIFF reader, not only by ours.
    if (peltoapi::detail::tiffPageCount(in) != static_cast<int>(layout.pages.size())) {
        trace(kTraceError, entry, "libtiff does not read the pages the directory chain holds");
        return PELTO_E_DAMAGED;
    }

    cms::SignedDataOptions options;
    if (!tsa.empty()) options.signatureTimestamp = peltoapi::detail::signatureTimestamp(entry, tsa, settings, md);
    std::vector<std::vector<unsigned char>> signatures;
    signatures.reserve(layout.pages.size());
    for (std::size_t page = 0; page < layout.pages.size(); ++page) {
        peltoapi::Digest digest(md);
        tiff::signedBytes(bytesOf(file), layout, page, [&digest](tiff::Bytes chunk) { digest.update(chunk); });
        cms::SignedDataBuilder builder(key, md, options);
        signatures.push_back(builder.finish(digest.finish()));
    }
    const std::vector<unsigned char> signedFile = tiff::withSignatures(bytesOf(file), layout, signatures);
    cms::OutputFile output(out);
    output.append(signedFile);
    output.commit();
    return PELTO_OK;
}

} // namespace

extern "C" {

int SignTIFFDocument(const char* in, const char* out, int index, void*, PELTO_SESSION handle, int hash)
{
    static constexpr const char* entry = "SignTIFFDocument";
    const std::string tsa = peltoapi::detail::takePendingTsa();
    const int rc = guarded(entry, [&] {
        auto settings = callSettings(entry);
        if (!settings) return PELTO_E_CONFIG;
        if (int code = checkFiles(in, out); code != PELTO_OK) return code;
        const EVP_MD* md = digestOfCall(entry, hash);
        if (md == nullptr) return PELTO_E_UNSUPPORTED_DIGEST;
        std::shared_ptr<Session> session;
        if (int code = sessionOfCall(entry, settings->storeFolder, index, handle, session); code != PELTO_OK) {
            return code;
        }
        return signTiff(entry, in, out, std::move(session), md, *settings, tsa);
    });
    traceResult(entry, in != nullptr ? in : "(null)", rc);
    return rc;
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
