// RFC 3161 time stamps through the entry points, against the test PKI's TSA
// on loopback (openssl ts -reply behind the loopback peer) and its faults;
// openssl ts -verify judges the replies, and CheckTsrExt checks them.

#include "LoopbackHttp.h"
#include "TestPki.h"
#include "loopback.h"

#include "peltoapi.h"

#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/ts.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace peltoapi::test {
namespace {

using zv::test::LoopbackHttpServer;
using Fault = LoopbackHttpServer::TsaFault;

// Asks a loopback TSA for time stamps, over data and over ready digests, and looks at both ends:
// the code, length and buffer the caller gets, and the request the peer received. The tests share
// one TSA and one folder of settings and documents, made before the first test and removed after
// the last. The stamp helpers fill the reply buffer with this byte before the call, so that
// written bytes can be told from untouched ones. The peer's last request is read right after the
// call it belongs to, and its request counter shows whether a refused call sent anything.
constexpr unsigned char kUntouched = 0xA5;

// What a stamping call left behind. The length starts at -1, so that a call which never sets it is
// not taken for one that set it to 0. Only stampData measures the seconds.
struct Reply {
    int code = 0;
    std::vector<unsigned char> bytes; // the whole buffer, capacity and all
    int length = -1;
    double seconds = 0;
};

// The request the peer received, parsed.
struct SeenRequest {
    int digestNid = NID_undef;
    std::string nonce; // hex
    bool certReq = false;
    std::size_t imprintLength = 0;
};

// Bytes that do not parse give the default values, NID_undef and an empty nonce, so the caller's
// comparisons fail instead of the helper. All results are copied out before the request is freed.
SeenRequest parseRequest(const std::string& der)
{
    SeenRequest seen;
    // d2i_TS_REQ moves the pointer it is given, so it gets one of its own.
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    TS_REQ* request = d2i_TS_REQ(nullptr, &p, static_cast<long>(der.size()));
    if (request == nullptr) return seen;
    TS_MSG_IMPRINT* imprint = TS_REQ_get_msg_imprint(request);
    const ASN1_OBJECT* object = nullptr;
    // The object is borrowed from the request and must not be used after TS_REQ_free.
    X509_ALGOR_get0(&object, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
    seen.digestNid = OBJ_obj2nid(object);
    seen.imprintLength = static_cast<std::size_t>(ASN1_STRING_length(TS_MSG_IMPRINT_get_msg(imprint)));
    seen.certReq = TS_REQ_get_cert_req(request) != 0;
    // The nonce is optional in a request; without one the string stays empty.
    if (const ASN1_INTEGER* nonce = TS_REQ_get_nonce(request)) {
        BIGNUM* number = ASN1_INTEGER_to_BN(nonce, nullptr);
        char* hex = BN_bn2hex(number);
        seen.nonce = hex;
        OPENSSL_free(hex);
        BN_free(number);
    }
    // Also ends the imprint, algorithm and nonce, which the getters above only lent.
    TS_REQ_free(request);
    return seen;
}

// Fixture whose folder and server are static, because GoogleTest makes a new fixture object for
// each test while these two have to last for the whole suite.
class TimestampApi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const TestPki& pki = TestPki::get();
        dir_ = new TempDir;
        // Generous for the answers that come, one second where the peer
        // stays silent.
        writeFile(*dir_ / "peltoapi.conf", "[Network]\nConnectTimeout = 10\nTimeout = 30\n");
        writeFile(*dir_ / "short.conf", "[Network]\nConnectTimeout = 1\nTimeout = 1\n");
        // The only settings with a CAFile, naming the test PKI's root; the HTTPS test compares a
        // call under them with one under peltoapi.conf.
        writeFile(*dir_ / "ca.conf", "[Network]\nTimeout = 30\nCAFile = " + (pki.dir / "root" / "ca.crt").string() + "\n");
        writeFile(*dir_ / "document.txt", "Ein Vertrag, mit einem Zeitstempel versehen.\n");
        tsa_ = new LoopbackHttpServer({});
        tsa_->setTsa({pki.dir, {}});
    }
    // The server goes before the folder, the reverse of the order in which they were made.
    static void TearDownTestSuite()
    {
        delete tsa_;
        tsa_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
        // server that did not start.
        ASSERT_NE(tsa_->port(), 0) << tsa_->error();
        // The server outlives each test, so a fault set in one would otherwise carry over into the
        // next.
        tsa_->setTsaFault(Fault::None);
    }
    // A problem noted by the peer fails the test even where the calls gave the expected answers.
    void TearDown() override { EXPECT_EQ(tsa_->error(), ""); }

