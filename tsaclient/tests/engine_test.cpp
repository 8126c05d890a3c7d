// The portal engines and their factory against the loopback portal: one
// table of generation x operation x answer, the first generation's timestamp
// with a real time-stamp reply of the test PKI's authority, the default
// endpoints through a proxy, and the life of engine objects.

#include "peltotsa/CKelmoraTSA.h"
#include "peltotsa/CKelmoraTSA_V2.h"
#include "peltotsa/CTimestampFactory.h"
#include "peltotsa/soap/URL.h"

#include "EngineSupport.h"
#include "TraceCheck.h"

#include "LoopbackHttp.h"
#include "loopback.h"
#include "test_pki.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <zvplatform/base64.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peltotsa {
namespace {

namespace fs = std::filesystem;
using soap::test::kPassword;
using zv::test::LoopbackHttpServer;
using zv::test::ScopedEnv;

// Compared byte for byte with the transport's text, spelling included, so a change of the wording
// there has to be made here too.
const std::string kNetworkError = "unknown network error occured";
// Just the start of the message is fixed; what follows comes from the XML parser and is not
// compared.
const std::string kParseError = "XML parse error: ";
fs::path responses() { return fs::path(ZV_SOURCE_DIR) / "tests/support/portal"; }

// A settings file and an environment without proxies of the test's own.
class Engines : public ::testing::Test {
protected:
    // conf_ is built from dir_, so dir_ has to stay declared first. The file is written in the
    // body, when the environment already points to it and before a test makes its first engine.
    // The short time-outs bound a test whose portal does not answer.
    Engines() : conf_(dir_ / "peltotsa.conf") { settings("[Network]\nConnectTimeout=2\nTimeout=5\n"); }

    // Replaces the whole file. The connector reads it when it is made, so a test calls this before
    // it builds the engines that should see the new settings.
    void settings(const std::string& text) { zv::test::writeText(conf_, text); }

