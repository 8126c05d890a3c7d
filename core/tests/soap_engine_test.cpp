// The web service connector's checks of what its spool database says: the
// document a task names, task ids, and the reason and location texts.

#include "engines/soap/CSOAPEngine.h"
#include "engines/spool/SpoolJournal.h"

#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using zv::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Parent folders are created first because an ofstream opens no file in a missing folder. The
// stream is a temporary, so the file is written and closed when the statement ends.
void Touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "%PDF-1.4\n";
}

} // namespace

TEST(SOAPEngine, SignsOnlyDocumentsReallyBelowTheSpoolFolderAndARoot)
{
    TempDir dir;
    const fs::path root = dir.path() / "spool";
    const fs::path spool = root / "e1";
    const fs::path outside = dir.path() / "outside";
    Touch(spool / "a.pdf");
    Touch(spool / "sub/b.pdf");
    Touch(root / "beside.pdf");
    Touch(outside / "o.pdf");
    fs::create_directories(root / "linked");
    // The links have names below the spool folder but targets outside the root, so only resolving
    // them tells them from real documents. The link at e2 does the same to a whole spool folder.
    fs::create_symlink(outside / "o.pdf", spool / "link.pdf");
    fs::create_directory_symlink(outside, spool / "out");
    fs::create_directory_symlink(outside, root / "e2");
    // A folder with a document's name: it exists and lies in the right place, so existence alone
    // must not be enough.
    fs::create_directory(spool / "folder.pdf");
    const std::vector<std::string> roots{root.string()};

    struct Case {
        const char* what;
        fs::path spoolDir;
        std::string local;
        fs::path expected; // empty: refused
    };
    // Two conditions are varied separately: the name must stay below the spool folder, and the
    // spool folder below a root. "sub/../a.pdf" is refused although it would end at the accepted
    // a.pdf, so comparing only the resolved path would not pass. "/sub/b.pdf" must be joined with
    // care, since appending an absolute fs::path replaces the left side.
    const Case cases[] = {
        {"a plain name", spool, "a.pdf", spool / "a.pdf"},
        {"a sub-folder", spool, "sub/b.pdf", spool / "sub/b.pdf"},
        {"an absolute name stays below the folder", spool, "/sub/b.pdf", spool / "sub/b.pdf"},
        {"up and out of the spool folder", spool, "../beside.pdf", {}},
        {"up and back in", spool, "sub/../a.pdf", {}},
        {"a link to a file outside", spool, "link.pdf", {}},
        {"a folder link outside", spool, "out/o.pdf", {}},
        {"a missing file", spool, "missing.pdf", {}},
        {"a folder", spool, "folder.pdf", {}},
        {"an empty name", spool, "", {}},
        {"a spool folder outside the roots", outside, "o.pdf", {}},
        {"a spool folder linked out of the roots", root / "e2", "o.pdf", {}},
        {"a spool folder that is relative", fs::path("spool/e1"), "a.pdf", {}},
        {"no spool folder", fs::path(), "a.pdf", {}},
    };
    for (const auto& c : cases) {
        const std::string got = CSOAPEngine::ConfineDocument(roots, c.spoolDir.string(), c.local);
        // An accepted document comes back as its canonical path, which also holds if the temporary
        // folder is itself reached through a link. canonical throws for a missing path, so refused
        // cases skip it.
        const std::string expected = c.expected.empty() ? "" : fs::canonical(c.expected).string();
        EXPECT_EQ(got, expected) << c.what;
    }
    // An empty list of roots permits nothing, even for the name that the first case accepts.
    EXPECT_EQ(CSOAPEngine::ConfineDocument({}, spool.string(), "a.pdf"), "") << "no roots";
}

TEST(SOAPEngine, ReadsTaskIdsAsPositive32BitNumbersOnly)
{
    // 2147483647 is the largest 32-bit signed value and passes; one more must give nothing instead
    // of wrapping. The whole text has to be the number, so blanks on either side or a trailing
    // letter refuse it. The last case is a NULL column.
    const struct {
        std::optional<std::string> text;
        std::optional<int> id;
    } cases[] = {
        {"1", 1},        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"0", std::nullopt},
        {"-3", std::nullopt}, {" 4", std::nullopt},  {"5 ", std::nullopt},         {"6x", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt},    {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSOAPEngine::ParseId(c.text), c.id) << c.text.value_or("NULL");
    }
}

