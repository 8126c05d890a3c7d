// The signing procedures against a main library that records each call
// (fakes/fake_main.c) and a reader side without signing functions.

#include "peltoapiext/Pkcs7data.h"
#include "peltoapiext/SignatureDescriptor.h"
#include "peltoapiext/SignatureProvider.h"

#include "fake_main.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

namespace peltoapi::core {
namespace {

// Returns the call record inside the main library. The path goes from the executable's folder to
// its sibling "lib", and RTLD_NOLOAD yields a handle only if that library is already loaded, so
// the tests read the same copy the provider calls. The lookup runs once; without a record the
// program aborts instead of dereferencing null.
FakeCall& lastCall()
{
    static FakeCall* const call = [] {
        void* lib = dlopen((std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "lib" /
                            "libpeltoapi.so")
                               .c_str(),
                           RTLD_NOW | RTLD_NOLOAD);
        auto get = reinterpret_cast<FakeCall* (*)()>(dlsym(lib, "fake_last_call"));
        return get != nullptr ? get() : nullptr;
    }();
    if (call == nullptr) std::abort();
    return *call;
}

// Each test gets a new provider and descriptor, but the call record belongs to the process and
// would carry over from one test to the next if SetUp did not clear it.
class Signing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Zeroing also sets the answers the library will give: result 0 means success, and an
        // empty function name means that no signing function was called.
        std::memset(&lastCall(), 0, sizeof(FakeCall));
        descriptor.setReason("Freigabe");
        descriptor.setLocation("Köln");
        // The same number is expected in the record's hash field after signing.
        descriptor.setSignatureHashAlgo(3);
    }

    // The values here come back in the checks: index 4 as the certificate the library is told to
    // use, "Max M." as signer, and the parts of the two names as the text of placeholders. The
    // validity defaults keep the certificate valid, so that only the tests that change them meet
    // the date check.
    static CCertificate certificate(const char* validFrom = "2020.01.01 00:00:00",
                                    const char* validTo = "2999.01.01 00:00:00")
    {
        return CCertificate(4, "CN=Max Mustermann, O=Firma GmbH, OU=IT, E=max@example.org",
                            "Max M.", "CN=Test CA", validFrom, validTo, "AB CD", "0A1B", false);
    }

    // Size and text size are fixed; tests vary only what they later look for in the records, and 9
    // differs from the 8 that a background record gets.
    static std::unique_ptr<CSignatureFormFieldElement> element(const std::string& id, const std::string& content,
                                                               int x = 1, int y = 2)
    {
        auto e = std::make_unique<CSignatureFormFieldElement>();
        e->setFieldId(id);
        e->setContent(content);
        e->setXPosition(x);
        e->setYPosition(y);
        e->setWidth(30);
        e->setHeight(10);
        e->setTextSize(9);
        return e;
    }

    CSignatureProvider provider;
    CSignatureDescriptor descriptor;
};

TEST_F(Signing, CertificateOutsideItsValidityIsRefusedFirst)
{
    // Two seconds ago, written in local time, catches a wrong time zone: in a zone one hour ahead
    // of UTC, the same text read as UTC would lie almost an hour in the future and the certificate
    // would still pass.
    const std::time_t past = std::time(nullptr) - 2;
    std::tm tm{};
    localtime_r(&past, &tm);
    char expired[32];
    std::strftime(expired, sizeof expired, "%Y.%m.%d %H:%M:%S", &tm);

    // With a time stamp requested, a validity check placed after the address is handed over would
    // leave a trace in tsUrl.
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kTimestamped);
    descriptor.setTimestampURL("http://127.0.0.1:1/tsa");
    // The first certificate has just expired, the second does not start until 2999; both ends of
    // the period give the same code.
    for (const auto& cert : {certificate("2020.01.01 00:00:00", expired), certificate("2999.01.01 00:00:00")}) {
        const auto status = provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr);
        EXPECT_EQ(status.getErrorCode(), 8002);
        EXPECT_STREQ(lastCall().function, "");
        EXPECT_STREQ(lastCall().tsUrl, ""); // nothing happened before the refusal
    }
    // The cast selects the constructor that takes a pointer. Built from null, the certificate has
    // no validity times, and that does not count as being outside them; a null certificate
    // pointer, in contrast, is an error of its own.
    const CCertificate noTimes(static_cast<const CCertificate*>(nullptr));
    EXPECT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &noTimes, nullptr).getErrorCode(), 0);
    EXPECT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, nullptr, nullptr).getErrorCode(),
              PELTO_E_CERT_NOT_FOUND);
}

