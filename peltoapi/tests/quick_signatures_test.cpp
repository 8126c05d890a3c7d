// The signatures of plain PDFs read without qpdf, judged by the reading
// through qpdf (PdfDocument::open and readSignatures): wherever the quick
// reader takes a document, every field of its answer is the same; where
// qpdf refuses a document or rebuilds its cross-reference data, the quick
// reader declines it.

#include "pdf/PdfTestKit.h"

#include "Digest.h"
#include "PdfMaker.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/PdfSignature.h"
#include "pdf/QuickSignatures.h"
#include "pdf/SignatureReader.h"

#include <zvplatform/files.h>
#include <zvplatform/unique_fd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace pdftest;
using namespace peltoapi::pdf;
using peltoapi::test::assemblePdf;
using peltoapi::test::NumberedObject;

// What the qpdf way gives; nullopt where it throws.
std::optional<QuickRead> qpdfWay(const fs::path& file)
{
    try {
        auto document = PdfDocument::open(file);
        QuickRead read;
        read.size = document->size();
        read.lastRevisionEnd = document->lastRevisionEnd();
        read.signatures = readSignatures(*document);
        return read;
    } catch (const PdfError&) {
        return std::nullopt;
    }
}

std::optional<QuickRead> quickWay(const fs::path& file)
{
    std::string why;
    struct stat st {};
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(file, &why, &st);
    if (!fd.valid()) {
        ADD_FAILURE() << why;
        return std::nullopt;
    }
    return readSignaturesQuickly(fd, static_cast<std::uint64_t>(st.st_size));
}

// The two answers for `file` when the quick reader takes it (a test failure
// where they differ in anything); nullopt when it declines.
std::optional<QuickRead> compared(const fs::path& file, const std::string& what)
{
    const std::optional<QuickRead> quick = quickWay(file);
    if (!quick) return std::nullopt;
    const std::optional<QuickRead> truth = qpdfWay(file);
    if (!truth) {
        ADD_FAILURE() << what << ": the quick reader takes a document that the qpdf way refuses";
        return quick;
    }
    EXPECT_EQ(quick->size, truth->size) << what;
    EXPECT_EQ(quick->lastRevisionEnd, truth->lastRevisionEnd) << what;
    EXPECT_EQ(quick->signatures.size(), truth->signatures.size()) << what;
    for (std::size_t i = 0; i < std::min(quick->signatures.size(), truth->signatures.size()); ++i) {
        const SignatureInfo& a = quick->signatures[i];
        const SignatureInfo& b = truth->signatures[i];
        const std::string at = what + ", signature " + std::to_string(i);
        EXPECT_EQ(a.fieldName, b.fieldName) << at;
        EXPECT_EQ(a.name, b.name) << at;
        EXPECT_EQ(a.reason, b.reason) << at;
        EXPECT_EQ(a.location, b.location) << at;
        EXPECT_EQ(a.date, b.date) << at;
        EXPECT_EQ(a.filter, b.filter) << at;
        EXPECT_EQ(a.subFilter, b.subFilter) << at;
        EXPECT_EQ(a.byteRange, b.byteRange) << at;
        EXPECT_TRUE(a.contents == b.contents) << at << ": /Contents differs";
        EXPECT_EQ(a.certification, b.certification) << at;
    }
    return quick;
}

struct SignAs {
    std::string signer = "Test Signer";
    std::string reason = "Approval";
    std::string location = "Köln";
    bool visible = false;
    int page = 0;
    // Bytes reserved for the signature value; 0 for what the signing call
    // reserves.
    std::size_t contentsSize = 0;
};

// Signs `in` into `out` through the component, as the signing call does.
void sign(const fs::path& in, const fs::path& out, const SignAs& as = {})
{
    auto document = PdfDocument::open(in);
    SignatureRequest request;
    request.signerName = as.signer;
    request.reason = as.reason;
    request.location = as.location;
    request.signingTime = "D:20240131120000+01'00'";
    request.contentsSize = as.contentsSize != 0 ? as.contentsSize : reservedContentsSize(testPki().chainBytes);
    request.page = as.page;
    if (as.visible) request.rect = {50, 50, 250, 110};
    auto prepared = PreparedSignature::prepare(*document, request);
    peltoapi::Digest digest("SHA256");
    auto output = prepared->writeOutput(out, digest.sink());
    output->complete(padesCms(digest.finish()));
}

