// The writer when the system refuses a step after the temporary file
// exists: fchmod is replaced in this program by one that fails on demand.

#include "zvplatform/files.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<bool> gFailFchmod{false};

} // namespace

// Takes the place of the C library's fchmod for everything linked into this
// program, zvplatform included.
extern "C" int fchmod(int fd, mode_t mode)
{
    if (gFailFchmod.load()) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

namespace zv::platform {
namespace {

using test::listFolder;
using test::readText;
using test::TempDir;
using test::writeText;

TEST(AtomicWriteFault, ModeThatCannotBeSetLeavesNothingBehind)
{
    TempDir dir;
    const auto file = dir / "registry.ini";
    writeText(file, "old");
    // Exact modes, and the mode of a replaced file, are both set after the
    // temporary file is created.
    for (const FileMode mode : {FileMode::exact(0600), FileMode::usual()}) {
        gFailFchmod = true;
        AtomicWriter writer;
        const bool opened = writer.open(file, mode);
        gFailFchmod = false;
        EXPECT_FALSE(opened);
        EXPECT_NE(writer.error().find("chmod"), std::string::npos) << writer.error();
        EXPECT_NE(writer.error().find("registry.ini"), std::string::npos) << writer.error();
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"registry.ini"});
        EXPECT_EQ(readText(file), "old");
    }
    gFailFchmod = true;
    std::string error;
    EXPECT_FALSE(atomicWriteFile(file, "new", 0600, &error));
    gFailFchmod = false;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"registry.ini"});
    EXPECT_EQ(readText(file), "old");
}

} // namespace
} // namespace zv::platform
