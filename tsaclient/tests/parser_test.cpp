// The portal's response parsers over hand-written bodies: one table of
// answers per parser (what the engines read from each), then what every
// parser must withstand: bodies that are no XML, entities that reach for
// files or the network, entity bombs, and text outside ASCII.

#include "Parsers.h"
#include "TraceCheck.h"

#include "LoopbackHttp.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace peltotsa::parser {
namespace {

enum class Kind { AccountCheck, AccountInfo, Stamp, Test, Balance, Timestamp };
// A new Kind has to be added here by hand. The tests that run every body through every parser loop
// over this list and would otherwise pass the new parser by.
const Kind kAllKinds[] = {Kind::AccountCheck, Kind::AccountInfo, Kind::Stamp,
                          Kind::Test,         Kind::Balance,     Kind::Timestamp};

const char* nameOf(Kind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a missing
    // kind.
    switch (kind) {
    case Kind::AccountCheck: return "AccountCheckParser";
    case Kind::AccountInfo: return "AccountInfoParser";
    case Kind::Stamp: return "StampResponseParser";
    case Kind::Test: return "TestParser";
    case Kind::Balance: return "BalanceParser";
    case Kind::Timestamp: return "TimestampResponseParser";
    }
    return "";
}

// What an engine reads from a parser: the error text (for the second
// generation the fault string, a line feed and the detail), the number or
// test text, and the token.
struct Read {
    std::string error;
    std::string value;
    // Kept apart from the bytes so that a null token and a token of no bytes compare as different.
    bool token = false;
    std::string tokenBytes;

