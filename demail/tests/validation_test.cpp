/*
 * Checks the rules that decide whether a De-Mail is well formed: which header fields a message
 * type needs, which names h= has to cover, how fields and line breaks are written, and when a
 * signature is required. The lower tests cover a single requirement and the list that gathers
 * them; the later ones run DeMailVerifier on messages parsed from memory and compare the exact
 * error texts and their order. The requirement list also prints to standard error, so the tests
 * capture that stream, either to compare it or to keep it out of the output.
 */
#include "peltodemail/DeMailVerifier.h"

#include "peltodemail/DeMail.h"
#include "peltodemail/HeaderHashingRequirementList.h"

#include "demail_test_util.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using demail::test::LogCapture;
using demail::test::parse;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Builds a message with one field per name, in the order given. Each value is "v" except for the
// message type, whose value selects the rules to apply; if that name is not in the list, `type`
// goes nowhere.
std::string fields(const std::vector<std::string>& names, const std::string& type)
{
    std::string text;
    for (const auto& name : names) {
        text += name + ": " + (name == "x-de-mail-message-type" ? type : "v") + "\r\n";
    }
    return text + "\r\nbody\r\n";
}

// A complete set for the type "normal": validation passes with just these names, and leaving out
// the sender or the subject makes it fail.
const std::vector<std::string> kNormal = {
    "x-de-mail-confirmation-of-dispatch", "x-de-mail-confirmation-of-receipt", "x-de-mail-confirmation-of-retrieve",
    "x-de-mail-authoritative", "x-de-mail-private", "x-de-mail-sender", "x-de-mail-chosen-recipient", "subject",
    "x-de-mail-auth-level", "x-de-mail-auth-mechanism", "date", "x-de-mail-message-id",
    "x-de-mail-originator-provider", "x-de-mail-message-type", "x-de-mail-integrity", "x-de-mail-actual-recipient",
    "x-de-mail-version"};
// A complete set for "identification". Unlike the normal set it has the signature certificate, and
// it lacks the authoritative, confirmation and auth fields.
const std::vector<std::string> kIdentification = {
    "x-de-mail-private", "x-de-mail-sender", "x-de-mail-chosen-recipient", "subject", "date",
    "x-de-mail-message-id", "x-de-mail-originator-provider", "x-de-mail-message-type", "x-de-mail-integrity",
    "x-de-mail-signature-certificate", "x-de-mail-actual-recipient", "x-de-mail-version"};

