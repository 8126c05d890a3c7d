// The text index connector's line format, and the index processor on real
// folders: claim by rename, spool files, lines put back, crash leftovers.

#include "engines/kofax/CKofaxIndexProcessor.h"
#include "engines/kofax/CKofaxIndexReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Builds one index line of 17 quoted fields: the batch class twice, seven pairs of label and
// value, and the file path last. Date, operator and document class are fixed, and no line end is
// added.
std::string line(const std::string& cls, const std::string& id, const std::string& time, const std::string& name,
                 const std::string& size, const std::string& path)
{
    return "\"" + cls + "\",\"" + cls + "\",\"{Dokument-ID}\",\"" + id + "\",\"{Stapelerstellungszeit}\",\"" + time +
           "\",\"{Stapelerstellungsdatum}\",\"02.05.2013\",\"{Stapelname}\",\"" + name +
           "\",\"{Name der Bedienungsperson}\",\"op\",\"{Dokumentenklassenname}\",\"Rechnung\",\"{Stapelgroesse}\",\"" +
           size + "\",\"" + path + "\"";
}

TEST(KofaxIndexLine, ParseEntryTakesRequiredFieldsAndSize)
{
    struct Case {
        std::string text;
        bool valid;
        int size;
    };
    // The size is read like a leading number: blanks are skipped, a sign counts, and reading stops
    // at the first other character, so " -2x" gives -2. Without digits, or beyond the range of
    // int, it is 0 and the line stays valid. An empty time is accepted, but class, document ID and
    // path must not be empty. Both shortened lines are cut off before the path field.
    const Case cases[] = {
        {line("Inv", "7", "14:03", "B1", "2", "/in/a.pdf"), true, 2},
        {line("Inv", "7", "14:03", "B1", "0003", "/in/a.pdf"), true, 3},
        {line("Inv", "7", "14:03", "B1", " -2x", "/in/a.pdf"), true, -2},
        {line("Inv", "7", "14:03", "B1", "abc", "/in/a.pdf"), true, 0},
        {line("Inv", "7", "14:03", "B1", "99999999999", "/in/a.pdf"), true, 0},
        {line("Inv", "7", "", "B1", "1", "/in/a.pdf"), true, 1},
        {line("", "7", "14:03", "B1", "1", "/in/a.pdf"), false, 0},
        {line("Inv", "", "14:03", "B1", "1", "/in/a.pdf"), false, 0},
        {line("Inv", "7", "14:03", "B1", "1", ""), false, 0},
        {line("Inv", "7", "14:03", "B1", "1", "/in/a.pdf").substr(0, 60), false, 0},
        {line("Inv", "7", "14:03", "B1", "1", "/in/a.pdf\x01").substr(0, 150) + "\"/unterminated", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto entry = CKofaxIndexReader::ParseEntry(c.text);
        ASSERT_EQ(entry.has_value(), c.valid) << c.text;
        if (entry) {
            EXPECT_EQ(entry->declaredSize, c.size) << c.text;
        }
    }
    // The table above compares only the size, so this line checks which field ends up in which
    // member.
    const auto e = CKofaxIndexReader::ParseEntry(line("Inv", "7", "14:03", "B1", "2", "/in/a.pdf"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->batchClassName, "Inv");
    EXPECT_EQ(e->documentId, "7");
    EXPECT_EQ(e->creationTime, "14:03");
    EXPECT_EQ(e->creationDate, "02.05.2013");
    EXPECT_EQ(e->batchName, "B1");
    EXPECT_EQ(e->operatorName, "op");
    EXPECT_EQ(e->documentClassName, "Rechnung");
    EXPECT_EQ(e->filePath, "/in/a.pdf");
}

TEST(KofaxIndexLine, GluedEntriesSplitAfterTheLastFieldAndEmptyFieldsStay)
{
    // The empty time puts two quotes side by side inside the line. That pair must not be taken for
    // the border between two entries.
    const std::string a = line("Inv", "1", "", "B1", "2", "/in/a.pdf");
    const std::string b = line("Inv", "2", "14:03", "b1", "2", "/in/b.pdf");
    // Joined without a separator, the closing quote of the first path touches the opening quote of
    // the next class. The cut falls between them, and both pieces must keep their full text.
    const auto pieces = CKofaxIndexReader::TokenizeEntryLines(a + b);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], a);
    EXPECT_EQ(pieces[1], b);
    EXPECT_TRUE(CKofaxIndexReader::ParseEntry(pieces[0]));
    EXPECT_TRUE(CKofaxIndexReader::ParseEntry(pieces[1]));
    // Text between the glued entries (a comma) is dropped with the cut.
    EXPECT_EQ(CKofaxIndexReader::TokenizeEntryLines(a + "," + b).size(), 2u);
    // Two touching quoted texts are not enough for a cut, since no complete entry ends there.
    EXPECT_EQ(CKofaxIndexReader::TokenizeEntryLines("\"a\"\"b\"").size(), 1u);
    EXPECT_TRUE(CKofaxIndexReader::TokenizeEntryLines("").empty());
}