    // Members are destroyed in reverse order, so the environment objects go first and the
    // directory that PELTOTSA_CONF points into goes last.
    zv::test::TempDir dir_;
    fs::path conf_;
    ScopedEnv confEnv_{"PELTOTSA_CONF", conf_.string()};
    // A proxy inherited from the developer's shell would receive the requests meant for the
    // loopback portal, and an inherited no_proxy would keep the proxy test's requests away from
    // its proxy.
    ScopedEnv httpProxy_{"http_proxy", std::nullopt};
    ScopedEnv httpsProxy_{"https_proxy", std::nullopt};
    ScopedEnv allProxy_{"ALL_PROXY", std::nullopt};
    ScopedEnv allProxyLower_{"all_proxy", std::nullopt};
    ScopedEnv noProxy_{"no_proxy", std::nullopt};
    ScopedEnv noProxyUpper_{"NO_PROXY", std::nullopt};
};

// The outcome of one operation as one line, to compare in the table.
std::string run(ITimestampBaseEngine& engine, int generation, const std::string& operation)
{
    // An engine that leaves the error alone shows up as "[unset]". An expected "[]" therefore
    // proves that the call cleared the text, not merely that it added nothing.
    std::string error = "unset";
    std::string result;
    if (operation == "check") {
        result = engine.checkAccount("user", kPassword, "00123", error) ? "true" : "false";
    } else if (operation == "credits") {
        result = std::to_string(engine.getCredits("user", kPassword, "00123", error));
    } else if (operation == "timestamp") {
        unsigned char hash[32] = {1, 2, 3};
        // 77 is a marker for "not touched". The table expects "null 77" where no usable HTTP
        // answer came and "null 0" where the portal's answer held no token.
        int length = 77;
        unsigned char* token = engine.getTimestamp("user", kPassword, "00123", error, hash, sizeof hash, length);
        result = token == nullptr ? "null" : "token";
        result += " " + std::to_string(length);
        // The token belongs to the caller; a null one may be deleted too, so both outcomes share
        // this line.
        delete[] token;
    } else {
        // getTest belongs to the second generation's class alone. For another engine the cast to a
        // reference below would throw std::bad_cast.
        EXPECT_EQ(generation, 2);
        // No blank follows the colon, so an empty answer reads "test: [account locked]" and a real
        // one "test:degraded []".
        result = "test:" + dynamic_cast<CKelmoraTSA_V2&>(engine).getTest(error);
    }
    return result + " [" + error + "]";
}

TEST_F(Engines, GenerationOperationAnswer)
{
    LoopbackHttpServer portal({});
    ASSERT_NE(portal.port(), 0) << portal.error();
    // Held until the test ends, so that its port number is not handed to another socket while the
    // closed-port row uses it.
    const zv::test::BoundPort closed = zv::test::bindLoopbackPort();

    // Folders of answers: every operation's file, or only fault.xml (every
    // operation then gets status 500 with it).
    auto folder = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        // Each call needs a name of its own: files already in a folder stay there, and a leftover
        // answer would mix into the next row.
        const fs::path d = dir_ / name;
        fs::create_directories(d);
        for (const auto& [file, text] : files) zv::test::writeText(d / file, text);
        return d;
    };
    // The prefix p goes into the element names, the namespace declaration and the faultcode, so
    // the same fault can be produced as soap:, soapenv: or SOAP-ENV:. With detail set, a reason is
    // nested one level below the detail element.
    auto faultFile = [](const std::string& p, bool detail) {
        return "<?xml version=\"1.0\"?>\n<" + p + ":Envelope xmlns:" + p +
               "=\"http://schemas.xmlsoap.org/soap/envelope/\">\n <" + p + ":Body>\n  <" + p +
               ":Fault>\n   <faultcode>" + p + ":Server</faultcode>\n   <faultstring>account locked</faultstring>\n" +
               (detail ? "   <detail>\n    <reason>no credits</reason>\n   </detail>\n" : "") + "  </" + p +
               ":Fault>\n </" + p + ":Body>\n</" + p + ":Envelope>\n";
    };
    // The br element is never closed, which makes the page ill-formed XML. A well-formed page
    // would get past the parser and the rows below would see another error.
    const std::string html = "<html><body><h1>Maintenance</h1><p>back soon<br></p></body></html>";
    // xsi is declared because bodies use xsi:type as an attribute name. xsd occurs just inside
    // attribute values, so the parser accepts it undeclared.
    auto envelope = [](const std::string& body) {
        return "<?xml version=\"1.0\"?>\n<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n  <soapenv:Body>\n" +
               body + "\n  </soapenv:Body>\n</soapenv:Envelope>\n";
    };
    // Each operation reports trouble in its own shape. Text in checkZugangReturn is the error
    // itself, while the other two first-generation calls carry an error element. The second
    // generation lacks the expected element, or has a token without xsi:type, which is not taken
    // as one although its text is good base64. The test call has no error shape: "degraded" is
    // simply its answer.
    const fs::path errors = folder(
        "errors", {{"checkZugang.xml", envelope("    <checkZugangReturn>account unknown</checkZugangReturn>")},
                   {"getKontoTSAnzahl.xml", envelope("    <r>\n      <error>account unknown</error>\n    </r>")},
                   {"doStamp.xml", envelope("    <r>\n      <error>account unknown</error>\n      <signature/>\n    </r>")},
                   {"balance.xml", envelope("    <balanceResponse/>")},
                   {"sha256_timestamp.xml", envelope("    <sha256_timestampReturn>QUJD</sha256_timestampReturn>")},
                   {"test.xml", envelope("    <testReturn>degraded</testReturn>")}});
    // Values stand between line breaks and blanks. The transport drops the line ends but keeps the
    // blanks, so "      250" must still read as 250, and an error of blanks alone must count as
    // none. The four base64 characters of the token decode to three bytes, hence "token 3" in the
    // table.
    const fs::path indented = folder(
        "indented",
        {{"checkZugang.xml", envelope("    <checkZugangReturn>\n    </checkZugangReturn>")},
         {"getKontoTSAnzahl.xml", envelope("    <multiRef id=\"id0\">\n      250\n    </multiRef>")},
         {"doStamp.xml", envelope("    <r>\n      <error>\n      </error>\n      <signature>QUJD</signature>\n    </r>")},
         {"balance.xml", envelope("    <balanceReturn>\n      42\n    </balanceReturn>")},
         {"sha256_timestamp.xml",
          envelope("    <sha256_timestampReturn xsi:type=\"xsd:base64Binary\">QUJD</sha256_timestampReturn>")},
         {"test.xml", envelope("    <testReturn>portal test answer</testReturn>")}});
    // Every operation gets the same page, so that each reader of an answer meets the parse error.
    const fs::path htmlAnswers = folder("html", {{"checkZugang.xml", html},
                                                 {"getKontoTSAnzahl.xml", html},
                                                 {"doStamp.xml", html},
                                                 {"balance.xml", html},
                                                 {"sha256_timestamp.xml", html},
                                                 {"test.xml", html}});

