// Signing documents encrypted with an empty user password: the update's
// strings and streams in the document's own encryption (RC4 and AES-128
// with a key per object, AES-256 with the file key), /Contents in clear,
// /Encrypt and the first /ID kept; and the permissions that refuse.

#include "PdfTestKit.h"

#include "Digest.h"
#include "pdf/Encryption.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/PdfSignature.h"
#include "pdf/SignatureReader.h"

#include <peltoapi/ossl/Ossl.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace pdftest;
using namespace peltoapi::pdf;

// Pairs one way of encrypting the test document with the cipher that Encryption must then report
// for its strings and its streams.
struct Scheme {
    const char* name;
    // Goes to the shell as it stands, so the two single quotes become an empty user password; the
    // owner password and the key length follow.
    const char* qpdfArgs; // between --encrypt and --
    CipherMethod method;
};

// KeysFollowTheMethod takes an entry's position for its file name, giving keys-0.pdf to
// keys-3.pdf.
const Scheme kSchemes[] = {
    {"RC4 40 bits (R2)", "'' owner 40", CipherMethod::Rc4},
    {"RC4 128 bits (R3)", "'' owner 128 --use-aes=n", CipherMethod::Rc4},
    {"AES-128 (R4)", "'' owner 128 --use-aes=y", CipherMethod::Aes128},
    {"AES-256 (R6)", "'' owner 256", CipherMethod::Aes256},
};

// Computes the expected object keys with OpenSSL directly, apart from the code under test. The
// result is the 16 raw bytes, not hexadecimal text.
std::string md5(const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &length, EVP_md5(), nullptr), 1);
    return std::string(reinterpret_cast<const char*>(out), length);
}

// GoogleTest builds a new fixture for each test, so tests share no files; the schemes looped over
// inside one test do share `dir`.
class EncryptedSigning : public ::testing::Test {
protected:
    // doc.pdf encrypted by qpdf with `args`.
    fs::path encrypted(const std::string& args, const std::string& name)
    {
        // Written on the first call only; later calls in the same test encrypt the same source
        // again.
        if (!fs::exists(dir / "doc.pdf")) writeFile(dir / "doc.pdf", plainPdf(1));
        const fs::path out = dir / name;
        // Newer qpdf releases refuse to write RC4 without --allow-weak-crypto. `args` must stay
        // unquoted here, since it holds several arguments.
        const CommandResult made = run("qpdf --allow-weak-crypto --encrypt " + args + " -- " + quote(dir / "doc.pdf") +
                                       " " + quote(out));
        // An ASSERT cannot be used in a function that returns a value, so after a failure the
        // caller goes on with a path that may not exist.
        EXPECT_EQ(made.status, 0) << made.output;
        return out;
    }

    TempDir dir;
};

TEST_F(EncryptedSigning, UpdateIsEncryptedWithTheDocumentsKeyAndContentsStaysClear)
{
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.name);
        const fs::path in = encrypted(scheme.qpdfArgs, "in.pdf");
        const fs::path out = dir / "out.pdf";
        // The name is reused for each scheme; without this, output left by the scheme before could
        // be checked in place of the new one.
        fs::remove(out);
        signPdf(in, out);
        const std::string before = readFile(in);
        const std::string after = readFile(out);
        // An incremental update leaves the old bytes as an exact prefix. The rest of the loop cuts
        // the file at before.size(), so a mismatch ends the test.
        ASSERT_EQ(after.compare(0, before.size(), before), 0);

        EXPECT_EQ(validSignatures(pdfsig(out)), 1) << pdfsig(out);
        const CommandResult check = run("qpdf --check " + quote(out));
        EXPECT_EQ(check.status, 0) << check.output;

        // The strings of the update read back through the document's key,
        // and none of them stands in the file in clear.
        QPDF reread;
        reread.processFile(out.c_str());
        QPDFObjectHandle trailer = reread.getTrailer();
        QPDF original;
        original.processFile(in.c_str());
        // For an indirect object unparse gives its reference, so this checks that the new trailer
        // names the same encryption dictionary.
        EXPECT_EQ(trailer.getKey("/Encrypt").unparse(), original.getTrailer().getKey("/Encrypt").unparse());
        // The first /ID string goes into the file key of the RC4 and AES-128 schemes; with another
        // value there, readers would derive a wrong key.
        EXPECT_EQ(trailer.getKey("/ID").getArrayItem(0).getStringValue(),
                  original.getTrailer().getKey("/ID").getArrayItem(0).getStringValue());
        auto document = PdfDocument::open(out);
        const auto signatures = readSignatures(*document);
        ASSERT_EQ(signatures.size(), 1u);
        EXPECT_EQ(signatures[0].fieldName, "Signature1");
        EXPECT_EQ(signatures[0].name, "Test Signer");
        EXPECT_EQ(signatures[0].location, "Köln");
        EXPECT_EQ(signatures[0].date, "D:20240131120000+01'00'");
        const std::string update = after.substr(before.size());
        for (const char* clear : {"Test Signer", "Approval", "Signature1", "D:2024"}) {
            EXPECT_EQ(update.find(clear), std::string::npos) << clear;
        }

        // /Contents is the DER value as it stands between the byte ranges:
        // a reader takes it without decrypting it.
        const auto& range = signatures[0].byteRange;
        // The byte range is start, length, start, length, with the first start at 0. The gap
        // therefore runs from range[1] to range[2] and includes the angle brackets of the
        // hexadecimal string.
        const std::string gap = after.substr(static_cast<std::size_t>(range[1]),
                                             static_cast<std::size_t>(range[2] - range[1]));
        // A DER SEQUENCE begins with tag 30, and 82 announces two length bytes. Encrypted contents
        // would not begin this way.
        EXPECT_EQ(gap.substr(0, 5), "<3082");
        EXPECT_EQ(static_cast<unsigned char>(signatures[0].contents[0]), 0x30);
    }
}