// Takes the names by value and so returns a changed copy; the shared constants stay as they are.
std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more)
{
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// A name that is not in the list changes nothing and raises no error, so a misspelt one would make
// a case test the complete set.
std::vector<std::string> without(std::vector<std::string> names, const std::string& name)
{
    std::erase(names, name);
    return names;
}

TEST(Requirement, IsSatisfiedByLevelAndMark)
{
    struct Case {
        int level;
        bool marked;
        bool satisfied;
    };
    // Level 0 means the header must be absent, 1 that it is optional, 2 that it must be present.
    // Values outside that range, such as 3 and -1, are not satisfied whether the header is marked
    // or not.
    for (const auto& c : std::vector<Case>{{0, false, true}, {0, true, false}, {1, false, true}, {1, true, true},
                                            {2, false, false}, {2, true, true}, {3, true, false}, {-1, false, false}}) {
        EXPECT_EQ(Requirement(c.level, c.marked).isSatisfied(), c.satisfied) << c.level << " " << c.marked;
    }
}

TEST(HeaderHashingRequirementList, ReportsUnmetAndUnknownNamesOnStandardError)
{
    // Given in the order b, a, c, while the report and getMissing below are expected to put a
    // before b.
    HeaderHashingRequirementList list({{"b", Requirement(2)}, {"a", Requirement(0)}, {"c", Requirement(1)}});
    EXPECT_TRUE(list.markHeader("a", false));
    // The result says whether the mark is acceptable: "a" has level 0, so marking it as absent is
    // fine and marking it as present is not. The two names after it are unknown, "B" because names
    // are compared with their case.
    EXPECT_FALSE(list.markHeader("a", true));
    EXPECT_FALSE(list.markHeader("x", true));
    EXPECT_FALSE(list.markHeader("B", true));
    CaptureStderr();
    // "a" fails because it is present and "b" because it was never marked; "c" is optional and
    // passes. Both failures are printed with the word MUST, also the one for a header that has to
    // be absent.
    EXPECT_FALSE(list.check());
    EXPECT_EQ(GetCapturedStderr(), "a: Requirement a>>MUST<<' was not met.\n"
                                   "b: Requirement b>>MUST<<' was not met.\n"
                                   "Unknown Header-Tags found in hashing-list:\n"
                                   "        - 'x'\n"
                                   "        - 'B'\n");
    EXPECT_EQ(list.getMissing(), (std::vector<std::string>{"a", "b"}));
    // Unknown names keep the order in which they were marked; sorting would have put "B" first.
    EXPECT_EQ(list.getUnknown(), (std::vector<std::string>{"x", "B"}));

    HeaderHashingRequirementList known({{"b", Requirement(2)}});
    known.markHeader("b", true);
    known.markHeader("x", true);
    CaptureStderr();
    // The argument says whether unknown names are tolerated: true accepts the list despite "x",
    // false rejects it. The two calls together print the unknown name once.
    EXPECT_TRUE(known.check(true));
    EXPECT_FALSE(known.check(false));
    EXPECT_EQ(GetCapturedStderr(), "Unknown Header-Tags found in hashing-list:\n        - 'x'\n");
}

TEST(HeaderHashingRequirementList, KnowsOnlyVersionOne)
{
    CaptureStderr();
    // The version is compared exactly, so a trailing blank makes it unknown. The list then stays
    // empty, and even "from" is refused as an unknown name.
    HeaderHashingRequirementList list("1.0 ");
    EXPECT_EQ(GetCapturedStderr(), "'1.0 ': unknown De-Mail version. Failed to populate HeaderHashingRequirementList."
                                   " All header tags will be invalid.");
    EXPECT_FALSE(list.markHeader("from", true));

    CaptureStderr();
    HeaderHashingRequirementList one("1.0");
    EXPECT_FALSE(one.check(true));
    const std::string report = GetCapturedStderr();
    // With nothing marked, the missing names are the required ones: 16, the same number that `all`
    // lists in ValidateIntegrityTokens. An added requirement changes both places.
    EXPECT_EQ(one.getMissing().size(), 16u) << report;
    EXPECT_EQ(one.getMissing().front(), "date");
}

// Each case gives the message type, the version and the errors expected in order, missing headers
// before unknown ones.
TEST(DeMailVerifier, ValidateHeadersForType)
{
    struct Case {
        const char* name;
        std::string message;
        std::string version;
        bool valid;
        std::vector<std::string> errors;
        const char* debug;
    };
    // A header that is present but forbidden for the type is also reported as "missing header", as
    // with x-de-mail-authoritative in a confirmation or x-de-mail-private-id in an identification.
    // The type and the version are compared exactly, capitals and blanks included. If either is
    // unsupported, that is the one error, with no list of headers after it.
    const std::vector<Case> cases = {
        {"complete normal", fields(kNormal, "normal"), "1.0", true, {}, "message is a 'normal' de-mail"},
        {"normal without sender, with unknown names", fields(with(without(kNormal, "x-de-mail-sender"), {"from", "to"}), "normal"),
         "1.0", false, {"missing header: x-de-mail-sender", "unknown header: from", "unknown header: to"},
         "message is a 'normal' de-mail"},
        {"confirmation that is authoritative", fields(with(kIdentification, {"x-de-mail-authoritative"}),
                                                      "confirmation of receipt"),
         "1.0", false, {"missing header: x-de-mail-authoritative"}, "message is a 'confirmation' de-mail"},
        {"identification", fields(kIdentification, "identification"), "1.0", true, {},
         "message is a 'ident confirmation' de-mail"},
        {"identification with private id", fields(with(kIdentification, {"x-de-mail-private-id"}), "identification"),
         "1.0", false, {"missing header: x-de-mail-private-id"}, "message is a 'ident confirmation' de-mail"},
        {"notification", fields(without(kIdentification, "x-de-mail-private"), "malware-notification"), "1.0", true,
         {}, "message is a 'notification' de-mail"},
        {"type with a capital", fields(kNormal, "Normal"), "1.0", false, {"unsupported de-mail type: Normal"}, nullptr},
        {"no type", fields({"from"}, ""), "1.0", false, {"unsupported de-mail type: "}, nullptr},
        {"version with a blank", fields(kNormal, "normal"), "1.0 ", false, {"unsupported de-mail version: 1.0 "},
         nullptr},
    };
    for (const auto& c : cases) {
        auto mail = parse(c.message);
        const LogCapture log("PeltoAPI_DEMAIL_VERIFIER");
        // An entry from before the call shows that errors are appended and the caller's vector is
        // not cleared.
        std::vector<std::string> errors = {"earlier"};
        // Standard error is captured to keep the requirement report out of the test output.
        // GoogleTest allows one capture at a time, so it has to be fetched before the next round
        // starts another.
        CaptureStderr();
        EXPECT_EQ(DeMailVerifier::validateHeadersForType(mail.get(), c.version, errors), c.valid) << c.name;
        GetCapturedStderr();
        std::vector<std::string> expected = {"earlier"};
        expected.insert(expected.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(errors, expected) << c.name;
        // The cases rejected for their type or version name no expected log message, so the log is
        // not checked for them.
        if (c.debug != nullptr) {
            EXPECT_TRUE(log.has(c.debug)) << c.name;
        }
    }
}

// Compares the text that ValidateHeadersForType captures and drops. One header missing gives one
// line, with no section for unknown names.
TEST(DeMailVerifier, AMissingHeaderIsReportedOnStandardError)
{
    auto mail = parse(fields(without(kNormal, "subject"), "normal"));
    std::vector<std::string> errors;
    CaptureStderr();
    EXPECT_FALSE(DeMailVerifier::validateHeadersForType(mail.get(), "1.0", errors));
    EXPECT_EQ(GetCapturedStderr(), "subject: Requirement subject>>MUST<<' was not met.\n");
}

TEST(DeMailVerifier, ValidateIntegrityTokens)
{
    // The cases below cut this text at fixed offsets: 9 is the end of "from:date", 20 the end of
    // "from:date:message-id" and 28 the end of that plus ":subject". Changing or reordering the
    // first four names means adjusting those numbers.
    const std::string all = "from:date:message-id:subject:reply-to:x-de-mail-authoritative:x-de-mail-private:"
                            "x-de-mail-sender:x-de-mail-chosen-recipient:x-de-mail-auth-mechanism:"
                            "x-de-mail-auth-level:x-de-mail-originator-provider:x-de-mail-message-type:"
                            "x-de-mail-version:x-de-mail-private-id:x-de-mail-message-id";
    struct Case {
        const char* name;
        std::string h;
        std::string version;
        bool valid;
        std::vector<std::string> errors;
    };
    // Names in h= may be folded across lines but are compared with their case, so "From" is
    // unknown and "from" is missing at the same time. Missing names come sorted, unknown ones in
    // the order of h=. For an unsupported version no names are known: that error comes first,
    // nothing is reported missing, and each name in h= is unknown.
    const std::vector<Case> cases = {
        {"all required", all, "1.0", true, {}},
        {"all required, folded", "from:date:\r\n message-id" + all.substr(20), "1.0", true, {}},
        {"all and the optional", all + ":x-de-mail-fetch-notify", "1.0", true, {}},
        {"an unknown name", all + ":to", "1.0", false, {"unknown integrity token: to"}},
        {"without subject", "from:date:message-id" + all.substr(28), "1.0", false,
         {"missing integrity token: subject"}},
        {"capitals", "From:Date" + all.substr(9), "1.0", false,
         {"missing integrity token: date", "missing integrity token: from", "unknown integrity token: From",
          "unknown integrity token: Date"}},
        {"another version, no h=", "", "2.0", false, {"unsupported de-mail version: 2.0"}},
        {"another version", "from", "1.1", false,
         {"unsupported de-mail version: 1.1", "unknown integrity token: from"}},
    };
    for (const auto& c : cases) {
        // An empty `h` leaves the tag out altogether, which is not the same as writing "h="
        // without names.
        const std::string integrity = c.h.empty() ? "a=sha256" : "a=sha256; h=" + c.h + "; b=x";
        auto mail = parse("x-de-mail-integrity: " + integrity + "\r\n\r\n");
        std::vector<std::string> errors;
        CaptureStderr();
        EXPECT_EQ(DeMailVerifier::validateIntegrityTokens(mail.get(), c.version, errors), c.valid) << c.name;
        GetCapturedStderr();
        EXPECT_EQ(errors, c.errors) << c.name;
    }
}

// Fields that a mail program reads otherwise than the reader, or that stand
// beside the covered one of a name: each makes validateHeaderFields fail
// with its reason; the parse itself stays as it is (the first field of a
// name wins, lines end at LF only).
TEST(DeMailVerifier, ValidateHeaderFields)
{
    // Covers from and subject, so a repeated Received is allowed while a second From is an error,
    // whatever its capitals. The integrity field itself may not occur twice either, although h=
    // does not name it.
    const std::string integrity = "X-De-Mail-Integrity: a=sha256; h=from:subject; b=x\r\n";
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> errors;
    };
    // The checks after the loop pick the case with the field behind the bare CR by its index, 7;
    // insert new cases after it or adjust that index.
    const std::vector<Case> cases = {
        {"plain", "From: a@example.org\r\nSubject: s\r\n" + integrity + "\r\nbody\r\n", {}},
        {"folded, LF line ends, an uncovered field twice",
         "Received: x\nReceived: y\nFrom: a@example.org\nSubject: s\n\tmore\n" + integrity + "\nbody", {}},
        {"a covered field twice", "From: a@example.org\r\nSubject: s\r\nFROM: m@example.org\r\n" + integrity + "\r\n",
         {"field occurs 2 times: from"}},
        {"the integrity field twice",
         "From: a@example.org\r\nSubject: s\r\n" + integrity + integrity + "\r\n",
         {"field occurs 2 times: x-de-mail-integrity"}},
        {"a blank before the colon",
         "From : m@example.org\r\nFrom: a@example.org\r\nSubject: s\r\n" + integrity + "\r\n",
         {"malformed field name: 'From '"}},
        {"a tab before the colon", "From\t: m@example.org\r\nFrom: a@example.org\r\nSubject: s\r\n" + integrity,
         {"malformed field name: 'From\t'"}},
        {"no colon", "From: a@example.org\r\nnothing here\r\nSubject: s\r\n" + integrity + "\r\n",
         {"header line without a colon: nothing here\r\n"}},
        {"a field hidden behind a bare CR",
         "To: b@example.org\rFrom: m@example.org\r\nFrom: a@example.org\r\nSubject: s\r\n" + integrity + "\r\n",
         {"CR without LF in the header"}},
        {"a bare CR as the empty line", "From: a@example.org\r\nSubject: s\r\n" + integrity + "\rX-Evil: 1\r\n",
         {"CR without LF in the header"}},
    };
    for (const auto& c : cases) {
        auto mail = parse(c.message);
        std::vector<std::string> errors;
        // Success and an empty error list have to go together: a case is valid exactly if it
        // expects no errors.
        EXPECT_EQ(DeMailVerifier::validateHeaderFields(mail.get(), errors), c.errors.empty()) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
    }
    // The reader's own view is unchanged: the first From wins, and the
    // field behind the bare CR stays inside To.
    auto hidden = parse(cases[7].message);
    EXPECT_EQ(hidden->getHeaderValue("from"), "a@example.org");
    EXPECT_EQ(hidden->getHeaderValue("to"), "b@example.org\rFrom: m@example.org");
    // To, From, Subject and the integrity field. The text behind the bare CR does not count as a
    // fifth.
    EXPECT_EQ(hidden->getHeaderFields().size(), 4u);
    std::vector<std::string> errors;
    // Without a mail the check fails and does not dereference the null pointer.
    EXPECT_FALSE(DeMailVerifier::validateHeaderFields(nullptr, errors));
}

TEST(DeMailVerifier, ValidateLinebreaksLeavesTheStreamAtTheRangeStart)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // A CR and an LF are valid only as a pair, so a CR at the very end and the first CR of
    // "\r\r\n" both fail. Empty text has no bad line break and passes.
    const std::vector<Case> cases = {{"a\r\nb\r\n", true}, {"a\nb", false}, {"a\r", false}, {"", true},
                                     {"\nx", false},       {"a\r\r\n", false}, {"\r\n", true}};
    // Eight bytes with bad line breaks, placed before and after the text. Since they begin with an
    // LF, a check that read past the end of the range would take the final CR of "a\r" for a
    // proper CR LF and wrongly accept it.
    const std::string junk = "\n\r\rjunk\n";
    for (const auto& c : cases) {
        std::istringstream whole(c.text);
        EXPECT_EQ(DeMailVerifier::validateLinebreaks(&whole, -1, -1), c.valid) << c.text;
        // tellg gives -1 on a failed stream, so a position of 0 also proves that the failure left
        // by reading to the end was cleared.
        EXPECT_EQ(static_cast<long>(whole.tellg()), 0) << c.text;

        // The same text as a range between bad line breaks.
        std::istringstream box(junk + c.text + junk);
        const auto start = static_cast<long>(junk.size());
        // The end is exclusive: for the 6 bytes of "a\r\nb\r\n" the range is 8 to 14. For the
        // empty text start and end are equal, and the range is valid.
        EXPECT_EQ(DeMailVerifier::validateLinebreaks(&box, start, start + static_cast<long>(c.text.size())), c.valid)
            << c.text;
        EXPECT_TRUE(box.good()) << c.text;
        EXPECT_EQ(static_cast<long>(box.tellg()), start) << c.text;
    }
    // Read to the end of the data: the stream is still usable afterwards.
    std::istringstream stream("a\r\nb\r\n");
    // Offset 3 is the 'b', and the end lies far beyond the 6 bytes. The stream has to be cleared
    // and set back to 3, or the read after it would not return 'b'.
    EXPECT_TRUE(DeMailVerifier::validateLinebreaks(&stream, 3, 1000));
    EXPECT_EQ(stream.get(), 'b');
}

