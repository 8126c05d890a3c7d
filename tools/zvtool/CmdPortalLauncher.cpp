// zvtool portal runs the program zvtool-portal beside zvtool, which alone
// links libPeltoTSAClient.so: zvtool itself loads only the station's
// libraries, so that layouts of the station without the portal client
// still start it.

#include "Commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace zvtool {

int cmdPortal(const Args& args)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "zvtool portal: the program's own path cannot be told: %s\n", ec.message().c_str());
        return kFailed;
    }
    const std::string program = (self.parent_path() / "zvtool-portal").string();
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "zvtool portal: %s cannot be run: %s\n", program.c_str(), std::strerror(errno));
    return kFailed;
}

} // namespace zvtool