    struct Answer {
        const char* name;
        fs::path folder;
        std::string path; // "" : the engine's own; else below the portal
        // Chooses the port without a portal; the folder is then set but not asked for anything.
        bool closedPort;
        // Results of gen 1 check, credits, timestamp; gen 2 check, credits,
        // timestamp, test.
        std::vector<std::string> expected;
    };
    const std::string http404 = "HTTP-Connection failed, error code = 404";
    // The first generation reports the faultstring alone, and so does the second one's test call,
    // which is why these entries are fixed. The other second-generation calls append the detail,
    // so their text is passed in.
    auto faultRows = [](const std::string& v2error) {
        return std::vector<std::string>{"false [account locked]", "0 [account locked]", "null 0 [account locked]",
                                        "false [" + v2error + "]", "0 [" + v2error + "]",
                                        "null 0 [" + v2error + "]", "test: [account locked]"};
    };
    // The values tell who failed. Without a usable HTTP answer credits are -1 and the token length
    // keeps its 77; when the portal answered with a refusal, credits are 0 and the length is 0.
    // The path "x" stands for an endpoint with a path of its own. The last row has no expected
    // texts, which selects the prefix checks in the loop.
    std::vector<Answer> answers = {
        {"success", responses(), "x", false,
         {"true []", "250 []", "token 26 []", "true []", "42 []", "token 26 []", "test:portal test answer []"}},
        {"indented", indented, "x", false,
         {"true []", "250 []", "token 3 []", "true []", "42 []", "token 3 []", "test:portal test answer []"}},
        {"error answers", errors, "x", false,
         {"false [account unknown]", "0 [account unknown]", "null 0 [account unknown]",
          "false [no balanceReturn in the answer]", "0 [no balanceReturn in the answer]",
          "null 0 [no token in the answer]", "test:degraded []"}},
        {"404", responses(), "status/404", false,
         {"false [" + http404 + "]", "-1 [" + http404 + "]", "null 77 [" + http404 + "]", "false [" + http404 + "]",
          "-1 [" + http404 + "]", "null 77 [" + http404 + "]", "test: [" + http404 + "]"}},
        {"a closed port", responses(), "", true,
         {"false [" + kNetworkError + "]", "-1 [" + kNetworkError + "]", "null 77 [" + kNetworkError + "]",
          "false [" + kNetworkError + "]", "-1 [" + kNetworkError + "]", "null 77 [" + kNetworkError + "]",
          "test: [" + kNetworkError + "]"}},
        {"HTML with status 200", htmlAnswers, "x", false, {}},
    };
    // A fault has to be recognised by its namespace binding or local name, not by one fixed
    // prefix, so all fault rows run once per prefix.
    for (const std::string p : {"soap", "soapenv", "SOAP-ENV"}) {
        answers.push_back({"a fault without a detail", folder(p + "-plain", {{"fault.xml", faultFile(p, false)}}), "x",
                           false, faultRows("account locked")});
        // The detail's text follows the faultstring after a line feed, with the indentation around
        // it removed.
        answers.push_back({"a fault with a detail", folder(p + "-detail", {{"fault.xml", faultFile(p, true)}}), "x",
                           false, faultRows("account locked\nno credits")});
    }

    // The order here and in the next array is the order of the expected texts; inserting an
    // operation means inserting an entry in each filled row of the table.
    const char* operations1[] = {"check", "credits", "timestamp"};
    const char* operations2[] = {"check", "credits", "timestamp", "test"};
    for (const Answer& a : answers) {
        // The one server is switched to the row's folder before the engines of that row send
        // anything.
        portal.setPortal({a.folder});
        const int port = a.closedPort ? closed.port : portal.port();
        soap::URL url("http", "127.0.0.1", port, a.path);
        // The engines are made anew for each row because the endpoint is given at construction.
        // url is declared before them and so outlives them.
        std::unique_ptr<ITimestampBaseEngine> engines[] = {
            std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(1, &url)),
            std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(2, &url))};
        // Runs on across both generations: 0 to 2 are the first one's check, credits and
        // timestamp, 3 to 6 the second one's four operations.
        std::size_t row = 0;
        for (int generation = 1; generation <= 2; ++generation) {
            const auto& ops = generation == 1 ? std::vector<std::string>(operations1, operations1 + 3)
                                              : std::vector<std::string>(operations2, operations2 + 4);
            for (const std::string& op : ops) {
                SCOPED_TRACE(std::string(a.name) + " " + a.folder.filename().string() + ", generation " +
                             std::to_string(generation) + ", " + op);
                const std::string outcome = run(*engines[generation - 1], generation, op);
                if (a.expected.empty()) {
                    // A page that is no XML: the reader's message, no value.
                    if (op == "test") {
                        // rfind with position 0 tests for a prefix, so the parser's own words
                        // after it may vary.
                        EXPECT_EQ(outcome.rfind("test: [" + kParseError, 0), 0u) << outcome;
                    } else {
                        // The message must open the bracketed error, and the next check wants the
                        // operation's failure value in front: "false", "0" or "null 0".
                        EXPECT_NE(outcome.find("[" + kParseError), std::string::npos) << outcome;
                        EXPECT_EQ(outcome.rfind(op == "check" ? "false" : op == "credits" ? "0" : "null 0", 0), 0u)
                            << outcome;
                    }
                } else {
                    EXPECT_EQ(outcome, a.expected[row]);
                }
                // Counts in both branches, so the index stays in step with the operation whichever
                // check ran.
                ++row;
            }
        }
    }
}