TEST_F(Signing, PropertyBitsChooseTheKindInOrder)
{
    // Pairs of bits show the precedence: 0x01 wins over 0x40, and 0x40 over 0x08. Whatever has
    // none of these three, including 0 and 0x02, ends as a detached signature.
    const std::pair<int, const char*> cases[] = {
        {0x01 | 0x40, "SignPDFDocument2008"}, {0x40 | 0x08, "SignTIFFDocument"},
        {0x08, "SignDocumentEnveloped2008"},  {0x10, "SignDocumentDetached2008"},
        {0, "SignDocumentDetached2008"},      {0x02, "SignDocumentDetached2008"},
    };
    const auto cert = certificate();
    for (const auto& [bits, function] : cases) {
        descriptor.setProperties(bits);
        const auto status = provider.SignDocument("in", "out", &descriptor, &cert, nullptr);
        EXPECT_EQ(status.getErrorCode(), 0) << bits;
        EXPECT_STREQ(lastCall().function, function) << bits;
        EXPECT_EQ(lastCall().index, 4) << bits;
        EXPECT_EQ(lastCall().hash, 3) << bits;
        EXPECT_EQ(lastCall().sessionGiven, 0) << bits;
    }
}

TEST_F(Signing, LibraryCodesPassUnchangedAndSessionsOnlyWhenOpen)
{
    auto cert = certificate();
    descriptor.setProperties(0);
    unsigned long dummy = 0;
    CSignSession open;
    // The session only has to be open for this test, so the address of a local variable serves as
    // its handle. Certificate and handle are declared before the session and therefore outlive it.
    open.openSession(&cert, &dummy);
    lastCall().result = -3050;
    EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, &open).getErrorCode(), -3050);
    EXPECT_EQ(lastCall().sessionGiven, 1);
    // The record keeps the answer set above, so it has to be put back to success before the next
    // call.
    lastCall().result = 0;
    // A session object that was not opened is treated like none: the call still succeeds, but the
    // library receives no session.
    CSignSession closed;
    EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, &closed).getErrorCode(), 0);
    EXPECT_EQ(lastCall().sessionGiven, 0);
}

