// Signature time stamps through the entry points: the thread's pending
// address (setTsServerUrl) taken by the next signing call, the token in
// .p7s, .p7m and PDF signatures from the loopback peer as the test PKI's
// TSA, and the two-step PDF time stamp (GetPDFSignature, MergeTimestamp)
// with the checks of what the second step is handed.

#include "LoopbackHttp.h"
#include "PdfMaker.h"
#include "StoreTest.h"

#include "peltoapi.h"

#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace peltoapi::test;
using zv::test::LoopbackHttpServer;

// id-aa-timeStampToken (1.2.840.113549.1.9.16.2.14) as DER, in hex: where a
// signature carries a time stamp, this stands in it.
constexpr const char* kTimestampAttribute = "060b2a864886f70d010910020e";

// Writes two digits per byte, high half first, so that a DER file can be searched with the same
// text pattern as the hex in a PDF.
std::string lowerHex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The cast has to come before the shift: char may be signed, and a byte such as 0x86 would
        // then give a negative index. As an unsigned value it gives the digits 8 and 6.
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string lower(std::string text)
{
    // std::tolower is defined only for unsigned char values and EOF, and a PDF may hold bytes
    // above 127, so the lambda takes unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether a signature file (DER) or a PDF (its /Contents in hex) carries a
// signature time stamp.
bool carriesTimestamp(const fs::path& file, bool pdf)
{
    // The whole file is searched, so a hit shows that the attribute's identifier is present and
    // says nothing about the token's validity. Tests that need validity also call
    // CheckSignatureExt.
    const std::string content = readFile(file);
    return (pdf ? lower(content) : lowerHex(content)).find(kTimestampAttribute) != std::string::npos;
}

// Reading leaves the address pending, so a test can call this between setting the address and
// signing without changing the outcome.
std::string pendingAddress()
{
    char buf[256];
    // With the buffer full of 'x', an empty result can only come from a terminator the call wrote
    // itself.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(getTsServerUrl(buf, sizeof buf), PELTO_OK);
    return buf;
}

// The peer is shared by the tests of a suite, while session and files are made anew for each test.
// TwoStepTimestamp inherits the static set-up, so the peer is started again for that suite; tsa_
// is reset to null in between.
class SignatureTimestamps : public StoreTest {
protected:
    static void SetUpTestSuite()
    {
        tsa_ = new LoopbackHttpServer({});
        tsa_->setTsa({TestPki::get().dir, {}});
    }
    static void TearDownTestSuite()
    {
        delete tsa_;
        tsa_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(tsa_->port(), 0) << tsa_->error();
        // The strayFiles checks further down list the three names written here. A file added to
        // this set-up has to be added to those lists as well.
        writeFile(scratch / "peltoapi.conf", "[Network]\nConnectTimeout = 2\nTimeout = 30\n");
        writeFile(scratch / "doc.txt", "Ein Vertrag.\n");
        writeFile(scratch / "doc.pdf", makePdf({}));
        // The session is opened for SHA-256, but the signing calls name their own digest. The
        // two-step calls of TwoStepTimestamp take no session at all.
        session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
        ASSERT_NE(session, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(CloseSignSession(session), PELTO_OK);
        // The address is state of the thread and outlives the test. Without this, a test that
        // stopped between setting and signing would leave its address to the next test's first
        // signature.
        setTsServerUrl(nullptr);
    }

    // The default path is the one that yields good tokens; the failure test picks other paths of
    // the same peer.
    std::string url(const char* path = "/tsa") const { return tsa_->url(path); }

    PELTO_SESSION session = nullptr;
    // Keeps requests to the loopback peer from going through a proxy named in the environment of
    // the test run.
    ScopedEnv noProxy{"no_proxy", std::string("127.0.0.1,localhost")};
    static LoopbackHttpServer* tsa_;
};

LoopbackHttpServer* SignatureTimestamps::tsa_ = nullptr;

// The address belongs to the calling thread and to its next signing call:
// set, read back, cleared by NULL or "", refused (and cleared) when it is
// not http(s), and used up by a signing call that fails at once.
TEST_F(SignatureTimestamps, AddressIsTheThreadsForItsNextSigningCall)
{
    EXPECT_EQ(pendingAddress(), "");
    ASSERT_EQ(setTsServerUrl("http://127.0.0.1:1/tsa"), PELTO_OK);
    EXPECT_EQ(pendingAddress(), "http://127.0.0.1:1/tsa");
    // Eight bytes cannot hold the 22 characters and the terminator. The caller must then find an
    // empty string, not the beginning of an address.
    char small[8];
    EXPECT_EQ(getTsServerUrl(small, sizeof small), PELTO_E_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "");

    // The start value differs from "", so the comparison fails if the thread never stored its
    // result. The join comes before the read, so the two threads do not touch the string at once.
    std::string other = "unread";
    std::thread([&] {
        char buf[256];
        getTsServerUrl(buf, sizeof buf);
        other = buf;
    }).join();
    EXPECT_EQ(other, "");

    // The cast gives both list elements the type const char*; a bare nullptr next to "" would
    // leave the list without a common type to deduce.
    for (const char* clearing : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_EQ(setTsServerUrl("https://127.0.0.1:1/tsa"), PELTO_OK);
        EXPECT_EQ(setTsServerUrl(clearing), PELTO_OK);
        EXPECT_EQ(pendingAddress(), "");
    }
    // A foreign scheme, no scheme, no host, and a space in the host. A good address is set before
    // each one, so the empty read-back shows that the refusal cleared it.
    for (const char* refused : {"ftp://127.0.0.1/tsa", "127.0.0.1/tsa", "http://", "http://a b/tsa"}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(setTsServerUrl("http://127.0.0.1:1/tsa"), PELTO_OK);
        EXPECT_EQ(setTsServerUrl(refused), PELTO_E_TSA_URL);
        EXPECT_EQ(pendingAddress(), "");
    }
    // Used up by the call whatever becomes of it.
    ASSERT_EQ(setTsServerUrl("http://127.0.0.1:1/tsa"), PELTO_OK);
    // The null paths end the call at its argument check, so the address must be taken on that way
    // out too. Otherwise it would stay pending and stamp some later, unrelated signature.
    EXPECT_EQ(SignDocumentDetached2008(nullptr, nullptr, kDigsig, session, PELTO_HASH_SHA256),
              PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(pendingAddress(), "");
    ASSERT_EQ(setTsServerUrl("http://127.0.0.1:1/tsa"), PELTO_OK);
    // Here the arguments pass and the input file is what fails, so a later exit is covered, in
    // another entry point.
    EXPECT_EQ(SignTIFFDocument("missing.tif", "out.tif", kDigsig, nullptr, session, PELTO_HASH_SHA256),
              PELTO_E_INPUT_OPEN);
    EXPECT_EQ(pendingAddress(), "");
}

// Each kind of signature: with an address pending the signature carries a
// token over its value; the next one on the same thread, and one made on
// another thread while an address is pending here, carry none.
TEST_F(SignatureTimestamps, SignaturesCarryATokenOnlyAfterTheirAddress)
{
    // Lambdas without captures convert to plain function pointers, which puts entry points with
    // different parameters behind one signature. They cannot reach the fixture, hence the session
    // parameter.
    struct Kind {
        const char* name;
        bool pdf;
        int (*sign)(const fs::path& in, const fs::path& out, PELTO_SESSION session);
    };
    const Kind kinds[] = {
        {"p7s", false,
         [](const fs::path& in, const fs::path& out, PELTO_SESSION s) {
             return SignDocumentDetached2008(in.c_str(), out.c_str(), kDigsig, s, PELTO_HASH_SHA256);
         }},
        {"p7m", false,
         [](const fs::path& in, const fs::path& out, PELTO_SESSION s) {
             // SHA-512 differs from the session's digest, so the token is also tried over a
             // signature value made with the call's own choice.
             return SignDocumentEnveloped2008(in.c_str(), out.c_str(), kDigsig, s, PELTO_HASH_SHA512);
         }},
        {"pdf", true,
         [](const fs::path& in, const fs::path& out, PELTO_SESSION s) {
             return SignPDFDocument2008(in.c_str(), out.c_str(), kDigsig, "Freigabe", "Köln", "Erika", nullptr, s,
                                        PELTO_HASH_SHA256);
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const fs::path in = scratch / (k.pdf ? "doc.pdf" : "doc.txt");
        const fs::path stamped = scratch / (std::string("stamped.") + k.name);
        const fs::path plain = scratch / (std::string("plain.") + k.name);
        const fs::path elsewhere = scratch / (std::string("elsewhere.") + k.name);
        ASSERT_EQ(setTsServerUrl(url().c_str()), PELTO_OK);
        ASSERT_EQ(k.sign(in, stamped, session), PELTO_OK);
        EXPECT_TRUE(carriesTimestamp(stamped, k.pdf));
        // No address is set between the two calls, so a stamp in this file would mean that the
        // first call had not used its address up.
        ASSERT_EQ(k.sign(in, plain, session), PELTO_OK);
        EXPECT_FALSE(carriesTimestamp(plain, k.pdf));

        ASSERT_EQ(setTsServerUrl(url().c_str()), PELTO_OK);
        int rc = -1;
        // The result is carried out through rc and checked here after the join; -1 stands for a
        // call that never returned a code.
        std::thread([&] { rc = k.sign(in, elsewhere, session); }).join();
        EXPECT_EQ(rc, PELTO_OK);
        EXPECT_FALSE(carriesTimestamp(elsewhere, k.pdf));
        // The other thread's call must neither use nor clear the address of this one.
        EXPECT_EQ(pendingAddress(), url());
        setTsServerUrl(nullptr);
    }
    // The PDF with its token is a valid signature of ours.
    fs::create_directories(scratch / "trust");
    // The trust folder holds nothing but the test root, so the signature has to chain to that
    // certificate to pass.
    fs::copy_file(pki.dir / "root" / "ca.crt", scratch / "trust" / "root.pem");
    ScopedEnv trust{"PELTOAPI_TRUST", (scratch / "trust").string()};
    char desc[PELTO_DESCRIPTION_CAPACITY] = {};
    EXPECT_EQ(CheckSignatureExt((scratch / "stamped.pdf").c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0),
              PELTO_OK)
        << desc;
}

// A TSA that fails fails the signature with its code, and nothing is
// written.
TEST_F(SignatureTimestamps, TsaFailuresFailTheSignature)
{
    struct Case {
        std::string url;
        int code;
    };
    // A refusal by the TSA has a code of its own. A reply over another digest and one that is no
    // proper reply share PELTO_E_TSA_REPLY.
    const Case cases[] = {
        {url("/reject"), PELTO_E_TSA_REJECTED},
        {url("/other-digest"), PELTO_E_TSA_REPLY},
        {"http://127.0.0.1:" + std::to_string(tsa_->port()) + "/garbage", PELTO_E_TSA_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        for (const char* out : {"failed.p7s", "failed.pdf"}) {
            // Set again for every call, because the failed call before has used the address up.
            // Set once per case, the second output would be signed without a stamp and succeed.
            ASSERT_EQ(setTsServerUrl(c.url.c_str()), PELTO_OK);
            const bool pdf = std::string(out).ends_with(".pdf");
            const int rc = pdf ? SignPDFDocument2008((scratch / "doc.pdf").c_str(), (scratch / out).c_str(), kDigsig,
                                                     "", "", "Erika", nullptr, session, PELTO_HASH_SHA256)
                               : SignDocumentDetached2008((scratch / "doc.txt").c_str(), (scratch / out).c_str(),
                                                          kDigsig, session, PELTO_HASH_SHA256);
            EXPECT_EQ(rc, c.code) << out;
            EXPECT_FALSE(fs::exists(scratch / out)) << out;
        }
    }
    // Also catches temporary files left under names other than the two outputs.
    EXPECT_EQ(strayFiles(scratch.path(), {"peltoapi.conf", "doc.txt", "doc.pdf"}), std::vector<std::string>{});
}

// The steps build on each other: prepare yields a signature value and a digest, token has the TSA
// stamp that digest, and merge puts value and token into the document. Input file and date must be
// the same in prepare and merge, or the value no longer fits.
class TwoStepTimestamp : public SignatureTimestamps {
protected:
    struct Prepared {
        int code = -1;
        // Both buffers have full capacity and start as zeros. The check of the digest's tail
        // relies on those zeros.
        std::vector<unsigned char> sig = std::vector<unsigned char>(PELTO_PDF_SIGNATURE_CAPACITY);
        std::vector<unsigned char> digest = std::vector<unsigned char>(PELTO_DIGEST_CAPACITY);
    };
    // sigSize is only what the call is told; the buffer behind it keeps its full capacity. A test
    // can so claim a small size without a small buffer.
    Prepared prepare(const fs::path& in, const char* date, int hash = PELTO_HASH_SHA256,
                     int sigSize = PELTO_PDF_SIGNATURE_CAPACITY)
    {
        Prepared p;
        p.code = GetPDFSignature(in.c_str(), kDigsig, "Freigabe", "Köln", "Erika", date, p.sig.data(), sigSize,
                                 p.digest.data(), hash);
        return p;
    }
    // A token from the TSA over the first `length` bytes of `digest`.
    std::vector<unsigned char> token(const std::vector<unsigned char>& digest, int length, int hash)
    {
        std::vector<unsigned char> reply(PELTO_TSR_REPLY_CAPACITY);
        int replyLength = 0;
        EXPECT_EQ(GetTimestampRFC3161FromHash(digest.data(), length, url().c_str(), hash, reply.data(), &replyLength),
                  PELTO_OK);
        // d2i_TS_RESP moves the pointer it is given, so it works on a separate variable.
        const unsigned char* p = reply.data();
        TS_RESP* response = d2i_TS_RESP(nullptr, &p, replyLength);
        std::vector<unsigned char> out;
        // A reply that cannot be parsed or holds no token leaves the result empty, which is why
        // callers assert that it is not. The reply wraps the token, and merge wants the token
        // alone.
        if (response != nullptr && TS_RESP_get_token(response) != nullptr) {
            unsigned char* der = nullptr;
            // With der null, OpenSSL allocates the buffer and leaves it to us to free. The token
            // still belongs to the response, so it must be encoded before TS_RESP_free.
            const int n = i2d_PKCS7(TS_RESP_get_token(response), &der);
            if (n > 0) out.assign(der, der + n);
            OPENSSL_free(der);
        }
        TS_RESP_free(response);
        return out;
    }
    int merge(const fs::path& in, const fs::path& out, const char* date, const Prepared& p,
              const std::vector<unsigned char>& tst)
    {
        // The signature is passed as the whole buffer with its capacity, the token with its exact
        // length.
        return MergeTimestamp(in.c_str(), out.c_str(), kDigsig, "Freigabe", "Köln", "Erika", date, p.sig.data(),
                              PELTO_PDF_SIGNATURE_CAPACITY, tst.data(), static_cast<int>(tst.size()));
    }
    static constexpr const char* kDate = "D:20240131120000+01'00'";
};

// Prepared, stamped and merged: a PAdES-B-T signature our checks accept,
// whose /M is the date given.
TEST_F(TwoStepTimestamp, PreparedValueAndTokenMakeATimestampedSignature)
{
    const fs::path in = scratch / "doc.pdf";
    // Each digest is paired with its length in bytes, since the prepare step does not report how
    // much of the buffer it filled.
    for (const auto& [hash, length] : {std::pair{PELTO_HASH_SHA256, 32}, std::pair{PELTO_HASH_SHA1, 20},
                                       std::pair{PELTO_HASH_SHA512, 64}, std::pair{PELTO_HASH_RIPEMD160, 20}}) {
        SCOPED_TRACE(hash);
        const Prepared p = prepare(in, kDate, hash);
        ASSERT_EQ(p.code, PELTO_OK);
        // Nothing may be written past the digest: for SHA-1, bytes 20 onwards must still be zero.
        EXPECT_TRUE(std::all_of(p.digest.begin() + length, p.digest.end(), [](unsigned char b) { return b == 0; }));
        const auto tst = token(p.digest, length, hash);
        ASSERT_FALSE(tst.empty());
        const fs::path out = scratch / ("merged-" + std::to_string(hash) + ".pdf");
        ASSERT_EQ(merge(in, out, kDate, p, tst), PELTO_OK);
        EXPECT_TRUE(carriesTimestamp(out, true));

        fs::create_directories(scratch / "trust");
        // The loop comes by here four times; without skip_existing the second copy would throw.
        fs::copy_file(pki.dir / "root" / "ca.crt", scratch / "trust" / "root.pem", fs::copy_options::skip_existing);
        ScopedEnv trust{"PELTOAPI_TRUST", (scratch / "trust").string()};
        char desc[PELTO_DESCRIPTION_CAPACITY] = {};
        EXPECT_EQ(CheckSignatureExt(out.c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0), PELTO_OK)
            << desc;
        char date[PELTO_SIGFIELD_CAPACITY] = {};
        int dateLength = 0;
        ASSERT_EQ(GetSignatureField(out.c_str(), 0, "DATE", date, &dateLength), PELTO_OK);
        EXPECT_STREQ(date, kDate);
    }
}

// What each step refuses, and that a refused merge writes nothing.
TEST_F(TwoStepTimestamp, StepsRefuseWhatDoesNotBelongTogether)
{
    const fs::path in = scratch / "doc.pdf";
    writeFile(scratch / "other.pdf", makePdf({}, false));
    const Prepared p = prepare(in, kDate);
    ASSERT_EQ(p.code, PELTO_OK);
    const auto tst = token(p.digest, 32, PELTO_HASH_SHA256);
    ASSERT_FALSE(tst.empty());

    EXPECT_EQ(prepare(in, "yesterday").code, PELTO_E_INVALID_ARGUMENT);
    // The form is right but the month is 13, so checking the pattern of the string alone is not
    // enough.
    EXPECT_EQ(prepare(in, "D:20241331120000+01'00'").code, PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(prepare(in, kDate, 7).code, PELTO_E_UNSUPPORTED_DIGEST);
    EXPECT_EQ(prepare(in, kDate, PELTO_HASH_SHA256, 1000).code, PELTO_E_SIGNATURE_SPACE);

    std::vector<unsigned char> otherDigest(32, 0x42);
    // A genuine token of the same TSA, only over other bytes. To refuse it, the merge has to
    // compare the digest inside the token with the signature value.
    const auto foreignToken = token(otherDigest, 32, PELTO_HASH_SHA256);
    // A bit of the signature value, the last field of the value's one signer.
    std::vector<unsigned char> flipped = p.sig;
    // The value must be a DER sequence whose length stands in the two bytes after 0x82; the sum
    // below holds for this form only.
    ASSERT_EQ(flipped[0], 0x30);
    ASSERT_EQ(flipped[1], 0x82);
    // Four header bytes plus the length: length bytes 07 d0 would give 4 + 2000 = 2004, one past
    // the last byte. The buffer's own size is no help, as it includes the unused rest.
    const std::size_t valueEnd = 4u + (static_cast<std::size_t>(flipped[2]) << 8 | flipped[3]);
    // Flipping one bit leaves all DER lengths intact, so the value still parses and only the
    // signature check can object.
    flipped[valueEnd - 10] ^= 0x01;
    Prepared broken = p;
    broken.sig = flipped;
    struct Case {
        const char* what;
        fs::path in;
        const char* date;
        // References avoid copying the large buffers, so p, broken, tst and foreignToken must
        // outlive the table.
        const Prepared& prepared;
        const std::vector<unsigned char>& token;
        int code;
    };
    // The first row is off by a single second, which is enough because the date is part of what
    // was signed. The last date lacks the "D:" prefix and is refused as an argument.
    const Case cases[] = {
        {"a value prepared for another date", in, "D:20240131120001+01'00'", p, tst, PELTO_E_SIG_INVALID},
        {"a value prepared for another document", scratch / "other.pdf", kDate, p, tst, PELTO_E_SIG_INVALID},
        {"a value changed after it was made", in, kDate, broken, tst, PELTO_E_SIG_INVALID},
        {"a token over something else", in, kDate, p, foreignToken, PELTO_E_TSA_REPLY},
        {"no date", in, "20240131120000", p, tst, PELTO_E_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = scratch / "out.pdf";
        EXPECT_EQ(merge(c.in, out, c.date, c.prepared, c.token), c.code);
        EXPECT_FALSE(fs::exists(out));
    }
    // Writing onto the input is refused even though value, token and date all fit.
    EXPECT_EQ(merge(in, in, kDate, p, tst), PELTO_E_SAME_FILE);
    EXPECT_EQ(strayFiles(scratch.path(), {"peltoapi.conf", "doc.txt", "doc.pdf", "other.pdf"}), std::vector<std::string>{});
}

} // namespace
