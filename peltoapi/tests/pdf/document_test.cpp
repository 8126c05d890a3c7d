// Opening documents, refusing what cannot take an update, the output file's
// life cycle, determinism, and reading the signatures back.

#include "PdfTestKit.h"

#include "Digest.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfSignature.h"
#include "pdf/SignatureReader.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <span>

namespace {

using namespace pdftest;
using namespace peltoapi::pdf;

// Runs the action and hands back the kind of the PdfError it throws, so that a test can compare
// kinds in one line. An exception of another type passes through and fails the test in GoogleTest.
PdfErrorKind failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PdfError& e) {
        return e.kind();
    }
    // Reached when nothing was thrown. ADD_FAILURE marks the test as failed but does not leave the
    // function, so a value still has to be returned. A caller that expects InvalidArgument would
    // find its comparison true here, and the recorded failure is what makes that test fail.
    ADD_FAILURE() << "no PdfError";
    return PdfErrorKind::InvalidArgument;
}

// Points the last startxref at a place where no cross-reference section is,
// so that qpdf has to rebuild the table from the objects.
void breakLastStartxref(const fs::path& file)
{
    std::string content = readFile(file);
    // The search runs from the end because a signed file holds one startxref per revision, and it
    // is the last one that readers start from. The file must write the keyword with a plain line
    // feed after it.
    const std::size_t keyword = content.rfind("startxref\n");
    const std::size_t end = content.find('\n', keyword + 10);
    // "startxref\n" is 10 characters long, so keyword + 10 is the first digit of the offset and
    // end is the line feed behind the last one. Just the digits are exchanged; the objects in
    // front keep their places and can still be found by a scan.
    content.replace(keyword + 10, end - keyword - 10, "17");
    writeFile(file, content);
}

// Builds a request that prepare() accepts, for tests that then spoil one field or use it as it is.
// The date is fixed rather than taken from the clock, so that the outputs of two runs can be
// compared byte by byte.
SignatureRequest requestFor(const std::string& date = "D:20240131120000+01'00'")
{
    SignatureRequest request;
    request.signerName = "Test Signer";
    request.reason = "Approval";
    request.signingTime = date;
    // The room for the signature value follows from the size of the test certificate chain, which
    // a CMS value carries along with the signature itself.
    request.contentsSize = reservedContentsSize(testPki().chainBytes);
    return request;
}

// Lists the names directly inside a folder, without descending into subfolders. Tests compare the
// result with the exact list they expect, which also catches temporary files left behind.
std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    // The order of a directory_iterator is unspecified, so the names are sorted before they are
    // compared with a literal list.
    std::sort(files.begin(), files.end());
    return files;
}

class PdfDocumentTest : public ::testing::Test {
protected:
    // Writes the content into the test's folder and returns the path. A second call with the same
    // name puts the new content at the same path, which the loops below rely on. A name may
    // contain a subfolder, but that folder has to exist by then.
    fs::path input(const std::string& content, const std::string& name = "input.pdf")
    {
        const fs::path path = dir / name;
        writeFile(path, content);
        return path;
    }

    // GoogleTest constructs a new fixture object for each test, so each test has a folder of its
    // own and the listings of filesIn() hold nothing from another test.
    TempDir dir;
};

TEST_F(PdfDocumentTest, RefusesInputsThatCannotTakeAnUpdate)
{
    const fs::path plain = input(plainPdf(1));
    // The file needs a password to open: "user" is the user password, "owner" the owner password
    // and 256 the key length in bits. The table below expects it on disk, hence the ASSERT that
    // stops the test if qpdf fails.
    const CommandResult locked = run("qpdf --encrypt user owner 256 -- " + quote(plain) + " " + quote(dir / "locked.pdf"));
    ASSERT_EQ(locked.status, 0) << locked.output;

    // The calls of input() run while the array is being initialised, so the files exist before the
    // loop opens the first one. The truncated case keeps the first 40 characters, header included,
    // and therefore counts as Damaged, while content that does not start like a PDF counts as
    // NotPdf.
    const struct {
        const char* what;
        fs::path path;
        PdfErrorKind kind;
    } cases[] = {
        {"missing file", dir / "missing.pdf", PdfErrorKind::InputOpen},
        {"folder", dir.path(), PdfErrorKind::InputOpen},
        {"empty file", input("", "empty.pdf"), PdfErrorKind::NotPdf},
        {"text file", input("Dear customer,\nplease find attached...\n", "letter.pdf"), PdfErrorKind::NotPdf},
        {"zip archive", input(std::string("PK\x03\x04", 4) + std::string(200, 'x'), "archive.pdf"),
         PdfErrorKind::NotPdf},
        {"user password", dir / "locked.pdf", PdfErrorKind::Encrypted},
        {"truncated", input(plainPdf(1).substr(0, 40), "truncated.pdf"), PdfErrorKind::Damaged},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { PdfDocument::open(c.path, PdfDocument::Options{}); }), c.kind) << c.what;
    }
}

