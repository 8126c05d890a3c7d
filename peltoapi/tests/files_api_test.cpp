// What a file is, told by content: CMS and time-stamp kinds and the content
// of enveloping signatures (files made by openssl cms / ts), PDF signature counts through the entry point
// (hand-written PDFs that qpdf accepts), TIFF page counts (files written with libtiff).

#include "peltoapi.h"

#include "PdfMaker.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <vector>

namespace {

using namespace peltoapi::test;

// Files of every kind, made once from the test PKI. The names lie on
// purpose: only the content may count.
class CmsFiles : public ::testing::Test {
protected:
    // Runs once for the suite, because the key work and the openssl calls are too slow to repeat
    // for each test. The tests share the directory, so they should only read from it; a test that
    // altered a file would change what the next one sees.
    static void SetUpTestSuite()
    {
        const TestPki& pki = TestPki::get();
        dir_ = new TempDir();
        const fs::path d = dir_->path();
        // Options shared by the three signing commands. The paths are quoted because this string
        // goes through the shell, whereas the paths in tsa.cnf are read by openssl itself and stay
        // bare.
        const std::string signer = " -signer " + quote((pki.dir / "signers" / "digsig.crt").string()) + " -inkey " +
                                   quote((pki.dir / "signers" / "digsig.key").string());
        writeFile(d / "doc.txt", "Ein Dokument.\n");
        writeFile(d / "tsa.cnf", "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + (d / "serial").string() +
                                     "\ncrypto_device = builtin\nsigner_cert = " + (pki.dir / "tsa" / "tsa.crt").string() +
                                     "\ncerts = " + (pki.dir / "chain.pem").string() +
                                     "\nsigner_key = " + (pki.dir / "tsa" / "tsa.key").string() +
                                     "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                                     "ess_cert_id_alg = sha256\n");
        const std::string cd = "cd " + quote(d.string()) + " && ";
        // The steps are joined by &&, so the first failure stops the chain and one status check
        // covers them all. Order matters: request.tsq must exist before either reply, and
        // enveloped.tsr before it is cut to 200 bytes. -nodetach puts the document inside the
        // signature; -binary keeps its line ends unconverted, which the byte comparison of the
        // content relies on. -token_out writes the bare token in place of the full reply around
        // it.
        const CommandResult made = run(
            cd + "openssl cms -sign -binary -nodetach -in doc.txt -outform DER -out enveloped.tsr" + signer +
            " && openssl cms -sign -binary -nodetach -in doc.txt -outform PEM -out enveloped.pem" + signer +
            " && openssl cms -sign -binary -in doc.txt -outform DER -out detached.p7m" + signer +
            " && openssl ts -query -data doc.txt -sha256 -cert -out request.tsq"
            " && openssl ts -reply -config tsa.cnf -queryfile request.tsq -out reply.p7m"
            " && openssl ts -reply -config tsa.cnf -queryfile request.tsq -token_out -out token.pdf"
            " && head -c 200 enveloped.tsr > cut.p7m && echo 00 > serial");
        ASSERT_EQ(made.status, 0) << made.output;
        // The PEM frame is well formed but its body does not decode, so a reader that looked only
        // at the BEGIN line would be caught.
        writeFile(d / "text.p7m", "-----BEGIN CMS-----\nnot base64 at all\n-----END CMS-----\n");
        writeFile(d / "empty.tsr", "");
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Returns a string by value; a c_str() taken from it in a call's argument stays valid until
    // that call's full expression ends.
    static std::string path(const char* name) { return (dir_->path() / name).string(); }
    // Static because gtest makes a new fixture object for each test, while the files have to
    // outlast them. Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite.
    static TempDir* dir_;
};
TempDir* CmsFiles::dir_ = nullptr;

TEST_F(CmsFiles, KindsAreToldByContent)
{
    // The kind expected from each of the two predicates. Both false means that neither may accept
    // the file, as for the detached signature and the request.
    struct Case {
        const char* file;
        bool enveloped;
        bool timestamp;
    };
    for (const Case c : {Case{"enveloped.tsr", true, false}, Case{"enveloped.pem", true, false},
                         Case{"detached.p7m", false, false}, Case{"reply.p7m", false, true},
                         Case{"token.pdf", false, true}, Case{"cut.p7m", false, false},
                         Case{"text.p7m", false, false}, Case{"empty.tsr", false, false},
                         Case{"doc.txt", false, false}, Case{"request.tsq", false, false}}) {
        // Only acceptance is compared here: a file of another kind must give something other than
        // PELTO_OK, but which code is left open.
        EXPECT_EQ(PKCS7_isPkcs7mFile(path(c.file).c_str()) == PELTO_OK, c.enveloped) << c.file;
        EXPECT_EQ(PKCS7_isTimestampFile(path(c.file).c_str()) == PELTO_OK, c.timestamp) << c.file;
    }
    // A path that cannot be read as a file, whether missing or a directory, has a code of its own,
    // and so has a null path.
    EXPECT_EQ(PKCS7_isPkcs7mFile(path("missing").c_str()), PELTO_E_INPUT_OPEN);
    EXPECT_EQ(PKCS7_isTimestampFile(dir_->path().c_str()), PELTO_E_INPUT_OPEN);
    EXPECT_EQ(PKCS7_isPkcs7mFile(nullptr), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS7_isTimestampFile(nullptr), PELTO_E_INVALID_ARGUMENT);
}

// The content of enveloping signatures made by openssl, and whether their
// signatures hold. *length is the capacity going in.
TEST_F(CmsFiles, ContentOfEnvelopingSignatures)
{
    const std::string doc = readFile(dir_->path() / "doc.txt");
    const int docLength = static_cast<int>(doc.size());
    const auto bytes = [](const std::string& data) { return reinterpret_cast<const unsigned char*>(data.data()); };
    const auto size = [](const std::string& data) { return static_cast<int>(data.size()); };
    for (const char* name : {"enveloped.tsr", "enveloped.pem"}) {
        SCOPED_TRACE(name);
        const std::string data = readFile(path(name));
        // With a null buffer the call only asks for the size, so the capacity going in does not
        // matter: -1 goes in and 14, the length of "Ein Dokument.\n", comes out.
        int length = -1;
        EXPECT_EQ(PKCS7_GetData(bytes(data), size(data), nullptr, &length), PELTO_OK);
        EXPECT_EQ(length, docLength);

        // Four spare bytes filled with 0xEE follow the room for the document, so that a write past
        // the stated capacity shows.
        std::vector<unsigned char> buffer(doc.size() + 4, 0xEE);
        // A capacity of exactly 14 is enough: no terminator is added, and buffer[14] must still be
        // 0xEE.
        length = docLength;
        ASSERT_EQ(PKCS7_GetData(bytes(data), size(data), buffer.data(), &length), PELTO_OK);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), doc);
        EXPECT_EQ(buffer[doc.size()], 0xEE);

        std::fill(buffer.begin(), buffer.end(), 0xEE);
        // One byte short, 13 for 14: the call reports the length needed and writes nothing, not
        // even the part that would fit, so all 18 bytes keep their filling.
        length = docLength - 1;
        EXPECT_EQ(PKCS7_GetData(bytes(data), size(data), buffer.data(), &length), PELTO_E_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, docLength);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size()));