TEST(KofaxIndexLine, LinesEndInCrLfOrLfAndLatin1IsDecoded)
{
    // The encoding is decided per line. The byte fc is not valid UTF-8, so that line is read as
    // Latin-1 and becomes c3 bc, while the last line is valid UTF-8 already and stays as it is.
    const auto lines = CKofaxIndexReader::SplitLines("one\r\ntwo\nM\xfcller\r\nG\xc3\xbcnter");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "M\xc3\xbcller");
    EXPECT_EQ(lines[3], "G\xc3\xbcnter");
    // A line end after the last line adds no empty line, but an empty line in the middle is kept
    // and counted.
    EXPECT_EQ(CKofaxIndexReader::SplitLines("x\n").size(), 1u);
    EXPECT_EQ(CKofaxIndexReader::SplitLines("x\n\ny").size(), 3u);
}

TEST(KofaxIndexLine, WrittenLineReadsBackToTheSameEntry)
{
    const CKofaxIndexReader::LineHeader header{"Inv", "14:03", "02.05.2013", "B1", "op", 3};
    // The path holds a blank and a comma to show that only the quotes delimit a field.
    const std::string written = CKofaxIndexReader::WriteLine(header, "7", "Rechnung", "/in/a b,c.pdf");
    ASSERT_TRUE(written.ends_with("\r\n"));
    EXPECT_EQ(written, line("Inv", "7", "14:03", "B1", "3", "/in/a b,c.pdf") + "\r\n");
    // ParseEntry gets its lines without line end, so the two characters CR LF are cut off first.
    const auto e = CKofaxIndexReader::ParseEntry(written.substr(0, written.size() - 2));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->filePath, "/in/a b,c.pdf");
    EXPECT_EQ(e->declaredSize, 3);
}

// Sets up real folders for index, spool, output, errors and backup, and records the processor's
// callbacks in the order they arrive, so a test can compare both the files left behind and the
// reports made.
class KofaxIndexProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kofax-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root_ = pattern;
        for (const char* f : {"idx", "spool", "out", "err", "bak"})
            fs::create_directories(root_ / f);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The callbacks hold a pointer to the fixture, so the processor must not outlive it. Each call
    // makes a new processor; a test that depends on what one remembers between passes has to keep
    // the object.
    CKofaxIndexProcessor processor(bool backup = true)
    {
        CKofaxIndexProcessor::Folders folders{dir("idx"), dir("spool"), dir("out"), dir("err"),
                                              backup ? dir("bak") : std::string()};
        // A separated batch is recorded as "name/size/index file", for example
        // "BatchA/2/index.txt". The first argument is not recorded.
        return CKofaxIndexProcessor(
            folders, {[this](const std::string&, const std::string& name, int size, const std::string& file) {
                          separated_.push_back(name + "/" + std::to_string(size) + "/" + file);
                      },
                      [this](const std::string& file) { invalid_.push_back(file); }});
    }
    std::string dir(const char* name) const { return (root_ / name).string(); }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads a folder into a map from file name to content, so that one comparison covers both, and
    // the order does not depend on the directory.
    std::map<std::string, std::string> files(const char* folder) const
    {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(root_ / folder))
            out[e.path().filename().string()] = read(e.path());
        return out;
    }

    fs::path root_;
    std::vector<std::string> separated_;
    std::vector<std::string> invalid_;
};

