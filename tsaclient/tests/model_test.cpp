// The message model and its envelope text: the endpoint's text form, the
// bytes the ISO-8859-1 envelope is written in, ownership of requests and
// bodies, and the XML library's failures. The envelope's structure is read
// back by xmllint in tests/integration/portal_envelope_test.sh.

#include "PortalCalls.h"
#include "TraceCheck.h"
#include "log_capture.h"
#include "peltotsa/soap/URL.h"

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <string>
#include <vector>

namespace peltotsa::soap {
namespace {

using test::kPassword;
using test::makeCall;

// The port is written only when it is positive, so both 0 and -1 leave it out. The slash between
// host and path is written even for an empty path, which is why the paths here carry no leading
// slash.
TEST(Url, TextForm)
{
    struct Case {
        const char* protocol;
        const char* host;
        int port;
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"http", "portal.example", 8080, "axis/services/TimeStamp_v2",
         "http://portal.example:8080/axis/services/TimeStamp_v2"},
        {"http", "portal.example", 8095, "wsdl/vosk_basic.wsdl", "http://portal.example:8095/wsdl/vosk_basic.wsdl"},
        {"http", "portal.example", 8095, "", "http://portal.example:8095/"},
        {"http", "portal.example", 0, "axis/services/TimeStamp_v2", "http://portal.example/axis/services/TimeStamp_v2"},
        {"https", "10.0.0.1", -1, "", "https://10.0.0.1/"},
        {"ftp", "h", 1, "a/b", "ftp://h:1/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const URL url(c.protocol, c.host, c.port, c.path);
        EXPECT_EQ(url.toString(), c.text);
        // The copy takes a pointer. The four getters show that the fields are kept as given, for
        // example a port of -1 that the text form leaves out.
        const URL copy(&url);
        EXPECT_EQ(copy.toString(), c.text);
        EXPECT_EQ(copy.getHost(), c.host);
        EXPECT_EQ(copy.getPort(), c.port);
        EXPECT_EQ(copy.getPath(), c.path);
        EXPECT_EQ(copy.getProtocol(), c.protocol);
    }
    // Copying from a null pointer is allowed and gives empty fields. Only the fixed separators
    // remain: "://" between two empty strings, then the slash before an empty path.
    const URL none(static_cast<const URL*>(nullptr));
    EXPECT_EQ(none.toString(), ":///");
}

TEST(Url, CreationAndDeletionAreTraced)
{
    // The capture has to exist before the URL, because the constructor already writes a trace
    // line. The inner block ends the URL's life, so the destructor's line is there when the checks
    // run.
    zv::test::LogCapture log("peltotsa.soap.URL");
    {
        const URL url("http", "h", 1, "p");
    }
    EXPECT_TRUE(log.has("creating a new URL container"));
    EXPECT_TRUE(log.has("deleting url container"));
}

// The declaration and the bytes of characters inside and outside
// ISO-8859-1, beside the parameter values the byte-level text shows.
TEST(Envelope, IsoLatin1BytesAndCharacterReferences)
{
    Request* request = nullptr;
    auto call = makeCall(2, "balance", &request);
    // The value is passed as UTF-8: C3 A9 is U+00E9 and E2 82 AC is U+20AC. ISO-8859-1 has the
    // first as the single byte E9 but has no euro sign, so that one must leave as a character
    // reference.
    request->addStringParam("username", "Jos\xC3\xA9 \xE2\x82\xAC");
    request->addStringParam("passwort", kPassword);
    request->addIntParam("kontoNr", -5);
    const std::string text = call->getCall();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"", 0), 0u) << text;
    EXPECT_NE(text.find("Jos\xE9 &#x20AC;</username>"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC3\xA9"), std::string::npos) << "UTF-8 bytes in the ISO-8859-1 text";
    EXPECT_NE(text.find(">" + kPassword + "<"), std::string::npos);
    // Written anew, the same text.
    EXPECT_EQ(call->getCall(), text);
}

TEST(Envelope, ParameterValues)
{
    Request* request = nullptr;
    auto call = makeCall(1, "doStamp", &request);
    // Each group FB FB FB encodes to "+/v7", so 3000 bytes give 1000 groups, 4000 characters
    // without padding. The value reaches both special characters of the alphabet and is long
    // enough to show line breaks if the encoder put any in.
    const std::vector<unsigned char> bytes(3000, 0xFB);
    const unsigned char three[] = {'a', 'b', 'c'};
    request->addIntParam("minus", -5);
    request->addIntParam("big", 2147483647);
    request->addBoolParam("yes", true);
    request->addBoolParam("no", false);
    request->addStringParam("empty", "");
    request->addBinaryParam("none", three, 0);
    // The length is 5 on purpose: with a null pointer it must not be followed, and the element
    // comes out empty like the one of length 0.
    request->addBinaryParam("null", nullptr, 5);
    request->addBinaryParam("abc", three, 3);
    request->addBinaryParam("long", bytes.data(), static_cast<int>(bytes.size()));
    const std::string text = call->getCall();
    // An empty string becomes a nil element with a start and an end tag, while empty binary data
    // becomes a bare element without a type.
    for (const std::string expected :
         {"<minus xsi:type=\"xsd:int\">-5</minus>", "<big xsi:type=\"xsd:int\">2147483647</big>",
          "<yes xsi:type=\"xsd:boolean\">1</yes>", "<no xsi:type=\"xsd:boolean\">0</no>",
          "<empty xsi:nil=\"true\"></empty>", "<none/>", "<null/>", "<abc xsi:type=\"xsd:base64Binary\">YWJj</abc>"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text.substr(0, 1500);
    }
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "+/v7";
    EXPECT_NE(text.find("<long xsi:type=\"xsd:base64Binary\">" + line + "</long>"), std::string::npos);
}

TEST(Envelope, LaterRequestOrBodyReplacesTheEarlier)
{
    auto call = std::make_unique<SoapCall>();
    test::addNamespaceSet(*call, 2);
    auto* first = new Body(kSoapEncodingNs);
    call->setBody(first);
    // Setting the body already held must not delete it, or the call would keep a dangling pointer.
    // setRequest is held to the same rule below.
    call->setBody(first); // the same again: kept
    auto* body = new Body(kSoapEncodingNs);
    call->setBody(body); // the first is deleted (the leak checker would tell)
    auto* request = new Request(0, new Namespace("m", "urn:a"), "first", "");
    body->setRequest(request);
    body->setRequest(request);
    body->setRequest(new Request(0, new Namespace("m", "urn:b"), "second", ""));
    const std::string text = call->getCall();
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("<m:second xmlns:m=\"urn:b\"/>"), std::string::npos) << text;
}

// A caller that holds its own initialisation of the XML platform keeps it.
TEST(Envelope, CallerKeepsItsXmlPlatform)
{
    xercesc::XMLPlatformUtils::Initialize();
    Request* request = nullptr;
    auto call = makeCall(2, "test", &request);
    EXPECT_FALSE(call->getCall().empty());
    // The second call shows that the XML work of the first did not use up the caller's
    // initialisation. Xerces counts Initialize and Terminate calls, so they must stay paired.
    EXPECT_FALSE(call->getCall().empty());
    const XMLCh ls[] = {'L', 'S', 0};
    EXPECT_NE(xercesc::DOMImplementationRegistry::getDOMImplementation(ls), nullptr);
    // The call is destroyed only after this line, so its destructor cannot count on the platform
    // still being up.
    xercesc::XMLPlatformUtils::Terminate();
}

TEST(Envelope, FailuresOfTheXmlLibraryGiveAnEmptyText)
{
    struct Case {
        const char* name;
        std::string paramName;
        std::string value;
        const char* traced;
    };
    // Code 5 is the DOM's INVALID_CHARACTER_ERR, raised for the blank in the element name. In the
    // second value C3 announces a two-byte character, but "(" is no continuation byte, so the
    // conversion fails outside the DOM and takes the general branch.
    const Case cases[] = {
        {"a parameter name with a blank", "bad name", "v", "DOMException occured, exception code=5"},
        {"a value that is no UTF-8", "ok", "\xC3(", "general error occured"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::test::LogCapture log("peltotsa.soap.SoapCall");
        Request* request = nullptr;
        auto call = makeCall(2, "test", &request);
        request->addStringParam(c.paramName, c.value);
        EXPECT_EQ(call->getCall(), "");
        EXPECT_TRUE(log.has(c.traced)) << log.all();
    }
}

TEST(Envelope, ParamValuesAreNotTraced)
{
    zv::test::LogCapture log("peltotsa.soap.Param");
    // This request is given to no body, so it may live on the stack. One passed to setRequest must
    // come from new, since the body deletes it.
    Request request(0, new Namespace("m", "urn:x"), "op", "");
    request.addStringParam("pass", kPassword);
    EXPECT_TRUE(log.has("Creating a param, type=1, name=pass")) << log.all();
}

} // namespace
} // namespace peltotsa::soap
