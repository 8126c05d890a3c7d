// The checks of PDF signatures through the entry points, as the signing
// layer calls them, on documents signed with the PDF component and changed
// afterwards in the ways that matter; pdfsig gives its own view of the
// same files.

#include "PdfTestKit.h"

#include "peltoapi.h"
#include "pdf/Attachment.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfDocument.h"

#include <zvplatform/hex.h>

#include <gtest/gtest.h>

#include <qpdf/QPDFObjectHandle.hh>

#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

using namespace pdftest;
using peltoapi::pdf::IncrementalUpdate;
using peltoapi::pdf::PdfDocument;

// Signs small PDFs, alters some of them and asks the exported check functions for their verdict.
// The helpers wrap those C calls: check returns status and description, certField a certificate
// field, and expectFailure tests a refusal. The suite prepares one trust folder and configuration
// and names them in environment variables before the first check runs, while documents go into a
// folder of their own per test. Where pdfsig is asked too, its count shows which verdicts rest on
// signed bytes alone and which on what a later revision changed.
const std::string kValid = "Unterschrift ist gültig.";

struct Outcome {
    int status = 0;
    std::string description;
};

// Checks signature n, counted from 0, under the chain model and returns the status with its text.
Outcome check(const fs::path& file, int n)
{
    // Filled with a non-zero byte so that a missing terminator or an unwritten buffer shows up in
    // the text instead of passing as an empty string.
    std::vector<char> desc(PELTO_DESCRIPTION_CAPACITY, '\x7F');
    Outcome out;
    out.status = CheckSignatureExt(file.c_str(), n, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc.data(),
                                   PELTO_MODEL_CHAIN);
    // strnlen stops at the buffer's end, so an unterminated answer cannot make the test read past
    // it.
    out.description = std::string(desc.data(), ::strnlen(desc.data(), desc.size()));
    return out;
}

// Returns the call's status and the field's text. The length the call reports through its last
// argument is not compared.
std::pair<int, std::string> certField(const fs::path& file, int n, const char* key)
{
    std::vector<char> buf(PELTO_SIGFIELD_CAPACITY, '\x7F');
    int len = -1;
    const int rc = GetSignatureCertField(file.c_str(), n, key, buf.data(), &len);
    return {rc, std::string(buf.data(), ::strnlen(buf.data(), buf.size()))};
}

void expectFailure(const Outcome& out, int code, const std::string& context)
{
    EXPECT_EQ(out.status, code) << context << ": " << out.description;
    // A failure text starts with its own code and a colon. rfind with position 0 tests the prefix
    // only and does not search the rest.
    EXPECT_EQ(out.description.rfind(std::to_string(code) + ": ", 0), 0u) << context << ": " << out.description;
}

// The test root as the only trust anchor, and short network time-outs.
class PdfChecks : public ::testing::Test {
protected:
    // Runs once for the suite, since the test PKI and trust folder are the same for all its tests.
    // The variables have to be set before a test calls an entry point.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        fs::create_directories(*dir_ / "trust");
        fs::copy_file(testPki().rootCert, *dir_ / "trust" / "root.pem");
        // OpenSSL looks up certificates in a folder by names derived from the subject hash; rehash
        // creates these links, and without them root.pem would not be found there.
        const CommandResult hashed = run("openssl rehash " + quote(*dir_ / "trust"));
        ASSERT_EQ(hashed.status, 0) << hashed.output;
        writeFile(*dir_ / "peltoapi.conf", "[Network]\nConnectTimeout = 2\nTimeout = 2\n");
        ::setenv("PELTOAPI_CONF", (*dir_ / "peltoapi.conf").c_str(), 1);
        ::setenv("PELTOAPI_TRUST", (*dir_ / "trust").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("PELTOAPI_CONF");
        ::unsetenv("PELTOAPI_TRUST");
        // Deleting the object runs the TempDir destructor, which removes the folder; a static
        // pointer would not do so by itself.
        delete dir_;
        dir_ = nullptr;
    }
    // Shared by the suite and therefore static, unlike work_, which is made anew for each test.
    static TempDir* dir_;
    TempDir work_;
};
TempDir* PdfChecks::dir_ = nullptr;