TEST_F(KofaxIndexProcessorTest, CompleteBatchesAreSpooledAndIncompleteLinesGoBack)
{
    // The two names differ only in case and still form one batch, which reaches its declared size
    // of 2 only with both lines.
    const std::string a1 = line("Inv", "1", "14:03", "BatchA", "2", "/in/a1.pdf");
    const std::string a2 = line("Inv", "2", "14:03", "batcha", "2", "/in/a2.pdf");
    const std::string b1 = line("Inv", "3", "", "BatchB", "1", "/in/b1.pdf");
    // Declares three documents but is the only line of its batch, so it has to go back to the
    // index folder.
    const std::string c1 = line("Inv", "4", "14:05", "BatchC", "3", "/in/c1.pdf");
    // The second and third entry are glued together and the line ends are mixed, so the pass has
    // to split them before it can group them by batch.
    write(root_ / "idx/index.txt", a1 + "\r\n" + a2 + b1 + "\n" + c1 + "\n");
    const std::time_t now = 1367496185;
    processor().RunPass(now);

    // The stamp in a spool name is local time. It is computed here, because a constant would only
    // match in one time zone.
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    const auto spool = files("spool");
    ASSERT_EQ(spool.size(), 2u);
    const std::string aName = std::string("Inv") + stamp + "_0.txt";
    const std::string bName = std::string("Inv") + stamp + "_1.txt";
    ASSERT_TRUE(spool.count(aName) && spool.count(bName));
    // A batch's header values come from its first line.
    EXPECT_EQ(spool.at(aName), a1 + "\r\n" + line("Inv", "2", "14:03", "BatchA", "2", "/in/a2.pdf") + "\r\n");
    EXPECT_EQ(spool.at(bName), b1 + "\r\n");
    EXPECT_EQ(separated_, (std::vector<std::string>{"BatchA/2/index.txt", "BatchB/1/index.txt"}));
    // The backup keeps the name of the index file and holds the text of both batches in spool
    // order, without the line that went back.
    EXPECT_EQ(read(root_ / "bak/index.txt"), spool.at(aName) + spool.at(bName));
    const auto idx = files("idx");
    ASSERT_EQ(idx.size(), 1u);
    // The line was read with LF alone and is written back with CR LF.
    EXPECT_EQ(idx.at("index.txt"), c1 + "\r\n");
    EXPECT_TRUE(invalid_.empty());
}

TEST_F(KofaxIndexProcessorTest, SameIndexTwiceInOneSecondGetsDistinctSpoolNames)
{
    const std::string a = line("Inv", "1", "t", "A", "1", "/in/a.pdf") + "\r\n";
    auto p = processor();
    write(root_ / "idx/index.txt", a);
    p.RunPass(1367496185);
    // The first spool file already moved on to the index output folder.
    for (const auto& [name, text] : files("spool"))
        fs::rename(root_ / "spool" / name, root_ / "out" / name);
    write(root_ / "idx/index.txt", a);
    // The same second is passed again, so the stamp is equal and only the number at the end can
    // keep the names apart. The spool folder is empty by now; looking there alone would give "_0"
    // a second time.
    p.RunPass(1367496185);
    const auto out = files("out");
    const auto spool = files("spool");
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_NE(out.begin()->first, spool.begin()->first);
    EXPECT_TRUE(spool.begin()->first.ends_with("_1.txt"));
    EXPECT_TRUE(files("idx").empty());
}

TEST_F(KofaxIndexProcessorTest, InvalidLinesStayAndAreReportedOnce)
{
    // This line ends after an empty document ID, so it is no valid entry and belongs to no batch.
    const std::string bad = "\"Inv\",\"Inv\",\"{Dokument-ID}\",\"\"";
    write(root_ / "idx/index.txt", bad + "\r\n");
    // One processor runs both passes. The line is still in the file on the second pass, yet the
    // report must not come again.
    auto p = processor();
    p.RunPass(1367496185);
    p.RunPass(1367496186);
    EXPECT_EQ(read(root_ / "idx/index.txt"), bad + "\r\n");
    EXPECT_EQ(invalid_, std::vector<std::string>{"index.txt"});
    EXPECT_TRUE(files("spool").empty());
}

TEST_F(KofaxIndexProcessorTest, BatchClassBecomesAPlainNamePart)
{
    write(root_ / "idx/index.txt", line("../x", "1", "t", "A", "1", "/in/a.pdf") + "\n");
    processor().RunPass(1367496185);
    const auto spool = files("spool");
    ASSERT_EQ(spool.size(), 1u);
    // The leading dot and the slash each become an underscore, while the second dot stays: "../x"
    // turns into "_._x".
    EXPECT_TRUE(spool.begin()->first.starts_with("_._x")) << spool.begin()->first;
    std::size_t entries = 0;
    // Used unchanged, the class would lead out of the spool folder into its parent. The parent is
    // therefore counted and must hold just the five folders made in SetUp.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_))
        ++entries;
    EXPECT_EQ(entries, 5u) << "nothing is written beside the spool folder";
    EXPECT_EQ(CKofaxIndexProcessor::PlainNamePart("a\\b/c\x01\x7f"), "a_b_c__");
}

