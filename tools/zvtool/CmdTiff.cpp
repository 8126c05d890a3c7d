/*
 * Takes one signature out of a page of a TIFF file, together with the bytes it is checked against,
 * and writes them to PREFIX.p7s and PREFIX.data. The arguments are settled first, then the layout
 * is read from the file's bytes, and both the choice of signature and the signed bytes rest on
 * that layout. Bad arguments return kUsage before the file is opened; a library error or a failed
 * write returns kFailed.
 */
#include "Commands.h"
#include "Support.h"

#include "tiff/TiffSignatures.h"

#include "Error.h"

#include <zvplatform/files.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zvtool {

namespace {

bool writeOut(const std::string& path, std::string_view content)
{
    std::string error;
    if (zv::platform::atomicWriteFile(path, content, 0644, &error)) return true;
    std::fprintf(stderr, "zvtool tiff-extract: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

} // namespace

// PAGE counts from 1, N (a signing round of that page) from 1 as well; the
// signature is written as it stands in the file, the signed bytes as the
// library builds them from the file as it stands now.
int cmdTiffExtract(const Args& args)
{
    std::vector<std::string> positional;
    std::string prefix;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An --out with nothing after it lands among the positionals and leaves the prefix empty,
        // so the usage test below refuses it.
        if (args[i] == "--out" && i + 1 < args.size()) {
            prefix = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    int page = 0;
    int round = 0;
    // The count is tested before positional[1] is read. An explicit N of 0 is refused, so round is
    // 0 below only when N was left out.
    if (prefix.empty() || positional.size() < 2 || positional.size() > 3 || !parseInt(positional[1], page) ||
        page < 1 || (positional.size() == 3 && (!parseInt(positional[2], round) || round < 1))) {
        std::fprintf(stderr, "usage: zvtool tiff-extract FILE PAGE [N] --out PREFIX\n");
        return kUsage;
    }
    namespace tiff = peltoapi::tiff;
    try {
        const std::string file = tiff::readFile(positional[0]);
        const tiff::Bytes bytes(reinterpret_cast<const unsigned char*>(file.data()), file.size());
        const tiff::Layout layout = tiff::readLayout(bytes);
        if (static_cast<std::size_t>(page) > layout.pages.size()) {
            std::fprintf(stderr, "zvtool tiff-extract: the file has %zu pages\n", layout.pages.size());
            return kFailed;
        }
        const auto& signatures = layout.pages[static_cast<std::size_t>(page - 1)].signatures;
        // The empty test matters when N was left out: size() - 1 would wrap around.
        if (signatures.empty() || static_cast<std::size_t>(round) > signatures.size()) {
            std::fprintf(stderr, "zvtool tiff-extract: page %d has %zu signatures\n", page, signatures.size());
            return kFailed;
        }
        // Without N the last signature is taken: of three, index 2, while N = 1 gives index 0.
        const tiff::Bytes signature =
            signatures[round == 0 ? signatures.size() - 1 : static_cast<std::size_t>(round - 1)];
        std::string data;
        tiff::signedBytes(bytes, layout, static_cast<std::size_t>(page - 1), [&data](tiff::Bytes chunk) {
            data.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        });
        const std::string_view der(reinterpret_cast<const char*>(signature.data()), signature.size());
        // If the second write fails, the .p7s file already written stays.
        if (!writeOut(prefix + ".p7s", der) || !writeOut(prefix + ".data", data)) {
            return kFailed;
        }
    } catch (const peltoapi::Error& e) {
        std::fprintf(stderr, "zvtool tiff-extract: %s (%d)\n", e.what(), e.code());
        return kFailed;
    }
    return kOk;
}

} // namespace zvtool