long long lastNumberAfter(const std::string& pdf, const std::string& key)
{
    const std::size_t at = pdf.rfind(key);
    return std::stoll(pdf.substr(at + key.size()));
}

// Appends an unsigned revision to `pdf` holding `objects` (numbered from
// the previous /Size on when `number` is 0) with a cross-reference table.
std::string withRevision(std::string pdf, const std::vector<std::string>& objects, long long number = 0)
{
    const long long previous = lastNumberAfter(pdf, "startxref\n");
    const long long size = lastNumberAfter(pdf, "/Size ");
    const long long root = lastNumberAfter(pdf, "/Root ");
    if (number == 0) number = size;
    std::vector<std::size_t> offsets;
    for (const std::string& body : objects) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(number + static_cast<long long>(offsets.size()) - 1) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n" + std::to_string(number) + " " + std::to_string(objects.size()) + "\n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    const long long newSize = std::max(size, number + static_cast<long long>(objects.size()));
    pdf += "trailer\n<< /Size " + std::to_string(newSize) + " /Root " + std::to_string(root) + " 0 R /Prev " +
           std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Appends a revision whose table lists object `number` as free.
std::string withFreed(std::string pdf, long long number)
{
    const long long previous = lastNumberAfter(pdf, "startxref\n");
    const long long size = lastNumberAfter(pdf, "/Size ");
    const long long root = lastNumberAfter(pdf, "/Root ");
    const std::size_t xref = pdf.size();
    pdf += "xref\n" + std::to_string(number) + " 1\n0000000000 00001 f \ntrailer\n<< /Size " + std::to_string(size) +
           " /Root " + std::to_string(root) + " 0 R /Prev " + std::to_string(previous) + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A one-page document whose form holds `fields` (their bodies are objects
// 6 on, the first `topLevel` of them listed in /Fields) and further objects.
std::string formDocument(const std::vector<std::string>& objects, int topLevel, const std::string& catalogExtra = "")
{
    std::string fields;
    for (int i = 0; i < topLevel; ++i) fields += " " + std::to_string(6 + i) + " 0 R";
    return onePagePdf("/AcroForm << /Fields [" + fields + " ] /SigFlags 3 >> " + catalogExtra, "", objects);
}

const std::string kCommon = " /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached"
                            " /ByteRange [0 10 20 30] /M (D:20240131120000+01'00') /Contents <308203>";

class QuickSignaturesTest : public ::testing::Test {
protected:
    fs::path file(const std::string& content, const std::string& name = "input.pdf")
    {
        const fs::path path = dir / name;
        writeFile(path, content);
        return path;
    }

    TempDir dir;
};

// The documents this library signs are taken (the quick path is the one
// taken), with the answer of the qpdf way.
TEST_F(QuickSignaturesTest, TakesSignedDocumentsAndReadsThemAsQpdfDoes)
{
    const fs::path plain = file(plainPdf(1), "plain.pdf");
    const fs::path three = file(plainPdf(3), "three.pdf");
    const fs::path once = dir / "once.pdf";
    const fs::path twice = dir / "twice.pdf";
    const fs::path visible = dir / "visible.pdf";
    const fs::path texts = dir / "texts.pdf";
    sign(plain, once);
    sign(once, twice, {.signer = "Second Signer", .reason = "", .location = ""});
    sign(three, visible, {.visible = true, .page = 2});
    sign(plain, texts, {.signer = "Jürgen (Ünal) \\ Ωμέγα 😀", .reason = "a\\b (c) d\re\nf\tg", .location = "Zürich"});
    const fs::path certified = file(certifiedPdf(2), "certified.pdf");
    const fs::path certifiedThenSigned = dir / "certified-signed.pdf";
    sign(certified, certifiedThenSigned);
    const std::string twiceBytes = readFile(twice);

    struct Case {
        std::string what;
        fs::path path;
        std::size_t signatures;
    };
    const std::vector<Case> cases = {
        {"unsigned", plain, 0},
        {"signed once", once, 1},
        {"signed twice", twice, 2},
        {"visible, on the last of three pages", visible, 1},
        {"texts in UTF-16 and with characters to escape", texts, 1},
        {"certified with permission 2", certified, 1},
        {"certified with permission 1", file(certifiedPdf(1), "certified1.pdf"), 1},
        {"certified without a permission", file(certifiedPdf(0), "certified0.pdf"), 1},
        {"certified, then signed", certifiedThenSigned, 2},
        {"field-locking signature", file(fieldLockedPdf(), "locked.pdf"), 1},
        {"an unsigned revision after the signatures",
         file(withRevision(twiceBytes, {"<< /Producer (later) >>"}), "later.pdf"), 2},
        {"a few bytes after the last %%EOF", file(twiceBytes + std::string(300, '\0'), "padded.pdf"), 2},
        {"more bytes after the last %%EOF than qpdf looks through",
         file(twiceBytes + std::string(4000, 'x') + "\n", "long-padded.pdf"), 2},
    };
    for (const Case& c : cases) {
        const std::optional<QuickRead> read = compared(c.path, c.what);
        ASSERT_TRUE(read) << c.what << ": declined";
        EXPECT_EQ(read->signatures.size(), c.signatures) << c.what;
    }
}

// The document is the first `size` bytes of the file: a revision of a
// signed file reads as that revision on its own.
TEST_F(QuickSignaturesTest, ReadsOnlyTheBytesItIsGiven)
{
    const fs::path once = dir / "once.pdf";
    const fs::path twice = dir / "twice.pdf";
    sign(file(plainPdf(1), "plain.pdf"), once);
    sign(once, twice);
    std::string why;
    struct stat st {};
    const zv::platform::UniqueFd fd = zv::platform::openRegularFile(twice, &why, &st);
    ASSERT_TRUE(fd.valid()) << why;
    const std::uint64_t firstEnd = fs::file_size(once);
    const std::optional<QuickRead> revision = readSignaturesQuickly(fd, firstEnd);
    const std::optional<QuickRead> alone = compared(once, "the first revision");
    ASSERT_TRUE(revision);
    ASSERT_TRUE(alone);
    EXPECT_EQ(revision->size, firstEnd);
    EXPECT_EQ(revision->lastRevisionEnd, alone->lastRevisionEnd);
    ASSERT_EQ(revision->signatures.size(), 1u);
    EXPECT_EQ(revision->signatures[0].byteRange, alone->signatures[0].byteRange);
    EXPECT_TRUE(revision->signatures[0].contents == alone->signatures[0].contents);
    EXPECT_FALSE(readSignaturesQuickly(fd, 0));
    EXPECT_FALSE(readSignaturesQuickly(zv::platform::UniqueFd(), firstEnd));
}

// Signed documents rewritten by qpdf itself: its linearized layout (a
// first-page section whose trailer names the main one) and a plain rewrite.
TEST_F(QuickSignaturesTest, RewrittenDocumentsAreReadAsQpdfReadsThem)
{
    const fs::path once = dir / "once.pdf";
    sign(file(plainPdf(3), "plain.pdf"), once);
    const fs::path linearized = dir / "linearized.pdf";
    const fs::path rewritten = dir / "rewritten.pdf";
    ASSERT_EQ(run("qpdf --linearize " + quote(once) + " " + quote(linearized)).status, 0);
    ASSERT_EQ(run("qpdf --object-streams=disable " + quote(once) + " " + quote(rewritten)).status, 0);
    for (const fs::path& path : {linearized, rewritten}) {
        const std::optional<QuickRead> read = compared(path, path.filename().string());
        ASSERT_TRUE(read) << path.filename() << ": declined";
        EXPECT_EQ(read->signatures.size(), 1u);
    }
}

// Form trees and texts written every way the syntax allows: what the quick
// reader takes, it reads as qpdf does.
TEST_F(QuickSignaturesTest, FieldsAndTextsReadAsQpdfReadsThem)
{
    const std::string sig = "<<" + kCommon + " >>";
    struct Case {
        std::string what;
        std::string pdf;
        // Whether the quick reader must take it.
        bool taken = true;
    };
    std::vector<Case> cases = {
        {"nested names, an inherited /FT, widgets without /T",
         formDocument({"<< /T (Parent) /FT /Sig /Kids [7 0 R 8 0 R] >>",
                       "<< /T (First) /V 10 0 R /Parent 6 0 R /Kids [9 0 R] >>",
                       "<< /T (Second) /Parent 6 0 R /V 11 0 R >>",
                       "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [0 0 0 0] >>", sig,
                       "<<" + kCommon.substr(0, kCommon.find(" /ByteRange")) + " /ByteRange [0 5 9 1] /Contents <01> >>"},
                      1)},
        {"a parent without /T, a kid twice, a loop back to the parent",
         formDocument({"<< /FT /Sig /Kids [7 0 R 7 0 R 6 0 R] /T 9 0 R >>", "<< /T (Kid) /V 8 0 R /Kids [6 0 R] >>",
                       sig, "(Named)"},
                      1)},
        {"fields held directly, a /T that is null, an /FT that is no name",
         onePagePdf("/AcroForm << /Fields [<< /T (Direct) /FT /Sig /V " + sig +
                        " >> << /T (Text) /FT (Sig) /V 6 0 R >>"
                        " 7 0 R] >>",
                    "", {sig, "<< /T (Top) /FT /Sig /Kids [8 0 R] >>", "<< /T null /V 6 0 R >>"})},
        {"a form and /Fields of their own, /ByteRange and /M elsewhere, reals and references in the range",
         onePagePdf("/AcroForm 6 0 R", "",
                    {"<< /Fields 7 0 R >>", "[8 0 R]", "<< /T (S) /FT /Sig /V 9 0 R >>",
                     "<< /Type /Sig /ByteRange 10 0 R /M 11 0 R /Contents 12 0 R /Filter /F /SubFilter /S >>",
                     "[0 10.5 13 0 R -3 12 0 R]", "(D:2023)", "<0A0B>", "7"})},
        {"a certification named by reference, with a transform whose /P is out of range",
         formDocument({"<< /T (Author) /FT /Sig /V 8 0 R >>", "<< /T (Other) /FT /Sig /V " + sig + " >>",
                       "<<" + kCommon + " /Reference [<< /TransformMethod /FieldMDP >> << /TransformMethod /DocMDP "
                                        "/TransformParams << /P 7 >> >>] >>"},
                      2, "/Perms << /DocMDP 8 0 R >>")},
        {"a certification held directly, known by its value",
         onePagePdf("/AcroForm << /Fields [<< /T (Author) /FT /Sig /V <<" + kCommon +
                        " /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1.0 >> >>] >> >>] >>"
                        " /Perms << /DocMDP <<" +
                        kCommon + " >> >>",
                    "")},
        {"a certification whose transform gives no parameters, /Perms of its own",
         formDocument({"<< /T (Author) /FT /Sig /V 7 0 R >>", "<<" + kCommon + " /Reference [8 0 R] >>",
                       "<< /TransformMethod /DocMDP >>", "<< /DocMDP 7 0 R >>"},
                      1, "/Perms 9 0 R")},
        {"a signature dictionary freed by a later revision",
         withFreed(formDocument({"<< /T (S) /FT /Sig /V 8 0 R >>", "<< /T (T) /FT /Sig /V 9 0 R >>", sig, sig}, 2), 8)},
        {"texts: escapes, line ends, octal, UTF-16 both ways, UTF-8 with its mark, odd hexadecimal digits",
         formDocument({"<< /T <FEFF004600690065D834DD1E> /FT /Sig /V 7 0 R >>",
                       "<<" + kCommon.substr(0, kCommon.find(" /M ")) + " /Contents <3082>" +
                           " /Name (a\\(b\\)c\\\\d\\ne\\rf\\tg\\bh\\fi\\qj\\101\\0601\\7\\77x\\777 (nested) end\\\r\nk\\\rl\\\nm\r\nn\ro\n\rp)"
                           " /Reason <FFFE4D00FC00> /Location <EFBBBF4BC3B66C6E> /M <44 3A 3\n2 3>"
                           " >>"},
                      1)},
    };
    // Every single byte as a text in PDFDocEncoding, and every two-byte text.
    std::vector<std::string> fields;
    std::string top;
    for (int b = 0; b < 256; ++b) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", b);
        fields.push_back("<< /T (B" + std::to_string(b) + ") /FT /Sig /V <<" + kCommon + " /Name <" + hex +
                         "> /Reason <" + hex + "41> /Location <41" + hex + "> >> >>");
    }
    std::string all;
    for (const std::string& f : fields) all += " " + f;
    cases.push_back({"every byte in PDFDocEncoding", onePagePdf("/AcroForm << /Fields [" + all + "] >>", "")});

    for (const Case& c : cases) {
        const fs::path path = file(c.pdf, "form.pdf");
        ASSERT_TRUE(qpdfWay(path)) << c.what << ": the case is no document the qpdf way reads";
        const std::optional<QuickRead> read = compared(path, c.what);
        if (c.taken) {
            EXPECT_TRUE(read) << c.what << ": declined";
        }
    }
}

// Texts that qpdf reads by rules of its own, and objects it reads as null
// or would look for elsewhere: declined, or read alike.
TEST_F(QuickSignaturesTest, UncertainTextsAndReferencesAreDeclinedOrReadAlike)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"UTF-16 of an odd length", "<FEFF004100>"},
        {"a lone high surrogate", "<FEFFD8000041>"},
        {"a lone low surrogate", "<FEFFDC000041>"},
        {"a surrogate at the end", "<FEFF0041D800>"},
        {"a name with a vertical tab in it", "(x) /Extra\v/Value"},
    };
    for (const auto& [what, name] : names) {
        const fs::path path =
            file(formDocument({"<< /T (S) /FT /Sig /V <<" + kCommon + " /Name " + name + " >> >>"}, 1), "text.pdf");
        compared(path, what);
    }
    const std::vector<std::pair<std::string, std::string>> documents = {
        {"a reference to another generation",
         formDocument({"<< /T (S) /FT /Sig /V 7 1 R >>", "<<" + kCommon + " >>"}, 1)},
        {"a reference to a number beyond /Size", formDocument({"<< /T (S) /FT /Sig /V 70 0 R >>"}, 1)},
        {"a signature dictionary that is a stream",
         formDocument({"<< /T (S) /FT /Sig /V 7 0 R >>", "<<" + kCommon + " /Length 2 >>\nstream\nab\nendstream"}, 1)},
    };
    for (const auto& [what, pdf] : documents) compared(file(pdf, "reference.pdf"), what);
}