TEST_F(PdfDocumentTest, DamagedDocumentWithoutSignatureIsRewrittenThenSigned)
{
    const fs::path damaged = input(plainPdf(2));
    breakLastStartxref(damaged);
    const std::string before = readFile(damaged);

    // Opened without a folder to rewrite into, the damaged file is refused. The same file opens
    // below once Options names such a folder.
    EXPECT_EQ(failureOf([&] { PdfDocument::open(damaged); }), PdfErrorKind::Damaged);
    const fs::path out = dir / "out" / "signed.pdf";
    fs::create_directories(out.parent_path());
    // The document is a temporary that is destroyed at the end of this statement. The listing at
    // the end of the test therefore also shows that no rewritten copy outlives its document.
    EXPECT_TRUE(PdfDocument::open(damaged, PdfDocument::Options{out.parent_path()})->rewritten());

    SignOptions options;
    options.rewriteFolder = out.parent_path();
    signPdf(damaged, out, options);
    EXPECT_EQ(validSignatures(pdfsig(out)), 1) << pdfsig(out);
    const CommandResult check = run("qpdf --check " + quote(out));
    EXPECT_EQ(check.status, 0) << check.output;
    // Rewriting works on a copy: the damaged input keeps its bytes, including the wrong startxref.
    EXPECT_EQ(readFile(damaged), before);
    EXPECT_EQ(filesIn(out.parent_path()), std::vector<fs::path>{"signed.pdf"});
}

// A signature covers fixed byte ranges of the file, and rewriting would move those bytes. The
// document is refused even though a folder for rewriting is given, and with a kind of its own, so
// that callers can tell it from damage that a rewrite can mend.
TEST_F(PdfDocumentTest, DamagedDocumentWithSignatureIsRefused)
{
    const fs::path signedOnce = dir / "signed.pdf";
    signPdf(input(plainPdf(1)), signedOnce);
    breakLastStartxref(signedOnce);
    EXPECT_EQ(failureOf([&] { PdfDocument::open(signedOnce, PdfDocument::Options{dir.path()}); }),
              PdfErrorKind::DamagedSigned);
}

TEST_F(PdfDocumentTest, OutputNeverReplacesTheInput)
{
    const fs::path in = input(plainPdf(1));
    const std::string before = readFile(in);
    fs::create_symlink(in, dir / "link.pdf");
    // Three spellings of one file: the same path, a symbolic link to it, and a path with an extra
    // "." in it. Comparing the path texts would catch the first alone; the file that the path
    // leads to has to be compared.
    for (const fs::path& out : {in, dir / "link.pdf", dir / "." / "input.pdf"}) {
        EXPECT_EQ(failureOf([&] { signPdf(in, out); }), PdfErrorKind::SameFile) << out;
    }
    EXPECT_EQ(readFile(in), before);
    // The link must still be there and no temporary file may have been left next to it.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<fs::path>{"input.pdf", "link.pdf"}));
}

