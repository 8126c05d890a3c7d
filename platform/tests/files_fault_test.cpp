// The writer when the system refuses a step: fchmod is replaced in this
// program by one that fails on demand, and openat by one that refuses files
// without a name (O_TMPFILE) as file systems without them do.

#include "zvplatform/files.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<bool> gFailFchmod{false};
// The errno with which openat refuses O_TMPFILE; 0 lets it through.
std::atomic<int> gRefuseTmpfile{0};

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

extern "C" int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && gRefuseTmpfile.load() != 0) {
        errno = gRefuseTmpfile.load();
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, dirfd, path, flags, mode));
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

// Where files without a name are refused, the writer works under a hidden
// name beside the target: replaced, new and abandoned files end as they do
// otherwise, and only a process killed while writing leaves that name.
TEST(AtomicWriteFault, FolderWithoutAnonymousFilesUsesAHiddenTemporary)
{
    for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
        TempDir dir;
        const auto file = dir / "signed.pdf";
        writeText(file, "old");
        gRefuseTmpfile = refusal;
        AtomicWriter writer;
        ASSERT_TRUE(writer.open(file, FileMode::exact(0640)) && writer.append("new")) << writer.error();
        const auto names = listFolder(dir.path());
        ASSERT_EQ(names.size(), 2u) << refusal;
        EXPECT_EQ(names[0].rfind(".signed.pdf.tmp-" + std::to_string(::getpid()) + "-", 0), 0u) << names[0];
        ASSERT_TRUE(writer.commit()) << writer.error();
        EXPECT_EQ(readText(file), "new");
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"signed.pdf"});

        ASSERT_TRUE(writer.open(file, FileMode::exact(0600)) && writer.append("second"));
        EXPECT_FALSE(writer.commitNew());
        EXPECT_EQ(errno, EEXIST);
        ASSERT_TRUE(writer.open(dir / "fresh.pdf", FileMode::exact(0600)) && writer.append("fresh") &&
                    writer.commitNew())
            << writer.error();
        ASSERT_TRUE(writer.open(file, FileMode::exact(0600)) && writer.append("abandoned"));
        writer.discard();
        EXPECT_EQ(readText(file), "new");
        EXPECT_EQ(readText(dir / "fresh.pdf"), "fresh");
        EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"fresh.pdf", "signed.pdf"}));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicWriter killed;
            if (killed.open(file, FileMode::exact(0600)) && killed.append("half")) {
                ::kill(::getpid(), SIGKILL);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        gRefuseTmpfile = 0;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(readText(file), "new");
        const auto left = listFolder(dir.path());
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left[0].rfind(".signed.pdf.tmp-" + std::to_string(child) + "-", 0), 0u) << left[0];
    }
}

// Any other refusal of the folder is the writer's failure, not a reason to
// try a named file.
TEST(AtomicWriteFault, OtherRefusalOfTheFolderFails)
{
    TempDir dir;
    gRefuseTmpfile = EACCES;
    AtomicWriter writer;
    const bool opened = writer.open(dir / "out.pdf", FileMode::usual());
    const int cause = errno;
    gRefuseTmpfile = 0;
    EXPECT_FALSE(opened);
    EXPECT_EQ(cause, EACCES);
    EXPECT_NE(writer.error().find("cannot create a file in"), std::string::npos) << writer.error();
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

} // namespace
} // namespace zv::platform