// RC4 and AES-128 encrypt each object with a key of its own, made from the
// file key, the object's number and generation (and "sAlT" for AES); AES-256
// uses the file key itself.
TEST_F(EncryptedSigning, KeysFollowTheMethod)
{
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.name);
        const fs::path in = encrypted(scheme.qpdfArgs, std::string("keys-") + std::to_string(&scheme - kSchemes) + ".pdf");
        auto document = PdfDocument::open(in);
        const auto encryption = Encryption::of(document->qpdf());
        ASSERT_TRUE(encryption);
        EXPECT_EQ(encryption->stringMethod(), scheme.method);
        EXPECT_EQ(encryption->streamMethod(), scheme.method);
        const std::string fileKey = document->qpdf().getEncryptionKey();
        // Five different bytes, so that a swapped, dropped or repeated byte in the key derivation
        // changes the result.
        const QPDFObjGen id(0x030201, 0x0504);
        const std::string key = encryption->keyFor(id, scheme.method);
        if (scheme.method == CipherMethod::Aes256) {
            EXPECT_EQ(key, fileKey);
            continue;
        }
        // Low-order bytes come first: number 0x030201 gives 01 02 03 and generation 0x0504 gives
        // 04 05.
        std::string seed = fileKey + std::string("\x01\x02\x03\x04\x05", 5);
        if (scheme.method == CipherMethod::Aes128) seed += "sAlT";
        // The key is five bytes longer than the file key but at most 16: a 40-bit file key gives 5
        // + 5 = 10 bytes, a 128-bit one min(21, 16) = 16.
        EXPECT_EQ(key, md5(seed).substr(0, std::min<std::size_t>(fileKey.size() + 5, 16)));
        // The neighbouring object number must give another key, which fails if the number is left
        // out of the derivation.
        EXPECT_NE(encryption->keyFor(QPDFObjGen(0x030202, 0x0504), scheme.method), key);
    }
}