    // All four members are compared, so an expected value also says what must be absent: {}
    // demands no error, no value and no token.
    bool operator==(const Read&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& out, const Read& r)
{
    return out << "{error=[" << r.error << "] value=[" << r.value << "] token=" << r.token << " ["
               << r.tokenBytes << "]}";
}

// Takes the token over from the parser, copies it and frees it. The parser is not const because
// getToken gives the token away and the next call returns null.
template <typename P>
void takeToken(P& parser, Read& read)
{
    // A start value that no parser would return, so the check for 0 below proves that getToken
    // writes the length even when it has no token.
    int length = -7;
    unsigned char* token = parser.getToken(length);
    read.token = token != nullptr;
    if (token != nullptr) {
        // The length is passed along because a decoded token is binary and may hold zero bytes.
        read.tokenBytes.assign(reinterpret_cast<const char*>(token), static_cast<std::size_t>(length));
    } else {
        EXPECT_EQ(length, 0);
    }
    delete[] token;
}

template <typename P>
std::string faultOf(const P& parser)
{
    std::string text = parser.getFaultString();
    // The line feed belongs to the detail: a fault without one yields the bare fault string,
    // "account locked" and not "account locked" with an empty second line.
    if (!parser.getDetail().empty()) text += "\n" + parser.getDetail();
    return text;
}

// The constructor does the whole parse, so the getters can be read at once. Each branch fills only
// the members its parser can supply and leaves the rest at their defaults, which the expected
// values rely on. The parser dies at the end of its block, so the Read must hold copies.
Read parse(Kind kind, const std::string& body)
{
    Read read;
    switch (kind) {
    case Kind::AccountCheck: {
        AccountCheckParser p(body);
        read.error = p.getError();
        break;
    }
    case Kind::AccountInfo: {
        AccountInfoParser p(body);
        read.error = p.getError();
        read.value = std::to_string(p.getCredits());
        break;
    }
    case Kind::Stamp: {
        StampResponseParser p(body);
        read.error = p.getError();
        takeToken(p, read);
        break;
    }
    case Kind::Test: {
        TestParser p(body);
        // This parser's reason for a missing answer comes from getFailure(), which is not carried
        // into the Read. Tests that need it build a TestParser themselves.
        read.value = p.getTestResult();
        break;
    }
    case Kind::Balance: {
        BalanceParser p(body);
        read.error = faultOf(p);
        // The suffix separates an absent balance from a real one of 0; both would otherwise read
        // "0".
        read.value = std::to_string(p.getBalance()) + (p.hasBalance() ? "" : " (none)");
        break;
    }
    case Kind::Timestamp: {
        TimestampResponseParser p(body);
        read.error = faultOf(p);
        takeToken(p, read);
        break;
    }
    }
    return read;
}

// A SOAP 1.1 envelope around `body`, with the prefix `p`.
std::string envelope(const std::string& body, const std::string& p = "soapenv")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":Envelope xmlns:" + p +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<" + p + ":Body>" + body + "</" + p + ":Body></" + p + ":Envelope>";
}

// The same prefix goes to the envelope and to the fault, so it is bound whichever one a case
// picks. An empty detail leaves the element out altogether instead of writing an empty one.
std::string fault(const std::string& p, const std::string& detail)
{
    return envelope("<" + p + ":Fault><faultcode>" + p + ":Server</faultcode><faultstring>account locked</faultstring>" +
                        (detail.empty() ? "" : "<detail>" + detail + "</detail>") + "</" + p + ":Fault>",
                    p);
}

// Only the start tag, with the namespace bound. Whoever uses it must append the end tag, or the
// body is no longer well-formed.
const std::string kCheckReturn = "<ns1:checkZugangResponse xmlns:ns1=\"http://vastrelws_v2\">";

struct Case {
    const char* name;
    Kind kind;
    std::string body;
    Read expected;
};

TEST(Parsers, AnswersAndWhatTheEnginesRead)
{
    // An absent checkZugangReturn must not look like an empty one, since the empty one accepts the
    // account. The parser therefore reports this text.
    const std::string noCheck = "no checkZugangReturn in the answer";
    // In this parser, text in an element other than multiRef counts as an error. The line breaks
    // and indentation between the elements must not be taken for such text, and those around 42
    // must not spoil the number.
    const std::string indentedCredits =
        "<?xml version=\"1.0\"?>\n<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "  <soapenv:Body>\n    <multiRef id=\"id0\">\n      42\n    </multiRef>\n  </soapenv:Body>\n"
        "</soapenv:Envelope>\n";
    // "QUJD" is base64 for "ABC". In "QU&#x4A;D" the reference stands for J, so the text may reach
    // the parser in pieces that have to be joined before decoding. With a line feed between two
    // groups only the first is decoded, giving "ABC" and not "ABCABC". Numbers read their leading
    // digits, "12ab" as 12, and stop at the limits of int. The first generation drops a fault's
    // detail, while the second appends it after a line feed.
    const Case cases[] = {
        // First generation, account check: only an empty checkZugangReturn
        // accepts the account.
        {"empty-element tag", Kind::AccountCheck, envelope(kCheckReturn + "<checkZugangReturn/></ns1:checkZugangResponse>"), {}},
        {"start and end tag", Kind::AccountCheck,
         envelope(kCheckReturn + "<checkZugangReturn xsi:type=\"xsd:string\"></checkZugangReturn></ns1:checkZugangResponse>"), {}},
        {"white space only inside", Kind::AccountCheck,
         envelope(kCheckReturn + "<checkZugangReturn>\n   </checkZugangReturn></ns1:checkZugangResponse>"), {}},
        {"a refusal", Kind::AccountCheck,
         envelope(kCheckReturn + "<checkZugangReturn>account unknown</checkZugangReturn></ns1:checkZugangResponse>"),
         {"account unknown", "", false, ""}},
        {"a refusal in pieces around references", Kind::AccountCheck,
         envelope("<checkZugangReturn>user &amp; account &#x75;nknown</checkZugangReturn>"),
         {"user & account unknown", "", false, ""}},
        {"a fault under soap:", Kind::AccountCheck, fault("soap", ""), {"account locked", "", false, ""}},
        {"a fault under SOAP-ENV: with a detail", Kind::AccountCheck, fault("SOAP-ENV", "d"), {"account locked", "", false, ""}},
        {"another answer", Kind::AccountCheck, envelope("<other>text</other>"), {noCheck, "", false, ""}},
        {"nothing in the body", Kind::AccountCheck, envelope(""), {noCheck, "", false, ""}},

        // First generation, credits.
        {"credits", Kind::AccountInfo, envelope("<multiRef id=\"id0\">42</multiRef>"), {"", "42", false, ""}},
        {"credits, indented", Kind::AccountInfo, indentedCredits, {"", "42", false, ""}},
        {"digits then letters", Kind::AccountInfo, envelope("<multiRef>12ab</multiRef>"), {"", "12", false, ""}},
        {"letters only", Kind::AccountInfo, envelope("<multiRef>ab</multiRef>"), {"", "0", false, ""}},
        {"beyond int", Kind::AccountInfo, envelope("<multiRef>99999999999999</multiRef>"),
         {"", std::to_string(INT_MAX), false, ""}},
        {"below int", Kind::AccountInfo, envelope("<multiRef>-99999999999999</multiRef>"),
         {"", std::to_string(INT_MIN), false, ""}},
        {"an error text", Kind::AccountInfo, envelope("<r><error>no such account</error></r>"),
         {"no such account", "0", false, ""}},
        {"text in any other element", Kind::AccountInfo, envelope("<r><x>odd</x><multiRef>3</multiRef></r>"),
         {"odd", "3", false, ""}},
        {"a fault", Kind::AccountInfo, fault("soapenv", "detail text"), {"account locked", "0", false, ""}},
        {"no multiRef", Kind::AccountInfo, envelope("<r/>"), {"no multiRef in the answer", "0", false, ""}},

        // First generation, timestamp.
        {"a token", Kind::Stamp, envelope("<r><error></error><signature>QUJD</signature></r>"), {"", "", true, "ABC"}},
        {"a token in pieces", Kind::Stamp, envelope("<signature>QU&#x4A;D</signature>"), {"", "", true, "ABC"}},
        {"decoding stops at a line break", Kind::Stamp, envelope("<signature>QUJD&#10;QUJD</signature>"),
         {"", "", true, "ABC"}},
        {"an empty signature", Kind::Stamp, envelope("<r><error/><signature></signature></r>"), {}},
        {"an indented signature element", Kind::Stamp, envelope("<r>\n <error>\n </error>\n <signature/>\n</r>"), {}},
        {"an error", Kind::Stamp, envelope("<r><error>no credits left</error><signature/></r>"),
         {"no credits left", "", false, ""}},
        {"a fault", Kind::Stamp, fault("soap", "d"), {"account locked", "", false, ""}},

        // Second generation, test.
        {"a test answer", Kind::Test, envelope("<testReturn>portal test answer</testReturn>"),
         {"", "portal test answer", false, ""}},
        {"no test answer", Kind::Test, envelope("<x>y</x>"), {}},

        // Second generation, balance.
        {"a balance", Kind::Balance, envelope("<balanceReturn xsi:type=\"xsd:int\">42</balanceReturn>"), {"", "42", false, ""}},
        {"a negative balance", Kind::Balance, envelope("<balanceReturn>-5</balanceReturn>"), {"", "-5", false, ""}},
        {"no balanceReturn", Kind::Balance, envelope("<x>7</x>"), {"", "0 (none)", false, ""}},
        {"fault elements outside a fault", Kind::Balance,
         envelope("<faultstring>f</faultstring><detail>d</detail><balanceReturn>1</balanceReturn>"), {"", "1", false, ""}},
        {"a fault under soap:", Kind::Balance, fault("soap", "the detail"), {"account locked\nthe detail", "0 (none)", false, ""}},
        {"a fault under soapenv: without a detail", Kind::Balance, fault("soapenv", ""), {"account locked", "0 (none)", false, ""}},
        {"a fault under SOAP-ENV:", Kind::Balance, fault("SOAP-ENV", "d"), {"account locked\nd", "0 (none)", false, ""}},

        // Second generation, timestamp.
        {"a typed token", Kind::Timestamp,
         envelope("<sha256_timestampReturn xsi:type=\"xsd:base64Binary\">QUJD</sha256_timestampReturn>"),
         {"", "", true, "ABC"}},
        {"a token without a type", Kind::Timestamp, envelope("<sha256_timestampReturn>QUJD</sha256_timestampReturn>"), {}},
        {"a token of another type", Kind::Timestamp,
         envelope("<sha256_timestampReturn xsi:type=\"xsd:string\">QUJD</sha256_timestampReturn>"), {}},
        {"a fault under soapenv:", Kind::Timestamp, fault("soapenv", "d"), {"account locked\nd", "", false, ""}},
    };
    for (const Case& c : cases) {
        // Some case names occur under more than one parser, so the trace needs the parser's name
        // to point at one row.
        SCOPED_TRACE(std::string(nameOf(c.kind)) + ": " + c.name);
        EXPECT_EQ(parse(c.kind, c.body), c.expected);
    }
}

// Bodies that are no XML: every parser reports the reader's message (the
// test parser has no error text) and nothing is thrown.
TEST(Parsers, BodiesThatAreNoXml)
{
    // In order: nothing at all, an HTML page whose br is never closed, an envelope cut inside its
    // first start tag, mismatched tags, and a NUL character. The last is built with its length of
    // 8, because a plain literal would end at the NUL after "<a>".
    const std::string bodies[] = {
        "",
        "<html><head><title>502 Bad Gateway</title></head><body><p>Bad Gateway<br></p></body></html>",
        envelope("<checkZugangReturn>").substr(0, 120),
        "<a></b>",
        std::string("<a>\0</a>", 8),
    };
    for (const std::string& body : bodies) {
        for (const Kind kind : kAllKinds) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ": [" + body + "]");
            // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a scope of
            // its own.
            Read read;
            ASSERT_NO_THROW(read = parse(kind, body));
            if (kind == Kind::Test) {
                EXPECT_EQ(read.value, "");
                // The body is parsed a second time since parse() keeps only the test text. rfind
                // with position 0 matches at the very start or not at all.
                EXPECT_EQ(TestParser(body).getFailure().rfind("XML parse error: ", 0), 0u);
            } else {
                EXPECT_EQ(read.error.rfind("XML parse error: ", 0), 0u) << read.error;
                // Longer than the prefix alone, so the reader's own message must follow it.
                EXPECT_GT(read.error.size(), std::string("XML parse error: ").size());
            }
            EXPECT_FALSE(read.token);
        }
    }
}

