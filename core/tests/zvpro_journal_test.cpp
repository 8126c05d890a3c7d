// The spool engines' journal (what survives a kill, a torn line, a second
// station on the same file), the lock files beside an SQLite spool database,
// the task ids a node accepts, and the spool roots of the installation
// settings.

#include "engines/spool/SpoolJournal.h"
#include "engines/spool/SpoolLockFile.h"
#include "engines/zvpro/CZvProEngine.h"

#include "zorvalis/config/InstallationSettings.h"

#include "test_util.h"

#include <zvplatform/unique_fd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using Zorvalis::Engines::SpoolJournal;
using Zorvalis::Engines::SpoolLockFile;
using zv::test::ScopedEnv;
using zv::test::TempDir;

namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(SpoolJournal, OpenEntriesSurviveAReopenAndClosedOnesAreDropped)
{
    TempDir dir;
    const auto file = dir / "state/node.journal";
    {
        SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        // Signed, result recorded, killed before the status.
        ASSERT_TRUE(journal.Begin(1, "/spool/a b\nc.pdf", "AA"));
        ASSERT_TRUE(journal.Result(1, "BB"));
        // Status decided, update failed.
        ASSERT_TRUE(journal.Begin(2, "/spool/two.pdf", ""));
        ASSERT_TRUE(journal.Outcome(2, 4));
        // Finished.
        ASSERT_TRUE(journal.Begin(3, "/spool/three.pdf", "CC"));
        ASSERT_TRUE(journal.Outcome(3, 3));
        ASSERT_TRUE(journal.Done(3));
    }
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    SpoolJournal journal;
    ASSERT_TRUE(journal.Open(file, nullptr));
    const auto entries = journal.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].task, 1);
    EXPECT_EQ(entries[0].path, "/spool/a b\nc.pdf");
    EXPECT_EQ(entries[0].before, "AA");
    EXPECT_EQ(entries[0].result, "BB");
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[1].task, 2);
    EXPECT_EQ(entries[1].before, "");
    EXPECT_FALSE(entries[1].result.has_value());
    EXPECT_EQ(entries[1].status, 4);
    EXPECT_FALSE(journal.Find(3).has_value());
    // The reopening rewrote the file without the closed entry.
    EXPECT_EQ(ReadAll(file).find("three"), std::string::npos);
}

TEST(SpoolJournal, ATornLastLineIsNotTaken)
{
    TempDir dir;
    const auto file = dir / "node.journal";
    {
        SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        ASSERT_TRUE(journal.Begin(7, "/spool/x.pdf", "AA"));
    }
    // A kill in the middle of the next line: its step was never taken.
    std::ofstream(file, std::ios::app) << "R 7 B";
    {
        SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        const auto entry = journal.Find(7);
        ASSERT_TRUE(entry.has_value());
        EXPECT_FALSE(entry->result.has_value());
        // Lines written after the torn one are read whole.
        ASSERT_TRUE(journal.Result(7, "BB"));
    }
    SpoolJournal again;
    ASSERT_TRUE(again.Open(file, nullptr));
    EXPECT_EQ(again.Find(7)->result, "BB");
}