// Each round signs the previous round's output, so the last file holds three revisions and
// signature n belongs to the n-th signer in the list.
TEST_F(PdfChecks, ThreeSignaturesHoldInSigningOrder)
{
    writeFile(work_ / "in.pdf", plainPdf(2));
    fs::path previous = work_ / "in.pdf";
    for (const char* signer : {"Erste", "Zweite", "Dritte"}) {
        SignOptions options;
        options.signer = signer;
        signPdf(previous, work_ / (std::string(signer) + ".pdf"), options);
        previous = work_ / (std::string(signer) + ".pdf");
    }
    const fs::path file = previous;
    ASSERT_EQ(GetNumSignature(file.c_str()), 3);
    for (int n = 0; n < 3; ++n) {
        const Outcome out = check(file, n);
        EXPECT_EQ(out.status, 0) << n << ": " << out.description;
        EXPECT_EQ(out.description, kValid) << n;
        // The name comes from the certificate, not from the signer text in the options, so it is
        // the same for all three.
        EXPECT_EQ(certField(file, n, "DISPLAYNAME"), std::make_pair(0, std::string("Test Signer"))) << n;
        // This object identifier is SHA-256, the digest the test kit signs with.
        EXPECT_EQ(certField(file, n, "HASHALGO"), std::make_pair(0, std::string("2.16.840.1.101.3.4.2.1"))) << n;
    }
    std::vector<char> desc(PELTO_DESCRIPTION_CAPACITY);
    EXPECT_EQ(CheckSignatures(file.c_str(), desc.data()), 0) << desc.data();
    // With three signatures the valid indices are 0 to 2, so 3 is the first one past the end.
    for (const int n : {3, -1}) {
        expectFailure(check(file, n), PELTO_E_INDEX_RANGE, "index " + std::to_string(n));
        // The certificate field is asked for index 3 in both rounds; -1 goes to check alone.
        EXPECT_EQ(certField(file, n == -1 ? 3 : n, "USER").first, PELTO_E_INDEX_RANGE);
    }
}

// A change in the first revision breaks every signature that covers it; an
// update that changes a page breaks the signatures before it, although
// their bytes are intact; an attachment breaks nothing.
TEST_F(PdfChecks, ChangesAfterSigningAreToldApart)
{
    writeFile(work_ / "in.pdf", plainPdf(1));
    signPdf(work_ / "in.pdf", work_ / "signed.pdf");

    // Copies the signed file, appends one revision made by the given change and signs the result.
    // In the returned file, signature 0 precedes the change and signature 1 covers it.
    const auto updated = [&](const std::string& name,
                             const std::function<void(PdfDocument&, IncrementalUpdate&)>& change) {
        const fs::path out = work_ / name;
        fs::copy_file(work_ / "signed.pdf", out);
        auto document = PdfDocument::open(out);
        IncrementalUpdate writer(*document);
        change(*document, writer);
        IncrementalUpdate::write(*document, writer.serialize(), out);
        signPdf(out, work_ / ("signed-" + name));
        return work_ / ("signed-" + name);
    };

    // One byte of the page's text, inside the first revision.
    std::string bytes = readFile(work_ / "signed.pdf");
    // Finds the closing parenthesis of a shown text; the byte before it is the text's last
    // character.
    const std::size_t text = bytes.find(") Tj");
    ASSERT_NE(text, std::string::npos);
    // Flipping one bit keeps the file's length, so the offsets in the cross-reference table and
    // /ByteRange still hold and only the digest fails.
    bytes[text - 1] = static_cast<char>(bytes[text - 1] ^ 1);
    writeFile(work_ / "flipped.pdf", bytes);
    expectFailure(check(work_ / "flipped.pdf", 0), PELTO_E_SIG_MODIFIED, "byte flipped");
    EXPECT_EQ(validSignatures(pdfsig(work_ / "flipped.pdf")), 0) << pdfsig(work_ / "flipped.pdf");

    const fs::path rewritten = updated("rewritten.pdf", [](PdfDocument& d, IncrementalUpdate& w) {
        QPDFObjectHandle contents = d.page(0).getKey("/Contents");
        // The null filter and null parameters declare the new content as plain, uncompressed
        // bytes.
        contents.replaceStreamData("BT /F1 24 Tf 72 700 Td (Geaendert) Tj ET", QPDFObjectHandle::newNull(),
                                   QPDFObjectHandle::newNull());
        w.markChanged(contents);
    });
    expectFailure(check(rewritten, 0), PELTO_E_SIG_MODIFIED, "page rewritten");
    // The second signature was made after the rewrite and covers the new page, so it stays valid.
    EXPECT_EQ(check(rewritten, 1).status, 0) << check(rewritten, 1).description;
    // pdfsig counts both as valid because the bytes of the first revision are untouched; the
    // refusal above comes from comparing the revisions.
    EXPECT_EQ(validSignatures(pdfsig(rewritten)), 2) << pdfsig(rewritten);
    std::vector<char> desc(PELTO_DESCRIPTION_CAPACITY);
    // One broken signature decides the answer for the whole document.
    EXPECT_EQ(CheckSignatures(rewritten.c_str(), desc.data()), PELTO_E_SIG_MODIFIED) << desc.data();

    const fs::path attached = updated("attached.pdf", [&](PdfDocument&, IncrementalUpdate& w) {
        writeFile(work_ / "anlage.txt", "Anlage\n");
        peltoapi::pdf::addAttachment(w, work_ / "anlage.txt");
    });
    for (const int n : {0, 1}) EXPECT_EQ(check(attached, n).status, 0) << n << ": " << check(attached, n).description;
}