// Damaged documents, and documents of kinds the quick reader leaves to qpdf:
// where qpdf refuses or rebuilds, the quick reader declines.
TEST_F(QuickSignaturesTest, DeclinesWhatQpdfRebuildsOrRefuses)
{
    const fs::path once = dir / "once.pdf";
    const fs::path twice = dir / "twice.pdf";
    sign(file(plainPdf(1), "plain.pdf"), once);
    sign(once, twice);
    const std::string pdf = readFile(twice);
    const std::size_t lastXRef = static_cast<std::size_t>(lastNumberAfter(pdf, "startxref\n"));
    const std::size_t firstXRef = pdf.find("\nxref\n") + 1;

    // The offset of entry `n` of the first subsection of the section at `at`.
    const auto entry = [&](std::size_t at, int n) {
        const std::size_t header = pdf.find('\n', at + 5);
        return header + 1 + static_cast<std::size_t>(n) * 20;
    };
    const auto replaced = [&](std::size_t at, const std::string& with) {
        std::string out = pdf;
        out.replace(at, with.size(), with);
        return out;
    };
    std::string swapped = pdf;
    {
        // Two entries of the first table trade offsets.
        const std::size_t a = entry(firstXRef, 1);
        const std::size_t b = entry(firstXRef, 2);
        const std::string first = pdf.substr(a, 10);
        swapped.replace(a, 10, pdf.substr(b, 10));
        swapped.replace(b, 10, first);
    }
    std::string shifted = pdf;
    {
        const std::size_t a = entry(firstXRef, 1);
        char digits[32];
        std::snprintf(digits, sizeof digits, "%010lld", std::stoll(pdf.substr(a, 10)) + 3);
        shifted.replace(a, 10, digits);
    }
    std::string looped = pdf;
    {
        const std::size_t prev = looped.rfind("/Prev ");
        const std::size_t end = looped.find_first_of(" />", prev + 6);
        looped.replace(prev + 6, end - prev - 6, std::to_string(lastXRef));
    }

    const fs::path streams = dir / "streams.pdf";
    const fs::path encrypted = dir / "encrypted.pdf";
    ASSERT_EQ(run("qpdf --object-streams=generate " + quote(once) + " " + quote(streams)).status, 0);
    ASSERT_EQ(run("qpdf --encrypt '' owner 256 -- " + quote(once) + " " + quote(encrypted)).status, 0);

    // What the case must show beyond agreement: that the qpdf way refuses
    // it (the quick reader must then decline), or that the quick reader
    // leaves it to qpdf although qpdf reads it.
    enum class Expect { QpdfRefuses, QuickDeclines, Either };
    struct Case {
        std::string what;
        fs::path path;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {"startxref pointing nowhere",
         file(replaced(pdf.rfind("startxref\n") + 10, "17" + std::string(std::to_string(lastXRef).size() - 2, ' ')),
              "nowhere.pdf"),
         Expect::QpdfRefuses},
        {"two entries trading offsets", file(swapped, "swapped.pdf"), Expect::Either},
        {"an entry a few bytes off", file(shifted, "shifted.pdf"), Expect::Either},
        {"a /Prev that loops", file(looped, "looped.pdf"), Expect::QpdfRefuses},
        {"an entry that is no entry", file(replaced(entry(lastXRef, 0) + 3, "x"), "entry.pdf"), Expect::QpdfRefuses},
        {"a later revision's table broken", file(replaced(lastXRef, "xraf"), "table.pdf"), Expect::QpdfRefuses},
        {"an earlier revision's table broken", file(replaced(firstXRef + 1, "q"), "earlier.pdf"), Expect::QpdfRefuses},
        {"cut in the last revision", file(pdf.substr(0, pdf.size() - 30), "cut.pdf"), Expect::Either},
        {"cut in the middle", file(pdf.substr(0, pdf.size() / 2), "half.pdf"), Expect::Either},
        {"no header", file(pdf.substr(1), "header.pdf"), Expect::QpdfRefuses},
        {"cross-reference streams", streams, Expect::QuickDeclines},
        {"encrypted with an empty user password", encrypted, Expect::QuickDeclines},
        {"a hybrid file", file(hybridPdf(), "hybrid.pdf"), Expect::QuickDeclines},
    };
    for (const Case& c : cases) {
        const std::optional<QuickRead> truth = qpdfWay(c.path);
        const std::optional<QuickRead> quick = compared(c.path, c.what);
        if (c.expect == Expect::QpdfRefuses) {
            EXPECT_FALSE(truth) << c.what << ": the qpdf way reads it";
        }
        if (c.expect == Expect::QuickDeclines) {
            EXPECT_TRUE(truth) << c.what << ": the qpdf way refuses it";
            EXPECT_FALSE(quick) << c.what << ": taken";
        }
    }
}

