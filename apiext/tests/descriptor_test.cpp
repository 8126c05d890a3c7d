// Signature descriptor with its visible layout; verification input and
// options.

#include <peltoapiext/InputDescriptor.h>
#include <peltoapiext/SignatureDescriptor.h>
#include <peltoapiext/VerificationDescriptor.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using peltoapi::core::CInputDescriptor;
using peltoapi::core::CSignatureDescriptor;
using peltoapi::core::CSignatureFormField;
using peltoapi::core::CSignatureFormFieldElement;
using peltoapi::core::CVerificationDescriptor;

// Sets only the id and the content; the other values keep their defaults. The caller owns the
// element and hands it on to a form field.
std::unique_ptr<CSignatureFormFieldElement> element(const std::string& id, const std::string& content)
{
    auto e = std::make_unique<CSignatureFormFieldElement>();
    e->setFieldId(id);
    e->setContent(content);
    return e;
}

// Makes a layout with a background, a signature and the given number of text elements, "text0"
// onwards. Only the text elements count in getElementCount, so layout(2) reports 2 and layout(0)
// is empty for the iteration.
std::unique_ptr<CSignatureFormField> layout(int texts)
{
    auto f = std::make_unique<CSignatureFormField>();
    f->setBackground(element("bgimage", "/srv/zorvalis/bg.png"));
    f->setSignature(element("signature", ""));
    for (int i = 0; i < texts; ++i) f->addElement(element("text" + std::to_string(i), "CERT:DN"));
    return f;
}

// Most properties are single bits: 0x01 PDF, 0x02 visible, 0x04 timestamped, 0x08 enveloped, 0x40
// TIFF. The timestamp-only and ignore answers are stricter and fail when other bits join in: 0x10
// alone is a timestamp, but 0x14 is not, and for 0x30 neither of the two holds.
TEST(SignatureDescriptor, PropertyTests)
{
    struct Case {
        int properties;
        bool pdf, visible, timestamped, enveloped, timestampOnly, ignore, tiff;
    };
    const Case cases[] = {
        {0x14, false, false, true, false, false, false, false},
        {0x10, false, false, false, false, true, false, false},
        {0x05, true, false, true, false, false, false, false},
        {0x07, true, true, true, false, false, false, false},
        {0x08, false, false, false, true, false, false, false},
        {0x20, false, false, false, false, false, true, false},
        {0x30, false, false, false, false, false, false, false},
        {0x44, false, false, true, false, false, false, true},
    };
    CSignatureDescriptor d;
    // One descriptor goes through all cases, so setProperties must replace the old bits: after
    // 0x07, the case 0x08 may no longer report PDF or visible.
    for (const auto& c : cases) {
        d.setProperties(c.properties);
        SCOPED_TRACE(c.properties);
        EXPECT_EQ(d.isPdfEmbeddedSignature(), c.pdf);
        EXPECT_EQ(d.isVisibleSignature(), c.visible);
        EXPECT_EQ(d.isTimestampedSignature(), c.timestamped);
        EXPECT_EQ(d.isEnvelopedSignature(), c.enveloped);
        EXPECT_EQ(d.isTimestamp(), c.timestampOnly);
        EXPECT_EQ(d.isIgnore(), c.ignore);
        EXPECT_EQ(d.isTiffEmbeddedSignature(), c.tiff);
    }
}