// A token whose text passes the bound of an element's text ends the parse:
// no token comes back, not the part read before the bound, and the error
// says why. Just under the bound the token is whole.
TEST(Parsers, ATokenOverTheTextBound)
{
    // 1048576 characters. It repeats the parsers' limit, so a change there has to be made here
    // too.
    const std::size_t bound = std::size_t{1} << 20;
    // Both sizes are multiples of 4, so the text is complete base64 groups on either side and only
    // the bound can make the difference. The lower one, 1048572, decodes to 786429 bytes.
    for (const std::size_t size : {bound - 4, bound + 4}) {
        const std::string text(size, 'Q');
        const std::string bodies[] = {
            envelope("<r><signature>" + text + "</signature></r>"),
            envelope("<sha256_timestampReturn xsi:type=\"xsd:base64Binary\">" + text + "</sha256_timestampReturn>")};
        for (const Kind kind : {Kind::Stamp, Kind::Timestamp}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + std::to_string(size));
            // The first body is the one for Stamp and the second the one for Timestamp, matching
            // the element each parser looks for.
            const Read read = parse(kind, bodies[kind == Kind::Stamp ? 0 : 1]);
            if (size < bound) {
                EXPECT_EQ(read.error, "");
                EXPECT_EQ(read.tokenBytes.size(), size / 4 * 3);
            } else {
                // The part up to the bound would decode without trouble. Handing it out would pass
                // off a shortened token as a whole one.
                EXPECT_FALSE(read.token);
                EXPECT_EQ(read.error.rfind("XML parse error: ", 0), 0u) << read.error;
            }
        }
    }
    // Well-formed answers without a test text still have a reason: the missing element, or the
    // fault string if there was a fault.
    TestParser unanswered(envelope("<other>x</other>"));
    EXPECT_EQ(unanswered.getFailure(), "no testReturn in the answer");
    TestParser faulted(fault("soap", ""));
    EXPECT_EQ(faulted.getFailure(), "account locked");
}