// A /ByteRange that leaves out more than /Contents leaves those bytes
// unsigned: such a signature is refused even though its CMS holds over the
// ranges it names. The same forgery with the true ranges holds.
TEST_F(PdfChecks, ByteRangesMustLeaveOutTheValueAlone)
{
    writeFile(work_ / "in.pdf", plainPdf(1));
    signPdf(work_ / "in.pdf", work_ / "signed.pdf");
    const std::string original = readFile(work_ / "signed.pdf");
    // Takes the last /ByteRange in the file; 12 is the length of the searched text, so the
    // position is that of the first number.
    const std::size_t numbers = original.rfind("/ByteRange [") + 12;
    const std::size_t close = original.find(']', numbers);
    std::uint64_t range[4] = {};
    std::istringstream(original.substr(numbers, close - numbers)) >> range[0] >> range[1] >> range[2] >> range[3];
    // The second number is the length of the first range and thus the offset of the first byte
    // left out, which must be the opening bracket of the hex value.
    ASSERT_EQ(original[range[1]], '<');
    // Zero is the control: it goes through the same steps with the true ranges, so a refusal at 11
    // is due to the wider gap and not to the rebuilding.
    for (const std::uint64_t widened : {0u, 11u}) {
        std::string bytes = original;
        const std::uint64_t gapStart = range[1] - widened;
        std::string text = "0 " + std::to_string(gapStart) + " " + std::to_string(range[2]) + " " +
                           std::to_string(range[3]);
        // Padding with spaces keeps the array's width, so nothing behind it moves. The new start
        // is never larger than the old one and needs no more digits.
        text.resize(close - numbers, ' ');
        bytes.replace(numbers, text.size(), text);
        // Built after the new ranges are in place, because the /ByteRange text itself lies in the
        // signed bytes.
        std::string covered = bytes.substr(0, gapStart) + bytes.substr(range[2], range[3]);
        std::vector<unsigned char> digest(SHA256_DIGEST_LENGTH);
        SHA256(reinterpret_cast<const unsigned char*>(covered.data()), covered.size(), digest.data());
        std::string hex = zv::platform::hexEncode(padesCms(digest), zv::platform::HexCase::Upper);
        // The gap includes the two angle brackets, hence minus 2. Zeros fill the rest of the
        // reserved space and keep the file's length.
        hex.resize(range[2] - range[1] - 2, '0');
        // The value lies inside the gap for both widths, so writing it does not alter the digest
        // just signed.
        bytes.replace(range[1] + 1, hex.size(), hex);
        const fs::path forged = work_ / ("forged-" + std::to_string(widened) + ".pdf");
        writeFile(forged, bytes);
        if (widened == 0) {
            EXPECT_EQ(check(forged, 0).status, 0) << check(forged, 0).description;
        } else {
            const Outcome out = check(forged, 0);
            expectFailure(out, PELTO_E_SIG_INVALID, "widened gap");
            // The text must name the byte range, so that a refusal for some other reason does not
            // pass.
            EXPECT_NE(out.description.find("Bytebereich"), std::string::npos) << out.description;
        }
    }
}

