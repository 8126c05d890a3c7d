// Signatures in incremental updates, judged by poppler's pdfsig and pdfinfo
// and by qpdf --check, on documents of different producers.

#include "PdfTestKit.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using namespace pdftest;
using peltoapi::pdf::PdfDocument;
using peltoapi::pdf::XRefKind;

struct Producer {
    const char* name;
    std::function<void(const TempDir&, const fs::path&)> make;
    XRefKind kind;
    int pages;
    const char* firstField;
};

void transformed(const TempDir& dir, const fs::path& out, const std::string& options)
{
    const fs::path plain = dir / "plain.pdf";
    writeFile(plain, plainPdf(3));
    const CommandResult result = run("qpdf " + options + " " + quote(plain) + " " + quote(out));
    ASSERT_EQ(result.status, 0) << result.output;
}

const Producer kProducers[] = {
    {"Table", [](const TempDir&, const fs::path& out) { writeFile(out, plainPdf(3)); }, XRefKind::Table, 3,
     "Signature1"},
    {"ObjectStreams",
     [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--object-streams=generate"); },
     XRefKind::Stream, 3, "Signature1"},
    {"Linearized", [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--linearize"); },
     XRefKind::Table, 3, "Signature1"},
    {"LinearizedObjectStreams",
     [](const TempDir& dir, const fs::path& out) {
         transformed(dir, out, "--linearize --object-streams=generate");
     },
     XRefKind::Stream, 3, "Signature1"},
    // Its text field "Signature1" makes the first signature "Signature2".
    {"FormWithFields", [](const TempDir&, const fs::path& out) { writeFile(out, formPdf()); }, XRefKind::Table, 1,
     "Signature2"},
    {"Hybrid", [](const TempDir&, const fs::path& out) { writeFile(out, hybridPdf()); }, XRefKind::Table, 1,
     "Signature1"},
};

void PrintTo(const Producer& producer, std::ostream* out) { *out << producer.name; }

class SigningTest : public ::testing::TestWithParam<Producer> {
protected:
    void expectSoundDocument(const fs::path& file, int signatures)
    {
        const std::string report = pdfsig(file);
        EXPECT_EQ(validSignatures(report), signatures) << report;
        const CommandResult check = run("qpdf --check " + quote(file));
        EXPECT_EQ(check.status, 0) << check.output;
        const CommandResult info = run("pdfinfo " + quote(file));
        EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +" + std::to_string(GetParam().pages) + "\n"));
    }

    TempDir dir;
};

TEST_P(SigningTest, ThreeSignaturesInThreeRevisionsStayValid)
{
    const Producer& producer = GetParam();
    const fs::path input = dir / "input.pdf";
    producer.make(dir, input);
    ASSERT_EQ(PdfDocument::open(input)->xrefKind(), producer.kind);

    std::vector<fs::path> revisions{input};
    std::vector<std::string> fields;
    for (int n = 1; n <= 3; ++n) {
        const fs::path next = dir / ("signed" + std::to_string(n) + ".pdf");
        fields.push_back(signPdf(revisions.back(), next));
        revisions.push_back(next);
    }
    EXPECT_EQ(fields.front(), producer.firstField);
    EXPECT_NE(fields[0], fields[1]);
    EXPECT_NE(fields[1], fields[2]);

    // Each revision is the previous one, untouched, plus an update whose
    // cross-reference section is of the document's kind.
    for (std::size_t i = 1; i < revisions.size(); ++i) {
        const std::string before = readFile(revisions[i - 1]);
        const std::string after = readFile(revisions[i]);
        ASSERT_EQ(after.compare(0, before.size(), before), 0) << revisions[i];
        const std::string update = after.substr(before.size());
        const bool streamSection = update.find("/Type /XRef") != std::string::npos;
        EXPECT_EQ(streamSection, producer.kind == XRefKind::Stream) << update.substr(update.size() - 400);
        EXPECT_EQ(update.find("\nxref\n") != std::string::npos, producer.kind == XRefKind::Table);
    }

    expectSoundDocument(revisions[1], 1);
    expectSoundDocument(revisions[3], 3);
    EXPECT_NE(pdfsig(revisions[3]).find("Certificate is Trusted."), std::string::npos);
}

// The object numbers the cross-reference data of `file` lists (every
// revision's), as qpdf reads them.
std::set<int> listedNumbers(const fs::path& file)
{
    QPDF qpdf;
    qpdf.processFile(file.c_str());
    std::set<int> numbers;
    for (const auto& [id, entry] : qpdf.getXRefTable()) numbers.insert(id.getObj());
    return numbers;
}

// The first number qpdf's own numbering gives a new object of `file`: one
// past the highest it knows once it resolved every object.
int qpdfsNextNumber(const fs::path& file)
{
    QPDF qpdf;
    qpdf.processFile(file.c_str());
    return static_cast<int>(qpdf.getObjectCount()) + 1;
}

// A PDF of `objects` (numbered from 1) with a cross-reference table.
std::string tablePdf(const std::vector<std::string>& objects)
{
    std::string file = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
}

// A PDF (cross-reference table) of `pages` pages whose page objects carry
// `padding` bytes each, so that most of the file lies in objects a
// signature does not touch.
std::string paddedPdf(int pages, std::size_t padding)
{
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
    for (int i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Padding (" +
                          std::string(padding, 'x') + ") >>");
    }
    return tablePdf(objects);
}

// Bytes this process has read through read(2) and pread(2) so far.
long long bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The update's new objects take the numbers qpdf's own numbering gave them
// (one past the highest object, for documents whose /Size is that), so that
// the signed bytes stay what they were, without qpdf resolving the document.
TEST(UpdateNumbering, NewObjectsTakeTheNumbersQpdfGives)
{
    TempDir dir;
    std::vector<std::pair<std::string, fs::path>> inputs;
    for (const Producer& producer : kProducers) {
        const fs::path input = dir / (std::string(producer.name) + ".pdf");
        producer.make(dir, input);
        inputs.emplace_back(producer.name, input);
    }
    writeFile(dir / "pages2000.pdf", plainPdf(2000));
    inputs.emplace_back("2000 pages", dir / "pages2000.pdf");
    signPdf(dir / "Table.pdf", dir / "signed-once.pdf");
    inputs.emplace_back("signed once", dir / "signed-once.pdf");
    signPdf(dir / "ObjectStreams.pdf", dir / "streams-signed-once.pdf");
    inputs.emplace_back("object streams, signed once", dir / "streams-signed-once.pdf");
    for (const auto& [name, input] : inputs) {
        SCOPED_TRACE(name);
        const fs::path output = dir / (name + ".signed.pdf");
        signPdf(input, output);
        const std::set<int> before = listedNumbers(input);
        std::vector<int> added;
        for (int n : listedNumbers(output)) {
            if (before.count(n) == 0) added.push_back(n);
        }
        ASSERT_FALSE(added.empty());
        EXPECT_EQ(added.front(), qpdfsNextNumber(input));
        EXPECT_EQ(added.back() - added.front() + 1, static_cast<int>(added.size())) << "numbers in one run";
        EXPECT_EQ(validSignatures(pdfsig(output)), validSignatures(pdfsig(input)) + 1);
    }
}

// Signing reads the document's bytes once, to copy them into the output
// (the digest is taken on the way), and of its objects only those the
// update changes: the bytes read do not grow by a second reading of the
// document, as they do when every object is parsed. Opened the quick way,
// not even the cross-reference table is read in full more than once.
TEST(UpdateNumbering, SigningALargeDocumentReadsFewObjects)
{
    TempDir dir;
    const fs::path small = dir / "small.pdf";
    const fs::path large = dir / "large.pdf";
    writeFile(small, paddedPdf(1, 2000));
    writeFile(large, paddedPdf(2000, 2000));
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "quick" : "qpdf");
        SignOptions options;
        if (quick) options.quickPage = 0;
        const auto readWhileSigning = [&](const fs::path& in) {
            const long long start = bytesRead();
            signPdf(in, dir / "out.pdf", options);
            return bytesRead() - start;
        };
        readWhileSigning(small); // the test PKI and the programs' first use
        const long long smallRead = readWhileSigning(small);
        const long long largeRead = readWhileSigning(large);
        const auto growth = static_cast<double>(largeRead - smallRead);
        const auto grown = static_cast<double>(fs::file_size(large) - fs::file_size(small));
        // About 1.05 times the added bytes (the pages' lines of the
        // cross-reference table are read as well), 1.02 the quick way;
        // about 2.1 when every page is parsed.
        EXPECT_LT(growth, (quick ? 1.1 : 1.5) * grown)
            << "read " << largeRead << " bytes for a file of " << fs::file_size(large);
        EXPECT_EQ(validSignatures(pdfsig(dir / "out.pdf")), 1);
    }
}