TEST_F(Signing, VisibleSignatureHandsTheLayoutAsRecords)
{
    // Background and signature have setters of their own and do not become records here. The five
    // added elements do, in the order they are added, which is why the checks below can use fixed
    // indexes.
    auto layout = std::make_unique<CSignatureFormField>();
    auto background = element("bg", "/usr/share/zorvalis/bg.png", 0, 0);
    layout->setBackground(std::move(background));
    layout->setSignature(element("sig", ""));
    // Lower case on purpose: placeholders are recognised whatever their case, and this one yields
    // "Test CA", the common name from the issuer text "CN=Test CA".
    layout->addElement(element("issuer", "cert:issuer", 5, 6));
    layout->addElement(element("date", "SIG:DATE"));
    // Longer than a record's content holds, so only the first 255 bytes are expected to arrive.
    layout->addElement(element("long", std::string(300, 'x')));
    layout->addElement(element("mail", "CERT:EMAIL"));
    // Two-byte characters from the first byte on: byte 255 would be the
    // first half of one, which is left out whole.
    layout->addElement(element("umlauts", [] {
        std::string text;
        for (int i = 0; i < 150; ++i) text += "ü";
        return text;
    }()));
    descriptor.setFormfields(std::move(layout));
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kVisible);
    descriptor.setFormfieldOrigin(AbsoluteTopLeft, 50, 60, 200, 80);
    const auto cert = certificate();

    // The page number counts only for PageInPageNumber, where it starts at 1 while the library
    // counts from 0: 3 becomes 2. The 7 is ignored for the first page, which is 0, and for the
    // last, which is -1.
    const std::pair<std::pair<int, int>, int> pages[] = {
        {{FirstPage, 7}, 0}, {{LastPage, 7}, -1}, {{PageInPageNumber, 1}, 0}, {{PageInPageNumber, 3}, 2}};
    for (const auto& [choice, expected] : pages) {
        descriptor.setFormfieldPage(choice.first, choice.second);
        ASSERT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(), 0);
        EXPECT_EQ(lastCall().page, expected);
    }

    // The record holds the last turn of the loop above, made with page 2. The position, size and
    // anchor come from the form field's origin, not from its elements.
    const FakeCall& call = lastCall();
    EXPECT_STREQ(call.function, "SignPDFDocumentVisible2008");
    EXPECT_EQ(call.anchor, AbsoluteTopLeft);
    EXPECT_EQ(call.x, 50);
    EXPECT_EQ(call.y, 60);
    EXPECT_EQ(call.width, 200);
    EXPECT_EQ(call.height, 80);
    EXPECT_STREQ(call.signer, "Max M.");
    EXPECT_STREQ(call.reason, "Freigabe");
    EXPECT_STREQ(call.location, "Köln");
    EXPECT_EQ(call.bgPresent, 1);
    EXPECT_STREQ(call.bgImage, "/usr/share/zorvalis/bg.png");
    // This must stop the test on a mismatch, since the lines below index the records.
    ASSERT_EQ(call.nrecs, 5);
    EXPECT_STREQ(call.recs[0].content, "Test CA");
    EXPECT_EQ(call.recs[0].x, 5);
    EXPECT_EQ(call.recs[0].y, 6);
    // Elements keep their own offsets, 5 and 6, but get anchor 1 and page 0, even though the call
    // itself names page 2 and another anchor.
    EXPECT_EQ(call.recs[0].anchor, 1);
    EXPECT_EQ(call.recs[0].page, 0);
    EXPECT_EQ(call.recs[0].textSize, 9);
    EXPECT_STREQ(call.recs[0].name, "");
    // The signing time is not known in advance, so only its form is checked, such as 01.02.2024
    // 13:45:00.
    EXPECT_TRUE(std::regex_match(call.recs[1].content, std::regex(R"(\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2})")))
        << call.recs[1].content;
    EXPECT_EQ(std::string(call.recs[2].content), std::string(255, 'x'));
    EXPECT_STREQ(call.recs[3].content, "max@example.org");
    // 127 characters of two bytes make 254 bytes; the 128th would need bytes 255 and 256, one more
    // than fits.
    std::string umlauts;
    for (int i = 0; i < 127; ++i) umlauts += "ü";
    EXPECT_EQ(std::string(call.recs[4].content), umlauts);
}

TEST_F(Signing, VisibleWithoutSignatureElementSignsInvisibly)
{
    // The layout has an element but no signature, so the visible bit alone is not enough: the
    // plain PDF function is called, and signer and reason still reach it.
    auto layout = std::make_unique<CSignatureFormField>();
    layout->addElement(element("dn", "CERT:DN"));
    descriptor.setFormfields(std::move(layout));
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kVisible);
    const auto cert = certificate();
    ASSERT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(), 0);
    EXPECT_STREQ(lastCall().function, "SignPDFDocument2008");
    EXPECT_STREQ(lastCall().signer, "Max M.");
    EXPECT_STREQ(lastCall().reason, "Freigabe");
}

