// The bodies of the CMS and TIFF signing calls (SigningCall.h).

#include "SigningCall.h"

#include "Digest.h"
#include "Error.h"
#include "SignatureTimestamp.h"
#include "cms/CmsFiles.h"
#include "cms/FileIo.h"
#include "cms/SignedData.h"
#include "tiff/TiffPages.h"
#include "tiff/TiffSignatures.h"
#include "trace/Trace.h"

#include <string>
#include <vector>

namespace peltoapi::detail {

namespace {

tiff::Bytes bytesOf(const std::string& file)
{
    // A view, not a copy: the string must stay alive and unchanged while the result is used.
    return {reinterpret_cast<const unsigned char*>(file.data()), file.size()};
}

cms::SignedDataOptions optionsOf(const SigningCall& call)
{
    cms::SignedDataOptions options;
    // With an empty TSA address the callback stays unset, and the signature is made without a time
    // stamp.
    if (!call.tsa.empty()) options.signatureTimestamp = signatureTimestamp(call.entry, call.tsa, call.settings, call.md);
    return options;
}

} // namespace

int signCmsFile(const SigningCall& call, cms::CmsFileKind kind)
{
    // Failures leave as exceptions, so PELTO_OK is returned only after signFile has come back
    // normally.
    cms::signFile(call.in, call.out, kind, call.key, call.md, optionsOf(call));
    return PELTO_OK;
}

int signTiffFile(const SigningCall& call)
{
    cms::InputFile input(call.in);
    // Tested before the output is opened, so a call naming one file twice leaves it untouched.
    if (input.isSameFile(call.out)) {
        trace(kTraceError, call.entry, std::string("'") + call.out + "' is the input");
        return PELTO_E_SAME_FILE;
    }
    const std::string file = tiff::readFile(call.in);
    const tiff::Layout layout = tiff::readLayout(bytesOf(file));
    // What libtiff cannot read is not signed: the signed file must stay
    // readable by every TIFF reader, not only by ours.
    if (tiffPageCount(call.in) != static_cast<int>(layout.pages.size())) {
        trace(kTraceError, call.entry, "libtiff does not read the pages the directory chain holds");
        return PELTO_E_DAMAGED;
    }

    const cms::SignedDataOptions options = optionsOf(call);
    std::vector<std::vector<unsigned char>> signatures;
    signatures.reserve(layout.pages.size());
    for (std::size_t page = 0; page < layout.pages.size(); ++page) {
        // Each page needs its own Digest, because finish() spends it. The bytes come from the file
        // as read, not from one already holding earlier pages' signatures; three pages give three
        // entries, with signatures[0] belonging to page 0.
        Digest digest(call.md);
        tiff::signedBytes(bytesOf(file), layout, page, [&digest](tiff::Bytes chunk) { digest.update(chunk); });
        cms::SignedDataBuilder builder(call.key, call.md, options);
        signatures.push_back(builder.finish(digest.finish()));
    }
    // Opening the output comes after the last signature: if a key or time stamp fails on page 2,
    // the exception leaves before OutputFile exists.
    const std::vector<unsigned char> signedFile = tiff::withSignatures(bytesOf(file), layout, signatures);
    cms::OutputFile output(call.out);
    output.append(signedFile);
    // Must stay last, so that an exception from append() skips the commit.
    output.commit();
    return PELTO_OK;
}

} // namespace peltoapi::detail
