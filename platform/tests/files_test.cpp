/*
 * Exercises writing, reading and folder creation on real files in a temporary folder. A writer is
 * opened for a target, filled with append or writeAt, and ended by commit, by commitNew or by
 * being abandoned; the tests then look at the target's bytes, its mode and the names in the
 * folder, so that a leftover temporary file shows up. The reading and folder tests check results
 * and failures, where errno must be looked at right after the failing call and output arguments
 * must keep their old value. Limits and umasks are set through scoped objects around the calls
 * they concern.
 */
#include "zvplatform/files.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <span>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <tuple>
#include <vector>

namespace zv::platform {
namespace {

using test::listFolder;
using test::modeOf;
using test::readText;
using test::ScopedFileSizeLimit;
using test::ScopedUmask;
using test::TempDir;
using test::writeText;

// The folder takes files without a name (O_TMPFILE).
bool anonymousFiles(const std::filesystem::path& folder)
{
    // The probe creates a file that has no name, so closing the descriptor is enough to get rid of
    // it and the folder listing stays as it was.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

class AtomicWrite : public testing::Test {
protected:
    TempDir dir;
};

TEST_F(AtomicWrite, CreatesAndReplacesWithExactModeAndNoTemporaryLeft)
{
    // Without umask the requested mode must come out as it is, and with a
    // strict one the requested bits must not be lost.
    for (const mode_t mask : {mode_t{0}, mode_t{077}}) {
        ScopedUmask umask(mask);
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
            const auto file = dir / "settings.ini";
            ASSERT_TRUE(atomicWriteFile(file, "first", mode));
            std::string error;
            // The length is passed because the text holds a NUL: 6 + 1 + 6 = 13 bytes. Built from
            // the bare literal, the string would end after "second" and the test would not notice
            // a writer that stops at a NUL.
            ASSERT_TRUE(atomicWriteFile(file, std::string("second\0binary", 13), mode, &error)) << error;
            EXPECT_EQ(readText(file), std::string("second\0binary", 13));
            EXPECT_EQ(modeOf(file), mode) << std::oct << "mode " << mode << " umask " << mask;
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"settings.ini"});
            // Without this removal the next mode would start by replacing a file and creation
            // would be tested for the first mode only.
            std::filesystem::remove(file);
        }
    }
}

TEST_F(AtomicWrite, WriteFailingHalfWayLeavesOldFileAndNoTemporary)
{
    const auto file = dir / "registry.ini";
    writeText(file, "old content");
    // 256 KiB against a limit of 4096 bytes makes the write fail after some bytes may already have
    // gone to the temporary file. The limit is confined to the inner block so that the checks
    // below run without it.
    const std::string big(256 * 1024, 'x');
    std::string error;
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(atomicWriteFile(file, big, 0600, &error));
    }
    EXPECT_NE(error.find("registry.ini"), std::string::npos) << error;
    EXPECT_EQ(readText(file), "old content");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"registry.ini"});
}

TEST_F(AtomicWrite, RenameFailingRemovesTemporary)
{
    // A non-empty folder cannot be replaced by a file, not even by root.
    const auto target = dir / "occupied";
    std::filesystem::create_directory(target);
    writeText(target / "inside", "kept");
    std::string error;
    // The contents can be written here; it is the last step, giving the file the target's name,
    // that the non-empty folder prevents. The temporary file must be cleaned up at that late point
    // too.
    EXPECT_FALSE(atomicWriteFile(target, "new", 0600, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(target / "inside"), "kept");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"occupied"});
}

TEST_F(AtomicWrite, ParentIsRegularFile)
{
    const auto parent = dir / "plain";
    writeText(parent, "unchanged");
    std::string error;
    EXPECT_FALSE(atomicWriteFile(parent / "child.ini", "x", 0600, &error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    EXPECT_EQ(readText(parent), "unchanged");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"plain"});
}