TEST_F(Signing, BackgroundAloneOrNothingAtAll)
{
    const auto cert = certificate();
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kVisible);

    // A background with an empty path still counts as present. The library then gets a record
    // pointer with a count of 0, which differs from the layout below, where there is neither
    // background nor element and no pointer is given.
    auto onlyBackground = std::make_unique<CSignatureFormField>();
    onlyBackground->setBackground(element("bg", ""));
    onlyBackground->setSignature(element("sig", ""));
    descriptor.setFormfields(std::move(onlyBackground));
    ASSERT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(), 0);
    EXPECT_EQ(lastCall().nrecs, 0);
    EXPECT_EQ(lastCall().recsGiven, 1);
    EXPECT_EQ(lastCall().bgPresent, 1);
    EXPECT_STREQ(lastCall().bgImage, "");

    auto bare = std::make_unique<CSignatureFormField>();
    bare->setSignature(element("sig", ""));
    // Replaces the layout in the descriptor; everything else stays, so the changed flags can only
    // come from the missing background.
    descriptor.setFormfields(std::move(bare));
    ASSERT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(), 0);
    EXPECT_EQ(lastCall().nrecs, 0);
    EXPECT_EQ(lastCall().recsGiven, 0);
    EXPECT_EQ(lastCall().bgPresent, 0);
}

TEST_F(Signing, TimestampAddressGoesFirst)
{
    const auto cert = certificate();
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kTimestamped);
    // The address has to reach the library unchanged, port and path included.
    descriptor.setTimestampURL("http://127.0.0.1:3180/tsa");
    ASSERT_EQ(provider.SignDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(), 0);
    EXPECT_STREQ(lastCall().tsUrl, "http://127.0.0.1:3180/tsa");
}

// A time-stamped signature is made with its time stamp or not at all: an
// address the library refuses, or none, ends the call before anything is
// signed, with the library's code.
TEST_F(Signing, RefusedTimestampAddressEndsTheCallBeforeSigning)
{
    const auto cert = certificate();
    struct Case {
        int properties;
        const char* url;
        int refusal; // what setTsServerUrl answers
    };
    constexpr int kTimestamped = CSignatureDescriptor::kTimestamped;
    // One row for each kind of signature, the third being detached because it has no kind bit. The
    // last row sets no refusal, so its error can only come from the provider's own check of the
    // empty address.
    const Case cases[] = {
        {CSignatureDescriptor::kPdfEmbedded | kTimestamped, "ftp://127.0.0.1/tsa", PELTO_E_TSA_URL},
        {CSignatureDescriptor::kEnveloped | kTimestamped, "ftp://127.0.0.1/tsa", PELTO_E_TSA_URL},
        {kTimestamped, "http://127.0.0.1/tsa", PELTO_E_NOT_SUPPORTED},
        {CSignatureDescriptor::kTiffEmbedded | kTimestamped, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        // Clearing comes before setting tsResult, which it would otherwise wipe out, and it
        // removes the call count of the previous case.
        std::memset(&lastCall(), 0, sizeof(FakeCall));
        lastCall().tsResult = c.refusal;
        descriptor.setProperties(c.properties);
        descriptor.setTimestampURL(c.url);
        // An empty address gives the same code as one the library finds invalid, but the library
        // is not asked, so the count of calls stays 0.
        const int expected = *c.url == '\0' ? PELTO_E_TSA_URL : c.refusal;
        EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, nullptr).getErrorCode(), expected);
        EXPECT_STREQ(lastCall().function, "");
        EXPECT_EQ(lastCall().tsCalls, *c.url == '\0' ? 0 : 1);
    }
}

