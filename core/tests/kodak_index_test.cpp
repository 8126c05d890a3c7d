// The Kodak Capture Pro index file: the line scanner's entries, the index
// file listing, and batches read from real folders (the location tree,
// locations outside the input folder, files another process still writes).

#include "engines/kodak/CKodakIndexReader.h"

#include "core/MessageText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds one entry line in the exact spelling the reader matches: a blank on both sides of each
// equals sign, and the value in double quotes. Nothing is escaped and no line end is added, so a
// caller joins lines with "\r\n" or "\n" itself.
std::string entry(const std::string& key, const std::string& value)
{
    return "  <Entry name = \"" + key + "\" value = \"" + value + "\"/>";
}

TEST(KodakIndexLine, EntriesFollowTheExactAttributeRule)
{
    // The expected values stand in the order batch name, output user ID, location. Members left
    // out are empty strings, so {} means that nothing was read.
    struct Case {
        const char* what;
        std::string content;
        CKodakIndexReader::Entries expected;
    };
    // An entry that is found but has no readable value still overwrites: where a second "Batch
    // name" line is broken, the result is empty and not the earlier "B1". The length 7 in the
    // noise case takes in the zero byte that ends the literal, after its six written characters.
    const Case cases[] = {
        {"the three entries, CR LF",
         "<Index>\r\n" + entry("Batch name", "B1") + "\r\n" + entry("Output user ID", "op7") + "\r\n" +
             entry("Batch Location", "/in/B1") + "\r\n</Index>\r\n",
         {"B1", "op7", "/in/B1"}},
        {"LF only, last line without end", entry("Batch name", "B1") + "\n" + entry("Batch Location", "/in/B1"),
         {"B1", "", "/in/B1"}},
        {"a key found twice keeps the last value",
         entry("Batch name", "B1") + "\n" + entry("Batch name", "B2") + "\n", {"B2", "", ""}},
        {"name in other case, key nowhere in its exact case: nothing", entry("BATCH NAME", "B1") + "\n", {}},
        {"name in other case, key elsewhere in its exact case: set",
         entry("BATCH NAME", "B1") + " <!-- Batch name -->\n", {"B1", "", ""}},
        {"entities are kept as written", entry("Batch name", "A &amp; B") + "\n", {"A &amp; B", "", ""}},
        {"value without closing quote: empty",
         entry("Batch name", "B1") + "\n  <Entry name = \"Batch name\" value = \"B2/>\n", {"", "", ""}},
        {"no blank before \"=\": the entry is not found",
         "  <Entry name= \"Batch name\" value = \"B1\"/>\n", {}},
        {"two blanks after \"=\": \" = \" is still there, the value is the next quoted text",
         "  <Entry name =  \"Batch name\" value = \"B1\"/>\n", {"B1", "", ""}},
        {"value written without blanks: empty value",
         entry("Batch name", "B1") + "\n  <Entry name = \"Batch name\" value=\"B2\"/>\n", {"", "", ""}},
        {"empty location", entry("Batch Location", "") + "\n", {}},
        {"other entries are not used",
         entry("Batch creation time", "12:00") + "\n" + entry("Document count", "3") + "\n", {}},
        {"attributes in the other order",
         "  <Entry value = \"x\" name = \"Batch name\"/>\n", {"x", "", ""}},
        {"empty lines and binary noise", std::string("\n\n\x01\xff\"\n", 7), {}},
    };
    for (const auto& c : cases) {
        const auto got = CKodakIndexReader::ReadEntries(c.content);
        EXPECT_EQ(got.batchName, c.expected.batchName) << c.what;
        EXPECT_EQ(got.outputUserId, c.expected.outputUserId) << c.what;
        EXPECT_EQ(got.batchLocation, c.expected.batchLocation) << c.what;
    }
}

