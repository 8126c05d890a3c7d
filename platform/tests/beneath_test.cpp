#include "zvplatform/beneath.h"

#include "zvplatform/handoff.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

using test::exitCodeWithin;
using test::modeOf;
using test::readText;
using test::TempDir;
using test::writeText;

// Makes openat2 answer ENOSYS in this process, as kernels before 5.6 and
// some container filters do, so that the component-wise open runs.
bool withoutOpenat2()
{
#ifdef SYS_openat2
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#else
    return true;
#endif
}

class Beneath : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir / "in" / "sub");
        fs::create_directories(dir / "outside");
        writeText(dir / "in" / "a.pdf", "inside");
        writeText(dir / "in" / "sub" / "b.pdf", "inside too");
        writeText(dir / "outside" / "secret", "secret");
        fs::create_symlink(dir / "outside" / "secret", dir / "in" / "link-out");
        fs::create_symlink("a.pdf", dir / "in" / "link-in");
        fs::create_directory_symlink(dir / "outside", dir / "in" / "folder-out");
        fs::create_directory_symlink("sub", dir / "in" / "folder-in");
        fs::create_symlink("/proc/self/fd/0", dir / "in" / "magic");
    }
    TempDir dir;
};

// Both ways of opening refuse every link below the folder, also one that
// stays inside, and every way out.
TEST_F(Beneath, RefusesEveryLinkAndEveryWayOutWithAndWithoutOpenat2)
{
    struct Case {
        const char* relative;
        int expected; // 0: opened and reads the file below the folder
    };
    const Case cases[] = {
        {"a.pdf", 0},
        {"sub/b.pdf", 0},
        {"./sub/./b.pdf", 0},
        {"link-out", ELOOP},
        {"link-in", ELOOP},
        {"magic", ELOOP},
        {"folder-out/secret", ELOOP},
        {"folder-in/b.pdf", ELOOP},
        {"../outside/secret", EPERM},
        {"sub/../a.pdf", EPERM},
        {"/etc/passwd", EPERM},
        {"", EPERM},
        {"missing.pdf", ENOENT},
        {"a.pdf/x", ENOTDIR},
    };
    for (const bool fallback : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fallback ? "component-wise: " : "openat2: ") + c.relative);
            const auto code = exitCodeWithin(5, [&] {
                if (fallback && !withoutOpenat2()) {
                    return 250;
                }
                const UniqueFd folder(::open((dir / "in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                std::string error;
                const UniqueFd fd = openBeneath(folder.get(), c.relative, O_RDONLY, &error);
                if (!fd.valid()) {
                    return error.empty() ? 251 : errno;
                }
                char buffer[16] = {};
                const ssize_t got = ::read(fd.get(), buffer, sizeof buffer - 1);
                return got > 0 && std::string(buffer).starts_with("inside") ? 0 : 252;
            });
            ASSERT_TRUE(code.has_value()) << "the call hung or crashed";
            EXPECT_EQ(*code, c.expected) << errnoText(*code);
        }
    }
}