// The second generation's account number as atoi reads it, clamped; the
// request carries the password, which the trace never does.
TEST_F(Engines, AccountNumberOfTheSecondGeneration)
{
    LoopbackHttpServer portal({});
    portal.setPortal({responses()});
    soap::URL url("http", "127.0.0.1", portal.port(), "x");
    CKelmoraTSA_V2 engine(&url);
    // Leading zeros go, reading stops at the first character that is no digit, empty text gives 0,
    // and leading blanks and a sign are accepted. 99999999999 does not fit a 32-bit int and is
    // sent as the largest one, 2147483647.
    const std::pair<std::string, std::string> cases[] = {
        {"00123", "123"}, {"12ab", "12"}, {"", "0"}, {"  -7", "-7"}, {"99999999999", "2147483647"}};
    for (const auto& [account, sent] : cases) {
        SCOPED_TRACE(account);
        std::string error;
        // The canned balance is 42 whatever the account, so this shows just that the call went
        // through; the number sent is checked in the request.
        EXPECT_EQ(engine.getCredits("u", kPassword, account, error), 42);
        // Matching up to the closing tag keeps "12" from being satisfied by a request that holds
        // "123".
        EXPECT_NE(portal.lastRequest().find("<kontoNr xsi:type=\"xsd:int\">" + sent + "</kontoNr>"), std::string::npos)
            << portal.lastRequest();
        // Shows that the password really travels. Without that, a search of the trace for it would
        // find nothing for the wrong reason.
        EXPECT_NE(portal.lastRequest().find(kPassword), std::string::npos);
    }
}

// getTest without an error argument answers the transport's text in place
// of an answer; with one, every failure is told from an answer.
TEST_F(Engines, TestCallWithoutAnErrorArgument)
{
    LoopbackHttpServer portal({});
    portal.setPortal({responses()});
    soap::URL good("http", "127.0.0.1", portal.port(), "x");
    // The portal answers a path of the form status/<number> with that status.
    soap::URL missing("http", "127.0.0.1", portal.port(), "status/404");
    EXPECT_EQ(CKelmoraTSA_V2(&good).getTest(), "portal test answer");
    // With an error argument the same failure gives an empty answer and this text as the error, as
    // the "404" row of the table has it.
    EXPECT_EQ(CKelmoraTSA_V2(&missing).getTest(), "HTTP-Connection failed, error code = 404");
}