        EXPECT_EQ(PKCS7_Verify(bytes(data), size(data)), PELTO_OK);
    }

    // A changed content: still readable, but its signature no longer holds.
    std::string tampered = readFile(path("enveloped.tsr"));
    // The DER file holds the document's bytes as they are, so they can be found and changed in
    // place; in the PEM file they would be hidden by base64. Replacing E by K keeps the length, so
    // the structure still parses and only the digest differs.
    const auto at = tampered.find("Ein Dokument");
    ASSERT_NE(at, std::string::npos);
    tampered[at] = 'K';
    int length = 0;
    EXPECT_EQ(PKCS7_GetData(bytes(tampered), size(tampered), nullptr, &length), PELTO_OK);
    EXPECT_EQ(PKCS7_Verify(bytes(tampered), size(tampered)), PELTO_E_SIG_INVALID);

    // Nothing else has a content: detached signatures, replies, cut or
    // broken files, plain text.
    for (const char* name : {"detached.p7m", "reply.p7m", "cut.p7m", "text.p7m", "doc.txt"}) {
        const std::string data = readFile(path(name));
        // A value no call should return, so that the 0 expected below proves that a refusal resets
        // the length.
        length = 99;
        EXPECT_EQ(PKCS7_GetData(bytes(data), size(data), nullptr, &length), PELTO_E_FORMAT) << name;
        EXPECT_EQ(length, 0) << name;
        EXPECT_EQ(PKCS7_Verify(bytes(data), size(data)), PELTO_E_FORMAT) << name;
    }
    // A time-stamp token carries a signed content, but no document.
    const std::string token = readFile(path("token.pdf"));
    EXPECT_EQ(PKCS7_GetData(bytes(token), size(token), nullptr, &length), PELTO_E_FORMAT);
    // The same bytes that PKCS7_GetData refuses do verify: the two calls do not accept the same
    // set of files.
    EXPECT_EQ(PKCS7_Verify(bytes(token), size(token)), PELTO_OK);

    EXPECT_EQ(PKCS7_GetData(nullptr, 10, nullptr, &length), PELTO_E_INVALID_ARGUMENT);
    // The text is no CMS either, yet the missing length pointer decides the code: arguments are
    // judged before the format.
    EXPECT_EQ(PKCS7_GetData(bytes(doc), size(doc), nullptr, nullptr), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(PKCS7_Verify(nullptr, 0), PELTO_E_INVALID_ARGUMENT);
}