TEST_F(PdfDocumentTest, FailuresLeaveNothingAtTheOutputPath)
{
    auto document = PdfDocument::open(input(plainPdf(1)));
    SignatureRequest request = requestFor();
    // A small reservation makes the limit easy to hit: 64 is the number of bytes of the signature
    // value, not of the hexadecimal digits that spell it, so 65 bytes are one too many.
    request.contentsSize = 64;
    auto prepared = PreparedSignature::prepare(*document, request);
    const fs::path out = dir / "signed.pdf";

    auto output = prepared->writeOutput(out, [](std::span<const unsigned char>) {});
    const std::vector<unsigned char> tooLarge(65, 0x30);
    EXPECT_EQ(failureOf([&] { output->complete(tooLarge); }), PdfErrorKind::SignatureTooLarge);
    // Destroying the output object without a successful complete() has to discard what was written
    // so far. This must happen before the folder is listed, because the object may hold its
    // unfinished file until then.
    output.reset();

    // Abandoned before the value arrived (the signing key refused, say).
    prepared->writeOutput(out, [](std::span<const unsigned char>) {}).reset();

    EXPECT_EQ(failureOf([&] { prepared->writeOutput(dir / "no-such-folder" / "x.pdf", {}); }),
              PdfErrorKind::OutputWrite);
    // Three failed attempts lie behind this line: a value too large, an output given up, and a
    // folder that does not exist. None may leave a file, finished or not.
    EXPECT_EQ(filesIn(dir.path()), std::vector<fs::path>{"input.pdf"});

    // A value that fits exactly is taken.
    output = prepared->writeOutput(out, [](std::span<const unsigned char>) {});
    // The same prepared signature serves again after the failed attempts. The file has to be at
    // the output path once complete() has returned.
    output->complete(std::vector<unsigned char>(64, 0x30));
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(PdfDocumentTest, RejectsRequestsItCannotCarryOut)
{
    auto document = PdfDocument::open(input(plainPdf(2)));
    // Each function spoils one field of an otherwise good request: no room for the value, a date
    // not in PDF form, a date whose parenthesis would end the string early and let a second
    // /Contents follow, and a rectangle with a coordinate that is not a number.
    const std::function<void(SignatureRequest&)> broken[] = {
        [](SignatureRequest& r) { r.contentsSize = 0; },
        [](SignatureRequest& r) { r.signingTime = "31.01.2024 12:00"; },
        [](SignatureRequest& r) { r.signingTime = "D:2024) /Contents <00>"; },
        [](SignatureRequest& r) { r.rect = {0, 0, std::nan(""), 10}; },
    };
    for (const auto& breakIt : broken) {
        SignatureRequest request = requestFor();
        breakIt(request);
        // The same document is used for each broken request. A refused request must not use up the
        // one update a document can take; otherwise the page check after the loop would report
        // InvalidArgument instead of PageRange.
        EXPECT_EQ(failureOf([&] { PreparedSignature::prepare(*document, request); }),
                  PdfErrorKind::InvalidArgument);
    }
    SignatureRequest request = requestFor();
    // Pages count from 0, so a document of two pages has pages 0 and 1, and 2 is the first number
    // out of range.
    request.page = 2;
    EXPECT_EQ(failureOf([&] { PreparedSignature::prepare(*document, request); }), PdfErrorKind::PageRange);
}

TEST_F(PdfDocumentTest, WidgetGoesOnTheRequestedPage)
{
    const fs::path in = input(plainPdf(3));
    const fs::path out = dir / "signed.pdf";
    {
        // The block closes the document and the prepared signature before the output is opened for
        // reading.
        auto document = PdfDocument::open(in);
        SignatureRequest request = requestFor();
        // A page of -1 stands for the last page, here page 2 of the pages 0 to 2.
        request.page = -1;
        auto prepared = PreparedSignature::prepare(*document, request);
        peltoapi::Digest digest("SHA256");
        // The order matters: writeOutput() passes the signed bytes to the digest while it writes,
        // and only then may finish() be called for the CMS value. C++17 guarantees it, since the
        // expression that names the called function is evaluated before the arguments of
        // complete().
        prepared->writeOutput(out, digest.sink())->complete(padesCms(digest.finish()));
    }
    auto document = PdfDocument::open(out);
    for (int page = 0; page < 3; ++page) {
        QPDFObjectHandle annots = document->page(page).getKey("/Annots");
        // Only the last page may have gained an /Annots array; pages 0 and 1 have to stay without
        // one.
        EXPECT_EQ(annots.isArray(), page == 2) << page;
    }
    QPDFObjectHandle widget = document->page(-1).getKey("/Annots").getArrayItem(0);
    EXPECT_EQ(widget.getKey("/P").getObjGen(), document->page(2).getObjGen());
    // The request set no rectangle, so the widget gets one without any area, which is how an
    // invisible signature is written.
    EXPECT_EQ(widget.getKey("/Rect").unparse(), "[ 0 0 0 0 ]");
    // In /SigFlags, 1 says that signatures exist and 2 that the file may only be changed by
    // appending. Both together give 3.
    EXPECT_EQ(document->qpdf().getRoot().getKey("/AcroForm").getKey("/SigFlags").getIntValue(), 3);
    EXPECT_EQ(validSignatures(pdfsig(out)), 1);
}

// A root /Count that is missing or no count of pages: the leaves are
// counted (each node once), and every page is found.
TEST_F(PdfDocumentTest, PagesAreCountedWhereTheRootGivesNoCount)
{
    const std::string threePages = plainPdf(3);
    const std::size_t at = threePages.find("/Count 3");
    ASSERT_NE(at, std::string::npos);
    // Each replacement keeps the length, so the cross-reference table stays right.
    const struct {
        const char* count;
        int expected;
    } cases[] = {
        {"/Count 3", 3},
        {"        ", 3},
        {"/Count-3", 3},
        {"/Count/3", 3},
        {"/Count 9", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::string content = threePages;
        content.replace(at, 8, c.count);
        auto document = PdfDocument::open(input(content));
        EXPECT_EQ(document->pageCount(), c.expected);
        for (int page = 0; page < 3; ++page) {
            // The page objects of this file are numbered 4, 6 and 8, so page 2 has to be object 4
            // + 2 * 2 = 8. This holds however the count was obtained.
            EXPECT_EQ(document->page(page).getObjGen().getObj(), 4 + 2 * page) << page;
        }
    }
    // Trees that list themselves or a page twice, without a count: each
    // node counts once.
    const std::size_t kids = threePages.find("/Kids [4 0 R 6 0 R 8 0 R ] /Count 3");
    ASSERT_NE(kids, std::string::npos);
    for (std::string repeated : {"/Kids[4 0 R 6 0 R 8 0 R 2 0 R]", "/Kids[4 0 R 4 0 R 6 0 R 8 0 R]"}) {
        SCOPED_TRACE(repeated);
        // The text being replaced is 35 characters long, /Count 3 included, and each new one is
        // 30. The 5 spaces fill the gap, so no later object moves and the count disappears along
        // with the old array.
        repeated.resize(35, ' ');
        std::string content = threePages;
        content.replace(kids, 35, repeated);
        auto document = PdfDocument::open(input(content));
        EXPECT_EQ(document->pageCount(), 3);
    }
}

TEST_F(PdfDocumentTest, SameInputAndRequestGiveTheSameBytes)
{
    const fs::path in = input(plainPdf(2));
    fs::create_directories(dir / "elsewhere");
    // The same bytes under another name and in another folder: neither may find its way into the
    // output, for instance through the file identifier. The folder has to be created first, as
    // input() does not do it.
    const fs::path copy = input(plainPdf(2), "elsewhere/copy.pdf");

    std::vector<std::string> outputs;
    for (const fs::path& source : {in, in, copy}) {
        const fs::path out = dir / ("out" + std::to_string(outputs.size()) + ".pdf");
        signPdf(source, out);
        outputs.push_back(readFile(out));
    }
    // Whole files are compared, so the file identifier and the signature value have to repeat as
    // well, not just the signed bytes.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);

    // The digest prepared without writing is the one the writing pass feeds.
    auto document = PdfDocument::open(in);
    auto prepared = PreparedSignature::prepare(*document, requestFor());
    // A second update of one opened document would get other numbers.
    EXPECT_EQ(failureOf([&] { PreparedSignature::prepare(*document, requestFor()); }),
              PdfErrorKind::InvalidArgument);
    peltoapi::Digest alone("SHA256");
    // Feeds the signed bytes to a digest without creating a file. A signer can thus have the value
    // computed first and write the output later.
    prepared->feedSignedBytes(alone.sink());
    peltoapi::Digest written("SHA256");
    // The returned output object is dropped at once. The digest has received its bytes by then,
    // and the unfinished file is given up.
    prepared->writeOutput(dir / "again.pdf", written.sink());
    EXPECT_EQ(alone.finish(), written.finish());

    // Another date is another document.
    SignOptions later;
    // One second later than the default date is enough to make a difference.
    later.date = "D:20240131120001+01'00'";
    signPdf(in, dir / "later.pdf", later);
    EXPECT_NE(readFile(dir / "later.pdf"), outputs[0]);
}

TEST_F(PdfDocumentTest, RunsInBodiesGiveTheBytesOfTheTextTheyStandFor)
{
    // A run longer than the chunks it is handed over in, an empty one, and a
    // body that is a run alone.
    const std::vector<RawBody> bodies{
        {"<< /A <", 40000, '0', "> >>"},
        {"<< /B (", 0, 'x', ") >>"},
        {"", 5, '7', ""},
    };
    const fs::path in = input(plainPdf(1));
    // Builds the same update in one of two forms: with each run written out as text, or with the
    // run handed over as it is. Both reserve their object numbers in the same order, so the
    // results have to agree byte for byte. A path in streamed makes it write the file too.
    auto make = [&](bool spelledOut, const fs::path& streamed) {
        auto document = PdfDocument::open(in);
        IncrementalUpdate update(*document);
        for (const RawBody& body : bodies) {
            const QPDFObjGen id = update.reserve();
            if (spelledOut) {
                update.setBody(id, body.head + std::string(body.runLength, static_cast<char>(body.filler)) + body.tail);
            } else {
                update.setBody(id, body);
            }
        }
        UpdateBytes bytes = update.serialize();
        if (!streamed.empty()) update.write(streamed);
        return bytes;
    };
    const UpdateBytes spelled = make(true, {});
    const UpdateBytes update = make(false, dir / "streamed.pdf");
    const std::string& full = spelled.text;
    ASSERT_TRUE(spelled.runs.empty());
    // size() counts the runs at full length, although text leaves them out. Offsets into the
    // update therefore mean the same in both forms.
    ASSERT_EQ(update.size(), full.size());
    EXPECT_EQ(update.bodies, spelled.bodies);
    // The file identifier is digested from the runs' bytes too.
    EXPECT_TRUE(readFile(dir / "streamed.pdf") == readFile(in) + full);

    // Collects what feed() delivers for the range from..to, where to is the first offset no longer
    // included. The chunks arrive one after the other and are joined here.
    auto fed = [&](std::size_t from, std::size_t to) {
        std::string out;
        update.feed(from, to, [&](std::span<const unsigned char> chunk) {
            out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        });
        return out;
    };
    // Mistakes by one show at the borders, so the start and end of each run are tried together
    // with the offset before and after. For a run at 100 with 5 bytes these are 99, 100, 101 and
    // 104, 105, 106.
    std::vector<std::size_t> edges{0, full.size()};
    for (const ByteRun& run : update.runs) {
        for (std::size_t edge : {run.at, run.at + run.length}) {
            edges.insert(edges.end(), {edge - 1, edge, edge + 1});
        }
    }
    for (std::size_t from : edges) {
        for (std::size_t to : edges) {
            // The list is neither sorted nor free of duplicates, so pairs in the wrong order or
            // past the end are skipped. Equal offsets stay in: an empty range has to deliver
            // nothing.
            if (from <= to && to <= full.size()) {
                // The comparison sits inside EXPECT_TRUE, so a failure prints the two offsets and
                // not tens of thousands of characters.
                EXPECT_TRUE(fed(from, to) == full.substr(from, to - from)) << from << ".." << to;
            }
        }
    }
    std::size_t inRuns = 0;
    for (std::size_t at = 0; at < full.size(); ++at) {
        // The end of a run is excluded, so an empty run contains no offset and adds nothing to the
        // total.
        const bool inRun = std::any_of(update.runs.begin(), update.runs.end(),
                                       [&](const ByteRun& run) { return at >= run.at && at < run.at + run.length; });
        if (inRun) {
            ++inRuns;
        } else if (update.text[update.textOffset(at)] != full[at]) {
            ADD_FAILURE() << "text offset of " << at;
            // One wrong offset usually shifts those after it, so the first one is reported and the
            // loop ends.
            break;
        }
    }
    EXPECT_EQ(inRuns, 40005u);
}

TEST_F(PdfDocumentTest, ReadsSignaturesInSigningOrderAndOpensTheirRevisions)
{
    // Entry 0 is the unsigned form and entry i + 1 the file after signature i. Each signature is
    // put on the previous output, so each file begins with the bytes of the one before.
    std::vector<fs::path> revisions{input(formPdf())};
    const std::vector<std::string> signers{"Jörg Müller", "Test Signer", "Ça Ñandú"};
    for (std::size_t i = 0; i < signers.size(); ++i) {
        const fs::path next = dir / ("signed" + std::to_string(i + 1) + ".pdf");
        SignOptions options;
        options.signer = signers[i];
        // The second signature has no reason, which has to read back as an empty text rather than
        // as an error.
        options.reason = i == 1 ? "" : "Reason " + std::to_string(i);
        signPdf(revisions.back(), next, options);
        revisions.push_back(next);
    }

    auto document = PdfDocument::open(revisions.back());
    const std::vector<SignatureInfo> signatures = readSignatures(*document);
    ASSERT_EQ(signatures.size(), 3u);
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        const SignatureInfo& s = signatures[i];
        // On this form the new fields are numbered from 2, so the three signatures are Signature2,
        // Signature3 and Signature4.
        EXPECT_EQ(s.fieldName, "Signature" + std::to_string(i + 2));
        EXPECT_EQ(s.name, signers[i]);
        EXPECT_EQ(s.reason, i == 1 ? "" : "Reason " + std::to_string(i));
        EXPECT_EQ(s.location, "Köln");
        EXPECT_EQ(s.date, "D:20240131120000+01'00'");
        EXPECT_EQ(s.subFilter, "/ETSI.CAdES.detached");
        EXPECT_EQ(s.filter, "/Adobe.PPKLite");
        // Each signature's revision is the file as it was when it was signed.
        EXPECT_EQ(s.revisionEnd(), fs::file_size(revisions[i + 1]));
        // contents is the whole reserved space with its padding, whereas value() is the CMS value
        // without it and is therefore shorter. The value starts with 0x30, the DER tag of a
        // SEQUENCE.
        EXPECT_EQ(s.contents.size(), reservedContentsSize(testPki().chainBytes));
        EXPECT_LT(s.value().size(), s.contents.size());
        EXPECT_EQ(s.value()[0], '\x30');

        auto revision = document->revision(s.revisionEnd());
        // The revision that ends with signature i knows nothing of later ones: the first shows one
        // signature, the second two, the third three.
        EXPECT_EQ(readSignatures(*revision).size(), i + 1);
        EXPECT_EQ(revision->pageCount(), 1);
    }
    EXPECT_EQ(readSignatures(*PdfDocument::open(revisions.front())).size(), 0u);
}

// What qpdf itself reads from the signature dictionary of the field
// "Sig1": the values the signatures are read as.
SignatureInfo qpdfReading(const fs::path& file)
{
    QPDF qpdf;
    qpdf.processFile(file.string().c_str());
    SignatureInfo info;
    QPDFObjectHandle fields = qpdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    QPDFObjectHandle value = fields.getArrayItem(0).getKey("/V");
    // In qpdf a missing key yields a null object, which is no string, so it becomes an empty text
    // here. References are resolved by the type check, so values stored in other objects are read
    // too.
    const auto text = [&](const char* key) {
        QPDFObjectHandle item = value.getKey(key);
        return item.isString() ? item.getUTF8Value() : std::string();
    };
    const auto name = [&](const char* key) {
        QPDFObjectHandle item = value.getKey(key);
        return item.isName() ? item.getName() : std::string();
    };
    info.name = text("/Name");
    info.reason = text("/Reason");
    info.location = text("/Location");
    // The date is taken as raw bytes, not converted to UTF-8 like the texts above.
    if (value.getKey("/M").isString()) info.date = value.getKey("/M").getStringValue();
    info.filter = name("/Filter");
    info.subFilter = name("/SubFilter");
    QPDFObjectHandle range = value.getKey("/ByteRange");
    if (range.isArray()) {
        // An entry that is not an integer is kept as -1, so the positions of the others in the
        // list do not shift.
        for (QPDFObjectHandle item : range.aitems()) info.byteRange.push_back(item.isInteger() ? item.getIntValue() : -1);
    }
    if (value.getKey("/Contents").isString()) info.contents = value.getKey("/Contents").getStringValue();
    return info;
}

// Signature dictionaries written every way the syntax allows are read as
// qpdf reads them, whether the reader takes /Contents from the bytes
// itself or leaves the dictionary to qpdf.
TEST_F(PdfDocumentTest, SignatureDictionariesReadAsQpdfReadsThem)
{
    struct Case {
        const char* what;
        std::string dictionary;
        // The bytes /Contents must give, where the syntax alone says.
        std::optional<std::string> contents;
    };
    const std::string common = " /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached"
                               " /ByteRange [0 10 20 30] /M (D:20240131120000+01'00')";
    // The second case has the nine digits 3082abCDF once white space is dropped, NUL and form feed
    // included. An odd last digit is completed with 0, so F becomes the byte F0. The case with the
    // key twice names no expected bytes, because the syntax does not settle which one counts;
    // there the reader just has to agree with qpdf.
    const std::vector<Case> cases = {
        {"plain", "<<" + common + " /Contents <3082ABCD> /Name (Max) >>", "\x30\x82\xAB\xCD"},
        {"white space in the digits, an odd count",
         "<<" + common + " /Contents <30 82\nab\r\tC" + std::string(1, '\0') + "D\fF> >>", "\x30\x82\xAB\xCD\xF0"},
        {"empty", "<<" + common + " /Contents <> >>", ""},
        {"no space around it", "<<" + common + "/Contents<0102>/Name(X)>>", "\x01\x02"},
        {"a look-alike in a string before it",
         "<<" + common + " /Reason (/Contents <00> \\) /Contents <FF>) /Contents <0A0B> >>", "\x0A\x0B"},
        {"a comment before it", "<<" + common + " /Contents % <FF> here\n<0C0D> >>", "\x0C\x0D"},
        {"texts with escapes and UTF-16", "<<" + common +
             " /Contents <0E> /Name <FEFF004D00FC> /Reason (a\\)b\\\\c\\(d (e) \\101) /Location (K\xF6ln) >>",
         "\x0E"},
        {"values elsewhere", "<<" + common.substr(0, common.find(" /ByteRange")) +
             " /ByteRange 8 0 R /M 9 0 R /Contents <0F> >>", "\x0F"},
        {"a literal string", "<<" + common + " /Contents (lit\\)eral) >>", "lit)eral"},
        {"a name with an escape", "<< /Type /Sig /Filter /Adobe#2EPPKLite /Contents <10> >>", "\x10"},
        {"a reference", "<<" + common + " /Contents 10 0 R >>", "\x11"},
        {"a key twice", "<<" + common + " /Contents <12> /Contents <13> >>", std::nullopt},
        {"no /Contents", "<<" + common + " >>", ""},
    };
    for (const Case& c : cases) {
        // Object 6 is this field and 7 the dictionary under test. The three objects after it are
        // 8, 9 and 10: a byte range, a date and a hexadecimal string, for the cases that use
        // references.
        const std::string field = "<< /FT /Sig /T (Sig1) /V 7 0 R /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>";
        const fs::path file = input(onePagePdf("/AcroForm << /Fields [6 0 R] /SigFlags 3 >>", "/Annots [6 0 R]",
                                               {field, c.dictionary, "[0 1 2 3]", "(D:2023)", "<11>"}),
                                    "dictionary.pdf");
        const SignatureInfo expected = qpdfReading(file);
        auto document = PdfDocument::open(file);
        const std::vector<SignatureInfo> read = readSignatures(*document);
        ASSERT_EQ(read.size(), 1u) << c.what;
        const SignatureInfo& got = read[0];
        EXPECT_EQ(got.fieldName, "Sig1") << c.what;
        EXPECT_EQ(got.contents, expected.contents) << c.what;
        if (c.contents) {
            EXPECT_EQ(got.contents, *c.contents) << c.what;
        }
        EXPECT_EQ(got.name, expected.name) << c.what;
        EXPECT_EQ(got.reason, expected.reason) << c.what;
        EXPECT_EQ(got.location, expected.location) << c.what;
        EXPECT_EQ(got.date, expected.date) << c.what;
        EXPECT_EQ(got.filter, expected.filter) << c.what;
        EXPECT_EQ(got.subFilter, expected.subFilter) << c.what;
        EXPECT_EQ(got.byteRange, expected.byteRange) << c.what;
    }
}

// A revision is read through the descriptor the document holds: a file put
// in the document's place afterwards is not what the revision shows.
TEST_F(PdfDocumentTest, RevisionIsReadFromTheOpenedBytes)
{
    const fs::path once = dir / "signed1.pdf";
    const fs::path twice = dir / "signed2.pdf";
    signPdf(input(plainPdf(1)), once);
    signPdf(once, twice);
    // An update is appended, so the size of the file signed once is also the offset where the
    // first revision ends inside the file signed twice.
    const std::uint64_t firstEnd = fs::file_size(once);

    auto document = PdfDocument::open(twice);
    // Another signed document under the same name.
    const fs::path other = dir / "other.pdf";
    signPdf(input(plainPdf(3), "three.pdf"), other);
    // The rename gives the name to another file, while the descriptor opened before keeps
    // referring to the old one. The newcomer has three pages, so the page count of 1 below tells
    // the two apart.
    fs::rename(other, twice);

    auto revision = document->revision(firstEnd);
    EXPECT_EQ(revision->size(), firstEnd);
    EXPECT_EQ(revision->pageCount(), 1);
    EXPECT_EQ(readSignatures(*revision).size(), 1u);
    std::string bytes;
    revision->readBase(0, firstEnd, [&](std::span<const unsigned char> chunk) {
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    });
    EXPECT_EQ(bytes, readFile(once));

    // An end beyond the file and one in the middle of the first revision are both Damaged. An end
    // of 0 leaves no bytes at all, not even a header, and is therefore NotPdf.
    EXPECT_EQ(failureOf([&] { document->revision(document->size() + 1); }), PdfErrorKind::Damaged);
    EXPECT_EQ(failureOf([&] { document->revision(firstEnd / 2); }), PdfErrorKind::Damaged);
    EXPECT_EQ(failureOf([&] { document->revision(0); }), PdfErrorKind::NotPdf);

    const fs::path damaged = input(plainPdf(2), "damaged.pdf");
    breakLastStartxref(damaged);
    auto rewritten = PdfDocument::open(damaged, PdfDocument::Options{dir.path()});
    ASSERT_TRUE(rewritten->rewritten());
    // The offsets of a rewritten document are not those of the input file, so asking it for a
    // revision is refused as a wrong call, not reported as damage.
    EXPECT_EQ(failureOf([&] { rewritten->revision(100); }), PdfErrorKind::InvalidArgument);
}

TEST_F(PdfDocumentTest, ChangedByteInFirstRevisionInvalidatesItsSignature)
{
    const fs::path once = dir / "signed1.pdf";
    const fs::path twice = dir / "signed2.pdf";
    signPdf(input(plainPdf(1)), once);
    signPdf(once, twice);

    std::string content = readFile(twice);
    const std::size_t text = content.find("(Page 1 of the test)");
    ASSERT_NE(text, std::string::npos);
    // In "(Page 1 of the test)" the digit has index 6, counted from the parenthesis. One character
    // replaces another, so no offset changes and the file still parses; the signature is all that
    // can notice.
    content[text + 6] = '7';
    writeFile(twice, content);

    const std::string report = pdfsig(twice);
    const std::size_t second = report.find("Signature #2");
    ASSERT_NE(second, std::string::npos) << report;
    // The report is cut where the second signature starts, so the count concerns the first
    // signature alone.
    EXPECT_EQ(validSignatures(report.substr(0, second)), 0) << report;
    EXPECT_NE(report.find("Digest Mismatch"), std::string::npos) << report;
}

TEST_F(PdfDocumentTest, InPlaceUpdateWithNewStreamKeepsEarlierSignatureValid)
{
    const fs::path plain = input(plainPdf(1), "plain.pdf");
    const fs::path packed = dir / "packed.pdf";
    // Packing objects into object streams forces qpdf to write a cross-reference stream in place
    // of the classic table. The update has to continue in the same form, which is checked at the
    // end.
    ASSERT_EQ(run("qpdf --object-streams=generate " + quote(plain) + " " + quote(packed)).status, 0);
    const fs::path target = dir / "signed.pdf";
    signPdf(packed, target);

    std::string payload;
    // 7 and 256 have no common factor, so i * 7 % 256 runs through all 256 byte values before it
    // repeats, 16 times in 4096 bytes. The payload thus holds line ends, NUL and bytes above 127,
    // which must survive unchanged.
    for (int i = 0; i < 4096; ++i) payload += static_cast<char>(i * 7 % 256);
    {
        auto document = PdfDocument::open(target);
        IncrementalUpdate update(*document);
        QPDFObjectHandle file = update.add(document->qpdf().newStream(payload));
        file.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
        QPDFObjectHandle root = document->qpdf().getRoot();
        root.replaceKey("/TestPayload", file);
        // The catalog is an object of the existing file and not a new one, so it has to be marked
        // for the update to carry its changed version. That comes before serialize(), which
        // produces the bytes to append.
        update.markChanged(root);
        // Source and target are the same file here, unlike when signing, where that is refused.
        // The listing below shows that the exchange leaves no temporary file.
        IncrementalUpdate::write(*document, update.serialize(), target);
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<fs::path>{"packed.pdf", "plain.pdf", "signed.pdf"}));
    EXPECT_EQ(validSignatures(pdfsig(target)), 1) << pdfsig(target);
    const CommandResult check = run("qpdf --check " + quote(target));
    EXPECT_EQ(check.status, 0) << check.output;
    auto reread = PdfDocument::open(target);
    EXPECT_EQ(reread->xrefKind(), XRefKind::Stream);
    std::shared_ptr<Buffer> data = reread->qpdf().getRoot().getKey("/TestPayload").getStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), payload);
}