// The PDF time stamp in three steps refuses what it cannot do before the
// library prepares a signature: a digest its two steps do not take, an
// address that is no http(s) address with a path. What the library answers
// then (this one has no GetPDFSignature) is the result.
TEST_F(Signing, PdfTimestampRefusesBeforeThePreparedSignature)
{
    const auto cert = certificate();
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kTimestamped);
    struct Case {
        int hash;
        const char* url;
        int code;
    };
    // Each refused row has a single fault. Digests 2, 5 and -1 come with a good address, while the
    // bad addresses come with digests 1, 0 and 4, which pass the digest check: one lacks the
    // scheme, one uses ftp, one has no path. The last row passes both checks and gets as far as
    // the library.
    const Case cases[] = {
        {2, "http://127.0.0.1:3180/tsa", ZV_STATUS_DIGEST},  {5, "http://127.0.0.1:3180/tsa", ZV_STATUS_DIGEST},
        {-1, "http://127.0.0.1:3180/tsa", ZV_STATUS_DIGEST}, {1, "127.0.0.1:3180/tsa", ZV_STATUS_TSA_URL},
        {0, "ftp://127.0.0.1/tsa", ZV_STATUS_TSA_URL},       {4, "http://127.0.0.1:3180", ZV_STATUS_TSA_URL},
        {3, "http://127.0.0.1:3180/tsa", PELTO_E_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hash) + " " + c.url);
        descriptor.setSignatureHashAlgo(c.hash);
        descriptor.setTimestampURL(c.url);
        EXPECT_EQ(provider.TimestampDocument("in.pdf", "out.pdf", &descriptor, &cert, nullptr).getErrorCode(),
                  c.code);
    }
}

TEST_F(Signing, CardModeWithoutReaderFunctions)
{
    // In this mode signing goes to the reader side, which has no signing functions here. A request
    // with a time stamp ends with 8003, the four kinds without one with 8004.
    provider.setSSLActive(true);
    ASSERT_TRUE(provider.getSSLActive());
    const auto cert = certificate();
    descriptor.setProperties(CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kTimestamped);
    EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, nullptr).getErrorCode(), 8003);
    for (int bits : {0x01, 0x40, 0x08, 0}) {
        descriptor.setProperties(bits);
        EXPECT_EQ(provider.SignDocument("in", "out", &descriptor, &cert, nullptr).getErrorCode(), 8004) << bits;
    }
    // There is no fallback: the main library is not called for signing after the reader side
    // fails.
    EXPECT_STREQ(lastCall().function, "");
}

TEST_F(Signing, Companions)
{
    const auto cert = certificate();
    EXPECT_EQ(provider.CreateDetachedSignature("/in/x.doc", &cert).getErrorCode(), 0);
    EXPECT_STREQ(lastCall().function, "SignDocumentDetached");
    // The caller names no output file; the path is the input with ".p7s" appended, and the old
    // extension stays.
    EXPECT_STREQ(lastCall().out, "/in/x.doc.p7s");
    EXPECT_TRUE(provider.ConvertImage("a.tif", "a.tif.pdf"));
    // The library's code is reduced to a bool here: 0 is true, and this error code is false.
    lastCall().result = -3033;
    EXPECT_FALSE(provider.ConvertImage("a.tif", "a.tif.pdf"));

    // Known identifiers become names, while unknown and empty ones come back as they are, so a
    // caller can show the result in either case.
    EXPECT_EQ(CSignatureProvider::decodeHashAlgoOID("2.16.840.1.101.3.4.2.3"), "SHA512");
    EXPECT_EQ(CSignatureProvider::decodeHashAlgoOID("1.3.14.3.2.26"), "SHA1");
    EXPECT_EQ(CSignatureProvider::decodeHashAlgoOID("1.2.3"), "1.2.3");
    EXPECT_EQ(CSignatureProvider::decodeHashAlgoOID(""), "");
}