// Dropping the closed entries replaces the file whole: until the new one
// takes its name the old one stays as it was, so that a kill on the way
// cannot leave a journal without the open entries. The new file is the one
// locked and written to.
TEST(SpoolJournal, TheRewriteReplacesTheFileAndKeepsItLocked)
{
    TempDir dir;
    const auto file = dir / "node.journal";
    {
        SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        ASSERT_TRUE(journal.Begin(1, "/spool/one.pdf", "AA"));
        ASSERT_TRUE(journal.Claimed(1, 4711));
        ASSERT_TRUE(journal.Begin(2, "/spool/two.pdf", "BB"));
        ASSERT_TRUE(journal.Done(2));
    }
    const std::string before = ReadAll(file);
    const zv::platform::UniqueFd old(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(old.valid());
    {
        SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        SpoolJournal second;
        EXPECT_FALSE(second.Open(file, nullptr));
        ASSERT_TRUE(journal.Committed(1));
    }
    std::string kept(before.size() + 1, '\0');
    EXPECT_EQ(::pread(old.get(), kept.data(), kept.size(), 0), static_cast<ssize_t>(before.size()));
    kept.resize(before.size());
    EXPECT_EQ(kept, before);
    EXPECT_EQ(ReadAll(file), "B 1 AA 2f73706f6f6c2f6f6e652e706466\nC 1 4711\nK 1\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Nothing of the rewrite stays beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(SpoolJournal, ASecondStationCannotTakeTheSameFile)
{
    TempDir dir;
    SpoolJournal first;
    ASSERT_TRUE(first.Open(dir / "node.journal", nullptr));
    SpoolJournal second;
    std::string error;
    EXPECT_FALSE(second.Open(dir / "node.journal", &error));
    EXPECT_NE(error.find("node.journal"), std::string::npos);
}

// Each SpoolLockFile opens the file on its own, as a second station would:
// an exclusive lock keeps every other out; shared ones go together, and one
// of them becomes exclusive only once it is alone, staying shared before.
TEST(SpoolLockFile, OneExclusiveHolderOrSharedOnesThatKnowWhetherTheyAreAlone)
{
    TempDir dir;
    const auto file = SpoolLockFile::FileFor(dir / "spool.db", "node-1-7");
    EXPECT_EQ(file, dir / "spool.db.zorvalis-node-1-7.lock");
    std::string error;
    {
        SpoolLockFile first;
        SpoolLockFile second;
        ASSERT_EQ(first.Lock(file, false, &error), SpoolLockFile::Outcome::Taken) << error;
        EXPECT_EQ(second.Lock(file, false, &error), SpoolLockFile::Outcome::HeldElsewhere);
        EXPECT_FALSE(second.Held());
    }
    // The holder gone, its lock is gone with it; the file stays.
    SpoolLockFile one;
    SpoolLockFile other;
    ASSERT_EQ(one.Lock(file, true, &error), SpoolLockFile::Outcome::Taken) << error;
    ASSERT_EQ(other.Lock(file, true, &error), SpoolLockFile::Outcome::Taken) << error;
    EXPECT_FALSE(one.TryExclusive());
    EXPECT_FALSE(other.TryExclusive());
    SpoolLockFile third;
    EXPECT_EQ(third.Lock(file, false, &error), SpoolLockFile::Outcome::HeldElsewhere);
    other = SpoolLockFile();
    EXPECT_TRUE(one.TryExclusive());
    EXPECT_EQ(third.Lock(file, false, &error), SpoolLockFile::Outcome::HeldElsewhere);
    one.Share();
    EXPECT_EQ(third.Lock(file, true, &error), SpoolLockFile::Outcome::Taken) << error;

    EXPECT_EQ(SpoolLockFile().Lock(dir / "missing" / "x.lock", true, &error), SpoolLockFile::Outcome::Failed);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(SpoolJournal, TheInstanceIdNamesNoOtherFolder)
{
    ScopedEnv state("XDG_STATE_HOME", "/state");
    const struct {
        std::string id;
        std::string file;
    } cases[] = {
        {"node7", "/state/halvorn/zorvalis/node7.journal"},
        {"", "/state/halvorn/zorvalis/default.journal"},
        {"../../etc/x", "/state/halvorn/zorvalis/_._.._etc_x.journal"},
        {".hidden", "/state/halvorn/zorvalis/_hidden.journal"},
        {"a b/c", "/state/halvorn/zorvalis/a_b_c.journal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpoolJournal::FileFor(c.id).string(), c.file) << c.id;
    }
}

TEST(ZvProTaskIds, OnlyPositiveWholeNumbersOf32BitsAreTaken)
{
    const struct {
        std::optional<std::string> text;
        std::optional<int> id;
    } cases[] = {
        {"1", 1},        {"2147483647", 2147483647}, {"007", 7},           {"2147483648", std::nullopt},
        {"0", std::nullopt},  {"-1", std::nullopt},  {"+5", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt}, {"5x", std::nullopt},  {"abc", std::nullopt}, {"", std::nullopt},
        {std::nullopt, std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZvProEngine::ParseId(c.text), c.id) << c.text.value_or("NULL");
    }
}

TEST(SpoolRoots, TheEnvironmentOverridesTheFileAndOnlyAbsoluteFoldersCount)
{
    TempDir dir;
    const auto conf = dir / "zorvalis.conf";
    ScopedEnv file("ZV_INSTALLATION_CONF", conf.string());
    ScopedEnv roots("ZORVALIS_SPOOL_ROOTS", std::nullopt);
    using Zorvalis::Configuration::SpoolRoots;
    using Roots = std::vector<std::string>;

    EXPECT_EQ(SpoolRoots(), Roots{}) << "no file";
    std::ofstream(conf) << "SpoolRoots=\n";
    EXPECT_EQ(SpoolRoots(), Roots{});
    std::ofstream(conf) << "SpoolRoots=/srv/a:relative::/srv/b\n";
    EXPECT_EQ(SpoolRoots(), (Roots{"/srv/a", "/srv/b"}));
    {
        ScopedEnv overridden("ZORVALIS_SPOOL_ROOTS", "/env/one");
        EXPECT_EQ(SpoolRoots(), Roots{"/env/one"});
    }
    {
        ScopedEnv empty("ZORVALIS_SPOOL_ROOTS", "");
        EXPECT_EQ(SpoolRoots(), (Roots{"/srv/a", "/srv/b"})) << "an empty variable counts as unset";
    }
}