    static fs::path path(const char* name) { return *dir_ / name; }

    // Stamps the data under the settings file named by `conf` and times the call alone, on a clock
    // that does not jump when the system time is set.
    static Reply stampData(const std::string& url, int hash, const std::string& data, const char* conf = "peltoapi.conf")
    {
        ScopedEnv env("PELTOAPI_CONF", path(conf).string());
        // Keeps a proxy configured on the machine from being used for the loopback addresses.
        ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
        Reply r;
        // The 64 bytes beyond the promised capacity let untouchedFrom notice a write past its end.
        r.bytes.assign(PELTO_TSR_REPLY_CAPACITY + 64, kUntouched);
        const auto start = std::chrono::steady_clock::now();
        r.code = GetTimestampRFC3161(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
                                     url.c_str(), hash, r.bytes.data(), &r.length);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r;
    }
    // The same for a digest the caller made. It uses the ordinary settings and takes no time, so
    // `seconds` stays 0.
    static Reply stampHash(const std::string& url, int hash, const std::vector<unsigned char>& digest)
    {
        ScopedEnv env("PELTOAPI_CONF", path("peltoapi.conf").string());
        ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
        Reply r;
        r.bytes.assign(PELTO_TSR_REPLY_CAPACITY + 64, kUntouched);
        r.code = GetTimestampRFC3161FromHash(digest.data(), static_cast<int>(digest.size()), url.c_str(), hash,
                                             r.bytes.data(), &r.length);
        return r;
    }
    // Writes the reply proper, without the filler behind it. Call it only after a successful
    // stamp: the starting length of -1 would turn into a huge size.
    static void writeReply(const Reply& r, const fs::path& file)
    {
        writeFile(file, std::string(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::size_t>(r.length)));
    }
    // openssl's verdict on a reply over the document.
    static CommandResult opensslVerify(const fs::path& reply, const fs::path& data)
    {
        const TestPki& pki = TestPki::get();
        // The root is the trust anchor, while chain.pem only supplies certificates for building
        // the path. openssl hashes the document itself, so the verdict does not rest on the
        // library under test.
        return run("openssl ts -verify -data " + quote(data.string()) + " -in " + quote(reply.string()) +
                   " -CAfile " + quote((pki.dir / "root" / "ca.crt").string()) + " -untrusted " +
                   quote((pki.dir / "chain.pem").string()));
    }
    // From 0 it tells that nothing was written at all; from the reply's length, that nothing was
    // written behind the reply. A start at or past the end gives true.
    static bool untouchedFrom(const Reply& r, std::size_t from)
    {
        for (std::size_t i = from; i < r.bytes.size(); ++i) {
            if (r.bytes[i] != kUntouched) return false;
        }
        return true;
    }

    static TempDir* dir_;
    static LoopbackHttpServer* tsa_;
};

TempDir* TimestampApi::dir_ = nullptr;
LoopbackHttpServer* TimestampApi::tsa_ = nullptr;

// Every digest number: the request asks with that digest, a nonce and
// certReq, and the reply is one openssl accepts over the data.
TEST_F(TimestampApi, DataIsStampedWithTheDigestItsNumberNames)
{
    const std::string document = readFile(path("document.txt"));
    struct Case {
        int hash;
        int nid;
    };
    // 9 and -1 are expected to fall back to SHA-256 for data, where the library makes the digest
    // itself.
    const Case cases[] = {{PELTO_HASH_SHA1, NID_sha1},         {PELTO_HASH_SHA256, NID_sha256},
                          {PELTO_HASH_SHA384, NID_sha384},     {PELTO_HASH_SHA512, NID_sha512},
                          {PELTO_HASH_RIPEMD160, NID_ripemd160}, {9, NID_sha256},
                          {-1, NID_sha256}};
    for (const Case& c : cases) {
        SCOPED_TRACE("digest number " + std::to_string(c.hash));
        const Reply r = stampData(tsa_->url("/tsa"), c.hash, document);
        // These two stop the test, because the length is used as a size below.
        ASSERT_EQ(r.code, PELTO_OK);
        ASSERT_GT(r.length, 0);
        EXPECT_TRUE(untouchedFrom(r, static_cast<std::size_t>(r.length)));
        const SeenRequest seen = parseRequest(tsa_->lastRequest());
        EXPECT_EQ(seen.digestNid, c.nid);
        EXPECT_TRUE(seen.certReq);
        EXPECT_FALSE(seen.nonce.empty());
        const fs::path file = path("data.tsr");
        writeReply(r, file);
        const CommandResult verdict = opensslVerify(file, path("document.txt"));
        EXPECT_NE(verdict.output.find("Verification: OK"), std::string::npos) << verdict.output;
    }
}