TEST_F(AtomicWrite, StreamsPatchesAndCommits)
{
    const auto file = dir / "signed.pdf";
    writeText(file, "old");
    AtomicWriter writer;
    ASSERT_TRUE(writer.open(file, FileMode::exact(0640))) << writer.error();
    ASSERT_TRUE(writer.append("head <0000> tail"));
    // Offset 6 is the first zero, just after "head <". Four bytes are overwritten in place, so the
    // size stays at the 16 bytes that were appended; a patch must not count as growth.
    ASSERT_TRUE(writer.writeAt(6, std::string_view("beef")));
    EXPECT_EQ(writer.size(), 16u);
    // Nothing is seen at the target before the commit, nor any other name
    // where the folder takes a file without one.
    EXPECT_EQ(readText(file), "old");
    // Where the folder refuses files without a name, the writer works under a hidden name beside
    // the target, and a listing taken before the commit would rightly show two entries.
    if (anonymousFiles(dir.path())) {
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"signed.pdf"});
    }
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(readText(file), "head <beef> tail");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"signed.pdf"});
}

TEST_F(AtomicWrite, AbandonedWriterLeavesTargetAndNoTemporary)
{
    const auto file = dir / "out.p7s";
    writeText(file, "old");
    {
        // Leaving the block without a commit is the case under test: the destructor has to drop
        // the half-written file and leave the target alone.
        AtomicWriter writer;
        ASSERT_TRUE(writer.open(file, FileMode::exact(0600)));
        ASSERT_TRUE(writer.append("half of it"));
    }
    {
        AtomicWriter writer;
        ASSERT_TRUE(writer.open(dir / "new.p7s", FileMode::exact(0600)));
        // After the move two writer objects are destroyed, but just one of them holds the
        // unfinished file. The append shows that the new owner can go on writing; the folder
        // listing below shows that neither destructor leaves or commits anything.
        AtomicWriter moved(std::move(writer));
        ASSERT_TRUE(moved.append("x"));
    }
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.p7s"});
}

// A process killed at any point before its commit, or after it, leaves
// the old file or the new one and no other name in the folder.
TEST_F(AtomicWrite, KilledWriterLeavesNoTemporary)
{
    // With a named temporary, a killed process does leave that name behind, so the promise tested
    // here holds only where the folder takes files without one.
    if (!anonymousFiles(dir.path())) {
        GTEST_SKIP() << "the test folder takes no files without a name";
    }
    enum class Stop { AfterOpen, AfterWrite, AfterCommit, AfterCommitNew };
    for (const Stop stop : {Stop::AfterOpen, Stop::AfterWrite, Stop::AfterCommit, Stop::AfterCommitNew}) {
        const auto file = dir / "signed.pdf";
        const auto fresh = dir / "fresh.pdf";
        // Every round starts from the same state, since the AfterCommit round leaves new contents
        // in the first file and the AfterCommitNew round leaves the second file behind.
        writeText(file, "old");
        std::filesystem::remove(fresh);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicWriter writer;
            // commitNew refuses a name that is taken, so that round writes to the fresh name while
            // the old file just has to stay untouched.
            bool ok = writer.open(stop == Stop::AfterCommitNew ? fresh : file, FileMode::usual());
            if (ok && stop != Stop::AfterOpen) {
                ok = writer.append("new contents");
            }
            if (ok && stop == Stop::AfterCommit) {
                ok = writer.commit();
            } else if (ok && stop == Stop::AfterCommitNew) {
                ok = writer.commitNew();
            }
            // A failed step ends the child with an exit code, while success ends it by SIGKILL, so
            // the parent can tell the two apart with WIFSIGNALED. SIGKILL cannot be caught and no
            // destructor runs, so the writer gets no chance to clean up.
            if (!ok) {
                ::_exit(1);
            }
            ::kill(::getpid(), SIGKILL);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "stop " << static_cast<int>(stop) << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(readText(file), stop == Stop::AfterCommit ? "new contents" : "old");
        if (stop == Stop::AfterCommitNew) {
            EXPECT_EQ(readText(fresh), "new contents");
            EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"fresh.pdf", "signed.pdf"}));
        } else {
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"signed.pdf"})
                << "stop " << static_cast<int>(stop);
        }
    }
}