TEST(KodakBatchDocument, ExtensionIsTheTextAfterTheLastDot)
{
    // The last dot is searched in the whole path, not only in the file name, so "/in/B.1/scan"
    // gives "1/scan". The extension keeps its case, while the PDF check ignores it: "PdF" counts
    // as PDF.
    const struct {
        const char* path;
        const char* extension;
        bool pdf;
    } cases[] = {
        {"/in/B1/a.pdf", "pdf", true},     {"/in/B1/a.PdF", "PdF", true}, {"/in/B1/scan", "", false},
        {"/in/B.1/scan", "1/scan", false}, {"/in/B1/a.tif", "tif", false}, {"/in/B1/a.pdf.bak", "bak", false},
    };
    for (const auto& c : cases) {
        const CKodakBatchDocument document(c.path);
        EXPECT_EQ(document.extension, c.extension) << c.path;
        EXPECT_EQ(document.IsPdf(), c.pdf) << c.path;
    }
}

TEST(KodakReviewEvent, EffectivePercentageIsWrittenWithTwoDecimals)
{
    // 10120 writes its number as "%3.2f".
    const std::string text = Zorvalis::MsgText(10120, {"B1", 2.0 / 3.0 * 100.0});
    EXPECT_NE(text.find("B1"), std::string::npos) << text;
    // 2/3 of 100 is 66.666..., rounded to 66.67. The blanks on both sides belong to the search, so
    // a number with more digits would not match.
    EXPECT_NE(text.find(" 66.67 "), std::string::npos) << text;
    EXPECT_NE(Zorvalis::MsgText(10120, {"B1", 0.0}).find(" 0.00 "), std::string::npos);
}

// Gives each test its own temporary folder. The input folder lies one level below it, so a test
// can also place files outside the input folder and still have them removed at the end.
class KodakIndexFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place, which is why the pattern is a writable string and
        // is read back afterwards as the folder's name.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kodak-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        in_ = root_ + "/in";
        fs::create_directories(in_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the parent folders first. The stream is a temporary and closes at the end of its
    // statement, which matters here: the reader gives no batch for a file that is still open for
    // writing.
    static void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Writes an index file with fixed batch name and user, replacing one of the same name. The
    // location goes in unchanged, so tests can pass dots, links or an empty text.
    void index(const std::string& name, const std::string& location)
    {
        write(in_ + "/" + name, "<?xml version=\"1.0\"?>\r\n<Index>\r\n" + entry("Batch name", "B1") + "\r\n" +
                                    entry("Output user ID", "op7") + "\r\n" + entry("Batch Location", location) +
                                    "\r\n</Index>\r\n");
    }

    std::string root_;
    std::string in_;
};

TEST_F(KodakIndexFiles, BatchHoldsEveryFileOfTheLocationTreeSortedByPath)
{
    // The files are created out of order, so the sorted result cannot come from the order of
    // creation.
    for (const char* f : {"B1/c.pdf", "B1/a.pdf", "B1/b.tif", "B1/sub2/d.pdf", "B1/sub1/e.pdf", "B1/sub1/deep/f"})
        write(in_ + "/" + f, "x");
    index("b1.xml", in_ + "/B1");
    const auto batch = CKodakIndexReader::ReadIndexFile(in_, "b1.xml");
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->locationInside);
    EXPECT_EQ(batch->indexFileName, "b1.xml");
    EXPECT_EQ(batch->batchName, "B1");
    EXPECT_EQ(batch->OutputUserId(), "op7");
    EXPECT_EQ(batch->locationPath, in_ + "/B1");
    // Whole paths are compared, so "sub1/deep/f" comes before "sub1/e.pdf". Files that are not
    // PDF, or have no extension, belong to the batch too.
    const std::vector<std::string> expected = {"a.pdf", "b.tif", "c.pdf", "sub1/deep/f", "sub1/e.pdf", "sub2/d.pdf"};
    ASSERT_EQ(batch->DocumentCount(), expected.size());
    // The index written here has no count entry; the 6 comes from the files found.
    EXPECT_EQ(batch->declaredSize, 6);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(batch->Document(i).filePath, in_ + "/B1/" + expected[i]);
}