// Padding after the last %%EOF (mail gateways append NUL bytes) hides no
// revision: the document is the revision that ends there, and a signed one
// takes its update after the padding. An unsigned one whose padding hides
// the end of its revision from readers is rewritten.
TEST_F(PdfDocumentTest, BytesAfterTheLastRevisionStayOutsideTheDocument)
{
    const struct {
        const char* what;
        std::string padding;
        bool hides;
    } cases[] = {
        {"4 KiB of NUL bytes", std::string(4096, '\0'), true},
        {"200,000 bytes without a marker", std::string(200000, '\xFF'), true},
        {"a few bytes", "\r\n\0\0 ", false},
    };
    const fs::path plain = input(plainPdf(1), "plain.pdf");
    signPdf(plain, dir / "signed.pdf");
    const std::string signedBytes = readFile(dir / "signed.pdf");
    fs::create_directories(dir / "out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string padded = signedBytes + c.padding;
        const fs::path in = input(padded, "padded.pdf");
        {
            auto document = PdfDocument::open(in);
            EXPECT_EQ(document->size(), padded.size());
            // size() includes the padding, lastRevisionEnd() does not: with 4096 NUL bytes the two
            // differ by 4096.
            EXPECT_EQ(document->lastRevisionEnd(), signedBytes.size());
            EXPECT_EQ(readSignatures(*document).size(), 1u);
        }
        const fs::path out = dir / "out" / "twice.pdf";
        // Removes the output of the previous round; in the first round there is none, which
        // fs::remove does not treat as an error.
        fs::remove(out);
        SignOptions options;
        options.rewriteFolder = dir / "out";
        signPdf(in, out, options);
        const std::string twice = readFile(out);
        // The output has to begin with the padded input unchanged. A folder for rewriting is
        // offered, but a signed document must not make use of it, or the first signature would no
        // longer count as valid.
        EXPECT_EQ(twice.compare(0, padded.size(), padded), 0);
        EXPECT_EQ(validSignatures(pdfsig(out)), 2) << pdfsig(out);
        const CommandResult check = run("qpdf --check " + quote(out));
        EXPECT_EQ(check.status, 0) << check.output;

        const fs::path bare = input(plainPdf(1) + c.padding, "unsigned.pdf");
        EXPECT_EQ(PdfDocument::open(bare)->lastRevisionEnd(), plainPdf(1).size());
        // Without a folder the padded file opens as it is, as the line above shows. With one, it
        // is rewritten exactly when the padding hides the end of the revision.
        EXPECT_EQ(PdfDocument::open(bare, PdfDocument::Options{dir / "out"})->rewritten(), c.hides);
    }
}