// A password that is no UTF-8 is the ISO-8859-1 text its callers hand in:
// sent as such in the ISO-8859-1 envelope, like the same text in UTF-8.
// What that envelope cannot carry is refused before anything is sent.
TEST_F(Engines, PasswordsOutsideAscii)
{
    LoopbackHttpServer portal({});
    portal.setPortal({responses()});
    soap::URL url("http", "127.0.0.1", portal.port(), "x");
    CKelmoraTSA engine1(&url);
    CKelmoraTSA_V2 engine2(&url);
    // 0xF6 cannot start a UTF-8 sequence, so the text as a whole is not UTF-8 and must be taken as
    // ISO-8859-1.
    const std::string latin1 = "Passw\xf6rt-\xe9t\xe9";
    // The second spelling is the same text in UTF-8: C3 B6 is U+00F6 and C3 A9 is U+00E9. Both
    // must leave as the single bytes F6 and E9.
    for (const std::string& password : {latin1, std::string("Passw\xc3\xb6rt-\xc3\xa9t\xc3\xa9")}) {
        std::string error;
        EXPECT_TRUE(engine1.checkAccount("u1", password, "1", error)) << error;
        EXPECT_NE(portal.lastRequest().find("<pass xsi:type=\"xsd:string\">" + latin1 + "</pass>"), std::string::npos)
            << portal.lastRequest();
        EXPECT_EQ(engine2.getCredits("u2", password, "1", error), 42) << error;
        // The start tag's attributes are left out of the comparison; the ">" still ties the
        // password to the beginning of the element's text.
        EXPECT_NE(portal.lastRequest().find(">" + latin1 + "</passwort>"), std::string::npos) << portal.lastRequest();
    }
    // E2 82 AC is U+20AC, beyond the last ISO-8859-1 character U+00FF. 0x01 and 0x1B would fit
    // into one byte, but XML 1.0 forbids these control characters.
    const std::string refused[] = {"Pass\xe2\x82\xac", "Pass\x01", "Pass\x1b[31m"};
    for (const std::string& password : refused) {
        SCOPED_TRACE(password);
        std::string error;
        EXPECT_FALSE(engine1.checkAccount("refused1", password, "1", error));
        EXPECT_EQ(error, "the password holds a character that the portal's ISO-8859-1 envelope cannot carry; "
                         "nothing was sent");
        // Cleared so that the text found below can come from the second engine alone.
        error.clear();
        // Starts at 5 to show that a refused call sets the length to 0, unlike a transport
        // failure, which leaves it as it was.
        int length = 5;
        unsigned char hash[32] = {};
        EXPECT_EQ(engine2.getTimestamp("refused2", password, "1", error, hash, sizeof hash, length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_NE(error.find("password"), std::string::npos) << error;
        // The user names "refused1" and "refused2" serve as markers. The last request the portal
        // saw must still be the one for "u2", which proves that neither call reached it.
        EXPECT_EQ(portal.lastRequest().find("refused"), std::string::npos);
    }
    std::string error;
    // The user name is checked like the password. Credits are -1, as with a transport failure,
    // because no answer of the portal lies behind the value.
    EXPECT_EQ(engine2.getCredits("user\xe2\x82\xac", "pw", "1", error), -1);
    EXPECT_EQ(error.rfind("the user name holds", 0), 0u) << error;
}

// The first generation's unwrapping of what the portal sends, and refused
// time-stamp replies.
TEST(FirstGenerationToken, Unwrapping)
{
    // Fills the token with i + 100, so a cut at a wrong offset shows up in the comparison, and
    // then sets bytes 5 and 8 where the size allows. For n = 8 there is no byte 8 and b8 goes
    // unused.
    auto bytes = [](std::size_t n, unsigned char b5, unsigned char b8) {
        std::vector<unsigned char> t(n);
        for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<unsigned char>(i + 100);
        if (n > 5) t[5] = b5;
        if (n > 8) t[8] = b8;
        return t;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> token;
        int length;
        std::size_t from; // index of the first byte kept
    };
    // In a reply that begins 30 82 xx xx 30 03 02 01 00, byte 5 is the length of the status
    // sequence and byte 8 the status, so the token starts at 6 + 3 = 9. Hence 100 bytes leave 91.
    // A cut is made just when it leaves something and less than 64000 bytes: 64008 - 9 = 63999 is
    // cut, 64009 - 9 = 64000 is not.
    const Case cases[] = {
        {"byte 8 is 0, byte 5 is 3: the last 91 of 100", bytes(100, 3, 0), 91, 9},
        {"byte 8 is 1: unchanged", bytes(100, 3, 1), 100, 0},
        {"8 bytes: unchanged", bytes(8, 3, 0), 8, 0},
        {"9 bytes leaving nothing: unchanged", bytes(9, 3, 0), 9, 0},
        {"skip beyond the token: unchanged", bytes(20, 200, 0), 20, 0},
        {"leaving 63999", bytes(64008, 3, 0), 63999, 9},
        {"leaving 64000: unchanged", bytes(64009, 3, 0), 64009, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int length = static_cast<int>(c.token.size());
        // The function takes the buffer over, which is why it must come from new[] and why just
        // the returned pointer is released below, whether or not it is the same one.
        auto* token = new unsigned char[c.token.size()];
        std::copy(c.token.begin(), c.token.end(), token);
        unsigned char* out = engine::unwrapFirstGeneration(token, length);
        EXPECT_EQ(length, c.length);
        // Compared with the case's own copy, since the buffer handed in may already be gone.
        EXPECT_TRUE(std::equal(out, out + length, c.token.begin() + static_cast<long>(c.from)));
        delete[] out;
    }
    // The dereferenced unique_ptr supplies an int that the length can refer to until the end of
    // the statement; a null token comes back as null.
    EXPECT_EQ(engine::unwrapFirstGeneration(nullptr, *std::make_unique<int>(5)), nullptr);

    struct Status {
        const char* name;
        std::vector<unsigned char> der;
        std::optional<std::string> refused;
    };
    // Read as DER, 30 05 30 03 02 01 02 is a sequence of 5 bytes holding a sequence of 3 with the
    // integer 2, so the status is "2". 0 and 1 mean granted and give no refusal; FF is -1 in two's
    // complement. Input that is not exactly one whole response gives none either: a byte too many,
    // or an announced length of 0x0100 = 256 with 5 bytes following.
    const Status statuses[] = {
        {"rejection", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x02}, "2"},
        {"waiting, with a status string", {0x30, 0x0B, 0x30, 0x09, 0x02, 0x01, 0x03, 0x30, 0x04, 0x0C, 0x02, 'n', 'o'},
         "3"},
        {"granted", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x00}, std::nullopt},
        {"granted with modifications", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01}, std::nullopt},
        {"a negative status", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0xFF}, "-1"},
        {"no sequence first", {0x30, 0x03, 0x02, 0x01, 0x02}, std::nullopt},
        {"bytes after the response", {0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x02, 0x00}, std::nullopt},
        {"truncated", {0x30, 0x82, 0x01, 0x00, 0x30, 0x03, 0x02, 0x01, 0x02}, std::nullopt},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(engine::refusedStatus(s.der.data(), static_cast<int>(s.der.size())), s.refused);
    }
}

