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
    int algorithm = 0;
    if (args.size() != 2 || !parseInt(args[0], algorithm)) {
        std::fprintf(stderr, "usage: zvtool hash ALGO FILE\n");
        return kUsage;
    }
    const std::string text = peltoapi::hash::CFileHash().getHashString(args[1], algorithm);
    if (text.empty()) {
        std::fprintf(stderr, "zvtool hash: no digest of '%s' with algorithm %d\n", args[1].c_str(), algorithm);
        return kFailed;
    }
    std::printf("%s\n", text.c_str());
    return kOk;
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