// Objects that the caller adds to the update (a visible signature's
// appearance, a stream copied from a source) are encrypted as the update's
// own are.
TEST_F(EncryptedSigning, ObjectsAddedThroughTheWidgetAreEncrypted)
{
    // A source held in memory that hands over its text in one call; size() and copyTo() use the
    // same string, so the announced length matches the data.
    class Text final : public StreamSource {
    public:
        std::uint64_t size() const override { return text.size(); }
        void copyTo(const ByteSink& sink) const override
        {
            sink(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        }
        // The readable words stand behind 70000 filler bytes, so the search below also covers the
        // far end of a long stream.
        std::string text = std::string(70000, 'x') + "Quelle im Klartext";
    };
    const std::string appearance = "BT /F1 9 Tf (Unterschrieben von Erika) Tj ET";
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.name);
        const fs::path in = encrypted(scheme.qpdfArgs, "in.pdf");
        const fs::path out = dir / "visible.pdf";
        fs::remove(out);
        auto document = PdfDocument::open(in);
        SignatureRequest request;
        request.signerName = "Test Signer";
        request.signingTime = "D:20240131120000+01'00'";
        // The space for /Contents is fixed before the signature exists, so it is estimated from
        // the certificate chain that the CMS will carry.
        request.contentsSize = reservedContentsSize(testPki().chainBytes);
        request.rect = {72, 72, 272, 122};
        // Receives the update while it is still being built, together with the new widget; what it
        // adds must end up encrypted like the rest.
        request.decorateWidget = [&](IncrementalUpdate& update, QPDFObjectHandle& widget) {
            QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document->qpdf(), appearance);
            stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 200 50]"));
            // A string inside the stream's dictionary is encrypted on its own, apart from the
            // stream data, and so needs its own check.
            stream.getDict().replaceKey("/Name", QPDFObjectHandle::newString("Aussehen im Klartext"));
            // The handle that add returns is the one to refer to from /AP below.
            stream = update.add(stream);
            QPDFObjectHandle copied = update.addStreamFrom(std::make_unique<Text>());
            widget.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
            widget.getKey("/AP").replaceKey("/N", stream);
            // The key has no meaning to a viewer; it only makes the copied stream reachable when
            // the file is read again.
            widget.replaceKey("/Zusatz", copied);
            widget.replaceKey("/TU", QPDFObjectHandle::newUnicodeString("Hinweis im Klartext"));
        };
        auto prepared = PreparedSignature::prepare(*document, request);
        // The order is fixed: writeOutput feeds the digest while it writes, finish() closes the
        // hash, and only then can the CMS be made and handed to complete().
        peltoapi::Digest digest("SHA256");
        auto output = prepared->writeOutput(out, digest.sink());
        output->complete(padesCms(digest.finish()));

        EXPECT_EQ(validSignatures(pdfsig(out)), 1) << pdfsig(out);
        const CommandResult check = run("qpdf --check " + quote(out));
        EXPECT_EQ(check.status, 0) << check.output;
        const std::string update = readFile(out).substr(readFile(in).size());
        // The second phrase occurs in three places at once: the stream dictionary's /Name, the
        // widget's /TU and the tail of the copied source.
        for (const char* clear : {"Unterschrieben von Erika", "im Klartext"}) {
            EXPECT_EQ(update.find(clear), std::string::npos) << clear;
        }
        QPDF reread;
        reread.processFile(out.c_str());
        QPDFObjectHandle widget = reread.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
        QPDFObjectHandle shown = widget.getKey("/AP").getKey("/N");
        const std::shared_ptr<Buffer> data = shown.getStreamData();
        // Absence of clear text alone would also hold for garbled data; reading the same bytes
        // back shows that the right key was used.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), appearance);
        EXPECT_EQ(shown.getDict().getKey("/Name").getStringValue(), "Aussehen im Klartext");
        EXPECT_EQ(widget.getKey("/TU").getUTF8Value(), "Hinweis im Klartext");
        const std::shared_ptr<Buffer> source = widget.getKey("/Zusatz").getStreamData();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(source->getBuffer()), source->getSize()), Text().text);
    }
}

// Runs the action and reports the kind of PdfError it throws. Exceptions of other types pass
// through and fail the test.
PdfErrorKind failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PdfError& e) {
        return e.kind();
    }
    // Stands for "nothing was thrown": no caller here expects this kind, so an action that wrongly
    // succeeds still fails the comparison.
    return PdfErrorKind::InvalidArgument;
}

// Bit 4 (changes) or bit 6 (annotations and filling in forms) lets a
// signature in; bit 9 alone fills in existing fields only, and this writer
// always adds one. A user password is refused when the document is opened.
TEST_F(EncryptedSigning, PermissionsDecide)
{
    // The files open with the empty user password, so the owner's restrictions apply. With 40
    // bits, --modify=y --annotate=n grants changes without annotations, which is enough;
    // --modify=form grants neither of the two rights needed.
    const struct {
        const char* args;
        bool allowed;
    } cases[] = {
        {"'' owner 256", true},
        {"'' owner 256 --modify=annotate", true},
        {"'' owner 256 --modify=form", false},
        {"'' owner 256 --modify=assembly", false},
        {"'' owner 256 --modify=none", false},
        {"'' owner 128 --use-aes=y --modify=none", false},
        {"'' owner 128 --use-aes=n --modify=annotate", true},
        {"'' owner 40 --modify=y --annotate=n", true},
        {"'' owner 40 --modify=n --annotate=n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path in = encrypted(c.args, "p" + std::to_string(n++) + ".pdf");
        auto document = PdfDocument::open(in);
        SignatureRequest request;
        request.signerName = "Test Signer";
        request.signingTime = "D:20240131120000+01'00'";
        // No signature is made here, so the reserved size need not fit a real one.
        request.contentsSize = 1000;
        if (c.allowed) {
            EXPECT_NO_THROW(PreparedSignature::prepare(*document, request));
        } else {
            EXPECT_EQ(failureOf([&] { PreparedSignature::prepare(*document, request); }),
                      PdfErrorKind::ChangesForbidden);
        }
    }
    // With a user password set, opening already fails, before permissions come into question.
    const fs::path locked = encrypted("user owner 256", "user.pdf");
    EXPECT_EQ(failureOf([&] { PdfDocument::open(locked); }), PdfErrorKind::Encrypted);
}

} // namespace