TEST_F(PdfChecks, WhatHoldsNoSuchSignatureIsRefused)
{
    writeFile(work_ / "plain.pdf", plainPdf(1));
    writeFile(work_ / "text.pdf", "kein PDF\n");
    // The length is given because the header contains zero bytes, which would end the string
    // early. Its page offset is 8, exactly the file's length.
    writeFile(work_ / "tiff.tif", std::string("II*\0\x08\0\0\0", 8));
    struct Case {
        fs::path file;
        int status;
    };
    // A PDF without signatures fails on the index, a file that is no PDF on its format, and a
    // missing one on opening.
    for (const Case& c : {Case{work_ / "plain.pdf", PELTO_E_INDEX_RANGE}, Case{work_ / "text.pdf", PELTO_E_FORMAT},
                          Case{work_ / "missing.pdf", PELTO_E_INPUT_OPEN}}) {
        expectFailure(check(c.file, 0), c.status, c.file.filename().string());
        EXPECT_EQ(certField(c.file, 0, "USER").first, c.status) << c.file.filename();
    }
    // A TIFF header whose first page lies past the end: the TIFF reader's
    // answer, not the PDF one's.
    EXPECT_EQ(certField(work_ / "tiff.tif", 0, "USER").first, PELTO_E_DAMAGED);
    std::vector<char> desc(PELTO_DESCRIPTION_CAPACITY);
    // Asked about the document as a whole, the same unsigned PDF gives a code of its own instead
    // of the index error.
    EXPECT_EQ(CheckSignatures((work_ / "plain.pdf").c_str(), desc.data()), PELTO_E_SIG_NONE) << desc.data();
}

// Bytes after the last signed revision, whether a later revision nobody
// signed or padding after the last %%EOF, are named in the same words and
// leave the signature valid; a signature over them silences the words.
TEST_F(PdfChecks, BytesNoSignatureCoversAreNamedAlike)
{
    const std::string unsignedBytes =
        "Das Dokument enthält nach der letzten unterschriebenen Revision Bytes, die keine Unterschrift abdeckt.";
    writeFile(work_ / "in.pdf", plainPdf(1));
    signPdf(work_ / "in.pdf", work_ / "signed.pdf");
    // The zeros follow the last %%EOF and belong to no revision.
    writeFile(work_ / "padded.pdf", readFile(work_ / "signed.pdf") + std::string(4096, '\0'));
    fs::copy_file(work_ / "signed.pdf", work_ / "attached.pdf");
    writeFile(work_ / "anlage.txt", "Anlage\n");
    {
        auto document = PdfDocument::open(work_ / "attached.pdf");
        IncrementalUpdate update(*document);
        peltoapi::pdf::addAttachment(update, work_ / "anlage.txt");
        update.write(work_ / "attached.pdf");
    }
    fs::create_directories(work_ / "out");
    SignOptions again;
    again.rewriteFolder = work_ / "out";
    // Signs over the padding, so the new signature's range takes in the 4096 bytes that were
    // uncovered before.
    signPdf(work_ / "padded.pdf", work_ / "out" / "padded-signed.pdf", again);

    const struct {
        const char* file;
        int signatures;
        bool uncovered;
    } cases[] = {
        {"signed.pdf", 1, false},
        {"padded.pdf", 1, true},
        {"attached.pdf", 1, true},
        {"out/padded-signed.pdf", 2, false},
    };
    for (const auto& c : cases) {
        const fs::path file = work_ / c.file;
        ASSERT_EQ(GetNumSignature(file.c_str()), c.signatures) << c.file;
        // The remark depends on the whole file, so in the file signed twice the first signature
        // must be free of it as well.
        for (int n = 0; n < c.signatures; ++n) {
            const Outcome out = check(file, n);
            EXPECT_EQ(out.status, 0) << c.file << " " << n << ": " << out.description;
            EXPECT_EQ(out.description, c.uncovered ? kValid + " " + unsignedBytes : kValid) << c.file << " " << n;
        }
    }
}

} // namespace
