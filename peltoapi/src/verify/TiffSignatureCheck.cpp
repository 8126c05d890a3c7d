/*
 * Finds one signature of a TIFF document by its index and either checks it or reads a field of its
 * signer's certificate. Both entry points go through locate, which reads the whole file, parses
 * its layout and picks the page and value that the index stands for. The check then feeds the
 * page's signed bytes to the CMS verification, while the field query needs only the value and
 * shares one remembered parse between calls. Exceptions end here: callers get a status or a code.
 */
#include "verify/TiffSignatureCheck.h"

#include "cms/FileKinds.h"
#include "tiff/TiffSignatures.h"
#include "trace/Trace.h"
#include "verify/LastParse.h"
#include "verify/SignatureFile.h"

#include "peltoapi.h"

#include <openssl/cms.h>

#include <mutex>
#include <string>
#include <string_view>

namespace peltoapi::verify {

namespace {

struct Located {
    // Must stay unchanged while `value` is in use, since that points into this buffer.
    std::string file;
    tiff::Layout layout;
    std::size_t page = 0;
    // The signature's value, in `file`.
    tiff::Bytes value;
    ossl::Ptr<CMS_ContentInfo> cms;
};

// The value parsed; throws Invalid for a value that is no CMS signature.
ossl::Ptr<CMS_ContentInfo> parseValue(tiff::Bytes value)
{
    ossl::Ptr<CMS_ContentInfo> cms = detail::parseCms(value);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        throw Invalid(PELTO_E_SIG_NONE, "Der Wert der Unterschrift ist keine CMS-Signatur.");
    }
    return cms;
}

// Throws Invalid for an index out of range or (when `parse`) a value that
// is no CMS signature, Error for a file that cannot be read as a TIFF.
Located locate(const std::filesystem::path& file, int index, bool parse = true)
{
    Located located;
    located.file = tiff::readFile(file);
    const tiff::Bytes bytes(reinterpret_cast<const unsigned char*>(located.file.data()), located.file.size());
    located.layout = tiff::readLayout(bytes);
    std::size_t round = 0;
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number. With
    // two signatures on page 0 and one on page 1, index 2 gives page 1 and round 0.
    if (index < 0 || !located.layout.locate(static_cast<std::size_t>(index), located.page, round)) {
        throw Invalid(PELTO_E_INDEX_RANGE, "Das Dokument hat keine Unterschrift mit der Nummer " +
                                               std::to_string(index) + " (es hat " +
                                               std::to_string(located.layout.signatureCount()) + ").");
    }
    located.value = located.layout.pages[located.page].signatures[round];
    // Without `parse`, `cms` stays null and the value has not been checked to be a CMS signature.
    if (parse) located.cms = parseValue(located.value);
    return located;
}

// The value whose signer was asked for last, parsed.
LastParse<ossl::Ptr<CMS_ContentInfo>>& rememberedValue()
{
    // Never deleted, so no CMS object is freed during process exit, when OpenSSL may already have
    // cleaned up.
    static auto* const instance = new LastParse<ossl::Ptr<CMS_ContentInfo>>;
    return *instance;
}

CheckStatus documentFailure(const char* entry, const Error& e)
{
    detail::trace(detail::kTraceError, entry, e.what());
    return CheckStatus{e.code(), e.text().empty() ? "Das Dokument kann nicht gelesen werden." : e.text(), false};
}

} // namespace

CheckStatus checkTiffSignature(const std::filesystem::path& file, int index, const CheckOptions& options)
{
    try {
        const Located located = locate(file, index);
        const tiff::Bytes bytes(reinterpret_cast<const unsigned char*>(located.file.data()), located.file.size());
        const SignedContent content = SignedContent::stream([&](const SignedContent::Chunk& chunk) {
            // Once the layout has been read, a failure to read the page's data counts against the
            // signature, not as an unreadable document. Invalid is caught first so that it keeps
            // its own code.
            try {
                tiff::signedBytes(bytes, located.layout, located.page, chunk);
            } catch (const Invalid&) {
                throw;
            } catch (const Error& e) {
                detail::trace(detail::kTraceError, "CheckTiffSignature", e.what());
                throw Invalid(PELTO_E_SIG_MODIFIED, "Die Bilddaten der Seite können nicht gelesen werden.");
            }
        });
        return checkSignedData(located.cms.get(), content, options).status;
    } catch (const Invalid& e) {
        return CheckStatus{e.code(), e.text(), false};
    } catch (const Error& e) {
        return documentFailure("CheckTiffSignature", e);
    }
}

int tiffSignerField(const std::filesystem::path& file, int index, std::string_view key, std::string& value)
{
    value.clear();
    try {
        // Not parsed here: the value's bytes are the key of the remembered parse, and parseValue
        // runs only through the callback below.
        const Located located = locate(file, index, false);
        const tiff::Bytes der = located.value;
        return rememberedValue().with(
            std::string_view(reinterpret_cast<const char*>(der.data()), der.size()), [&] { return parseValue(der); },
            [&](const ossl::Ptr<CMS_ContentInfo>& cms) { return signerFieldOf(cms.get(), key, value); });
    } catch (const Invalid& e) {
        return e.code();
    } catch (const Error& e) {
        detail::trace(detail::kTraceError, "GetSignatureCertField", e.what());
        return e.code();
    }
}

} // namespace peltoapi::verify