// Bytes after the last %%EOF, which open() keeps out of the last revision
// (and, where qpdf finds no startxref behind them, out of the document).
TEST_F(QuickSignaturesTest, BytesAfterTheLastEofAreReadAsOpenReadsThem)
{
    const fs::path once = dir / "once.pdf";
    sign(file(plainPdf(1), "plain.pdf"), once);
    const std::string pdf = readFile(once);
    enum class Expect { Taken, QpdfRefuses, Either };
    struct Case {
        std::string what;
        std::string tail;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {"a line end", "\r\n", Expect::Taken},
        {"NUL bytes", std::string(300, '\0'), Expect::Taken},
        {"a second %%EOF", "\n%%EOF\r\n  ", Expect::Taken},
        {"more than qpdf looks through for startxref", std::string(1500, ' '), Expect::Taken},
        {"more than open() looks through for startxref", std::string(5000, 'x'), Expect::Taken},
        {"a trailer keyword among them", "trailer << /Encrypt 1 0 R >>" + std::string(5000, 'x'), Expect::Taken},
        {"a startxref that qpdf finds", std::string(3000, 'x') + "\nstartxref\n17\n", Expect::Either},
        {"a %%EOF with no startxref near it", std::string(3000, 'x') + "%%EOF\n", Expect::QpdfRefuses},
        {"a revision's end again", pdf.substr(pdf.size() - 40) + std::string(2000, 'y'), Expect::Either},
    };
    for (const Case& c : cases) {
        const fs::path path = file(pdf + c.tail, "padded.pdf");
        const std::optional<QuickRead> truth = qpdfWay(path);
        const std::optional<QuickRead> quick = compared(path, c.what);
        if (c.expect == Expect::Taken) {
            ASSERT_TRUE(quick) << c.what << ": declined";
            EXPECT_EQ(quick->signatures.size(), 1u) << c.what;
        }
        if (c.expect == Expect::QpdfRefuses) {
            EXPECT_FALSE(truth) << c.what << ": the qpdf way reads it";
        }
    }
}

