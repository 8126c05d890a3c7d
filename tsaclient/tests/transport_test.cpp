// The HTTP transport against the loopback peer in portal mode: the request
// as the server received it, one table over the server's ways of answering
// (and of not answering), https against the test PKI, the proxy settings,
// and settings or endpoints that must send nothing.

#include "PortalCalls.h"
#include "PortalSettings.h"
#include "TraceCheck.h"
#include "WinInetSoapConnectorImpl.h"
#include "peltotsa/soap/URL.h"

#include "LoopbackHttp.h"
#include "loopback.h"
#include "test_pki.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace peltotsa::soap {
namespace {

namespace fs = std::filesystem;
using test::kPassword;
using zv::test::LoopbackHttpServer;
using zv::test::ScopedEnv;

// The one text a caller gets for every failure without an HTTP status, refused settings and
// endpoints included. The actual reason goes to the log.
const std::string kNetworkError = "unknown network error occured";

// The portal peer serves its answers from this directory, and the tests read the same files for
// their expected bodies.
fs::path responses() { return fs::path(ZV_SOURCE_DIR) / "tests/support/portal"; }

// The connector returns a body with its line ends removed, so the expected text has to lose them
// too: "a\r\nb" becomes "ab".
std::string joined(std::string text)
{
    std::string out;
    for (const char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// A portal peer, a settings file of this test's own and an environment
// without proxies.
class Transport : public ::testing::Test {
protected:
    Transport() : portal_({}), conf_(dir_ / "peltotsa.conf")
    {
        portal_.setPortal({responses()});
        // Two seconds keep the tests that wait for a timeout short.
        writeSettings("[Network]\nConnectTimeout=2\nTimeout=2\n");
    }

    // Tests rewrite this file between two sends and expect the next send to follow it. send()
    // makes a new connector each time, so the settings may be read when it is built or when it
    // runs, but not be kept for the whole process.
    void writeSettings(const std::string& text) { zv::test::writeText(conf_, text); }

    URL at(const std::string& path, const std::string& protocol = "http") const
    {
        return URL(protocol, "127.0.0.1", portal_.port(), path);
    }

    // execute() of a new connector: body and error text.
    static std::pair<std::string, std::string> send(SoapCall& call, URL url)
    {
        WinInetSoapConnectorImpl connector;
        // A text that execute() never returns, so an empty error afterwards proves that it was
        // cleared on success.
        std::string error = "unset";
        std::string body = connector.execute(&call, &url, error);
        return {body, error};
    }

    // The order of the members matters, since they are initialised as declared: conf_ needs dir_,
    // and confEnv_ needs conf_. Destruction runs backwards, so the directory outlives the variable
    // that points into it.
    zv::test::TempDir dir_;
    LoopbackHttpServer portal_;
    fs::path conf_;
    ScopedEnv confEnv_{"PELTOTSA_CONF", conf_.string()};
    // A proxy set in the shell that runs the tests would draw the requests away from the portal
    // peer. nullopt stands for a variable that is not set.
    ScopedEnv httpProxy_{"http_proxy", std::nullopt};
    ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
    ScopedEnv allProxy_{"ALL_PROXY", std::nullopt};
    ScopedEnv allProxyLower_{"all_proxy", std::nullopt};
    ScopedEnv noProxy_{"no_proxy", std::nullopt};
    ScopedEnv noProxyUpper_{"NO_PROXY", std::nullopt};
};

TEST_F(Transport, RequestAsTheServerReceivedIt)
{
    ASSERT_NE(portal_.port(), 0) << portal_.error();
    auto call = test::checkZugang("K\xC3\xA4the", kPassword, "4711");
    // Written separately from the sending. getCall() gives the same text each time, so this copy
    // can be compared with the bytes the server received.
    const std::string envelope = call->getCall();
    const auto [body, error] = send(*call, at("axis/services/TimeStamp_v2"));
    EXPECT_EQ(error, "");
    EXPECT_EQ(body, joined(zv::test::readText(responses() / "checkZugang.xml")));

    const std::string raw = portal_.lastRawRequest();
    const auto headEnd = raw.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << raw;
    // The whole head is compared, so an extra header, another order or different spacing fails,
    // such as a blank after "Content-Length:". The length counts the bytes of the envelope, in
    // which the name's second letter takes one byte.
    EXPECT_EQ(raw.substr(0, headEnd + 4), "POST /axis/services/TimeStamp_v2 HTTP/1.1\r\n"
                                          "Host: 127.0.0.1:" + std::to_string(portal_.port()) + "\r\n"
                                          "Content-Type: text/xml; charset=utf-8\r\n"
                                          "Content-Length:" + std::to_string(envelope.size()) + "\r\n"
                                          "SOAPAction: \"\"\r\n\r\n");
    EXPECT_EQ(raw.substr(headEnd + 4), envelope);
    EXPECT_NE(envelope.find("K\xE4the"), std::string::npos);
    EXPECT_EQ(portal_.requests(), 1);
}

// The path is sent below the root; what may not stand in a request line
// is percent-encoded, so it cannot add header lines.
TEST_F(Transport, PathIsEncodedIntoTheRequestLine)
{
    auto call = test::checkZugang("u", kPassword, "1");
    // The blank, CR, LF and "#" are encoded as %20, %0D, %0A and %23. "%41" is a valid escape and
    // passes unchanged, while the percent sign of "%zz" is none and becomes %25. The query stays a
    // query.
    send(*call, at("a b\r\nX-Injected: 1#frag/%41%zz?q=1"));
    const std::string raw = portal_.lastRawRequest();
    EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST /a%20b%0D%0AX-Injected:%201%23frag/%41%25zz?q=1 HTTP/1.1");
    EXPECT_EQ(raw.find("\r\nX-Injected"), std::string::npos);
}

TEST_F(Transport, AnswersOfTheServer)
{
    const zv::test::BoundPort closed = zv::test::bindLoopbackPort();
    ASSERT_NE(closed.port, 0);
    ASSERT_NE(portal_.port(), 0) << portal_.error();
    const std::string fault = joined(zv::test::readText(responses() / "fault.xml"));
    const std::string accepted = joined(zv::test::readText(responses() / "checkZugang.xml"));
    struct Case {
        const char* name;
        std::string operation;
        // The endpoints that are given explicitly are those that differ from the portal in
        // protocol or port.
        std::optional<URL> url; // nullopt: the portal at `path`
        std::string path;
        std::string body;
        std::string error;
    };
    // Statuses 200 and 500 both hand back the body without an error, because a SOAP fault travels
    // with 500 and the parsers read it from the body. Any other status here gives its code and no
    // body, and a failure without a usable answer gives the network text. The protocol is matched
    // without regard to case, so "HTTPS" tries TLS, and a word such as "ftp" means plain http. The
    // oversized answer is refused whether its length is announced or not.
    const Case cases[] = {
        {"200 with the answer", "checkZugang", {}, "axis/services/TimeStamp_v2", accepted, ""},
        {"500 with a fault", "noSuchOperation", {}, "axis/services/TimeStamp_v2", fault, ""},
        {"500 with an answer", "checkZugang", {}, "status/500", accepted, ""},
        {"three lines joined", "test", {}, "wsdl/vosk_basic.wsdl",
         joined(zv::test::readText(responses() / "test.xml")), ""},
        {"another protocol word is plain http", "checkZugang", at("x", "ftp"), "", accepted, ""},
        {"404", "checkZugang", {}, "status/404", "", "HTTP-Connection failed, error code = 404"},
        {"201 is no answer either", "checkZugang", {}, "status/201", "", "HTTP-Connection failed, error code = 201"},
        {"302 is not followed", "checkZugang", {}, "redirect", "", "HTTP-Connection failed, error code = 302"},
        {"a closed port", "checkZugang", URL("http", "127.0.0.1", closed.port, "x"), "", "", kNetworkError},
        {"slower than Timeout", "checkZugang", {}, "slow", "", kNetworkError},
        {"100 MiB with its length", "checkZugang", {}, "huge", "", kNetworkError},
        {"100 MiB without a length", "checkZugang", {}, "huge-unsized", "", kNetworkError},
        {"closed without an answer", "checkZugang", {}, "close", "", kNetworkError},
        {"https to a plain server", "checkZugang", at("x", "HTTPS"), "", "", kNetworkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request* request = nullptr;
        auto call = test::makeCall(1, c.operation, &request);
        request->addStringParam("pass", kPassword);
        // The peer serves all cases of the table, so only the difference to this count belongs to
        // the current one.
        const int before = portal_.requests();
        const auto [body, error] = send(*call, c.url ? *c.url : at(c.path));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body, c.body);
        // Nothing else was fetched (no second request after the 302).
        EXPECT_LE(portal_.requests() - before, 1);
    }
}

TEST_F(Transport, NetworkFailuresAreTracedWithTheirReason)
{
    const zv::test::BoundPort closed = zv::test::bindLoopbackPort();
    zv::test::LogCapture log("peltotsa.soap.WinInetSoapConnectorImpl");
    auto call = test::checkZugang("u", kPassword, "1");
    EXPECT_EQ(send(*call, URL("http", "127.0.0.1", closed.port, "")).second, kNetworkError);
    EXPECT_TRUE(log.has("HTTP connection error occured"));
    // The caller only learns the general text, so the log must hold what a maintainer needs: an
    // entry at ERROR level that names the address.
    bool reason = false;
    for (const auto& [level, line] : log.lines()) {
        if (level == log4cxx::Level::ERROR_INT && line.find("127.0.0.1") != std::string::npos) reason = true;
    }
    EXPECT_TRUE(reason) << log.all();
}

// Settings that cannot be used and endpoints that are no host send nothing.
TEST_F(Transport, RefusedSettingsAndEndpointsSendNothing)
{
    struct Case {
        const char* name;
        std::string settings;
        std::string host;
    };
    // The first four rows pair a good host with unusable settings, the last three an empty
    // settings file with a bad host. DefaultHost is refused even though the URL names its own
    // host, so the file is judged as a whole. Joined into a URL without a check, the host with a
    // path and the one with user data would still lead to 127.0.0.1.
    const Case cases[] = {
        {"a line that is no setting", "[Network]\nTimeout\n", "127.0.0.1"},
        {"Timeout 0", "[Network]\nTimeout=0\n", "127.0.0.1"},
        {"ConnectTimeout no number", "[Network]\nConnectTimeout=ten\n", "127.0.0.1"},
        {"DefaultHost no host", "[Portal]\nDefaultHost=a/b\n", "127.0.0.1"},
        {"a host holding a path", "", "127.0.0.1/other"},
        {"a host holding user data", "", "user@127.0.0.1"},
        {"an empty host", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        auto call = test::checkZugang("u", kPassword, "1");
        // The portal's real port is used throughout, so a request sent by mistake would arrive
        // there and be counted.
        EXPECT_EQ(send(*call, URL("http", c.host, portal_.port(), "x")).second, kNetworkError);
    }
    EXPECT_EQ(portal_.requests(), 0);
}

TEST(PortalSettings, DefaultsAndValues)
{
    zv::test::TempDir dir;
    // The file does not exist yet. A missing file means the defaults, unlike an unusable one,
    // which makes every send fail.
    ScopedEnv conf("PELTOTSA_CONF", (dir / "peltotsa.conf").string());
    auto settings = loadPortalSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->connectTimeoutSeconds, 10);
    EXPECT_EQ(settings->timeoutSeconds, 60);
    EXPECT_EQ(settings->proxy, "");
    EXPECT_EQ(settings->caFile, "");
    EXPECT_EQ(settings->defaultHost, "portal.example");

    // Section and key names are matched without regard to case, and blanks around the equals sign
    // are dropped: "connecttimeout = 3" under "[network]" sets the connect timeout.
    zv::test::writeText(dir / "peltotsa.conf", "[network]\nconnecttimeout = 3\nTimeout=600\nProxy=http://p:3128\n"
                                               "CAFile=/etc/ca.pem\n[Portal]\nDefaultHost=tsa.test\n");
    settings = loadPortalSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->connectTimeoutSeconds, 3);
    EXPECT_EQ(settings->timeoutSeconds, 600);
    EXPECT_EQ(settings->proxy, "http://p:3128");
    EXPECT_EQ(settings->caFile, "/etc/ca.pem");
    EXPECT_EQ(settings->defaultHost, "tsa.test");

    // With PELTOTSA_CONF unset the path is built below XDG_CONFIG_HOME. Only the path is compared;
    // no file has to be there.
    ScopedEnv none("PELTOTSA_CONF", std::nullopt);
    ScopedEnv home("XDG_CONFIG_HOME", dir.path().string());
    EXPECT_EQ(portalSettingsFile(), dir / "halvorn" / "peltotsa.conf");
}

// http_proxy is used, no_proxy bypasses it, [Network] Proxy wins over both.
TEST_F(Transport, Proxies)
{
    // Both proxies answer as portals themselves instead of passing the request on. The body is the
    // same whoever received it, so the request counts have to tell the servers apart.
    LoopbackHttpServer proxyA({});
    LoopbackHttpServer proxyB({});
    proxyA.setPortal({responses()});
    proxyB.setPortal({responses()});
    const std::string a = "http://127.0.0.1:" + std::to_string(proxyA.port());
    const std::string b = "http://127.0.0.1:" + std::to_string(proxyB.port());
    struct Case {
        const char* name;
        std::optional<std::string> httpProxy;
        std::optional<std::string> noProxy;
        std::string settingsProxy;
        // Points to the one server that must get the request; the other two must get none.
        const LoopbackHttpServer* receiver;
    };
    const Case cases[] = {
        {"http_proxy", a, {}, "", &proxyA},
        {"no_proxy bypasses it", a, "127.0.0.1", "", &portal_},
        {"the setting wins over both", a, "127.0.0.1", b, &proxyB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lies over the fixture's own setting for one pass of the loop, so no case sees the proxy
        // of the one before.
        ScopedEnv httpProxy("http_proxy", c.httpProxy);
        ScopedEnv noProxy("no_proxy", c.noProxy);
        // An empty Proxy value counts as none: in the first row http_proxy still applies.
        writeSettings("[Network]\nTimeout=5\nProxy=" + c.settingsProxy + "\n");
        const int before[] = {portal_.requests(), proxyA.requests(), proxyB.requests()};
        auto call = test::checkZugang("u", kPassword, "1");
        const auto [body, error] = send(*call, at("axis/services/TimeStamp_v2"));
        EXPECT_EQ(error, "");
        EXPECT_EQ(body, joined(zv::test::readText(responses() / "checkZugang.xml")));
        const int after[] = {portal_.requests(), proxyA.requests(), proxyB.requests()};
        const LoopbackHttpServer* servers[] = {&portal_, &proxyA, &proxyB};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i] - before[i], servers[i] == c.receiver ? 1 : 0) << i;
        const std::string raw = c.receiver->lastRawRequest();
        // A proxy is sent the full URL as the request target, since it has to know where to go;
        // the server itself gets only the path.
        const std::string target = c.receiver == &portal_
                                       ? "/axis/services/TimeStamp_v2"
                                       : "http://127.0.0.1:" + std::to_string(portal_.port()) +
                                             "/axis/services/TimeStamp_v2";
        EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST " + target + " HTTP/1.1");
    }
}

// https with libcurl's certificate and host-name checks against CAFile or
// the system's CAs; a refused server receives no request.
TEST_F(Transport, Https)
{
    const fs::path& pki = zv::test::ProgramPki::get().dir;
    const fs::path other = dir_ / "other";
    // The directory must exist before the shell command below changes into it.
    fs::create_directories(other);
    // A server certificate of the same root that names another host.
    const std::string issue =
        "cd '" + other.string() + "' && openssl req -new -newkey rsa:2048 -nodes -subj /CN=other.example "
        "-keyout server.key -out server.csr >/dev/null 2>&1 && printf 'subjectAltName=DNS:other.example\\n' >ext && "
        "openssl x509 -req -in server.csr -CA '" + (pki / "root/ca.crt").string() + "' -CAkey '" +
        (pki / "root/ca.key").string() + "' -CAcreateserial -days 2 -extfile ext -out server.crt >/dev/null 2>&1";
    // The openssl program has to be on the PATH. The steps are chained, so the first failure ends
    // them, and the exit status is the only sign because their output is discarded.
    ASSERT_EQ(std::system(issue.c_str()), 0);

    const LoopbackHttpServer::Tls good{pki / "tls/server.crt", pki / "tls/server.key"};
    const LoopbackHttpServer::Tls misnamed{other / "server.crt", other / "server.key"};
    const std::string ca = "[Network]\nTimeout=5\nCAFile=" + (pki / "root/ca.crt").string() + "\n";
    const std::string accepted = joined(zv::test::readText(responses() / "checkZugang.xml"));
    struct Case {
        const char* name;
        std::string settings;
        LoopbackHttpServer::Tls tls;
        std::string body;
        std::string error;
    };
    // The second and third rows each change one thing against the first. Without CAFile the chain
    // cannot be verified; with it the chain is good but the certificate names other.example while
    // the URL says 127.0.0.1. This tests the check of the issuer and the check of the name
    // separately.
    const Case cases[] = {
        {"the test root as CAFile", ca, good, accepted, ""},
        {"the system's CAs do not know the test root", "[Network]\nTimeout=5\n", good, "", kNetworkError},
        {"a certificate for another host", ca, misnamed, "", kNetworkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        // The certificate is fixed when the server is built, so each case needs a new one. Its
        // record of requests also starts empty.
        LoopbackHttpServer server({}, c.tls);
        ASSERT_NE(server.port(), 0) << server.error();
        server.setPortal({responses()});
        auto call = test::checkZugang("u", kPassword, "1");
        const auto [body, error] = send(*call, URL("https", "127.0.0.1", server.port(), "axis"));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(body, c.body);
        // Not one byte of a request reached a server that was refused.
        EXPECT_EQ(server.lastRawRequest().rfind("POST /axis HTTP/1.1\r\n", 0) == 0, c.error.empty())
            << server.lastRawRequest();
        if (!c.error.empty()) {
            EXPECT_EQ(server.lastRawRequest(), "");
        }
    }
}

} // namespace
} // namespace peltotsa::soap