// Copies own separate layouts; each is deleted once (the sanitizer checks).
TEST(SignatureDescriptor, CopiesGetTheirOwnLayout)
{
    // Held by pointer so that it can be destroyed half-way, while the copies are still in use.
    auto original = std::make_unique<CSignatureDescriptor>();
    original->setProperties(0x07);
    original->setReason("Freigabe");
    original->setLocation("Köln");
    // The arguments are anchor, x, y, width and height; the page call after it takes the page id
    // first and then the page number.
    original->setFormfieldOrigin(2, 10, 20, 200, 80);
    original->setFormfieldPage(2, 3);
    original->setFormfields(layout(2));
    original->setTimestampURL("http://127.0.0.1:8080/tsa");
    original->setUsername("user");
    original->setAccountID("account");
    original->setPassword("geheim");
    original->setShowAdobeLayer(true);
    original->setSignatureHashAlgo(4);

    CSignatureDescriptor copy(*original);
    CSignatureDescriptor assigned;
    // The target already owns a layout of five texts. Assignment has to release it and take a copy
    // of the original's two, which the count below confirms.
    assigned.setFormfields(layout(5));
    assigned = *original;

    for (const CSignatureDescriptor* d : {&copy, &assigned}) {
        EXPECT_EQ(d->getProperties(), 0x07);
        EXPECT_EQ(d->getReason(), "Freigabe");
        EXPECT_EQ(d->getLocation(), "Köln");
        EXPECT_EQ(d->getFormfieldAnchor(), 2);
        EXPECT_EQ(d->getFormfieldXOrigin(), 10);
        EXPECT_EQ(d->getFormfieldYOrigin(), 20);
        EXPECT_EQ(d->getFormfieldBoxWidth(), 200);
        EXPECT_EQ(d->getFormfieldBoxHeight(), 80);
        EXPECT_EQ(d->getPageID(), 2);
        EXPECT_EQ(d->getPageNumber(), 3);
        EXPECT_EQ(d->getTimestampURL(), "http://127.0.0.1:8080/tsa");
        EXPECT_EQ(d->getUsername(), "user");
        EXPECT_EQ(d->getAccountID(), "account");
        EXPECT_EQ(d->getPassword(), "geheim");
        EXPECT_TRUE(d->isShowAdobeLayer());
        EXPECT_EQ(d->getSignatureHashAlgo(), 4);
        ASSERT_NE(d->getFormfields(), nullptr);
        // Different addresses for the layout and for the background inside it show that the copy
        // goes down to the elements and does not stop at the outer object.
        EXPECT_NE(d->getFormfields(), original->getFormfields());
        EXPECT_NE(d->getFormfields()->getBackground(), original->getFormfields()->getBackground());
        EXPECT_EQ(d->getFormfields()->getElementCount(), 2);
        EXPECT_EQ(d->getFormfields()->getBackground()->getContent(), "/srv/zorvalis/bg.png");
    }

    // Writing through the copy must leave the original's background as it was.
    copy.getFormfields()->getBackground()->setContent("changed");
    EXPECT_EQ(original->getFormfields()->getBackground()->getContent(), "/srv/zorvalis/bg.png");
    original.reset();
    EXPECT_EQ(assigned.getFormfields()->getSignature()->getFieldId(), "signature");

    // An assignment that released its own layout before copying would have nothing left to copy
    // here.
    assigned = assigned;
    EXPECT_EQ(assigned.getFormfields()->getElementCount(), 2);

    CSignatureDescriptor withoutLayout;
    // Assigning from a descriptor without a layout must drop the existing one, leaving null and
    // not the old two elements.
    assigned = withoutLayout;
    EXPECT_EQ(assigned.getFormfields(), nullptr);
}

// The anchor 3 and the page id 2 survive, while position, box size and page number go back to 0.
// Someone who clears the layout and sets a new one must therefore set the origin and the page
// number again.
TEST(SignatureDescriptor, ClearFormfieldsKeepsAnchorAndPageId)
{
    CSignatureDescriptor d;
    d.setFormfieldOrigin(3, 1, 2, 3, 4);
    d.setFormfieldPage(2, 7);
    d.setFormfields(layout(1));
    d.clearFormfields();
    EXPECT_EQ(d.getFormfields(), nullptr);
    EXPECT_EQ(d.getFormfieldAnchor(), 3);
    EXPECT_EQ(d.getPageID(), 2);
    EXPECT_EQ(d.getFormfieldXOrigin(), 0);
    EXPECT_EQ(d.getFormfieldYOrigin(), 0);
    EXPECT_EQ(d.getFormfieldBoxWidth(), 0);
    EXPECT_EQ(d.getFormfieldBoxHeight(), 0);
    EXPECT_EQ(d.getPageNumber(), 0);
}

// A content is a placeholder only when the whole text matches, in any letter case. "CERT:DN " with
// a trailing space and "Signer CERT:DN" both give 0, the value for ordinary text.
TEST(SignatureFormField, ContentIds)
{
    const std::pair<const char*, int> cases[] = {
        {"CERT:DN", 1},        {"Cert:Dn", 1},       {"CERT:SERIAL", 2},      {"cert:issuer", 3},
        {"CERT:ORG", 4},       {"CERT:OU", 5},       {"CERT:EMAIL", 6},       {"CERT:FINGERPRINT", 7},
        {"SIG:DATE", 10},      {"sig:reason", 11},   {"SIG:LOCATION", 12},    {"CERT:DN ", 0},
        {"Signer CERT:DN", 0}, {"", 0},              {"CERT:", 0},            {"Freigegeben", 0},
    };
    CSignatureFormFieldElement e;
    // The element is reused, so the id has to follow the latest content and must not stick from
    // the case before.
    for (const auto& [content, id] : cases) {
        e.setContent(content);
        EXPECT_EQ(e.getContentId(), id) << "'" << content << "'";
    }
}

TEST(SignatureFormField, ElementDefaults)
{
    const CSignatureFormFieldElement e;
    EXPECT_EQ(e.getTextSize(), 8);
    EXPECT_EQ(e.getFieldId(), "");
    EXPECT_EQ(e.getContent(), "");
    // The values are joined with OR, so the result is 0 only if all eight are 0.
    EXPECT_EQ(e.getXPosition() | e.getYPosition() | e.getWidth() | e.getHeight() | e.getTextPos() |
                  e.getFontName() | e.getFontStyle() | e.getBorder(),
              0);
}