// Entities never reach a file or the network, and entity bombs stop at once.
TEST(Parsers, EntitiesAreRefused)
{
    zv::test::TempDir dir;
    const auto marker = dir / "marker.txt";
    zv::test::writeText(marker, "MARKER-5d1e");
    // The server would answer any fetch with a declaration that carries the marker, so a parser
    // that did go to the network would show up in the request count.
    zv::test::LoopbackHttpServer server({"200 OK", "<!ENTITY x \"MARKER-5d1e\">", false});
    // Without a listening server the count at the end would be 0 for the wrong reason.
    ASSERT_NE(server.port(), 0) << server.error();
    const std::string dtd = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.dtd";
    // Each level refers ten times to the one below it. a1 is ten copies of "lol", a2 a hundred,
    // and a10 ten thousand million, or about 30 thousand million characters from a body of a few
    // hundred bytes.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        const std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string value;
        for (int k = 0; k < 10; ++k) value += prev;
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
    }
    bomb += "]>";
    // The reference stands in every element that one of the parsers reads, so the same body tests
    // all six kinds.
    const std::string inner = "<checkZugangReturn>&e;</checkZugangReturn><multiRef>&e;</multiRef><error>&e;</error>"
                              "<signature>&e;</signature><testReturn>&e;</testReturn><balanceReturn>&e;</balanceReturn>"
                              "<sha256_timestampReturn xsi:type=\"xsd:base64Binary\">&e;</sha256_timestampReturn>";
    // Every body is refused: those that declare entities, and the one whose
    // external DTD would never be read, which would leave its entity
    // references standing for nothing (an empty, "successful" answer).
    const std::string externalDtd = "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>" + inner + "</r>";
    // Four ways in: a general entity naming a local file, an external DTD, a parameter entity that
    // pulls in the same DTD from the internal subset, and the nested entities.
    const std::string bodies[] = {
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + marker.string() + "\">]><r>" + inner + "</r>",
        externalDtd,
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><r>" + inner + "</r>",
        bomb + "<r><checkZugangReturn>&a10;</checkZugangReturn><testReturn>&a10;</testReturn></r>",
    };
    for (const std::string& body : bodies) {
        for (const Kind kind : kAllKinds) {
            // Cut to 90 characters to keep the trace readable; the bomb's declarations are long.
            SCOPED_TRACE(std::string(nameOf(kind)) + ": " + body.substr(0, 90));
            const Read read = parse(kind, body);
            EXPECT_EQ(read.error.find("MARKER"), std::string::npos);
            EXPECT_EQ(read.value.find("MARKER"), std::string::npos);
            EXPECT_EQ(read.value.find("lol"), std::string::npos);
            // Two copies in a row stand nowhere in the body itself, so finding them would mean
            // that a1 or a higher level had been expanded.
            EXPECT_EQ(read.error.find("lollol"), std::string::npos);
            // The test parser has no error text to look at here, so for it only the value is
            // checked.
            if (kind != Kind::Test) {
                EXPECT_FALSE(read.error.empty());
            }
        }
    }
    // Checked once after all bodies and parsers, so a single fetch by any of them fails the test.
    EXPECT_EQ(server.requests(), 0);
}