TEST(DeMailVerifier, ShouldBeSigned)
{
    struct Case {
        std::string type;
        std::string authoritative;
        bool must;
    };
    // The confirmation types, "malware-acknowledge" and "identification" need a signature by their
    // type alone; "normal" needs one only with x-de-mail-authoritative set to "yes". Both values
    // are compared with their case, so "Yes" and "Identification" do not count.
    const std::vector<Case> cases = {
        {"confirmation of dispatch", "", true}, {"confirmation of receipt", "", true},
        {"confirmation of retrieve", "", true}, {"malware-acknowledge", "", true},
        {"identification", "", true},          {"normal", "yes", true},
        {"normal", "Yes", false},              {"normal", "", false},
        {"Identification", "", false},         {"notification", "no", false},
    };
    for (const auto& c : cases) {
        std::string message = "x-de-mail-message-type: " + c.type + "\r\n";
        // An empty value leaves the field out, so those cases test a message without it, not one
        // with an empty field.
        if (!c.authoritative.empty()) message += "x-de-mail-authoritative: " + c.authoritative + "\r\n";
        auto mail = parse(message + "\r\n");
        EXPECT_EQ(DeMailVerifier::shouldBeSigned(mail.get()), c.must) << c.type << "/" << c.authoritative;
    }
    // No mail means no signature is required; the null pointer is accepted.
    EXPECT_FALSE(DeMailVerifier::shouldBeSigned(nullptr));
}

} // namespace