TEST_F(AtomicWrite, UsualModeFollowsUmaskOrTheReplacedFile)
{
    ScopedUmask umask(027);
    const auto fresh = dir / "fresh.pdf";
    AtomicWriter writer;
    ASSERT_TRUE(writer.open(fresh, FileMode::usual()) && writer.append("1") && writer.commit()) << writer.error();
    // A new file starts from 0666, and the umask takes its bits away: 0666 without 027 is 0640.
    EXPECT_EQ(modeOf(fresh), 0640u);

    const auto replaced = dir / "replaced.pdf";
    writeText(replaced, "old");
    // 0604 cannot result from this umask, which would give 0640, so finding it after the commit
    // proves that the mode came from the replaced file.
    ASSERT_EQ(::chmod(replaced.c_str(), 0604), 0);
    ASSERT_TRUE(writer.open(replaced, FileMode::usual()) && writer.append("2") && writer.commit()) << writer.error();
    EXPECT_EQ(modeOf(replaced), 0604u);
    EXPECT_EQ(readText(replaced), "2");
}

TEST_F(AtomicWrite, CommitNewNeverReplaces)
{
    const auto file = dir / "secret.key";
    writeText(file, "first");
    AtomicWriter writer;
    ASSERT_TRUE(writer.open(file, FileMode::exact(0600)) && writer.append("second"));
    // The failed commit must also give up the temporary file and leave the writer ready for
    // another open, which the second half of the test relies on. errno is compared first, before
    // reading the file can change it.
    EXPECT_FALSE(writer.commitNew());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readText(file), "first");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"secret.key"});

    const auto other = dir / "other.key";
    ASSERT_TRUE(writer.open(other, FileMode::exact(0600)) && writer.append("third") && writer.commitNew());
    EXPECT_EQ(readText(other), "third");
    EXPECT_EQ(modeOf(other), 0600u);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"other.key", "secret.key"}));
}

TEST(ReadFile, ReadsLargeBinaryContent)
{
    TempDir dir;
    std::string content;
    // The bytes repeat every 251 positions. As 251 is odd, a block whose size is a power of two
    // does not end on a repeat, so a block read twice or left out changes the content.
    for (std::size_t i = 0; i < 300000; ++i) {
        content.push_back(static_cast<char>(i % 251));
    }
    writeText(dir / "data", content);
    // The old text must be replaced, not appended to. The empty file further down checks the same
    // for a read that delivers no bytes, with a limit of 0 that an empty file still meets.
    std::string read = "previous";
    ASSERT_TRUE(readFile(dir / "data", content.size(), read));
    EXPECT_EQ(read, content);

    writeText(dir / "empty", "");
    ASSERT_TRUE(readFile(dir / "empty", 0, read));
    EXPECT_TRUE(read.empty());
}

TEST(ReadFile, FailuresTellPathAndErrno)
{
    TempDir dir;
    std::string content = "untouched";
    std::string error;
    EXPECT_FALSE(readFile(dir / "missing", 100, content, &error));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(content, "untouched");

    EXPECT_FALSE(readFile(dir.path(), 100, content, &error)); // a folder
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(content, "untouched");
}

TEST(ReadFile, RefusesMoreThanTheLimit)
{
    TempDir dir;
    writeText(dir / "cert.pem", "0123456789");
    std::string content = "untouched";
    std::string error;
    EXPECT_TRUE(readFile(dir / "cert.pem", 10, content, &error)) << error;
    EXPECT_EQ(content, "0123456789");

    content = "untouched";
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9. The refusal must
    // come as an error with the output unchanged, not as the first nine bytes.
    EXPECT_FALSE(readFile(dir / "cert.pem", 9, content, &error));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_NE(error.find("cert.pem"), std::string::npos) << error;
    EXPECT_NE(error.find("larger than 9 bytes"), std::string::npos) << error;
    EXPECT_EQ(content, "untouched");

    std::array<char, 10> buffer{};
    std::size_t length = 0;
    EXPECT_TRUE(readFile(dir / "cert.pem", buffer, length));
    EXPECT_EQ(std::string(buffer.data(), length), "0123456789");
    // The buffer's own size serves as the limit in this form. A span of 9 over the ten-byte array
    // makes the same file one byte too large.
    EXPECT_FALSE(readFile(dir / "cert.pem", std::span(buffer.data(), 9), length, &error));
    EXPECT_EQ(errno, EFBIG);
}