// Text comes back as UTF-8, whatever the body's encoding.
TEST(Parsers, TextOutsideAsciiAsUtf8)
{
    // U+20AC, a blank, then U+65E5 and U+672C, each of the three characters taking three bytes in
    // UTF-8.
    const std::string euroCjk = "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><checkZugangReturn>K\xE4the"
                               "</checkZugangReturn><testReturn>K\xE4the</testReturn></r>";
    // UTF-16 with the low byte first and no XML declaration, so the byte order mark FF FE is what
    // tells the reader the encoding. U+20AC becomes AC 20.
    const std::string utf16 = [&] {
        const std::u16string text = u"<r><checkZugangReturn>\u20AC \u65E5\u672C</checkZugangReturn>"
                                    u"<testReturn>\u20AC \u65E5\u672C</testReturn></r>";
        std::string bytes = "\xFF\xFE";
        for (const char16_t c : text) {
            // Appended as single characters because the high byte of ASCII text is zero: "<"
            // becomes 3C 00, and a C string would end there.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return bytes;
    }();
    struct Text {
        const char* name;
        std::string body;
        std::string expected;
    };
    // The references mix hexadecimal and decimal: 26085 is 65E5 in hexadecimal. In the last row
    // the single byte E4 has to come back as the two bytes C3 A4.
    const Text texts[] = {
        {"UTF-8", "<r><checkZugangReturn>" + euroCjk + "</checkZugangReturn><testReturn>" + euroCjk +
                      "</testReturn></r>", euroCjk},
        {"references", "<r><checkZugangReturn>&#x20AC; &#26085;&#x672C;</checkZugangReturn><testReturn>&#x20AC; "
                       "&#26085;&#x672C;</testReturn></r>", euroCjk},
        {"UTF-16", utf16, euroCjk},
        {"ISO-8859-1", latin1, "K\xC3\xA4the"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.name);
        // Any text in checkZugangReturn is a refusal, so the error is where this parser shows the
        // text it read.
        EXPECT_EQ(parse(Kind::AccountCheck, t.body).error, t.expected);
        EXPECT_EQ(parse(Kind::Test, t.body).value, t.expected);
    }
}

// A token nobody took is released with its parser; one taken is the
// caller's (LeakSanitizer judges both).
TEST(Parsers, TokenOwnership)
{
    // Holds the element of both parsers, each of which finds its own token in it.
    const std::string body =
        envelope("<sha256_timestampReturn xsi:type=\"xsd:base64Binary\">QUJD</sha256_timestampReturn>"
                 "<signature>QUJD</signature>");
    { TimestampResponseParser untaken(body); }
    { StampResponseParser untaken(body); }
    TimestampResponseParser parser(body);
    int length = 0;
    // The array form matters: the token is an array and has to be released with delete[].
    std::unique_ptr<unsigned char[]> token(parser.getToken(length));
    ASSERT_TRUE(token);
    EXPECT_EQ(length, 3);
    // Starts at 9 so that the 0 below must have been written by the call. The token is given out
    // once; the second call finds none.
    int again = 9;
    EXPECT_EQ(parser.getToken(again), nullptr);
    EXPECT_EQ(again, 0);
}

} // namespace
} // namespace peltotsa::parser
