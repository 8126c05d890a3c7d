#include "Commands.h"
#include "Support.h"

#include <peltoapiext/FileHash.h>
#include <peltoapiext/XMLErrorCodeResolver.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zvtool {

int cmdHash(const Args& args)
{
    // zvtool hash ALGO FILE [FILE...]: one digest a line, in the order of
    // the files; a file without a digest is named on stderr and fails the
    // command after the others were hashed (its line stays empty).
    int algorithm = 0;
    if (args.size() < 2 || !parseInt(args[0], algorithm)) {
        std::fprintf(stderr, "usage: zvtool hash ALGO FILE [FILE...]\n");
        return kUsage;
    }
    int status = kOk;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string text = peltoapi::hash::CFileHash().getHashString(args[i], algorithm);
        if (text.empty()) {
            std::fprintf(stderr, "zvtool hash: no digest of '%s' with algorithm %d\n", args[i].c_str(), algorithm);
            status = kFailed;
            if (args.size() == 2) {
                return status;
            }
        }
        std::printf("%s\n", text.c_str());
    }
    return status;
}

int cmdErrcode(const Args& args)
{
    int code = 0;
    if (args.size() != 1 || !parseInt(args[0], code)) {
        std::fprintf(stderr, "usage: zvtool errcode CODE\n");
        return kUsage;
    }
    const std::filesystem::path file = catalogueFile();
    peltoapi::core::XMLErrorCodeResolver catalogue;
    if (file.empty() || !catalogue.Initialize(file.string())) {
        std::fprintf(stderr, "zvtool errcode: the error-code catalogue cannot be read: %s\n",
                     file.empty() ? "(no application home)" : file.c_str());
        return kFailed;
    }
    std::printf("%d %s\n", catalogue.getSeverity(code), catalogue.getMessage(code).c_str());
    return kOk;
}

} // namespace zvtool