// Each test gets a directory of its own here, since the files are cheap to make.
class PdfFiles : public ::testing::Test {
protected:
    TempDir dir;
    // Returns the path, so that a file can be written and passed on within one expression.
    std::string write(const std::string& name, const std::string& content)
    {
        writeFile(dir / name, content);
        return (dir / name).string();
    }
};

TEST_F(PdfFiles, CountsFieldsWhoseValueIsASignatureDictionary)
{
    struct Case {
        const char* what;
        std::vector<FieldSpec> fields;
        bool withForm;
        int count;
    };
    // A field counts when its type, its own or inherited, is a signature and it has a value. The
    // value's /Type does not matter, even when absent, but a text field with a dictionary value is
    // left out, and without a form nothing counts.
    const std::vector<Case> cases = {
        {"no form", {{"a"}}, false, 0},
        {"empty form", {}, true, 0},
        {"three signatures", {FieldSpec("a").range({0, 10, 20, 30}), {"b"}, {"c"}}, true, 3},
        {"unsigned field", {{"a"}, FieldSpec("empty").unsigned_()}, true, 1},
        {"text field with a dictionary value", {FieldSpec("t").type("/Tx"), {"a"}}, true, 1},
        {"document time stamp", {FieldSpec("ts").valueOfType("/DocTimeStamp")}, true, 1},
        {"untyped value", {FieldSpec("x").valueOfType("")}, true, 1},
        {"type inherited from the parent", {FieldSpec("kid").kidOfTypedParent()}, true, 1},
    };
    for (const auto& c : cases) {
        const std::string file = write("case.pdf", makePdf(c.fields, c.withForm));
        const CommandResult check = run("qpdf --check " + quote(file));
        // qpdf exits with 0 for a clean file and 3 for warnings only; 2 means errors. This keeps a
        // mistake in the handmade PDF from passing for a wrong count.
        EXPECT_TRUE(check.status == 0 || check.status == 3) << c.what << "\n" << check.output;
        EXPECT_EQ(GetNumSignature(file.c_str()), c.count) << c.what;
    }
}