// A document with a second revision: the page replaced (now turned) in an
// update whose table lists it and the free object 0.
std::string twoRevisionPdf()
{
    std::string file = onePagePdf("");
    const std::size_t keyword = file.rfind("startxref\n");
    const std::string prev = file.substr(keyword + 10, file.find('\n', keyword + 10) - keyword - 10);
    const std::size_t page = file.size();
    file += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90 >>\nendobj\n";
    const std::size_t xref = file.size();
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", page);
    file += "xref\n0 1\n0000000000 65535 f\r\n3 1\n" + std::string(entry) + "trailer\n<< /Size 6 /Root 1 0 R /Prev " +
            prev + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

struct QuickCase {
    const char* name;
    std::function<void(const TempDir&, const fs::path&)> make;
    bool quick; // whether the quick way takes it
};

const QuickCase kQuickCases[] = {
    {"three pages", [](const TempDir&, const fs::path& out) { writeFile(out, plainPdf(3)); }, true},
    {"2,000 pages", [](const TempDir&, const fs::path& out) { writeFile(out, plainPdf(2000)); }, true},
    {"page tree of two levels, a null outline",
     [](const TempDir&, const fs::path& out) {
         writeFile(out, tablePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                  "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
                                  "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
                                  "<< /Length 0 >>\nstream\n\nendstream", "null"}));
     },
     true},
    // qpdf leaves out dictionary entries whose value is null (object 6),
    // or not listed (99), also inside direct dictionaries; the page's
    // /Annots is an object of its own (7).
    {"references to null and to unlisted objects, /Annots an object",
     [](const TempDir&, const fs::path& out) {
         writeFile(out, onePagePdf("/Outlines 6 0 R /Names 99 0 R /OpenAction [3 0 R /Fit] /Lang (de)"
                                   " /ViewerPreferences << /Direction 6 0 R /X 99 0 R /Y 5 0 R >>",
                                   "/Annots 7 0 R /Thumb 6 0 R /Rotate 0 /UserUnit 1.0", {"null", "[ ]"}));
     },
     true},
    {"two revisions", [](const TempDir&, const fs::path& out) { writeFile(out, twoRevisionPdf()); }, true},
    {"linearized", [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--linearize"); }, true},
    {"first kid an empty subtree",
     [](const TempDir&, const fs::path& out) {
         writeFile(out, tablePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
                                  "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
     },
     false},
    // qpdf reads the vertical tab as white space: /Kids and its array.
    {"a vertical tab after a key of the page tree",
     [](const TempDir&, const fs::path& out) {
         writeFile(out, tablePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids\v[3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
     },
     false},
    {"form with fields", [](const TempDir&, const fs::path& out) { writeFile(out, formPdf()); }, true},
    {"field-locking signature", [](const TempDir&, const fs::path& out) { writeFile(out, fieldLockedPdf()); }, true},
    {"certified", [](const TempDir&, const fs::path& out) { writeFile(out, certifiedPdf(2)); }, false},
    {"object streams",
     [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--object-streams=generate"); }, false},
    {"hybrid", [](const TempDir&, const fs::path& out) { writeFile(out, hybridPdf()); }, false},
    {"signed once",
     [](const TempDir& dir, const fs::path& out) {
         writeFile(dir / "plain.pdf", plainPdf(1));
         signPdf(dir / "plain.pdf", out);
     },
     true},
    {"signed once, with object streams",
     [](const TempDir& dir, const fs::path& out) {
         transformed(dir, dir / "streams.pdf", "--object-streams=generate");
         signPdf(dir / "streams.pdf", out);
     },
     false},
};

// A document opened the quick way gets the very bytes qpdf's reading gives
// it; documents the quick way does not take are read by qpdf.
TEST(QuickOpen, SignedBytesAreThoseOfQpdfsReading)
{
    TempDir dir;
    for (const QuickCase& c : kQuickCases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir / "input.pdf";
        c.make(dir, input);
        PdfDocument::Options options;
        options.quickPage = 0;
        EXPECT_EQ(PdfDocument::open(input, options)->quick(), c.quick);
        SignOptions quick;
        quick.quickPage = 0;
        signPdf(input, dir / "quick.pdf", quick);
        signPdf(input, dir / "qpdf.pdf");
        const std::string got = readFile(dir / "quick.pdf");
        const std::string want = readFile(dir / "qpdf.pdf");
        EXPECT_EQ(got.size(), want.size());
        const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
        EXPECT_TRUE(differ.first == got.end() && differ.second == want.end())
            << "first difference at " << (differ.first - got.begin()) << ": "
            << got.substr(static_cast<std::size_t>(differ.first - got.begin()), 200);
        EXPECT_EQ(validSignatures(pdfsig(dir / "quick.pdf")), validSignatures(pdfsig(input)) + 1);
        const CommandResult check = run("qpdf --check " + quote(dir / "quick.pdf"));
        EXPECT_EQ(check.status, 0) << check.output;
    }
}

// Cross-reference data that qpdf rebuilds (which makes the document one to
// refuse or rewrite) is never taken the quick way.
TEST(QuickOpen, DataQpdfRebuildsIsLeftToIt)
{
    const std::string plain = plainPdf(1);
    const std::size_t xref = plain.rfind("\nxref\n") + 1;
    const std::size_t startxref = plain.rfind("startxref\n");
    const std::size_t trailer = plain.rfind("trailer\n");
    const std::size_t size = plain.find("/Size", trailer);
    struct Broken {
        const char* name;
        std::string pdf;
    };
    const Broken cases[] = {
        {"xref without white space", plain.substr(0, xref + 4) + plain.substr(xref + 5) + "\n"},
        // qpdf's table reader takes no NUL for white space after "xref".
        {"xref followed by NUL", plain.substr(0, xref + 4) + '\0' + plain.substr(xref + 5)},
        {"trailer without /Size", plain.substr(0, size) + "/Fize" + plain.substr(size + 5)},
        {"startxref and its offset run together",
         plain.substr(0, startxref + 9) + plain.substr(startxref + 10) + "\n"},
    };
    TempDir dir;
    PdfDocument::Options options;
    options.quickPage = 0;
    for (const Broken& broken : cases) {
        SCOPED_TRACE(broken.name);
        writeFile(dir / "broken.pdf", broken.pdf);
        EXPECT_THROW(PdfDocument::open(dir / "broken.pdf", options), peltoapi::pdf::PdfError);
    }
}

INSTANTIATE_TEST_SUITE_P(Producers, SigningTest, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& param) { return param.param.name; });

} // namespace
