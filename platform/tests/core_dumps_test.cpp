/*
 * Checks that a process turns its own core dumps off, and that ZV_KEEP_CORE_DUMPS set to 1
 * prevents this. The call runs in a forked child, because a lowered hard limit cannot be raised
 * again without privileges and would stay with the test program. Two pipes order the steps: the
 * child reports that the call is done, the parent reads the child's limits and then lets it exit.
 */
#include "zvplatform/core_dumps.h"
#include "zvplatform/unique_fd.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zv::platform {
namespace {

using test::ScopedEnv;

// The "Max core file size" line of /proc/PID/limits.
std::string CoreLimitLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max core file size", 0) == 0) {
            return line;
        }
    }
    return {};
}

// Runs disableCoreDumps() in a child that then waits; the parent reads the
// child's limits as another process would, and the child reports whether it
// is dumpable through its exit code.
struct ChildView {
    std::string limits;
    int dumpable = -1;
};

ChildView RunChild(const std::optional<std::string>& keep)
{
    // Set before the fork so that the child inherits it.
    ScopedEnv env("ZV_KEEP_CORE_DUMPS", keep);
    int readyEnds[2];
    int goEnds[2];
    if (::pipe2(readyEnds, O_CLOEXEC) != 0) {
        return {};
    }
    UniqueFd readyRead(readyEnds[0]), readyWrite(readyEnds[1]);
    if (::pipe2(goEnds, O_CLOEXEC) != 0) {
        return {};
    }
    UniqueFd goRead(goEnds[0]), goWrite(goEnds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        // The child must drop its own copy of this write end, or its read below would never see
        // end of file.
        goWrite.reset();
        readyRead.reset();
        const bool done = disableCoreDumps();
        const char byte = done ? '1' : '0';
        [[maybe_unused]] auto w = ::write(readyWrite.get(), &byte, 1);
        char wait = 0;
        [[maybe_unused]] auto r = ::read(goRead.get(), &wait, 1);
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }
    ChildView view;
    char byte = 0;
    if (::read(readyRead.get(), &byte, 1) == 1 && byte == '1') {
        // The child is still blocked in its read, so its /proc entry exists and shows the limits
        // after the call.
        view.limits = CoreLimitLine(pid);
    }
    // Closing the last write end is the signal to go on: the child's read returns 0 without a byte
    // being sent.
    goWrite.reset();
    int status = 0;
    ::waitpid(pid, &status, 0);
    view.dumpable = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return view;
}

TEST(CoreDumps, AreTurnedOffUnlessKeptForDebugging)
{
    for (const auto& keep : {std::optional<std::string>(), std::optional<std::string>("0"),
                             std::optional<std::string>("")}) {
        SCOPED_TRACE(keep ? "ZV_KEEP_CORE_DUMPS='" + *keep + "'" : "ZV_KEEP_CORE_DUMPS unset");
        const ChildView child = RunChild(keep);
        // After the label come the soft limit, the hard limit and the unit, so "0 0 bytes" gives
        // soft "0" and hard "0".
        std::istringstream fields(child.limits.substr(std::string("Max core file size").size()));
        std::string soft, hard;
        fields >> soft >> hard;
        EXPECT_EQ(soft, "0") << child.limits;
        EXPECT_EQ(hard, "0") << child.limits;
        EXPECT_EQ(child.dumpable, 0);
    }
    // Kept: the limits and the dumpable flag stay as they were.
    const std::string before = CoreLimitLine(::getpid());
    const ChildView kept = RunChild(std::string("1"));
    // A child inherits its limits over fork, so the parent's own line is the reference.
    EXPECT_EQ(kept.limits, before);
    EXPECT_EQ(kept.dumpable, ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
}

} // namespace
} // namespace zv::platform
