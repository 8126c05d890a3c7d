// The one HTTP client against the loopback peer: what kind of failure each
// way of not getting an answer is, and https checked against the caller's
// CA bundle (which OCSP, CRL and time-stamp requests all take).

#include "zvplatform/http.h"

#include "detail.h"

#include "LoopbackHttp.h"
#include "loopback.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace {

using zv::platform::HttpFailure;
using zv::platform::HttpReply;
using zv::platform::NetworkOptions;
using zv::test::LoopbackHttpServer;

NetworkOptions shortOptions()
{
    NetworkOptions options;
    options.connectTimeoutSeconds = 5;
    options.timeoutSeconds = 5;
    // The peers are on loopback; a proxy of the environment must not be
    // asked for them.
    options.proxy = "";
    return options;
}

// A program that links the platform loads libcurl (and the libraries it
// brings) only when it makes a request; a libcurl that cannot serve is
// named with the reason.
TEST(HttpClient, LibcurlIsLoadedByTheFirstRequest)
{
    EXPECT_FALSE(zv::test::libraryMapped("/libcurl"));
    zv::test::ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
    LoopbackHttpServer ok({"200 OK", "answer", false});
    ASSERT_NE(ok.port(), 0) << ok.error();
    EXPECT_FALSE(zv::test::libraryMapped("/libcurl"));
    const HttpReply reply = zv::platform::httpGet(ok.url("/x"), shortOptions(), 1024);
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(zv::test::libraryMapped("/libcurl"));

    // A library without libcurl's functions: libcrypto, which the process has loaded anyway.
    Dl_info crypto{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&EVP_sha256), &crypto), 0);
    struct Case {
        std::filesystem::path file;
        const char* error;
    };
    const Case cases[] = {
        {"/nonexistent/libcurl.so.4", "libcurl cannot be loaded from /nonexistent/libcurl.so.4: "},
        {crypto.dli_fname, "has no function curl_global_init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_NE(zv::platform::detail::curlLoadError(c.file).find(c.error), std::string::npos)
            << zv::platform::detail::curlLoadError(c.file);
    }
}

TEST(HttpClient, FailuresComeApartByKind)
{
    zv::test::ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
    LoopbackHttpServer ok({"200 OK", "answer", false});
    LoopbackHttpServer missing({"404 Not Found", "none here", false});
    LoopbackHttpServer large({"200 OK", std::string(2048, 'x'), false});
    LoopbackHttpServer silent({"200 OK", "", true});
    const zv::test::BoundPort closed = zv::test::bindLoopbackPort();
    ASSERT_NE(ok.port(), 0) << ok.error();
    ASSERT_NE(closed.port, 0);

    NetworkOptions quick = shortOptions();
    quick.timeoutSeconds = 1;
    struct Case {
        const char* name;
        std::string url;
        NetworkOptions network;
        HttpFailure failure;
    };
    const Case cases[] = {
        {"a 200 answer", ok.url("/x"), shortOptions(), HttpFailure::None},
        {"another status", missing.url("/x"), shortOptions(), HttpFailure::Status},
        {"an answer over the limit", large.url("/x"), shortOptions(), HttpFailure::TooLarge},
        {"a port that refuses", "http://127.0.0.1:" + std::to_string(closed.port) + "/x", shortOptions(),
         HttpFailure::Connect},
        {"a server slower than the time-out", silent.url("/x"), quick, HttpFailure::Connect},
        {"an ftp address", "ftp://127.0.0.1/x", shortOptions(), HttpFailure::Url},
        {"no address at all", "not a url", shortOptions(), HttpFailure::Url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = zv::platform::httpPost(c.url, "body", "application/octet-stream", c.network, 1024);
        EXPECT_EQ(reply.failure, c.failure) << reply.error;
        EXPECT_EQ(reply.ok, c.failure == HttpFailure::None);
        if (c.failure != HttpFailure::None) {
            EXPECT_TRUE(reply.body.empty());
        }
    }
    EXPECT_EQ(missing.lastRequest(), "body");
}

// https: the server's certificate must chain to the bundle named, or, when
// none is named, to the system's (which does not hold our test root).
TEST(HttpClient, HttpsChecksTheServerAgainstTheCaFile)
{
    zv::test::TempDir dir;
    const auto key = dir / "server.key";
    const auto cert = dir / "server.crt";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                             "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
                             key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    zv::test::ScopedEnv noProxy("no_proxy", std::string("127.0.0.1,localhost"));
    LoopbackHttpServer server({"200 OK", "secret answer", false}, LoopbackHttpServer::Tls{cert, key});
    ASSERT_NE(server.port(), 0) << server.error();
    ASSERT_EQ(server.url().rfind("https://", 0), 0u);

    NetworkOptions trusted = shortOptions();
    trusted.caFile = cert.string();
    const HttpReply good = zv::platform::httpGet(server.url("/crl"), trusted, 1024);
    EXPECT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.body, "secret answer");

    const HttpReply system = zv::platform::httpGet(server.url("/crl"), shortOptions(), 1024);
    EXPECT_EQ(system.failure, HttpFailure::Connect) << system.error;
    EXPECT_TRUE(system.body.empty());

    // A bundle that does not hold the server's issuer is no better.
    const std::string makeOther = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                                  "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                  (dir / "other.key").string() + "' -out '" + (dir / "other.pem").string() +
                                  "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(makeOther.c_str()), 0);
    NetworkOptions other = shortOptions();
    other.caFile = (dir / "other.pem").string();
    EXPECT_EQ(zv::platform::httpPost(server.url("/tsa"), "q", "application/timestamp-query", other, 1024).failure,
              HttpFailure::Connect);
}

} // namespace