TEST_F(TimestampApi, EveryRequestHasANonceOfItsOwn)
{
    std::vector<std::string> nonces;
    for (int i = 0; i < 3; ++i) {
        // Data and digest are the same each time, so the nonce is what must tell the requests
        // apart.
        ASSERT_EQ(stampData(tsa_->url("/tsa"), PELTO_HASH_SHA256, "the same data").code, PELTO_OK);
        nonces.push_back(parseRequest(tsa_->lastRequest()).nonce);
    }
    // All three pairs are needed: the first and third could be equal though both differ from the
    // second. Missing nonces fail here too, as empty strings are equal.
    EXPECT_NE(nonces[0], nonces[1]);
    EXPECT_NE(nonces[1], nonces[2]);
    EXPECT_NE(nonces[0], nonces[2]);
}

// A digest made by the caller: 0-4 with their own length, MD5 never, and
// any other number by the length where the length tells one digest.
TEST_F(TimestampApi, DigestsOfTheCallerAreTakenByNumberOrLength)
{
    // `nid` counts only in rows that expect PELTO_OK; the others send no request to compare it
    // with.
    struct Case {
        int hash;
        std::size_t length;
        int code;
        int nid;
    };
    // An unknown number goes by the length: 32, 48 and 64 bytes each tell one digest, but 20 fits
    // both SHA-1 and RIPEMD-160 and is refused. A known number is not reinterpreted: SHA-256 with
    // 20 bytes is an invalid argument, not SHA-1.
    const Case cases[] = {
        {PELTO_HASH_SHA1, 20, PELTO_OK, NID_sha1},
        {PELTO_HASH_SHA256, 32, PELTO_OK, NID_sha256},
        {PELTO_HASH_SHA384, 48, PELTO_OK, NID_sha384},
        {PELTO_HASH_SHA512, 64, PELTO_OK, NID_sha512},
        {PELTO_HASH_RIPEMD160, 20, PELTO_OK, NID_ripemd160},
        {9, 32, PELTO_OK, NID_sha256},
        {9, 48, PELTO_OK, NID_sha384},
        {-7, 64, PELTO_OK, NID_sha512},
        {9, 20, PELTO_E_UNSUPPORTED_DIGEST, NID_undef},
        {9, 16, PELTO_E_UNSUPPORTED_DIGEST, NID_undef},
        {PELTO_HASH_MD5, 16, PELTO_E_UNSUPPORTED_DIGEST, NID_undef},
        {PELTO_HASH_SHA256, 20, PELTO_E_INVALID_ARGUMENT, NID_undef},
        {PELTO_HASH_SHA1, 32, PELTO_E_INVALID_ARGUMENT, NID_undef},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("number " + std::to_string(c.hash) + ", " + std::to_string(c.length) + " bytes");
        // Taken anew for each row, since the accepted rows raise the counter.
        const int before = tsa_->requests();
        std::vector<unsigned char> digest(c.length);
        // Any bytes of the right length will do, as a TSA never sees the data behind a digest. The
        // pattern runs 1, 8, 15 and wraps at a byte: i = 37 gives 260, stored as 4.
        for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<unsigned char>(i * 7 + 1);
        const Reply r = stampHash(tsa_->url("/tsa"), c.hash, digest);
        EXPECT_EQ(r.code, c.code);
        if (c.code == PELTO_OK) {
            EXPECT_GT(r.length, 0);
            const SeenRequest seen = parseRequest(tsa_->lastRequest());
            EXPECT_EQ(seen.digestNid, c.nid);
            EXPECT_EQ(seen.imprintLength, c.length);
        } else {
            // The length started at -1, so 0 shows that the refused call set it.
            EXPECT_EQ(r.length, 0);
            EXPECT_TRUE(untouchedFrom(r, 0));
            EXPECT_EQ(tsa_->requests(), before) << "a refused digest was sent";
        }
    }
    // MD5 is refused for data as well, before anything is sent.
    const int before = tsa_->requests();
    EXPECT_EQ(stampData(tsa_->url("/tsa"), PELTO_HASH_MD5, "data").code, PELTO_E_UNSUPPORTED_DIGEST);
    EXPECT_EQ(tsa_->requests(), before);
}

// Each way a TSA can fail: its code, nothing in the caller's buffer, a
// length of 0, and back within the time-out.
TEST_F(TimestampApi, NoReplyButAnAnsweringOneReachesTheCaller)
{
    // The replay needs an earlier reply of the same TSA.
    ASSERT_EQ(stampData(tsa_->url("/tsa"), PELTO_HASH_SHA256, "earlier").code, PELTO_OK);
    LoopbackHttpServer failing({"500 Internal Server Error", "broken", false});
    const zv::test::BoundPort down = zv::test::bindLoopbackPort();
    ASSERT_NE(down.port, 0);
    struct Case {
        const char* name;
        std::string url;
        int code;
        const char* conf;
    };
    // A grant with modifications is expected to count as a rejection, and a reply larger than the
    // buffer to give an error, not a cut-off reply. Rows that wait for a silent or absent peer use
    // the short settings, so that the test does not sit out 30 seconds.
    const Case cases[] = {
        {"rejection", tsa_->url("/reject"), PELTO_E_TSA_REJECTED, "peltoapi.conf"},
        {"grantedWithMods", tsa_->url("/mods"), PELTO_E_TSA_REJECTED, "peltoapi.conf"},
        {"garbage", tsa_->url("/garbage"), PELTO_E_TSA_REPLY, "peltoapi.conf"},
        {"a reply of 20 KiB", tsa_->url("/big"), PELTO_E_BUFFER_TOO_SMALL, "peltoapi.conf"},
        {"an earlier reply (another nonce)", tsa_->url("/replay"), PELTO_E_TSA_REPLY, "peltoapi.conf"},
        {"a reply for another digest", tsa_->url("/other-digest"), PELTO_E_TSA_REPLY, "peltoapi.conf"},
        {"an HTTP error", failing.url("/tsa"), PELTO_E_TSA_HTTP, "peltoapi.conf"},
        {"TSA down", "http://127.0.0.1:" + std::to_string(down.port) + "/tsa", PELTO_E_TSA_CONNECT, "short.conf"},
        {"TSA slower than the time-out", tsa_->url("/slow"), PELTO_E_TSA_CONNECT, "short.conf"},
        {"an ftp address", "ftp://127.0.0.1:" + std::to_string(tsa_->port()) + "/tsa", PELTO_E_TSA_URL,
         "peltoapi.conf"},
        {"no address", "", PELTO_E_TSA_URL, "peltoapi.conf"},
        {"no scheme", "127.0.0.1/tsa", PELTO_E_TSA_URL, "peltoapi.conf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data is the same "earlier" as in the first call, so a replayed reply fits in data
        // and digest and can be told only by its nonce.
        const Reply r = stampData(c.url, PELTO_HASH_SHA256, "earlier", c.conf);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.length, 0);
        EXPECT_TRUE(untouchedFrom(r, 0));
        // The short settings allow one second; the rest is slack for a busy
        // machine, not a measure of speed.
        if (std::string(c.conf) == "short.conf") {
            EXPECT_LT(r.seconds, 10.0);
        }
    }
}

TEST_F(TimestampApi, HttpsIsCheckedAgainstTheCaFileSetting)
{
    const TestPki& pki = TestPki::get();
    LoopbackHttpServer https({}, LoopbackHttpServer::Tls{pki.dir / "tls" / "server.crt", pki.dir / "tls" / "server.key"});
    ASSERT_NE(https.port(), 0) << https.error();
    https.setTsa({pki.dir, {}});
    EXPECT_EQ(stampData(https.url("/tsa"), PELTO_HASH_SHA256, "secure", "ca.conf").code, PELTO_OK);
    // Same server, data and digest as the call before; only the CAFile setting is gone, so the
    // refusal comes from the certificate check. It is reported as a failed connection.
    const Reply refused = stampData(https.url("/tsa"), PELTO_HASH_SHA256, "secure", "peltoapi.conf");
    EXPECT_EQ(refused.code, PELTO_E_TSA_CONNECT);
    EXPECT_EQ(refused.length, 0);
    // TearDown looks at the shared server only, so this one's error is checked here.
    EXPECT_EQ(https.error(), "");
}

TEST_F(TimestampApi, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    const int before = tsa_->requests();
    ScopedEnv env("PELTOAPI_CONF", path("peltoapi.conf").string());
    std::vector<unsigned char> buffer(PELTO_TSR_REPLY_CAPACITY);
    // A value no call should leave, so that the 0 expected below must have been written by the
    // refused call.
    int length = 77;
    // One real byte serves the calls that claim other lengths too. They must be refused on the
    // length alone, since reading that much would run past it.
    const unsigned char byte = 1;
    EXPECT_EQ(GetTimestampRFC3161(&byte, 1, tsa_->url().c_str(), 1, nullptr, &length), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetTimestampRFC3161(&byte, 1, tsa_->url().c_str(), 1, buffer.data(), nullptr), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(GetTimestampRFC3161(nullptr, 5, tsa_->url().c_str(), 1, buffer.data(), &length),
              PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(GetTimestampRFC3161(&byte, -1, tsa_->url().c_str(), 1, buffer.data(), &length),
              PELTO_E_INVALID_ARGUMENT);
    // More than the library takes whole: the caller sends the digest.
    EXPECT_EQ(GetTimestampRFC3161(&byte, PELTO_TSR_MAX_DATA + 1, tsa_->url().c_str(), 1, buffer.data(), &length),
              PELTO_E_TOO_LARGE);
    EXPECT_EQ(GetTimestampRFC3161FromHash(nullptr, 32, tsa_->url().c_str(), 1, buffer.data(), &length),
              PELTO_E_INVALID_ARGUMENT);
    // A missing address gets the code for a bad address, not the one for an invalid argument.
    EXPECT_EQ(GetTimestampRFC3161(&byte, 1, nullptr, 1, buffer.data(), &length), PELTO_E_TSA_URL);
    EXPECT_EQ(length, 0);
    // One comparison covers all the calls above, since a single request from any of them would
    // raise the counter.
    EXPECT_EQ(tsa_->requests(), before);
    EXPECT_NE(GetAPIFeatures() & PELTO_FEATURE_TSP, 0);
}

// CheckTsrExt checks a reply or bare token over the document as the
// detached check does, and takes nothing else.
TEST_F(TimestampApi, CheckTsrExtTakesRepliesAndTokensOnly)
{
    const TestPki& pki = TestPki::get();
    ScopedEnv trust("PELTOAPI_TRUST", (pki.dir / "trust").string());
    const Reply r = stampData(tsa_->url("/tsa"), PELTO_HASH_SHA256, readFile(path("document.txt")));
    ASSERT_EQ(r.code, PELTO_OK);
    writeReply(r, path("check.tsr"));
    // Takes the bare token out of the reply, so that both forms are checked over the same stamp.
    ASSERT_EQ(run("openssl ts -reply -in " + quote(path("check.tsr").string()) + " -token_out -out " +
                  quote(path("check.tst").string()))
                  .status,
              0);
    // One character more changes the document's digest while the reply stays intact, so the answer
    // must be "modified", not a format error.
    writeFile(path("changed.txt"), readFile(path("document.txt")) + "!");
    // A real detached CMS signature over the same document: the right container, but with no time
    // stamp in it, so it must be refused by its content type.
    ASSERT_EQ(run("openssl cms -sign -binary -outform DER -in " + quote(path("document.txt").string()) +
                  " -signer " + quote((pki.dir / "signers" / "digsig.crt").string()) + " -inkey " +
                  quote((pki.dir / "signers" / "digsig.key").string()) + " -out " +
                  quote(path("detached.p7s").string()))
                  .status,
              0);

    struct Case {
        const char* document;
        const char* reply;
        int code;
    };
    const Case cases[] = {
        {"document.txt", "check.tsr", PELTO_OK},
        {"document.txt", "check.tst", PELTO_OK},
        {"changed.txt", "check.tsr", PELTO_E_SIG_MODIFIED},
        {"document.txt", "detached.p7s", PELTO_E_FORMAT},
        {"document.txt", "document.txt", PELTO_E_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " with " + c.reply);
        // Zeroed first, so a non-empty text afterwards was written by the call; it is expected for
        // failures as well as for success.
        std::array<char, PELTO_DESCRIPTION_CAPACITY> desc{};
        EXPECT_EQ(CheckTsrExt(path(c.document).c_str(), path(c.reply).c_str(), 0, PELTO_CHECK_METHOD_PLAIN, nullptr,
                              desc.data(), PELTO_MODEL_CHAIN),
                  c.code)
            << desc.data();
        EXPECT_NE(desc[0], '\0');
    }
}

} // namespace
} // namespace peltoapi::test