TEST_F(Signing, FormFieldsGetTheBackgroundFirst)
{
    auto layout = std::make_unique<CSignatureFormField>();
    // Set before the other element here, but its place as record 0 matters to the library call:
    // this path passes the background as a record instead of as a separate image.
    layout->setBackground(element("bg", "bild.png"));
    layout->addElement(element("dn", "CERT:DN"));
    descriptor.setFormfields(std::move(layout));
    descriptor.setFormfieldOrigin(AbsoluteBottomRight, 10, 20, 100, 40);
    const auto cert = certificate();
    ASSERT_EQ(provider.processFormFields("in.pdf", "ignored", &descriptor, &cert, nullptr, 2), 0);
    const FakeCall& call = lastCall();
    ASSERT_EQ(call.nrecs, 2);
    EXPECT_EQ(call.recs[0].kind, 1);
    // The record's name is built from a fixed prefix, 14 digits and the element's id; the digits
    // vary, so only their number is checked.
    EXPECT_TRUE(std::regex_match(call.recs[0].name, std::regex(R"(halvornform\d{14}bg)"))) << call.recs[0].name;
    EXPECT_STREQ(call.recs[0].content, "bild.png");
    // The element was created with x 1 and text size 9, so the 0 and 8 show that a background
    // record does not take these values from it.
    EXPECT_EQ(call.recs[0].x, 0);
    EXPECT_EQ(call.recs[0].textSize, 8);
    EXPECT_EQ(call.recs[1].kind, 0);
    // CERT:DN puts in only the common name, not the whole subject text of the certificate.
    EXPECT_STREQ(call.recs[1].content, "Max Mustermann");
    // The page is the last argument of processFormFields and is passed on as given, without the
    // shift from 1 to 0 that the descriptor's page number gets.
    EXPECT_EQ(call.recs[1].page, 2);
    EXPECT_EQ(call.recs[1].anchor, AbsoluteBottomRight);
    EXPECT_EQ(call.x, 10);

    // A descriptor without form fields is no error: there is nothing to place, and the answer is
    // 0.
    CSignatureDescriptor empty;
    EXPECT_EQ(provider.processFormFields("in.pdf", "", &empty, &cert, nullptr, 0), 0);
}

// Gives each test an empty place for real files, since these calls read content from disk. The
// folder name holds the process id, so test programs running at the same time do not remove each
// other's files.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("ZV_TEST_TMP");
        dir = std::filesystem::path(base != nullptr ? base : "/tmp") /
              ("signing-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& content)
    {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // file before the path is returned to a caller that reads it.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

TEST_F(Files, PdfByNameAndContent)
{
    // Name and content must both fit, and case is ignored in both: "A.PDF" with "%pdf-1.4" passes.
    // A right name with other content, a right start under another name, and a file shorter than
    // the mark are all refused.
    const std::pair<std::pair<const char*, const char*>, bool> cases[] = {
        {{"a.pdf", "PK\x03\x04"}, false}, {{"a.txt", "%PDF-1.7"}, false},
        {{"b.pdf", "%PD"}, false},         {{"A.PDF", "%pdf-1.4"}, true},
        {{"noext", "%PDF-1.7"}, false},
    };
    for (const auto& [file, expected] : cases) {
        EXPECT_EQ(CSignatureProvider::isPDFDocument(write(file.first, file.second)), expected) << file.first;
    }
    EXPECT_FALSE(CSignatureProvider::isPDFDocument((dir / "missing.pdf").string()));
}

TEST_F(Files, Pkcs7ContentIsExtracted)
{
    // The original name is the file's own name without ".p7m" and without its folder. The content
    // is what follows "P7:".
    const CPkcs7data data(write("contract.pdf.p7m", "P7:Vertragstext"));
    EXPECT_EQ(data.getOriginalFilename(), "contract.pdf");
    EXPECT_TRUE(data.isEnveloped());
    ASSERT_TRUE(data.writeData((dir / "out").string()));
    std::ifstream in(dir / "out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Vertragstext");

    const CPkcs7data missing((dir / "missing.p7m").string());
    EXPECT_FALSE(missing.isEnveloped());
    // A failed extraction must not leave an empty output file behind that could pass for a
    // document.
    EXPECT_FALSE(missing.writeData((dir / "out2").string()));
    EXPECT_FALSE(std::filesystem::exists(dir / "out2"));

    // The extension alone does not decide: this file exists and ends in ".p7m", but its content is
    // not recognised.
    const CPkcs7data plain(write("plain.p7m", "not enveloped"));
    EXPECT_FALSE(plain.isEnveloped());
}

} // namespace
} // namespace peltoapi::core