// Returns what std::system gives, which is 0 when the shell command succeeded. Paths are put
// between single quotes by the callers, so they must not contain one.
int sh(const std::string& command) { return std::system(command.c_str()); }

// The error element is present but empty, which the engine must take as no error. The base64 text
// is inserted unchanged, without line breaks of its own.
std::string stampResponse(const std::string& base64)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soapenv:Envelope "
           "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n <soapenv:Body>\n  <ns1:doStampResponse "
           "xmlns:ns1=\"http://vastrelws_v2\">\n   <doStampReturn>\n    <error xsi:type=\"xsd:string\"></error>\n"
           "    <signature xsi:type=\"xsd:base64Binary\">" + base64 + "</signature>\n   </doStampReturn>\n"
           "  </ns1:doStampResponse>\n </soapenv:Body>\n</soapenv:Envelope>\n";
}

// doStamp answered with a reply of openssl ts -reply as the test PKI's TSA
// over the digest the portal received: the token is the reply's token, and
// openssl accepts it over that digest. A rejection reply gives no token.
TEST_F(Engines, FirstGenerationStampWithARealReply)
{
    const fs::path& pki = zv::test::ProgramPki::get().dir;
    const fs::path work = dir_ / "tsa";
    const fs::path answers = dir_ / "answers";
    fs::create_directories(work);
    fs::create_directories(answers);
    const std::string w = work.string();
    // The signer's certificate and key and the chain come from the test PKI by absolute path,
    // since the commands run inside the work folder. SHA-256 is the one digest this authority
    // accepts, matching the query below.
    zv::test::writeText(work / "tsa.cnf",
                        "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " + w + "/tsa.serial\ncrypto_device = builtin\n"
                        "signer_cert = " + (pki / "tsa/tsa.crt").string() + "\ncerts = " + (pki / "chain.pem").string() +
                        "\nsigner_key = " + (pki / "tsa/tsa.key").string() +
                        "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                        "ess_cert_id_alg = sha256\n");
    // openssl takes the serial number of the next time-stamp from this file, so it has to exist
    // before the reply is made.
    zv::test::writeText(work / "tsa.serial", "01\n");

    std::vector<unsigned char> digest(32);
    // Gives 1, 8, 15 up to 218: 32 different bytes, so a swapped or cut digest cannot pass for the
    // right one.
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<unsigned char>(i * 7 + 1);
    std::string hex;
    for (const unsigned char b : digest) {
        static const char* const kHex = "0123456789abcdef";
        // High half first, always two digits: the byte 8 becomes "08".
        hex += kHex[b >> 4];
        hex += kHex[b & 0x0F];
    }
    // Makes a query for the digest, a signed reply to it, and the bare token taken out of that
    // reply as the reference. The && stops at the first failing step, and err collects the
    // messages for the assertion. -cert asks for the signer's certificate inside the token.
    ASSERT_EQ(sh("cd '" + w + "' && openssl ts -query -sha256 -digest " + hex + " -cert -out q.tsq 2>err && "
                 "openssl ts -reply -config tsa.cnf -queryfile q.tsq -out r.tsr 2>>err && "
                 "openssl ts -reply -in r.tsr -token_out -out token.der 2>>err"),
              0)
        << zv::test::readText(work / "err");
    // The portal gets the whole reply, not the token, so the engine has to do the unwrapping
    // itself.
    const std::string reply = zv::test::readText(work / "r.tsr");
    zv::test::writeText(answers / "doStamp.xml", stampResponse(zv::platform::base64Encode(reply)));

    LoopbackHttpServer portal({});
    portal.setPortal({answers});
    soap::URL url("http", "127.0.0.1", portal.port(), "axis/services/TimeStamp_v2");
    CKelmoraTSA engine(&url);
    std::string error = "unset";
    int length = -1;
    std::unique_ptr<unsigned char[]> token(
        engine.getTimestamp("user", kPassword, "1", error, digest.data(), static_cast<int>(digest.size()), length));
    EXPECT_EQ(error, "");
    // An assertion, since the lines below read through the pointer.
    ASSERT_TRUE(token);
    const std::string got(reinterpret_cast<const char*>(token.get()), static_cast<std::size_t>(length));
    // The engine's unwrapping must agree byte for byte with openssl's own extraction.
    EXPECT_EQ(got, zv::test::readText(work / "token.der"));
    // The answer was prepared beforehand and would come back for whatever digest was sent, so the
    // digest in the request has to be checked separately.
    EXPECT_NE(portal.lastRequest().find(zv::platform::base64Encode(digest.data(), digest.size())), std::string::npos);
    zv::test::writeText(work / "got.der", got);
    // The result of the pipe is grep's, so the check rests on openssl's printed verdict; 2>&1
    // covers its printing on either stream.
    EXPECT_EQ(sh("cd '" + w + "' && openssl ts -verify -digest " + hex + " -token_in -in got.der -CAfile '" +
                 (pki / "root/ca.crt").string() + "' -untrusted '" + (pki / "chain.pem").string() +
                 "' 2>&1 | grep -q 'Verification: OK'"),
              0);

    // A rejection: status 2, failInfo badAlg, no token.
    const std::string rejection("\x30\x09\x30\x07\x02\x01\x02\x03\x02\x07\x80", 11);
    // Overwrites the answer for the same portal and engine. The error element is still empty, so
    // the refusal can be learned just from the status inside the decoded reply.
    zv::test::writeText(answers / "doStamp.xml", stampResponse(zv::platform::base64Encode(rejection)));
    length = 5;
    error.clear();
    EXPECT_EQ(engine.getTimestamp("user", kPassword, "1", error, digest.data(), 32, length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(error, "timestamp refused by the portal, status 2");
}

// With no endpoint the engines post to the default host, which a proxy
// receives in the request line; the namespace URIs name the default host
// whatever the endpoint; another DefaultHost changes all of them.
TEST_F(Engines, DefaultEndpointsThroughAProxy)
{
    LoopbackHttpServer proxy({});
    ASSERT_NE(proxy.port(), 0) << proxy.error();
    proxy.setPortal({responses()});
    // Overrides the fixture's cleared http_proxy until the end of this test.
    ScopedEnv httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    struct Case {
        const char* name;
        std::string settings;
        std::string host;
    };
    const Case cases[] = {
        {"the built-in default host", "", "portal.example"},
        {"another DefaultHost", "[Portal]\nDefaultHost=tsa.test\n", "tsa.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the engines of this case are made, since the default host is taken from
        // the settings.
        settings("[Network]\nTimeout=5\n" + c.settings);
        const std::string& h = c.host;
        struct Engine {
            std::unique_ptr<ITimestampBaseEngine> engine;
            std::string target;
        };
        // The default-made second-generation engine posts to /wsdl/vosk_basic.wsdl, but the
        // factory with a host, even an empty one, posts to "/". The first generation uses the same
        // path both ways. An empty host means the default host.
        Engine engines[] = {
            {std::make_unique<CKelmoraTSA>(), "http://" + h + ":8080/axis/services/TimeStamp_v2"},
            {std::make_unique<CKelmoraTSA_V2>(), "http://" + h + ":8095/wsdl/vosk_basic.wsdl"},
            {std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(1, std::string())),
             "http://" + h + ":8080/axis/services/TimeStamp_v2"},
            {std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(1, "other.test")),
             "http://other.test:8080/axis/services/TimeStamp_v2"},
            {std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(2, "other.test")),
             "http://other.test:8095/"},
            {std::unique_ptr<ITimestampBaseEngine>(CTimestampFactory::GetEngine(2, std::string())),
             "http://" + h + ":8095/"},
        };
        for (Engine& e : engines) {
            SCOPED_TRACE(e.target);
            std::string error;
            // The returned credits do not matter here; the empty error shows that an answer came
            // back through the proxy.
            e.engine->getCredits("u", kPassword, "1", error);
            EXPECT_EQ(error, "");
            const std::string raw = proxy.lastRawRequest();
            // A proxy is sent the full URI in the request line, so host, port and path can be
            // checked without resolving any of the names.
            EXPECT_EQ(raw.substr(0, raw.find("\r\n")), "POST " + e.target + " HTTP/1.1");
            // The port tells the generations apart in these rows: 8080 is the first, 8095 the
            // second.
            const bool first = e.target.find(":8080/") != std::string::npos;
            // Built from the default host h, not from the target: a request to other.test still
            // has to carry the namespaces of h.
            const std::string tns = first ? "http://" + h + ":8080/axis/services/TimeStamp_v2"
                                          : "http://" + h + ":8095/wsdl/vosk_basic.wsdl";
            EXPECT_NE(raw.find("xmlns:tns=\"" + tns + "\""), std::string::npos) << raw;
            // Compares "found" with first, so the types namespace is required in the first
            // generation and forbidden in the second.
            EXPECT_EQ(raw.find("xmlns:types=\"" + tns + "/encodedTypes\"") != std::string::npos, first) << raw;
            const std::string ns = first ? "http://vastrelws_v2" : "http://" + h;
            EXPECT_NE(raw.find("xmlns:m=\"" + ns + "\""), std::string::npos) << raw;
        }
    }
}

// Engines made, copied, assigned (also to themselves) and destroyed in any
// order; every one keeps its own endpoint (AddressSanitizer and
// LeakSanitizer judge the rest).
TEST_F(Engines, ObjectLife)
{
    LoopbackHttpServer portal({});
    portal.setPortal({responses()});
    soap::URL url("http", "127.0.0.1", portal.port(), "x");
    // 0 and 3 lie just outside the known kinds; for them both forms of the factory must return
    // null.
    for (int kind = 0; kind <= 3; ++kind) {
        std::unique_ptr<ITimestampBaseEngine> byUrl(CTimestampFactory::GetEngine(kind, &url));
        std::unique_ptr<ITimestampBaseEngine> byHost(CTimestampFactory::GetEngine(kind, "127.0.0.1"));
        EXPECT_EQ(byUrl != nullptr, kind == 1 || kind == 2) << kind;
        EXPECT_EQ(byHost != nullptr, kind == 1 || kind == 2) << kind;
        if (kind == 1) {
            EXPECT_NE(dynamic_cast<CKelmoraTSA*>(byUrl.get()), nullptr);
        }
        if (kind == 2) {
            EXPECT_NE(dynamic_cast<CKelmoraTSA_V2*>(byHost.get()), nullptr);
        }
    }
    // Just the port number outlives this statement. An engine on this endpoint is expected to
    // fail, which makes it visible which endpoint an object holds.
    soap::URL closedUrl("http", "127.0.0.1", zv::test::bindLoopbackPort().port, "x");
    auto works = [](ITimestampBaseEngine& e) {
        std::string error;
        return e.checkAccount("u", kPassword, "1", error);
    };
    {
        auto* a = new CKelmoraTSA(&url);
        auto* b = new CKelmoraTSA(*a);
        // Starts on the closed port, so its later success can come just from the assignment.
        CKelmoraTSA c(&closedUrl);
        c = *a;
        const CKelmoraTSA& itself = c;
        c = itself;
        // The source goes before either copy is used; a copy that shared its endpoint with a would
        // now read freed memory.
        delete a;
        EXPECT_TRUE(works(*b));
        EXPECT_TRUE(works(c));
        const CKelmoraTSA& itselfB = *b;
        *b = itselfB;
        // c must keep working after this, so neither object may hold something that the other
        // releases.
        delete b;
        EXPECT_TRUE(works(c));
    }
    {
        auto* a = new CKelmoraTSA_V2(&url);
        CKelmoraTSA_V2 b(&closedUrl);
        // Copied while b still has the closed port. Assigning to b afterwards must not reach c, so
        // below b works and c fails.
        auto* c = new CKelmoraTSA_V2(b);
        b = *a;
        delete a;
        EXPECT_TRUE(works(b));
        EXPECT_FALSE(works(*c));
        const CKelmoraTSA_V2& same = *c;
        *c = same;
        EXPECT_FALSE(works(*c));
        delete c;
    }
    // Tokens are the caller's, released with delete[].
    for (int kind = 1; kind <= 2; ++kind) {
        std::unique_ptr<ITimestampBaseEngine> e(CTimestampFactory::GetEngine(kind, &url));
        std::string error;
        unsigned char hash[20] = {};
        int length = 0;
        // Two calls on one engine, each token released before the next call, so a buffer that the
        // engine kept or reused would show up. The 20-byte hash also covers a length other than
        // 32.
        for (int i = 0; i < 2; ++i) delete[] e->getTimestamp("u", kPassword, "1", error, hash, 20, length);
        EXPECT_EQ(length, 26);
    }
}

} // namespace
} // namespace peltotsa
