// The release-file connector's reading: the XML text helper with its
// quirks (which release files are written against), the reading of
// document nodes and release files, and where a document type definition
// is looked for.

#include "engines/capturexml/CCaptureXmlEngine.h"
#include "engines/capturexml/CCaptureXmlIndexSignerThread.h"
#include "engines/capturexml/CXmlHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using Zorvalis::Configuration::CXpathDescriptor;

// Owns a fresh folder that exists as long as the object does, so tests and cases that write files
// do not see each other's leftovers. The destructor also removes whatever the test put into it.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string rather than a literal. The returned pointer refers to that same buffer,
        // and path_ takes a copy before the buffer goes out of scope.
        std::string pattern = (fs::temp_directory_path() / "zv-cxml-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        // With an error_code, remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, const std::string& content) const
    {
        // Binary mode keeps the bytes as given, which the CR LF cases depend on. The temporary
        // stream is closed at the end of the statement, so the content is on disk before the test
        // goes on to read it.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }

private:
    fs::path path_;
};

TEST(CXmlHelper, AnswersXPathsAsItsTextSearchDoes)
{
    // One text with one XPath. The size of values doubles as the expected node count, so an empty
    // list means that nothing matches, while a list holding "" means one match with empty content.
    struct Case {
        const char* what;
        std::string text;
        std::string xpath;
        // Passed on to GetNodeValue: true asks for the element with its tags, false for its
        // content. With an attribute step the cases leave it false.
        bool whole;
        std::vector<std::string> values;
        // The text is a file's content, read by Load.
        bool load = false;
    };
    const std::string example = R"(<r><a id="1"/><a id="2">x</a></r>)";
    // Two cases worth tracing. In "<!<!-- x -->-- <r>..." removing the inner comment joins "<!"
    // and "-- " into a new opener, and that comment is removed as well, up to the next "-->",
    // leaving only the element with 1. In "<d>1<d>2</d>3</d>" nesting is not tracked: the first
    // "</d>" ends the element, so the whole is "<d>1<d>2</d>" and the content "1<d>2".
    const Case cases[] = {
        {"worked example: element values", example, "/r/a", false, {"", "x"}},
        {"worked example: whole elements", example, "/r/a", true, {R"(<a id="1"/>)", R"(<a id="2">x</a>)"}},
        {"worked example: attribute of each element", example, "/r/a/@id", false, {"1", "2"}},
        {"worked example: attribute of the first element is its first child's", example, "/r/@id", false, {"1"}},
        {"an attribute-less start tag is found first, wherever the other stands",
         R"(<r><e k="1">a</e><e>b</e></r>)", "/r/e", false, {"b"}},
        {"a name followed by a line break is not found", "<r><e\nk=\"1\">a</e></r>", "/r/e", false, {}},
        {"a name followed by a tab is not found", "<r><e\tk=\"1\">a</e></r>", "/r/e", false, {}},
        {"an empty-element tag is a whole element with empty content", "<r><e k=\"1\" /></r>", "/r/e", true,
         {"<e k=\"1\" />"}},
        {"the step @ID finds the end of DOCID first", R"(<r><d DOCID="7" ID="9"/></r>)", "/r/d/@ID", false, {"7"}},
        {"an unquoted value ends at a tab", "<r><d a=1 b=2\tc=3\nx=4>t</d><d a=5/></r>", "/r/d/@b", false, {"2"}},
        {"an unquoted value ends at a line feed", "<r><d a=1 b=2\tc=3\nx=4>t</d></r>", "/r/d/@c", false, {"3"}},
        {"an unquoted value ends at >", "<r><d a=1 b=2\tc=3\nx=4>t</d></r>", "/r/d/@x", false, {"4"}},
        {"an unquoted value before /> keeps the slash", "<r><d a=1 b=2>t</d><d a=5/></r>", "/r/d/@a", false,
         {"1", "5/"}},
        {"a single-quoted value keeps its quotes", "<r><d a='1 2'/></r>", "/r/d/@a", false, {"'1"}},
        {"a double-quoted value holds blanks and >", R"(<d v="a b>c">t</d>)", "/d/@v", false, {"a b>c"}},
        {"no blank skipped around =", R"(<r><d a = "1"/></r>)", "/r/d/@a", false, {""}},
        {"an element inside a comment is not counted", "<r><!-- <e>x</e> --><e>y</e></r>", "/r/e", false, {"y"}},
        {"an opener joined by a removed comment is removed too", "<!<!-- x -->-- <r><e>0</e></r> --><r><e>1</e></r>",
         "/r/e", false, {"1"}},
        {"an unclosed comment removes the rest of the text", "<r><e>x</e></r><!-- <r><e>y</e></r>", "/r/e", false,
         {"x"}},
        {"an unclosed comment inside the element takes its end tag", "<r><e>x</e><!-- </r>", "/r/e", false, {}},
        {"the first end tag of the name closes the element", "<r><d>1<d>2</d>3</d></r>", "/r/d", true,
         {"<d>1<d>2</d>"}},
        {"content is what lies between the first > and the last <", "<r><d>1<d>2</d>3</d></r>", "/r/d", false,
         {"1<d>2"}},
        {"a missing inner step matches nothing", "<r><a><e>1</e></a></r>", "/r/x/e", false, {}},
        {"only the first element of an inner step is followed", "<r><a><e>1</e></a><a><e>2</e></a></r>", "/r/a/e",
         false, {"1"}},
        {"a missing end tag ends the element search", "<r><e>1</r>", "/r/e", false, {}},
        {"an XPath of one element step matches nothing", "<r>x</r>", "/r", false, {}},
        {"an XPath of one attribute step matches nothing", R"(<r id="1">x</r>)", "/@id", false, {}},
        {"an element without the attribute is not counted", R"(<r><d k="1"/><d ID="2"/></r>)", "/r/d/@ID", false,
         {"2"}},
        {"a batch class without ID gives its first document's DOCID",
         R"(<X><K><B Name="n"><D><E DOCID="4711" DOCUMENTCLASSNAME="c"/></D></B></K></X>)", "/X/K/B/@ID", false,
         {"4711"}},
        {"prefixed names are matched as text", R"(<kfx:r><kfx:e>1</kfx:e><e>2</e></kfx:r>)", "/kfx:r/kfx:e", false,
         {"1"}},
        {"CR LF lines read as LF CR; an unquoted value stops at the line feed",
         "<r>\r\n<d id=7\r\n k=1/></r>\r\n", "/r/d/@id", false, {"7"}, true},
        {"a last line without its end is read", "<r><d>1</d></r>", "/r/d", true, {"<d>1</d>"}, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlHelper helper;
        // Only the cases about line ends go through a file, because Load rewrites line ends. In
        // the CR LF case the 7 is then followed directly by a line feed, which ends the unquoted
        // value. The other texts are handed to the constructor.
        if (c.load) {
            dir.write("f.xml", c.text);
            ASSERT_EQ(helper.Load((dir.path() / "f.xml").string()), 0);
        } else {
            helper = CXmlHelper(c.text);
        }
        const CXpathDescriptor xpath(c.xpath);
        const int count = static_cast<int>(c.values.size());
        EXPECT_EQ(helper.CountNodes(&xpath), count);
        // Evaluate gives 0 when at least one node matches and 3 when none does, so "no match" is a
        // status and not an exception.
        EXPECT_EQ(helper.Evaluate(&xpath), count > 0 ? 0 : 3);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(helper.GetNodeValue(&xpath, i, c.whole), c.values[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(helper.GetStatus(), 0) << i;
        }
        // The index one past the last match has to give "" with status 3. As "" can also be a real
        // value, as for the first element of the worked example, only the status tells the two
        // apart. For a case without matches this checks index 0.
        EXPECT_EQ(helper.GetNodeValue(&xpath, count, c.whole), "");
        EXPECT_EQ(helper.GetStatus(), 3);
    }
}

TEST(CXmlHelper, LoadTurnsLinesIntoLineFeedCarriageReturnAndKeepsTheTextOfAFileItCannotRead)
{
    TempDir dir;
    // Covers three line forms at once: one ending in CR LF, one ending in LF alone and a last one
    // with no end. Each comes out ending in LF CR, and the comment disappears without leaving a
    // blank.
    dir.write("crlf.xml", "<a>\r\n<!-- x -->b\nc");
    CXmlHelper helper("<kept/>");
    // The failed load has to come first, while the helper still holds the constructor's text: it
    // returns 1, sets the same status and leaves that text in place.
    EXPECT_EQ(helper.Load((dir.path() / "missing.xml").string()), 1);
    EXPECT_EQ(helper.GetStatus(), 1);
    EXPECT_EQ(helper.GetXmlText(), "<kept/>");
    EXPECT_EQ(helper.Load((dir.path() / "crlf.xml").string()), 0);
    EXPECT_EQ(helper.GetXmlText(), "<a>\n\rb\n\rc\n\r");
    // A folder cannot be read as a release file either.
    EXPECT_EQ(helper.Load(dir.path().string()), 1);
}

TEST(CXmlHelper, SingleOperationsKeepOrMoveThePosition)
{
    // The calls below share one helper, so their order matters: the name, attributes and text of d
    // are read before FindElement moves on to the inner element.
    CXmlHelper helper(R"(<d DOCID="4" k=v>text <i /><i/> more </d>)");
    EXPECT_EQ(helper.GetElementName(), "d");
    EXPECT_EQ(helper.GetAttribute("@k"), "v");
    EXPECT_EQ(helper.GetStatus(), 0);
    // A missing attribute gives "" and sets status 3, replacing the 0 of the successful call
    // before it.
    EXPECT_EQ(helper.GetAttribute("@missing"), "");
    EXPECT_EQ(helper.GetStatus(), 3);
    // Blanks at the ends of the content are trimmed, here the one after "more". Inner tags stay in
    // the text as they are.
    EXPECT_EQ(helper.GetText(), "text <i /><i/> more");
    // The name without its surrounding blanks; "<i/>" is no element.
    EXPECT_EQ(helper.FindElement(" i "), "<i />");
    // Looks for a further element of the name given to FindElement. The only candidate left is
    // "<i/>", whose name is followed by neither a blank nor ">", so the search ends with status 3.
    EXPECT_EQ(helper.NextElement(), "");
    EXPECT_EQ(helper.GetStatus(), 3);
    // Here the name runs straight into ">" and is not recognised, unlike the d above, which is
    // followed by a blank.
    EXPECT_EQ(CXmlHelper("<nameonly>").GetElementName(), "");
    EXPECT_EQ(CXmlHelper("no tag").GetElementName(), "");
}

TEST(CaptureXmlRelease, DocumentNodesGiveEntriesOnlyWithAPlainDocid)
{
    // id and documentClass are compared only when read is true; for a refused node ParseEntry
    // returns null and they stay empty.
    struct Case {
        std::string node;
        bool read;
        std::string id;
        std::string documentClass;
    };
    // The DOCID becomes a file name, which is why it is refused when it is missing, empty, "." or
    // "..", or holds a slash, a backslash or a control character. Blanks and inner dots are fine:
    // "a b.c" gives "a b.c.pdf". A missing or empty class does not refuse the node but reads as
    // "unknown".
    const Case cases[] = {
        {R"(<kfx:DOCUMENT DOCID="4711" DOCUMENTCLASSNAME="Rechnung"/>)", true, "4711", "Rechnung"},
        {R"(<kfx:DOCUMENT DOCID="4711" DOCUMENTCLASSNAME=""/>)", true, "4711", "unknown"},
        {R"(<kfx:DOCUMENT DOCID="a b.c"></kfx:DOCUMENT>)", true, "a b.c", "unknown"},
        {"", false, "", ""},
        {"<kfx:DOCUMENT>x</kfx:DOCUMENT>", false, "", ""},
        {R"(<kfx:DOCUMENT DOCUMENTCLASSNAME="c"/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID="" DOCUMENTCLASSNAME="c"/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID="../../x"/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID="."/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID=".."/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID="/etc/passwd"/>)", false, "", ""},
        {R"(<kfx:DOCUMENT DOCID="a\b"/>)", false, "", ""},
        {"<kfx:DOCUMENT DOCID=\"a\x01\"/>", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const auto entry = CCaptureXmlIndexSignerThread::ParseEntry(c.node);
        ASSERT_EQ(entry != nullptr, c.read);
        if (!entry)
            continue;
        EXPECT_EQ(entry->documentId, c.id);
        EXPECT_EQ(entry->documentClassName, c.documentClass);
        EXPECT_EQ(entry->file, c.id + ".pdf");
        // ParseEntry sees a single node only, so the values that belong to the batch keep their
        // defaults.
        EXPECT_EQ(entry->declaredSize, 0);
        EXPECT_EQ(entry->batchName, "");
    }
}

// The prefix is compared as plain text, so these paths and the tags written by release() have to
// spell it alike.
const std::string kBatchXpath = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID";
const std::string kDocumentXpath = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/kfx:DOCUMENTS/kfx:DOCUMENT";

// Wraps the given parts in the element levels that both XPaths walk through. The documents are
// inserted verbatim and bring their own line ends.
std::string release(const std::string& batchAttributes, const std::string& documents)
{
    return "<?xml version=\"1.0\"?>\n<kfx:XMLRELEASE xmlns:kfx=\"urn:x\">\n<kfx:KOFAXXML>\n<kfx:BATCHCLASS " +
           batchAttributes + ">\n<kfx:DOCUMENTS>\n" + documents + "</kfx:DOCUMENTS>\n</kfx:BATCHCLASS>\n"
           "</kfx:KOFAXXML>\n</kfx:XMLRELEASE>\n";
}

TEST(CaptureXmlRelease, AReleaseFileGivesItsBatchOrIsUnreadable)
{
    // declared is the number of document elements found, files the paths of those accepted. They
    // differ when a node is refused: with a second document lacking its DOCID, declared is 2 but
    // only "/in/1.pdf" is listed, and readable is false.
    struct Case {
        const char* what;
        std::string text;
        bool readable;
        std::string batchName;
        int declared;
        std::vector<std::string> files;
    };
    const std::string one = R"(<kfx:DOCUMENT DOCID="1" DOCUMENTCLASSNAME="A">)" "\n</kfx:DOCUMENT>\n";
    const std::string two = R"(<kfx:DOCUMENT DOCID="2" DOCUMENTCLASSNAME="">)" "\n</kfx:DOCUMENT>\n";
    // Having no documents does not make a file unreadable. An unclosed comment at the start
    // removes the whole text, which gives a readable batch with an empty name and 0 documents.
    const Case cases[] = {
        {"two documents after a commented-out one",
         release(R"(ID="B7" Name="x")", "<!-- " + one + " -->\n" + one + two), true, "B7", 2, {"/in/1.pdf", "/in/2.pdf"}},
        {"no batch id: the first DOCID", release(R"(Name="x")", one + two), true, "1", 2, {"/in/1.pdf", "/in/2.pdf"}},
        {"a second document without DOCID",
         release(R"(ID="B")", one + R"(<kfx:DOCUMENT DOCUMENTCLASSNAME="A"></kfx:DOCUMENT>)"), false, "B", 2,
         {"/in/1.pdf"}},
        {"a DOCID out of the folder", release(R"(ID="B")", R"(<kfx:DOCUMENT DOCID="../../x"/>)"), false, "B", 1, {}},
        {"a document without attributes", release(R"(ID="B")", "<kfx:DOCUMENT>\n</kfx:DOCUMENT>\n"), false, "B", 1,
         {}},
        {"no document element", release(R"(ID="B")", ""), true, "B", 0, {}},
        {"an unclosed comment", "<!-- " + release(R"(ID="B")", one), true, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlHelper helper(CXmlHelper::FromFileContent(c.text));
        // No file is involved: "r.xml" is only recorded as the index file name, and "/in" is only
        // put in front of the document file names.
        const auto read = CCaptureXmlIndexSignerThread::ReadRelease(helper, "r.xml", kBatchXpath, kDocumentXpath, "/in");
        EXPECT_EQ(read.readable, c.readable);
        // A batch is expected even when the file is unreadable, and the lines below dereference
        // it, so a null has to end the test here.
        ASSERT_NE(read.batch, nullptr);
        EXPECT_EQ(read.batch->indexFileName, "r.xml");
        EXPECT_EQ(read.batch->batchName, c.batchName);
        EXPECT_EQ(read.batch->declaredSize, c.declared);
        ASSERT_EQ(read.batch->DocumentCount(), c.files.size());
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(read.batch->Document(i).filePath, c.files[i]);
            // Each document points back to the very batch object that holds it, not to an equal
            // one.
            EXPECT_EQ(read.batch->Document(i).batch, read.batch.get());
        }
    }
}

TEST(CaptureXmlRelease, ListsReleaseFilesByNameInAnyCaseOnly)
{
    TempDir dir;
    // Only the three visible names ending in xml, in whatever case, are to be listed. A leading
    // dot excludes a file, including the bare ".xml", and so does a further ending such as ".tmp".
    for (const char* name : {"b.xml", "A.XML", "c.Xml", "b.dtd", ".hidden.xml", "x.xml.tmp", ".xml"})
        dir.write(name, "<x/>");
    // A matching name is not enough: a folder is left out, and so is a symbolic link, even though
    // its target b.xml is listed itself.
    fs::create_directory(dir.path() / "folder.xml");
    fs::create_symlink(dir.path() / "b.xml", dir.path() / "link.xml");
    EXPECT_EQ(CCaptureXmlIndexSignerThread::ListReleaseFiles(dir.path().string()),
              (std::vector<std::string>{"A.XML", "b.xml", "c.Xml"}));
}

TEST(CaptureXmlRelease, TheDefinitionIsFoundByTheFileNameAsWrittenThenInLowerCase)
{
    // present names the files put into the folder, and found is the expected bare file name, with
    // "" standing for no result.
    struct Case {
        std::vector<std::string> present;
        std::string release;
        std::string found;
    };
    // The last extension is replaced by ".dtd" and the name tried as written, then in lower case:
    // BATCH.XML leads to BATCH.dtd, then batch.dtd. The extension sought is in lower case both
    // times, so BATCH.DTD is not found. The cases need a file system that distinguishes case,
    // since one of them holds both spellings at once.
    const Case cases[] = {
        {{"BATCH.dtd"}, "BATCH.XML", "BATCH.dtd"},
        {{"batch.dtd"}, "BATCH.XML", "batch.dtd"},
        {{"BATCH.dtd", "batch.dtd"}, "BATCH.xml", "BATCH.dtd"},
        {{"BATCH.DTD"}, "BATCH.XML", ""},
        {{"a.xml.dtd"}, "a.xml.xml", "a.xml.dtd"},
        {{}, "a.xml", ""},
    };
    for (const Case& c : cases) {
        // A folder whose own name holds ".xml" and capitals is used as it is.
        TempDir dir;
        const fs::path folder = dir.path() / "In.xml";
        fs::create_directory(folder);
        for (const auto& name : c.present)
            std::ofstream(folder / name) << "<!ELEMENT x ANY>";
        const auto found = CCaptureXmlEngine::FindDtd(folder.string(), c.release);
        EXPECT_EQ(found.value_or(""), c.found) << c.release;
    }
}

} // namespace