// Walking getFirstElement and then getNextElement until null visits every
// element once, in order.
TEST(SignatureFormField, IterationVisitsEveryElementOnce)
{
    for (int count : {0, 1, 2, 5}) {
        auto f = layout(0);
        for (int i = 0; i < count; ++i) f->addElement(element(std::to_string(i), ""));
        // Starts with a value that is no valid position: getFirstElement has to set it without
        // relying on what was there, even for an empty layout.
        int position = 99;
        std::vector<std::string> seen;
        for (auto* e = f->getFirstElement(position); e != nullptr; e = f->getNextElement(position)) {
            seen.push_back(e->getFieldId());
            // Five is the largest count used, so an iteration that never ends is stopped here and
            // does not hang the test.
            ASSERT_LE(seen.size(), 5u);
        }
        // The position holds the index for the next call, and -1 means that nothing follows. It
        // must end there for an empty layout too.
        EXPECT_EQ(position, -1);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], std::to_string(i));
    }

    auto one = layout(1);
    int position = 0;
    EXPECT_NE(one->getFirstElement(position), nullptr);
    // With a single element the position is already -1 when that element is handed out; the
    // following call then returns null.
    EXPECT_EQ(position, -1);
    EXPECT_EQ(one->getNextElement(position), nullptr);
    // An index just past the last element is accepted as well: the call returns null and resets
    // the position to -1.
    position = 1;
    EXPECT_EQ(one->getNextElement(position), nullptr);
    EXPECT_EQ(position, -1);
}

// The meaning of the second argument depends on how many there are: with two or four it is the
// signature's name, with three it is the display name. Without a display name the file name stands
// in for it.
TEST(InputDescriptor, Constructors)
{
    const CInputDescriptor one("/in/a.pdf");
    EXPECT_EQ(one.getFilename(), "/in/a.pdf");
    EXPECT_EQ(one.getDisplayname(), "/in/a.pdf");
    EXPECT_EQ(one.getSigname(), "");
    EXPECT_EQ(one.getAuthlink(), "");
    EXPECT_EQ(one.getFileType(), 0);

    const CInputDescriptor two("/in/a.txt", "/in/a.txt.p7s");
    EXPECT_EQ(two.getSigname(), "/in/a.txt.p7s");
    EXPECT_EQ(two.getDisplayname(), "/in/a.txt");
    EXPECT_EQ(two.getAuthlink(), "");

    const CInputDescriptor three("/in/a.pdf", "Rechnung", "urn:auth:1");
    EXPECT_EQ(three.getSigname(), "");
    EXPECT_EQ(three.getDisplayname(), "Rechnung");
    EXPECT_EQ(three.getAuthlink(), "urn:auth:1");

    CInputDescriptor four("/in/a.txt", "/in/a.tsr", "Beleg", "urn:auth:2");
    // Set before the copy is made, so the copy must carry the type as well as the texts.
    four.setFileType(CInputDescriptor::kTiff);
    const CInputDescriptor copy = four;
    EXPECT_EQ(copy.getSigname(), "/in/a.tsr");
    EXPECT_EQ(copy.getDisplayname(), "Beleg");
    EXPECT_EQ(copy.getAuthlink(), "urn:auth:2");
    EXPECT_EQ(copy.getFileType(), 2);
}

// The revocation setters overwrite object and method together: the later
// call wins.
TEST(VerificationDescriptor, RevocationSetters)
{
    // The steps are setter calls in order: C and O switch the CRL and OCSP checks on, the small
    // letters switch them off.
    struct Case {
        const char* steps;
        int object, method;
        bool crl, ocsp;
    };
    // "CO" ends with method 8, for which both checks report true. "OC" ends with method 2, so the
    // OCSP check asked for first is lost. Switching one check off also drops the other: "Co" and
    // "Oc" both leave neither. Nor does it restore the initial state, since the object is then
    // 0x0D and not 0x0F.
    const Case cases[] = {
        {"", 0x0F, 1, false, false},  {"C", 0x1D, 2, true, false},  {"O", 0x1D, 8, true, true},
        {"Co", 0x0D, 1, false, false}, {"Oc", 0x0D, 1, false, false}, {"CO", 0x1D, 8, true, true},
        {"OC", 0x1D, 2, true, false},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh descriptor, because the outcome depends on every setter called
        // before.
        CVerificationDescriptor d;
        for (const char* s = c.steps; *s != '\0'; ++s) {
            if (*s == 'C' || *s == 'c') d.setCRLCheck(*s == 'C');
            if (*s == 'O' || *s == 'o') d.setOCSPCheck(*s == 'O');
        }
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(d.getVerificationObject(), c.object);
        EXPECT_EQ(d.getVerificationMethod(), c.method);
        EXPECT_EQ(d.isCRLCheck(), c.crl);
        EXPECT_EQ(d.isOCSPCheck(), c.ocsp);
    }

    CVerificationDescriptor d;
    d.setVerificationModel(0);
    d.setURL("http://127.0.0.1/ocsp");
    CVerificationDescriptor copy;
    copy = d;
    EXPECT_EQ(copy.getVerificationModel(), 0);
    EXPECT_EQ(copy.getURL(), "http://127.0.0.1/ocsp");
    EXPECT_EQ(CVerificationDescriptor().getVerificationModel(), CVerificationDescriptor::kModelChain);
}

} // namespace