TEST_F(KofaxIndexProcessorTest, CrashLeftoverIsTakenUpWithoutSpoolingTwice)
{
    // A declares one document and is complete. C and D declare two but have one line each, so they
    // can only go back to the index folder.
    const std::string a = line("Inv", "1", "t", "A", "1", "/in/a.pdf") + "\r\n";
    const std::string c = line("Inv", "2", "t", "C", "2", "/in/c.pdf") + "\r\n";
    const std::string later = line("Inv", "3", "t", "D", "2", "/in/d.pdf") + "\r\n";
    // The crash came after A was spooled (and already stored) and before
    // the working file was removed; the capture software has written a new
    // index file of the same name since.
    write(root_ / "idx/index.txt.20130502140305.claim", a + c);
    // This file carries the stamp of the claim and the text of A. It is the only trace on disk
    // that A was already spooled.
    write(root_ / "out/Inv20130502140305_0.txt", a);
    write(root_ / "idx/index.txt", later);
    processor().RunPass(1367496185);
    EXPECT_TRUE(files("spool").empty());
    EXPECT_TRUE(separated_.empty());
    // The test leaves open whether the two lines end up in one file or in two. It only asks that
    // the names are ones the next pass lists again.
    std::string all;
    for (const auto& [name, text] : files("idx")) {
        EXPECT_TRUE(CKofaxIndexProcessor::IsTextName(name)) << name;
        all += text;
    }
    EXPECT_NE(all.find(c), std::string::npos);
    EXPECT_NE(all.find(later), std::string::npos);
    // The searches above prove that both lines are there; the equal length proves that nothing
    // else is, neither a second copy nor the line of A.
    EXPECT_EQ(all.size(), c.size() + later.size());
}

TEST_F(KofaxIndexProcessorTest, CrashAfterThePutBackPutsNoLineBackTwice)
{
    const std::string c = line("Inv", "2", "t", "C", "2", "/in/c.pdf") + "\r\n";
    const std::string c2 = line("Inv", "3", "t", "C", "2", "/in/c2.pdf") + "\r\n";
    // The lines of C went back and the capture software appended C's second
    // line to that file before the crash removed nothing.
    write(root_ / "idx/index.txt.20130502140305.claim", c);
    // The claimed line is already in the index file. Simply adding the claim to it would give C, C
    // and the second line.
    write(root_ / "idx/index.txt", c + c2);
    processor().RunPass(1367496185);
    // C is complete once, not a batch of three lines declared two.
    const auto spool = files("spool");
    ASSERT_EQ(spool.size(), 1u);
    EXPECT_EQ(spool.begin()->second, c + c2);
    // The working file must be gone as well, or the next pass would take it up again.
    EXPECT_TRUE(files("idx").empty());
}

TEST_F(KofaxIndexProcessorTest, WorkingNamesOfOtherFilesAreLeftAlone)
{
    // Only "*.txt" files are claimed: these are no working files of ours.
    const std::string a = line("Inv", "1", "t", "A", "1", "/in/a.pdf") + "\r\n";
    // Without stamp and ending these names leave "a", ".txt" and "notes", none of which is a text
    // file that could have been claimed. The content is a complete batch, so a file taken up by
    // mistake would show in the spool folder.
    for (const char* name : {"a.20130502140305.claim", ".txt.20130502140305.claim", "notes.20130502140305.claim"}) {
        write(root_ / "idx" / name, a);
        // Occupies the name that the first working file would get back. It is the same file on
        // each round, which makes four files in the end.
        write(root_ / "idx/a", "taken");
    }
    processor().RunPass(1367496185);
    EXPECT_TRUE(files("spool").empty());
    EXPECT_EQ(files("idx").size(), 4u);
    EXPECT_EQ(read(root_ / "idx/a"), "taken");
}

TEST(KofaxIndexListing, TextFilesMatchWithoutCaseAndAreSorted)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kofax-list-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path root = pattern;
    // A claimed name such as "c.txt.claim" must not be listed, or a pass would claim its own
    // working file again.
    for (const char* n : {"b.TXT", "a.txt", ".hidden.txt", "c.txt.claim", "d.text"})
        std::ofstream(root / n) << "x";
    fs::create_directory(root / "e.txt");
    // Points to a regular text file and is still left out, as is the folder whose name ends in
    // ".txt".
    fs::create_symlink(root / "a.txt", root / "f.txt");
    EXPECT_EQ(CKofaxIndexProcessor::ListTextFiles(root.string()), (std::vector<std::string>{"a.txt", "b.TXT"}));
    fs::remove_all(root);
}

} // namespace