TEST(PdfDateTest, CarriesTheOffsetOfLocalTimeIncludingDaylightSaving)
{
    const std::time_t winter = 1706698800; // 2024-01-31 11:00:00 UTC
    const std::time_t summer = 1719831600; // 2024-07-01 11:00:00 UTC
    // In a POSIX TZ value the offset is what must be added to local time to get UTC, so its sign
    // is opposite to that in a PDF date: EST5 gives -05'00' and 11:00 UTC becomes 06:00. The
    // half-hour zones check the minutes, for example 11:00 less 3:30 is 07:30. The CET rule
    // switches on the last Sundays of March and October.
    const struct {
        const char* zone;
        std::time_t when;
        const char* date;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, "D:20240131120000+01'00'"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, "D:20240701130000+02'00'"},
        {"UTC0", winter, "D:20240131110000+00'00'"},
        {"EST5", winter, "D:20240131060000-05'00'"},
        {"IST-5:30", winter, "D:20240131163000+05'30'"},
        {"NST3:30", winter, "D:20240131073000-03'30'"},
    };
    const char* saved = std::getenv("TZ");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable. From here on the pointer just tells whether TZ was set.
    const std::string previous = saved != nullptr ? saved : "";
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        // EXPECT lets the loop go on after a mismatch, so the code below always gets to restore
        // the time zone for the tests that follow.
        EXPECT_EQ(pdfDate(c.when), c.date) << c.zone;
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // not set is removed again instead of being set to an empty text.
    if (saved != nullptr) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace
