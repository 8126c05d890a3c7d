// The signing layer's own RFC 3161 client (apiext/timestamp) against the
// test PKI's TSA on loopback (openssl ts -reply behind the loopback peer),
// its faults and its TLS mode; openssl judges the requests it sends. And
// PDFnow, the date of the PDF time stamp, in zones on both sides of UTC.

#include "peltoapiext/SignatureProvider.h"
#include "peltoapiext/timestamp/TimestampRequest.h"
#include "peltoapiext/timestamp/TimestampService.h"
#include "peltoapiext/timestamp/URL.h"

#include "LoopbackHttp.h"
#include "TestPki.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace peltoapi::test;
using peltoapi::core::CSignatureProvider;
using peltoapi::timestamp::CTimestampService;
using peltoapi::timestamp::entities::CTimestampRequest;
using peltoapi::timestamp::entities::URL;
using zv::test::LoopbackHttpServer;
using Fault = LoopbackHttpServer::TsaFault;

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string hex(const std::vector<unsigned char>& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The digests of the five algorithm numbers, by the names openssl gives them.
struct Algorithm {
    int number;
    const char* name;   // openssl dgst and ts -query -text
    std::size_t length; // of the whole request
    const char* prefix; // its bytes in front of the digest, in hex
};
const Algorithm kAlgorithms[] = {
    {0, "sha1", 53, "30330201013021300906052b0e03021a05000414"},
    {1, "sha256", 69, "30430201013031300d060960864801650304020105000420"},
    {2, "sha384", 85, "30530201013041300d060960864801650304020205000430"},
    {3, "sha512", 101, "30630201013051300d060960864801650304020305000440"},
    {4, "ripemd160", 53, "30330201013021300906052b2403020105000414"},
};


TEST(TimestampRequest, HasTheLayoutOfItsAlgorithm)
{
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.name);
        const std::vector<unsigned char> digest(CTimestampRequest::digestLength(a.number), 0xAB);
        const CTimestampRequest request(digest.data(), a.number);
        const auto& der = request.getBytes();
        ASSERT_EQ(der.size(), a.length);
        EXPECT_EQ(request.getLength(), static_cast<int>(a.length));
        EXPECT_EQ(hex({der.begin(), der.begin() + static_cast<long>(std::strlen(a.prefix) / 2)}), a.prefix);
        // The digest, then nonce INTEGER of 8 octets and certReq TRUE.
        const std::size_t nonceAt = der.size() - 13;
        EXPECT_EQ(hex({der.begin() + static_cast<long>(nonceAt - digest.size()), der.begin() + static_cast<long>(nonceAt)}),
                  hex(digest));
        EXPECT_EQ(der[nonceAt], 0x02);
        EXPECT_EQ(der[nonceAt + 1], 0x08);
        EXPECT_EQ(hex({der.end() - 3, der.end()}), "0101ff");
    }
    // Any other number is SHA-1.
    const std::vector<unsigned char> digest(20, 1);
    for (int other : {-1, 5, 9}) EXPECT_EQ(CTimestampRequest(digest.data(), other).getAlgorithm(), 0) << other;
}

// Eight random octets whose first lies in 0x01-0x7F: a positive INTEGER in
// its shortest form, never the same twice.
TEST(TimestampRequest, NonceIsAPositiveIntegerOfEightRandomOctets)
{
    const std::vector<unsigned char> digest(32, 7);
    std::set<std::string> seen;
    std::set<unsigned char> firsts;
    for (int i = 0; i < 2000; ++i) {
        const CTimestampRequest request(digest.data(), 1);
        const auto& nonce = request.getNonce();
        ASSERT_GE(nonce[0], 0x01);
        ASSERT_LE(nonce[0], 0x7F);
        firsts.insert(nonce[0]);
        seen.insert(hex({nonce.begin(), nonce.end()}));
        ASSERT_EQ(hex({request.getBytes().end() - 11, request.getBytes().end() - 3}),
                  hex({nonce.begin(), nonce.end()}));
    }
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_GT(firsts.size(), 64u); // the first octet is random too
    EXPECT_THROW(CTimestampRequest(digest.data(), 1, {0x80, 1, 2, 3, 4, 5, 6, 7}), std::invalid_argument);
    EXPECT_THROW(CTimestampRequest(digest.data(), 1, {0x00, 1, 2, 3, 4, 5, 6, 7}), std::invalid_argument);
}

TEST(TimestampUrl, SplitsAddresses)
{
    struct Case {
        const char* text;
        bool error;
        const char* protocol;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://tsa.example.org:8080/tsa/stamp", false, "http", "tsa.example.org", 8080, "/tsa/stamp"},
        {"http://tsa.example.org/tsa", false, "http", "tsa.example.org", 80, "/tsa"},
        {"https://tsa.example.org/tsa", false, "https", "tsa.example.org", 443, "/tsa"},
        {"HTTPS://tsa.example.org:8443/", false, "HTTPS", "tsa.example.org", 8443, "/"},
        {"http://[::1]:3180/tsa", false, "http", "[::1]", 3180, "/tsa"},
        {"http://tsa.example.org/a:b", false, "http", "tsa.example.org", 80, "/a:b"},
        {"tsa.example.org/tsa", true, "", "", 0, ""},
        {"ftp://tsa.example.org/tsa", true, "", "", 0, ""},
        {"http://tsa.example.org", true, "", "", 0, ""},
        {"http://tsa.example.org:8080", true, "", "", 0, ""},
        {"http:///tsa", true, "", "", 0, ""},
        {"http://tsa.example.org:/tsa", true, "", "", 0, ""},
        {"http://tsa.example.org:0/tsa", true, "", "", 0, ""},
        {"http://tsa.example.org:65536/tsa", true, "", "", 0, ""},
        {"http://tsa.example.org:80x/tsa", true, "", "", 0, ""},
        {"http://user@tsa.example.org/tsa", true, "", "", 0, ""},
        {"http://tsa.example.org/a b", true, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const URL url(c.text);
        EXPECT_EQ(url.isError(), c.error);
        if (c.error) continue;
        EXPECT_EQ(url.getProtocol(), c.protocol);
        EXPECT_EQ(url.getHost(), c.host);
        EXPECT_EQ(url.getPort(), c.port);
        EXPECT_EQ(url.getPath(), c.path);
    }
    EXPECT_EQ(URL("HTTP://127.0.0.1/tsa").toString(), "http://127.0.0.1:80/tsa");
}

class TimestampClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const TestPki& pki = TestPki::get();
        dir_ = new TempDir;
        writeFile(*dir_ / "peltoapi.conf", "[Network]\nConnectTimeout = 10\nTimeout = 30\n");
        writeFile(*dir_ / "short.conf", "[Network]\nConnectTimeout = 1\nTimeout = 1\n");
        writeFile(*dir_ / "ca.conf",
                  "[Network]\nTimeout = 30\nCAFile = " + (pki.dir / "root" / "ca.crt").string() + "\n");
        writeFile(*dir_ / "broken.conf", "[Network]\nTimeout = never\n");
        tsa_ = new LoopbackHttpServer({});
        tsa_->setTsa({pki.dir, {}});
        tsa_->setLastRequestFile(*dir_ / "last.tsq");
        tls_ = new LoopbackHttpServer({}, LoopbackHttpServer::Tls{pki.dir / "tls" / "server.crt",
                                                                    pki.dir / "tls" / "server.key"});
        tls_->setTsa({pki.dir, {}});
        failing_ = new LoopbackHttpServer({"500 Internal Server Error", "", false});
    }
    static void TearDownTestSuite()
    {
        delete failing_;
        delete tls_;
        delete tsa_;
        delete dir_;
        failing_ = tls_ = tsa_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(tsa_->port(), 0) << tsa_->error();
        ASSERT_NE(tls_->port(), 0) << tls_->error();
        tsa_->setTsaFault(Fault::None);
    }
    void TearDown() override { EXPECT_EQ(tsa_->error(), ""); }

    static fs::path path(const char* name) { return *dir_ / name; }

    struct Outcome {
        bool failed = true;
        int status = -1;
        std::vector<unsigned char> token;
        std::string error;
        double seconds = 0;
    };
    static Outcome stamp(const std::string& url, int algorithm, const std::vector<unsigned char>& digest,
                         const char* conf = "peltoapi.conf")
    {
        ScopedEnv env("PELTOAPI_CONF", path(conf).string());
        ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
        const URL address(url);
        const auto start = std::chrono::steady_clock::now();
        const CTimestampService service(&address, digest.data(), algorithm);
        Outcome o;
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.failed = service.isFailed();
        o.status = service.getStatus();
        o.token.assign(service.getToken(), service.getToken() + service.getTokenLength());
        o.error = service.getErrorText();
        return o;
    }
    static std::vector<unsigned char> digestOf(const char* algorithm, const std::string& data)
    {
        writeFile(path("data.bin"), data);
        const CommandResult r = run(std::string("openssl dgst -") + algorithm + " -binary " +
                                    quote(path("data.bin").string()));
        return bytesOf(r.output);
    }

    static TempDir* dir_;
    static LoopbackHttpServer* tsa_;
    static LoopbackHttpServer* tls_;
    static LoopbackHttpServer* failing_;
};