TEST(SOAPEngine, CleansReasonAndLocationWithoutTouchingTheirText)
{
    // Each control character becomes one blank and blanks at the end go: "Berlin\r\n" ends as
    // "Berlin", while leading blanks stay. Of the escape sequence only its first byte is replaced.
    // Percent signs pass unchanged, and so do the umlauts, whose UTF-8 bytes are negative where
    // char is signed and must not count as control characters.
    const struct {
        std::optional<std::string> text;
        std::string clean;
    } cases[] = {
        {"Approved   ", "Approved"},
        {"  leading stays", "  leading stays"},
        {"Line\nForged", "Line Forged"},
        {"Berlin\r\n", "Berlin"},
        {"tab\there", "tab here"},
        {"\x1b[31mred", " [31mred"},
        {"100% %s %d", "100% %s %d"},
        {"Geprüft für Müller", "Geprüft für Müller"},
        {"   ", ""},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSOAPEngine::CleanText(c.text), c.clean) << c.text.value_or("NULL");
    }
}

TEST(SOAPEngine, RefusesToInitialiseWithoutACore)
{
    CSOAPEngine engine;
    // The failed Initialize must leave an object on which Sign can still be called and answers
    // with its own code.
    EXPECT_EQ(engine.Initialize(nullptr), 2);
    SignResultDescriptor result;
    EXPECT_EQ(engine.Sign("/any/file.pdf", &result), 6);
}

// Settling after a kill depends on how far the database claim came (made
// in its transaction, with or without the transaction's id; committed): the
// marks must survive the journal's rewrite at each opening, and a claim of a
// task without entry is no entry.
TEST(SOAPEngine, JournalKeepsTheClaimAcrossReopenings)
{
    TempDir dir;
    const auto file = dir.path() / "state/soap.journal";
    // Round 0 writes, round 1 reads after one reopening, and round 2 reads what the opening in
    // round 1 left behind. The journal is destroyed at the end of each round, also through the
    // continue, so no two are open together.
    for (int round = 0; round < 3; ++round) {
        Zorvalis::Engines::SpoolJournal journal;
        ASSERT_TRUE(journal.Open(file, nullptr));
        if (round == 0) {
            ASSERT_TRUE(journal.Begin(1, "/spool/claimed.pdf", "AA"));
            // 4294967301 is 2^32 + 5, so an id cut to 32 bits would come back as 5 and fail the
            // comparison below.
            ASSERT_TRUE(journal.Claimed(1, 4294967301LL));
            ASSERT_TRUE(journal.Committed(1));
            ASSERT_TRUE(journal.Begin(2, "/spool/unclaimed.pdf", "BB"));
            // Task 3 was never begun: both calls still report success, but must add no entry.
            ASSERT_TRUE(journal.Claimed(3));
            ASSERT_TRUE(journal.Committed(3));
            ASSERT_TRUE(journal.Begin(4, "/spool/uncommitted.pdf", "CC"));
            ASSERT_TRUE(journal.Claimed(4));
            continue;
        }
        const auto entries = journal.Entries();
        // Tasks 1, 2 and 4 remain, in the order they were begun. The assertion stops the test
        // before the indexes below could run past the end.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[0].claimed);
        EXPECT_TRUE(entries[0].committed);
        EXPECT_EQ(entries[0].claimTransaction, 4294967301LL);
        EXPECT_FALSE(entries[1].claimed);
        EXPECT_FALSE(entries[1].committed);
        EXPECT_TRUE(entries[2].claimed);
        EXPECT_FALSE(entries[2].committed);
        // Task 4 was claimed without an id, so its mark is set while the id stays absent instead
        // of reading as 0.
        EXPECT_FALSE(entries[2].claimTransaction.has_value());
    }
}
