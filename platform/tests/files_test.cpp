#include "zvplatform/files.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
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
            ASSERT_TRUE(atomicWriteFile(file, std::string("second\0binary", 13), mode, &error)) << error;
            EXPECT_EQ(readText(file), std::string("second\0binary", 13));
            EXPECT_EQ(modeOf(file), mode) << std::oct << "mode " << mode << " umask " << mask;
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"settings.ini"});
            std::filesystem::remove(file);
        }
    }
}

TEST_F(AtomicWrite, WriteFailingHalfWayLeavesOldFileAndNoTemporary)
{
    const auto file = dir / "registry.ini";
    writeText(file, "old content");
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

TEST(ReadWholeFile, ReadsLargeBinaryContent)
{
    TempDir dir;
    std::string content;
    for (std::size_t i = 0; i < 300000; ++i) {
        content.push_back(static_cast<char>(i % 251));
    }
    writeText(dir / "data", content);
    std::string read = "previous";
    ASSERT_TRUE(readWholeFile(dir / "data", read));
    EXPECT_EQ(read, content);

    writeText(dir / "empty", "");
    ASSERT_TRUE(readWholeFile(dir / "empty", read));
    EXPECT_TRUE(read.empty());
}

TEST(ReadWholeFile, FailuresTellPathAndErrno)
{
    TempDir dir;
    std::string content = "untouched";
    std::string error;
    EXPECT_FALSE(readWholeFile(dir / "missing", content, &error));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_EQ(content, "untouched");

    EXPECT_FALSE(readWholeFile(dir.path(), content, &error)); // a folder
    EXPECT_EQ(content, "untouched");
}

TEST(MakeDirectories, CreatesParentsAndGivesLastTheMode)
{
    TempDir dir;
    ScopedUmask umask(077);
    const auto target = dir / "a" / "b" / "c";
    std::string error;
    ASSERT_TRUE(makeDirectories(target, 0750, &error)) << error;
    EXPECT_EQ(modeOf(target), 0750u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));

    // Existing folders stay as they are; a trailing separator is harmless.
    std::filesystem::permissions(target, std::filesystem::perms::owner_all);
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