TEST_F(PdfFiles, FilesThatAreNoReadablePdf)
{
    EXPECT_EQ(GetNumSignature((dir / "missing.pdf").c_str()), PELTO_E_INPUT_OPEN);
    EXPECT_EQ(GetNumSignature(dir.path().c_str()), PELTO_E_INPUT_OPEN);
    EXPECT_EQ(GetNumSignature(nullptr), PELTO_E_INVALID_ARGUMENT);
    // Text and an empty file lack the PDF header and give PELTO_E_FORMAT; the junk below starts
    // with %PDF-1.4 and so gets as far as PELTO_E_DAMAGED.
    EXPECT_EQ(GetNumSignature(write("text.pdf", "Hallo, kein PDF.\n").c_str()), PELTO_E_FORMAT);
    EXPECT_EQ(GetNumSignature(write("empty.pdf", "").c_str()), PELTO_E_FORMAT);
    EXPECT_EQ(GetNumSignature(write("junk.pdf", "%PDF-1.4\n\x01\x02 nothing but junk \xFF\n").c_str()),
              PELTO_E_DAMAGED);
    // A PDF cut in half is repaired as far as qpdf can, never a crash.
    const std::string whole = makePdf({{"a"}, {"b"}});
    // How much survives depends on qpdf's recovery, so either outcome is accepted; a count can be
    // at most 2, the number of fields in the whole file.
    const int cut = GetNumSignature(write("cut.pdf", whole.substr(0, whole.size() / 2)).c_str());
    EXPECT_TRUE(cut == PELTO_E_DAMAGED || (cut >= 0 && cut <= 2)) << cut;
}

class TiffFiles : public ::testing::Test {
protected:
    TempDir dir;
    // Writes gray pages of 8 x 2 pixels. TIFFWriteDirectory ends a page and starts an empty one,
    // so every tag has to be set again in each round.
    std::string makeTiff(const char* name, int pages)
    {
        const std::string file = (dir / name).string();
        TIFF* tif = TIFFOpen(file.c_str(), "w");
        EXPECT_NE(tif, nullptr);
        for (int p = 0; p < pages; ++p) {
            unsigned char row[8] = {0, 255, 0, 255, 0, 255, 0, 255};
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            // This tag takes two values, the page's number from 0 and the total: 0 and 3 for the
            // first of three pages.
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
            TIFFWriteScanline(tif, row, 0, 0);
            TIFFWriteScanline(tif, row, 1, 0);
            TIFFWriteDirectory(tif);
        }
        // Closing flushes the file, which must be complete before the caller opens it by its path.
        TIFFClose(tif);
        return file;
    }
};

TEST_F(TiffFiles, PagesAndTheTwoFailures)
{
    const std::string three = makeTiff("three.pdf", 3);
    // tiffinfo is the judge of how many pages the file has.
    const CommandResult info = run("tiffinfo " + quote(three) + " | grep -c 'TIFF Directory at offset'");
    // grep -c prints the number of matching lines and a line end, hence "3\n".
    EXPECT_EQ(info.output, "3\n");
    EXPECT_EQ(GetTiffPageCount(three.c_str()), 3);
    EXPECT_EQ(GetTiffPageCount(makeTiff("one.tif", 1).c_str()), 1);

    EXPECT_EQ(GetTiffPageCount((dir / "missing.tif").c_str()), PELTO_E_TIFF_OPEN);
    EXPECT_EQ(GetTiffPageCount(dir.path().c_str()), PELTO_E_TIFF_OPEN);
    // Unlike the PKCS7 calls and GetNumSignature, this one answers a null path with its code for a
    // file that cannot be opened.
    EXPECT_EQ(GetTiffPageCount(nullptr), PELTO_E_TIFF_OPEN);
    writeFile(dir / "doc.tif", makePdf({}));
    EXPECT_EQ(GetTiffPageCount((dir / "doc.tif").c_str()), PELTO_E_TIFF_NOT_TIFF);
    writeFile(dir / "empty.tif", "");
    EXPECT_EQ(GetTiffPageCount((dir / "empty.tif").c_str()), PELTO_E_TIFF_NOT_TIFF);
    // A TIFF header whose first directory lies beyond the end of the file.
    writeFile(dir / "header.tif", std::string("II*\0\xFF\xFF\x00\x00", 8));
    // The offset FF FF 00 00 is little-endian for 65535, in a file of 8 bytes. The explicit length
    // 8 above keeps the string from ending at its first zero byte.
    EXPECT_EQ(GetTiffPageCount((dir / "header.tif").c_str()), PELTO_E_TIFF_NOT_TIFF);
}

} // namespace