TempDir* TimestampClient::dir_ = nullptr;
LoopbackHttpServer* TimestampClient::tsa_ = nullptr;
LoopbackHttpServer* TimestampClient::tls_ = nullptr;
LoopbackHttpServer* TimestampClient::failing_ = nullptr;

// Each of the five digests: the request the TSA received is DER that
// openssl reads as a TimeStampReq of that digest with a positive nonce, of
// the length of its layout, and the token stamps the digest; openssl
// accepts the token over the data.
TEST_F(TimestampClient, RequestsOfEveryDigestAreTakenByTheTsa)
{
    const std::string data = "Ein Vertrag, mit einem Zeitstempel versehen.\n";
    writeFile(path("document.txt"), data);
    const TestPki& pki = TestPki::get();
    for (const Algorithm& a : kAlgorithms) {
        SCOPED_TRACE(a.name);
        const auto digest = digestOf(a.name, data);
        ASSERT_EQ(digest.size(), CTimestampRequest::digestLength(a.number));
        const Outcome o = stamp(tsa_->url("/tsa"), a.number, digest);
        ASSERT_FALSE(o.failed) << o.error;
        EXPECT_EQ(o.status, 0);
        ASSERT_FALSE(o.token.empty());

        const std::string request = readFile(path("last.tsq"));
        EXPECT_EQ(request.size(), a.length);
        const std::size_t nonceAt = request.size() - 11; // first content octet
        EXPECT_GE(static_cast<unsigned char>(request[nonceAt]), 0x01);
        EXPECT_LE(static_cast<unsigned char>(request[nonceAt]), 0x7F);
        const CommandResult parsed = run("openssl asn1parse -inform DER -in " + quote(path("last.tsq").string()));
        EXPECT_EQ(parsed.status, 0) << parsed.output;
        // As a word: the nonce's hex digits may well spell "BAD".
        EXPECT_FALSE(std::regex_search(parsed.output, std::regex("\\bBAD\\b"))) << parsed.output;
        EXPECT_EQ(parsed.output.find("rror"), std::string::npos) << parsed.output;
        const CommandResult text = run("openssl ts -query -in " + quote(path("last.tsq").string()) + " -text");
        EXPECT_EQ(text.status, 0) << text.output;
        EXPECT_NE(text.output.find(std::string("Hash Algorithm: ") + a.name), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("Nonce: 0x"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("Certificate required: yes"), std::string::npos) << text.output;

        writeFile(path("token.tst"), std::string(o.token.begin(), o.token.end()));
        const CommandResult verdict =
            run("openssl ts -verify -token_in -in " + quote(path("token.tst").string()) + " -data " +
                quote(path("document.txt").string()) + " -CAfile " + quote((pki.dir / "root" / "ca.crt").string()) +
                " -untrusted " + quote((pki.dir / "chain.pem").string()));
        EXPECT_NE(verdict.output.find("Verification: OK"), std::string::npos) << verdict.output;
    }
}

// Every way a TSA can fail to give a token that answers the request: the
// exchange fails, and no token is handed out.
TEST_F(TimestampClient, RepliesThatDoNotAnswerTheRequestGiveNoToken)
{
    const auto digest = digestOf("sha256", "data");
    struct Case {
        const char* what;
        std::string url;
        int status; // the reply's status as read; -1 none
        const char* conf;
    };
    const zv::test::BoundPort closed = zv::test::bindLoopbackPort();
    const Case cases[] = {
        {"rejection", tsa_->url("/reject"), 2, "peltoapi.conf"},
        {"granted with modifications", tsa_->url("/mods"), 1, "peltoapi.conf"},
        {"no DER", tsa_->url("/garbage"), -1, "peltoapi.conf"},
        {"20 KiB of no reply", tsa_->url("/big"), -1, "peltoapi.conf"},
        {"another nonce", tsa_->url("/replay"), 0, "peltoapi.conf"},
        {"another imprint", tsa_->url("/other-digest"), 0, "peltoapi.conf"},
        {"HTTP 500", failing_->url("/tsa"), -1, "peltoapi.conf"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(closed.port) + "/tsa", -1, "short.conf"},
        {"silent TSA", tsa_->url("/slow"), -1, "short.conf"},
        {"unreadable settings", tsa_->url("/tsa"), -1, "broken.conf"},
    };
    // A first reply for the replay fault to send again.
    ASSERT_FALSE(stamp(tsa_->url("/tsa"), 1, digest).failed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = tsa_->requests();
        const Outcome o = stamp(c.url, 1, digest, c.conf);
        EXPECT_TRUE(o.failed);
        EXPECT_TRUE(o.token.empty());
        EXPECT_FALSE(o.error.empty());
        if (c.status >= 0) {
            EXPECT_EQ(o.status, c.status);
        }
        EXPECT_LT(o.seconds, 15);
        if (std::string(c.conf) == "broken.conf") {
            EXPECT_EQ(tsa_->requests(), before);
        }
    }
}

// A granted reply is read whole, and only as it is: cut short or with
// bytes after it, or read against another request, it is refused.
TEST_F(TimestampClient, ReplyReaderTakesOnlyTheWholeReplyToItsRequest)
{
    const auto digest = digestOf("sha256", "data");
    const URL address(tsa_->url("/tsa"));
    ScopedEnv env("PELTOAPI_CONF", path("peltoapi.conf").string());
    ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
    const CTimestampService service(&address, digest.data(), 1);
    ASSERT_FALSE(service.isFailed()) << service.getErrorText();
    const std::vector<unsigned char> reply = service.getReply();

    int status = -1;
    std::vector<unsigned char> token;
    std::string why;
    ASSERT_TRUE(CTimestampService::readReply(reply, service.getRequest(), status, token, why)) << why;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(token, std::vector<unsigned char>(service.getToken(), service.getToken() + service.getTokenLength()));

    auto longer = reply;
    longer.push_back(0);
    const std::vector<unsigned char> shorter(reply.begin(), reply.end() - 1);
    const CTimestampRequest other(digest.data(), 1);
    const std::vector<unsigned char> otherDigest(32, 0x11);
    const CTimestampRequest sameNonce(otherDigest.data(), 1, service.getRequest().getNonce());
    struct Case {
        const char* what;
        const std::vector<unsigned char>& bytes;
        const CTimestampRequest& request;
    };
    const Case cases[] = {
        {"a byte after it", longer, service.getRequest()},
        {"cut short", shorter, service.getRequest()},
        {"another nonce", reply, other},
        {"another digest", reply, sameNonce},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(CTimestampService::readReply(c.bytes, c.request, status, token, why));
        EXPECT_TRUE(token.empty());
        EXPECT_FALSE(why.empty());
    }
}

// https goes over TLS with the server's certificate checked: against the
// test root named by CAFile a token comes; without it the exchange fails.
TEST_F(TimestampClient, HttpsChecksTheServerAgainstCaFile)
{
    const auto digest = digestOf("sha256", "data");
    const std::string url = "https://127.0.0.1:" + std::to_string(tls_->port()) + "/tsa";
    const Outcome trusted = stamp(url, 1, digest, "ca.conf");
    EXPECT_FALSE(trusted.failed) << trusted.error;
    EXPECT_FALSE(trusted.token.empty());
    const Outcome untrusted = stamp(url, 1, digest, "peltoapi.conf");
    EXPECT_TRUE(untrusted.failed);
    EXPECT_TRUE(untrusted.token.empty());
    // Plain http to the TLS port is no exchange either.
    EXPECT_TRUE(stamp("http://127.0.0.1:" + std::to_string(tls_->port()) + "/tsa", 1, digest, "short.conf").failed);
}

// The offset of the zone in force, to the minute, with its sign: zones
// west of UTC, UTC itself and the half-hour zones east and west of it.
TEST(PdfNow, EndsWithTheOffsetOfTheZone)
{
    struct Case {
        const char* tz;
        const char* suffix;
    };
    const Case cases[] = {
        {"XST5", "-05'00'"}, {"UTC0", "+00'00'"}, {"IST-5:30", "+05'30'"}, {"NST3:30", "-03'30'"},
        {"NPT-5:45", "+05'45'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedEnv tz("TZ", std::string(c.tz));
        char buffer[160];
        std::memset(buffer, 'x', sizeof buffer);
        CSignatureProvider::PDFnow(buffer);
        const std::string date(buffer);
        ASSERT_EQ(date.size(), 23u) << date;
        EXPECT_EQ(date.substr(0, 2), "D:");
        EXPECT_EQ(date.substr(16), c.suffix);
        for (std::size_t i = date.size(); i < 128; ++i) ASSERT_EQ(buffer[i], '\0') << i;
        EXPECT_EQ(buffer[128], 'x'); // nothing beyond the 128 bytes
        // The local time of that zone: the digits and the offset name the
        // moment of now.
        std::tm tm{};
        ASSERT_NE(strptime(date.c_str(), "D:%Y%m%d%H%M%S", &tm), nullptr);
        const int sign = date[16] == '-' ? -1 : 1;
        const long offset = sign * (std::stol(date.substr(17, 2)) * 3600 + std::stol(date.substr(20, 2)) * 60);
        const long moment = static_cast<long>(timegm(&tm)) - offset;
        EXPECT_LE(std::labs(moment - static_cast<long>(std::time(nullptr))), 5);
    }
}

} // namespace