TEST_F(KodakIndexFiles, LocationsNotBelowTheInputFolderGiveABatchWithoutDocuments)
{
    // These files exist so that an empty batch below cannot be explained by an empty folder.
    // "inbox" begins with the same letters as "in", so comparing the paths as plain text would
    // wrongly take it for a folder below the input folder.
    write(root_ + "/other/b/x.pdf", "x");
    write(root_ + "/inbox/b/x.pdf", "x");
    write(in_ + "/B1/x.pdf", "x");
    fs::create_symlink(root_ + "/other/b", in_ + "/link");
    // The input folder itself is refused in three spellings, as the location must lie below it. In
    // "link/../B1" the link is resolved before the dots: it leads to other/b, one level up is
    // other, and the result is other/B1, outside the input folder.
    const std::string outside[] = {
        root_ + "/other/b", in_ + "/../other/b", root_ + "/inbox/b", in_, in_ + "/", in_ + "/B1/..", in_ + "/link",
        "B1", "/srv/zorvalis-none/b", in_ + "/link/../B1",
    };
    for (const auto& location : outside) {
        index("bad.xml", location);
        const auto batch = CKodakIndexReader::ReadIndexFile(in_, "bad.xml");
        // A location outside still gives a batch object that carries the refused text, unlike a
        // missing folder below the input folder, which gives nullptr.
        ASSERT_NE(batch, nullptr) << location;
        EXPECT_FALSE(batch->locationInside) << location;
        EXPECT_EQ(batch->batchLocation, location);
        EXPECT_EQ(batch->DocumentCount(), 0U) << location;
    }
    // Inside after the links and dots are resolved.
    index("ok.xml", in_ + "/x/../B1/");
    const auto batch = CKodakIndexReader::ReadIndexFile(in_, "ok.xml");
    ASSERT_NE(batch, nullptr);
    EXPECT_TRUE(batch->locationInside);
    ASSERT_EQ(batch->DocumentCount(), 1U);
    // The document path is built from the resolved folder, without "x/.." and without the trailing
    // slash.
    EXPECT_EQ(batch->Document(0).filePath, in_ + "/B1/x.pdf");
}

TEST_F(KodakIndexFiles, NoBatchWithoutLocationFilesOrWhileWritten)
{
    fs::create_directories(in_ + "/empty/sub");
    write(in_ + "/B1/a.pdf", "x");
    // Each of these locations yields no document, and the reader then returns nullptr, not a batch
    // with zero documents.
    const struct {
        const char* what;
        std::string location;
    } cases[] = {{"empty location", ""}, {"missing folder", in_ + "/gone"}, {"only empty folders", in_ + "/empty"},
                 {"a file as location", in_ + "/B1/a.pdf"}};
    for (const auto& c : cases) {
        index("n.xml", c.location);
        EXPECT_EQ(CKodakIndexReader::ReadIndexFile(in_, "n.xml"), nullptr) << c.what;
    }
    write(in_ + "/none.xml", entry("Batch name", "B1") + "\n");
    EXPECT_EQ(CKodakIndexReader::ReadIndexFile(in_, "none.xml"), nullptr) << "no location entry";

    index("held.xml", in_ + "/B1");
    // Nothing is written through this handle; the index file is already complete. The open handle
    // alone must make the reader hold back, and after the close the same content gives a batch.
    const int writer = ::open((in_ + "/held.xml").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(CKodakIndexReader::ReadIndexFile(in_, "held.xml"), nullptr) << "open for writing";
    ::close(writer);
    EXPECT_NE(CKodakIndexReader::ReadIndexFile(in_, "held.xml"), nullptr) << "closed";
}

TEST_F(KodakIndexFiles, ListingTakesRegularXmlFilesByNameInAnyCase)
{
    for (const char* f : {"b.XML", "a.xml", "c.Xml", "d.txt", ".hidden.xml", "x.xml.bak"})
        write(in_ + "/" + f, "x");
    fs::create_directories(in_ + "/folder.xml");
    fs::create_symlink(in_ + "/a.xml", in_ + "/link.xml");
    // The folder and the link are missing although their names end in ".xml". The link points to a
    // regular file, so the entry itself has to be checked and not its target.
    const std::vector<std::string> expected = {"a.xml", "b.XML", "c.Xml"};
    EXPECT_EQ(CKodakIndexReader::ListIndexFiles(in_), expected);
    EXPECT_TRUE(CKodakIndexReader::ListIndexFiles(root_ + "/missing").empty());
}

} // namespace