// The sample documents of the fuzz targets.
TEST_F(QuickSignaturesTest, SamplesAreDeclinedOrReadAlike)
{
    for (const auto& entry : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "fuzz" / "seeds" / "pdf")) {
        const std::string name = entry.path().filename().string();
        const std::optional<QuickRead> quick = compared(entry.path(), name);
        if (name.find("encrypted") != std::string::npos) {
            EXPECT_FALSE(quick) << name << ": taken";
        }
    }
}

// Single-byte changes all over the structure of a signed document: the
// quick reader declines each changed document or reads it as qpdf does.
TEST_F(QuickSignaturesTest, ChangedBytesAreDeclinedOrReadAlike)
{
    const fs::path once = dir / "once.pdf";
    const fs::path twice = dir / "twice.pdf";
    // Small signature values: the changes go to the structure, and the
    // qpdf way rebuilds many of the changed documents from every byte.
    const std::size_t contentsSize = testPki().chainBytes + 2048;
    sign(file(plainPdf(1), "plain.pdf"), once, {.contentsSize = contentsSize});
    sign(once, twice, {.signer = "Zweite Unterschrift", .reason = "(Prüfung)", .contentsSize = contentsSize});
    const std::string pdf = readFile(twice);

    // Positions outside the signature values, whose digits say nothing
    // about the structure.
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < pdf.size(); ++at) {
        if (at >= 10 && pdf[at] == '<' && pdf.compare(at - 10, 10, "/Contents ") == 0) {
            at = pdf.find('>', at);
            continue;
        }
        positions.push_back(at);
    }
    const std::string replacements = "0 9\n\r%(<>)[/\\Rx\x0b";
    int taken = 0;
    int mutations = 0;
    const fs::path path = dir / "changed.pdf";
    // About three hundred changes, spread evenly, each byte replaced by one
    // of the characters that carry meaning in the syntax.
    const std::size_t step = std::max<std::size_t>(1, positions.size() / 300);
    for (std::size_t i = 0; i < positions.size(); i += step) {
        std::string changed = pdf;
        const std::size_t at = positions[i];
        const char with = replacements[(i / step) % replacements.size()];
        if (changed[at] == with) continue;
        changed[at] = with;
        writeFile(path, changed);
        ++mutations;
        if (compared(path, "byte " + std::to_string(at) + " made '" + std::string(1, with) + "'")) ++taken;
    }
    // The loop reaches both outcomes: it is no test of a reader that
    // declines everything.
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, mutations);
}

} // namespace