TEST(ReadFile, LeadingBytesStopAtTheCountOrTheEnd)
{
    TempDir dir;
    writeText(dir / "doc.pdf", "%PDF-1.7\n");
    writeText(dir / "empty", "");
    // A file shorter than the count is no failure: asking for 64 bytes of the nine-byte document
    // yields all nine. A count of 0 and an empty file both succeed with an empty result that
    // replaces the old text.
    const std::vector<std::tuple<std::filesystem::path, std::size_t, std::string>> cases = {
        {dir / "doc.pdf", 5, "%PDF-"},
        {dir / "doc.pdf", 64, "%PDF-1.7\n"},
        {dir / "doc.pdf", 0, ""},
        {dir / "empty", 4, ""},
    };
    for (const auto& [file, count, expected] : cases) {
        std::string head = "untouched";
        EXPECT_TRUE(readLeading(file, count, head)) << file << " " << count;
        EXPECT_EQ(head, expected) << file << " " << count;
    }
    std::string head = "untouched";
    std::string error;
    EXPECT_FALSE(readLeading(dir / "missing", 4, head, &error));
    EXPECT_FALSE(readLeading(dir.path(), 4, head, &error));
    EXPECT_EQ(head, "untouched");
}

// A FIFO without a writer in place of a file: every way in fails at once
// (EINVAL) instead of waiting for a writer that never comes. Each call runs
// in a child that an alarm ends, so that a regression fails, not hangs.
TEST(ReadFile, FifoFailsAtOnce)
{
    TempDir dir;
    const auto fifo = dir / "settings.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"readFile", [&] { std::string c; return readFile(fifo, 1000, c); }},
        {"readFile into a buffer",
         [&] {
             std::array<char, 64> buffer{};
             std::size_t length = 0;
             return readFile(fifo, buffer, length);
         }},
        {"openRegularFile", [&] { return openRegularFile(fifo).valid(); }},
        {"readLeading", [&] { std::string h; return readLeading(fifo, 4, h); }},
    };
    for (const auto& [name, call] : calls) {
        // The call runs before errno is compared, so the value belongs to it. The child answers 0
        // only for a refusal with EINVAL; a code that is present but not 0 means a wrong answer,
        // and a missing code means the child did not end by itself.
        const auto code = test::exitCodeWithin(10, [&] { return !call() && errno == EINVAL ? 0 : 1; });
        EXPECT_EQ(code, 0) << name << (code ? " did not refuse the FIFO" : " blocked on the FIFO");
    }
}

TEST(MakeDirectories, CreatesParentsAndGivesLastTheMode)
{
    TempDir dir;
    // This umask would cut 0750 down to 0700 if the mode were merely passed to mkdir, so the exact
    // result shows that the last folder's mode does not depend on it.
    ScopedUmask umask(077);
    const auto target = dir / "a" / "b" / "c";
    std::string error;
    ASSERT_TRUE(makeDirectories(target, 0750, &error)) << error;
    EXPECT_EQ(modeOf(target), 0750u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));

    // Existing folders stay as they are; a trailing separator is harmless.
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
    // The folder was set to 0700 just before, and the call asks for 0755. Success with 0700 still
    // in place shows that an existing folder is accepted without changing its mode.
    EXPECT_TRUE(makeDirectories(target.string() + "/", 0755));
    EXPECT_EQ(modeOf(target), 0700u);
}

TEST(MakeDirectories, RegularFileInTheWayFails)
{
    TempDir dir;
    writeText(dir / "file", "x");
    std::string error;
    EXPECT_FALSE(makeDirectories(dir / "file", 0700, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(makeDirectories(dir / "file" / "sub", 0700, &error));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(makeDirectories("", 0700));
}

} // namespace
} // namespace zv::platform