// What a name of the descriptor opens is the file that was opened, also
// after a link took the document's name; the private copy of a system
// without /proc holds the same bytes and goes with the name.
TEST_F(Beneath, DescriptorNameReachesTheOpenFileNotTheNameNow)
{
    ConfinedFile file;
    std::string error;
    ASSERT_TRUE(openConfinedFile(dir / "in", dir / "in" / "a.pdf", file, &error)) << error;
    fs::remove(dir / "in" / "a.pdf");
    fs::create_symlink(dir / "outside" / "secret", dir / "in" / "a.pdf");
    EXPECT_FALSE(stillNamed(dir / "in" / "a.pdf", file.status));

    DescriptorName name;
    ASSERT_TRUE(name.assign(file.fd.get(), &error)) << error;
    EXPECT_FALSE(name.copied());
    EXPECT_EQ(readText(name.path()), "inside");

    const fs::path copy = dir / "copy";
    ASSERT_TRUE(copyFromDescriptor(file.fd.get(), copy, 0600, false, &error)) << error;
    EXPECT_EQ(readText(copy), "inside");
    EXPECT_EQ(modeOf(copy), 0600U);
    EXPECT_FALSE(copyFromDescriptor(file.fd.get(), copy, 0600, true, &error));
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(Beneath, StillNamedHoldsOnlyForTheSameRegularFile)
{
    struct stat st {};
    ASSERT_EQ(::stat((dir / "in" / "a.pdf").c_str(), &st), 0);
    EXPECT_TRUE(stillNamed(dir / "in" / "a.pdf", st));
    EXPECT_FALSE(stillNamed(dir / "in" / "link-in", st));
    fs::rename(dir / "in" / "a.pdf", dir / "in" / "moved.pdf");
    writeText(dir / "in" / "a.pdf", "inside");
    EXPECT_FALSE(stillNamed(dir / "in" / "a.pdf", st));
}

// The move hands on the opened file: a link put at the name after the open
// stays where it is and nothing of its target arrives.
TEST_F(Beneath, MoveHandsOnTheOpenedFileOnly)
{
    struct Case {
        const char* name;
        bool swapped;
        bool newOnly;
        bool targetTaken;
        bool moved;
        // The target a hard link of the source: a move killed after the
        // new name, before the old one went.
        bool linked = false;
    };
    const Case cases[] = {
        {"plain move", false, false, false, true},
        {"over an existing target", false, false, true, true},
        {"new only onto a taken name", false, true, true, false},
        {"link swapped in after the open", true, false, false, true},
        {"killed before the old name went", false, false, false, true, true},
        {"killed before the old name went, new only", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / "in" / "doc.pdf";
        const fs::path target = dir / "out.pdf";
        fs::remove(source);
        fs::remove(target);
        writeText(source, "checked");
        ::chmod(source.c_str(), 0600);
        if (c.targetTaken) {
            writeText(target, "earlier");
        }
        if (c.linked) {
            fs::create_hard_link(source, target);
        }
        ConfinedFile file;
        std::string error;
        ASSERT_TRUE(openConfinedFile(dir / "in", source, file, &error)) << error;
        if (c.swapped) {
            fs::rename(source, dir / "in" / "sub" / "elsewhere.pdf");
            fs::create_symlink(dir / "outside" / "secret", source);
        }
        EXPECT_EQ(moveFromDescriptor(file.fd.get(), file.status, source, target, c.newOnly, &error), c.moved)
            << error;
        if (c.moved) {
            EXPECT_EQ(readText(target), "checked");
            EXPECT_EQ(modeOf(target), 0600U);
            if (!c.swapped) {
                EXPECT_EQ(fs::hard_link_count(target), 1U) << "the document kept a second name";
            }
            EXPECT_EQ(fs::is_symlink(source), c.swapped);
            EXPECT_EQ(fs::exists(fs::symlink_status(source)), c.swapped);
        } else {
            EXPECT_EQ(readText(target), "earlier");
            EXPECT_EQ(readText(source), "checked");
        }
        fs::remove(dir / "in" / "sub" / "elsewhere.pdf");
    }
    EXPECT_EQ(readText(dir / "outside" / "secret"), "secret");
}

// A target that spells the source's own name, through another path to its
// folder, is refused and leaves the document where it is.
TEST_F(Beneath, MoveOntoTheSourcesOwnNameIsRefused)
{
    const fs::path source = dir / "in" / "doc.pdf";
    writeText(source, "checked");
    fs::create_directory_symlink(dir / "in", dir / "alias");
    for (const fs::path& target : {source, dir / "in" / "." / "doc.pdf", dir / "alias" / "doc.pdf"}) {
        SCOPED_TRACE(target.string());
        ConfinedFile file;
        std::string error;
        ASSERT_TRUE(openConfinedFile(dir / "in", source, file, &error)) << error;
        errno = 0;
        EXPECT_FALSE(moveFromDescriptor(file.fd.get(), file.status, source, target, false, &error));
        EXPECT_EQ(errno, EEXIST) << error;
        EXPECT_EQ(readText(source), "checked");
        EXPECT_EQ(fs::hard_link_count(source), 1U);
    }
}

// Hides /proc from this process (a user and mount namespace of its own with
// an empty file system over it), as on a system without it; false where the
// system allows no such namespace.
bool withoutProc()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return false;
    }
    const auto put = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        return static_cast<bool>(out.flush());
    };
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

// Without /proc the open document is handed over as a private copy (in a
// folder of mode 0700, gone with the name), confinement still holds, and a
// move copies the opened file.
TEST_F(Beneath, WithoutProcTheNameIsAPrivateCopyAndTheMoveACopy)
{
    const auto code = exitCodeWithin(20, [&] {
        if (!withoutProc()) {
            return 77;
        }
        ConfinedFile file;
        std::string error;
        if (!openConfinedFile(dir / "in", dir / "in" / "sub" / "b.pdf", file, &error) ||
            openConfinedFile(dir / "in", dir / "in" / "folder-out" / "secret", file, &error)) {
            return 1;
        }
        if (!openConfinedFile(dir / "in", dir / "in" / "a.pdf", file, &error)) {
            return 2;
        }
        std::string copy;
        {
            DescriptorName name;
            if (!name.assign(file.fd.get(), &error) || !name.copied() || readText(name.path()) != "inside") {
                return 3;
            }
            copy = name.path();
            struct stat folder {};
            if (::stat(fs::path(copy).parent_path().c_str(), &folder) != 0 || (folder.st_mode & 0777) != 0700) {
                return 4;
            }
        }
        if (fs::exists(fs::path(copy).parent_path())) {
            return 5;
        }
        fs::remove(dir / "in" / "a.pdf");
        fs::create_symlink(dir / "outside" / "secret", dir / "in" / "a.pdf");
        if (!moveFromDescriptor(file.fd.get(), file.status, dir / "in" / "a.pdf", dir / "moved.pdf", false, &error) ||
            readText(dir / "moved.pdf") != "inside" || !fs::is_symlink(dir / "in" / "a.pdf")) {
            return 6;
        }
        return 0;
    });
    ASSERT_TRUE(code.has_value()) << "the call hung or crashed";
    if (*code == 77) {
        GTEST_SKIP() << "no user namespaces here";
    }
    EXPECT_EQ(*code, 0);
}

TEST(OutputMode, NeverWiderThanTheSourceNorTheUmask)
{
    const mode_t saved = ::umask(022);
    EXPECT_EQ(currentUmask(), 022U);
    struct Case {
        mode_t source;
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {S_IFREG | 0600, 022, 0600}, {S_IFREG | 0644, 022, 0644}, {S_IFREG | 0666, 022, 0644},
        {S_IFREG | 0755, 022, 0644}, {S_IFREG | 0644, 077, 0600}, {S_IFREG | 04640, 002, 0640},
    };
    for (const Case& c : cases) {
        ::umask(c.umask);
        struct stat st {};
        st.st_mode = c.source;
        EXPECT_EQ(outputModeOf(st), c.expected) << std::oct << c.source << " under " << c.umask;
    }
    ::umask(saved);
}

} // namespace
} // namespace zv::platform
