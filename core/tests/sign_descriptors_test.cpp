// The four prepared descriptors of the common engine, from the session's
// modes and the configuration.

#include "core_host.h"

#include <peltoapiext/SignatureDescriptor.h>

#include <gtest/gtest.h>

#include <fstream>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
using peltoapi::core::CSignatureDescriptor;

// The common engine with its prepared descriptors in view.
class DescriptorProbe final : public CBaseEngine {
public:
    using CBaseEngine::DefaultDescriptor;
    using CBaseEngine::ImageDescriptor;
    using CBaseEngine::OtherDescriptor;
    using CBaseEngine::PdfDescriptor;
    // Declaring one overload hides the inherited ones of the same name, so the using-declaration
    // after it brings them back.
    int Sign(const std::string&, SignResultDescriptor*) override { return 6; }
    using CBaseEngine::Sign;
    std::string GetName() override { return "DescriptorProbe"; }
    bool IsRemoteSigningSupported() override { return false; }
};

// Modes writes this server into the configuration whatever the mode, so an empty URL on a
// descriptor comes from its mode and not from a missing setting.
constexpr const char* kTsa = "http://127.0.0.1:9/tsa";

// Reason, location and server are filled in for every mode alike. The tests can then tell which
// descriptors take them over: the PDF descriptor gets reason and location, the image, other and
// default ones must stay without.
void Modes(CConfiguration& c, int pdf, int image, int other)
{
    c.GetSignatureMode()->SetPDFMode(pdf);
    c.GetSignatureMode()->SetImageMode(image);
    c.GetSignatureMode()->SetXMLMode(kSignaturePkcs7Detached);
    c.GetSignatureMode()->SetBinaryMode(other);
    c.GetPDFSignatureAttributes()->SetReason("Approved");
    c.GetPDFSignatureAttributes()->SetLocation("Turku");
    c.GetPDFSignatureAttributes()->SetTimestampURL(kTsa);
    c.SetCSPMode(kCspStore);
}

// Every configured position stops being the default; `definition` (when
// given) becomes the one default position, placed at (3, 40, 60).
void OnlyPosition(CConfiguration& c, const std::string& definition)
{
    for (const auto& position : *c.GetPositions()) {
        position->setDefault(false);
    }
    // Returning here leaves the configuration with no default position at all, the state
    // VisibleCase::None asks for.
    if (definition.empty()) {
        return;
    }
    auto position = std::make_unique<CSignaturePosition>();
    position->setName("test");
    position->setDefinition(definition);
    position->setAnchor(kAnchorBottomLeft);
    position->setXPosition(40);
    position->setYPosition(60);
    position->setPage(2);
    // A numbered page that is not the first: the test expects FirstPage on the prepared
    // descriptor, so a page taken over from the position would show.
    position->setPagePosition(kPageNumbered);
    position->setDefault(true);
    c.AddPosition(std::move(position));
}

struct Prepared {
    std::unique_ptr<CoreHost> host;
    DescriptorProbe engine;
    std::size_t eventsBefore = 0;
};

// Failures are reported with EXPECT because ASSERT can return only from a void function; a failed
// start therefore does not stop the caller. Each call builds a fresh host and engine, so no case
// sees the events or descriptors of another.
std::unique_ptr<Prepared> Prepare(const std::function<void(CConfiguration&)>& configure)
{
    auto prepared = std::make_unique<Prepared>();
    prepared->host = std::make_unique<CoreHost>(configure);
    EXPECT_TRUE(prepared->host->core->StartApp());
    // Taken between StartApp and Initialize: MessagesFrom(eventsBefore) then holds what preparing
    // the descriptors raised, without the events of the start.
    prepared->eventsBefore = prepared->host->Messages().size();
    EXPECT_EQ(prepared->engine.Initialize(prepared->host->core.get()), 1);
    return prepared;
}

// Expected properties are compared as whole numbers, so a flag too many fails as surely as one too
// few. In the table a time-stamped signature adds 4 to the plain one: 1 becomes 5 for a PDF and 64
// becomes 68 for a TIFF.
struct ModeCase {
    int pdfMode, imageMode, otherMode;
    int pdfProps;
    bool pdfTsa;
    int imageProps;
    bool imageTsa;
    int otherProps;
    bool otherTsa;
};

TEST(PreparedDescriptors, PropertiesAndTimestampServerByMode)
{
    // Image and other files have their own fallback: modes that do not sign them, such as
    // kSignatureCopy or kSignatureIgnore, still prepare 8, the value of kSignaturePkcs7Enveloping.
    // A URL is expected just where the mode asks for a time stamp, with properties 5, 16 or 68.
    const ModeCase cases[] = {
        {kSignaturePdf, kSignatureTiff, kSignaturePkcs7Detached, 1, false, 64, false, 0, false},
        {kSignaturePdfTimestamp, kSignatureTiffTimestamp, kSignatureTimestamp, 5, true, 68, true, 16, true},
        {kSignaturePkcs7Detached, kSignatureTimestamp, kSignaturePkcs7Enveloping, 0, false, 16, true, 8, false},
        {kSignaturePkcs7Enveloping, kSignaturePkcs7Detached, kSignatureCopy, 8, false, 0, false, 8, false},
        {kSignatureTimestamp, kSignatureImageToPdf, kSignatureMove, 16, true, 8, false, 8, false},
        // PDF modes that sign no PDF themselves fall back to an invisible
        // PDF signature, so a converted image is still signed as a PDF.
        {kSignatureIgnore, kSignatureImageToPdf, kSignatureIgnore, 1, false, 8, false, 8, false},
        {kSignatureXmlDetached, kSignaturePkcs7Enveloping, kSignaturePkcs7Detached, 1, false, 8, false, 0, false},
        {kSignatureXmlConversion, kSignatureCopy, kSignaturePkcs7Detached, 1, false, 8, false, 0, false},
        {kSignatureImageToPdf, kSignatureIgnore, kSignaturePkcs7Detached, 1, false, 8, false, 0, false},
        {kSignatureMove, kSignatureMove, kSignaturePkcs7Detached, 1, false, 8, false, 0, false},
        {kSignatureCopy, kSignatureTiff, kSignaturePkcs7Detached, 1, false, 64, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pdf " + std::to_string(c.pdfMode) + " image " + std::to_string(c.imageMode) + " other " +
                     std::to_string(c.otherMode));
        auto p = Prepare([&](CConfiguration& config) { Modes(config, c.pdfMode, c.imageMode, c.otherMode); });
        const auto* pdf = p->engine.PdfDescriptor();
        const auto* image = p->engine.ImageDescriptor();
        const auto* other = p->engine.OtherDescriptor();
        ASSERT_NE(pdf, nullptr);
        EXPECT_EQ(pdf->getProperties(), c.pdfProps);
        EXPECT_EQ(pdf->getTimestampURL(), c.pdfTsa ? kTsa : "");
        EXPECT_EQ(pdf->getReason(), "Approved");
        EXPECT_EQ(pdf->getLocation(), "Turku");
        EXPECT_EQ(pdf->getPageID(), peltoapi::core::FirstPage);
        EXPECT_EQ(pdf->getPageNumber(), 0);
        EXPECT_EQ(pdf->getFormfields(), nullptr);
        EXPECT_EQ(image->getProperties(), c.imageProps);
        EXPECT_EQ(image->getTimestampURL(), c.imageTsa ? kTsa : "");
        EXPECT_EQ(other->getProperties(), c.otherProps);
        EXPECT_EQ(other->getTimestampURL(), c.otherTsa ? kTsa : "");
        // A named list keeps its backing array alive for the whole loop. These three must carry no
        // reason or location although Modes configured both.
        const std::initializer_list<const CSignatureDescriptor*> plainOnes = {image, other, p->engine.DefaultDescriptor()};
        for (const auto* plain : plainOnes) {
            EXPECT_EQ(plain->getReason(), "");
            EXPECT_EQ(plain->getLocation(), "");
            EXPECT_EQ(plain->getFormfields(), nullptr);
        }
        EXPECT_EQ(p->engine.DefaultDescriptor()->getProperties(), 0);
        EXPECT_EQ(p->engine.DefaultDescriptor()->getTimestampURL(), "");
    }
}

struct VisibleCase {
    const char* name;
    int pdfMode;
    enum { Readable, Unreadable, None } appearance;
    int props;
    bool field;
    bool event10209;
};

TEST(PreparedDescriptors, VisibleFieldFromTheDefaultPosition)
{
    // With an unreadable appearance both visible modes drop to 1, the invisible signature, and
    // raise 10209. With no default position there is nothing to read: the properties stay 3, no
    // field is attached and no event is raised.
    const VisibleCase cases[] = {
        {"visible, readable appearance", kSignaturePdfVisible, VisibleCase::Readable, 3, true, false},
        {"visible with timestamp, readable", kSignaturePdfVisibleTimestamp, VisibleCase::Readable, 7, true, false},
        {"visible, unreadable appearance", kSignaturePdfVisible, VisibleCase::Unreadable, 1, false, true},
        {"visible with timestamp, unreadable", kSignaturePdfVisibleTimestamp, VisibleCase::Unreadable, 1, false, true},
        {"visible, no default position", kSignaturePdfVisible, VisibleCase::None, 3, false, false},
        {"timestamped invisible ignores the position", kSignaturePdfTimestamp, VisibleCase::Readable, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir files;
        const auto appearance = files.path() / "appearance.xml";
        {
            // The inner block closes the stream, so the XML is complete on disk before Prepare
            // lets the engine read it.
            std::ofstream out(appearance);
            out << R"(<signatureappearance width="120" height="45">)"
                << R"(<field id="a" content="Signed" x="1" y="2" width="100" height="20" fontsize="9"/>)"
                << "</signatureappearance>";
        }
        const std::string definition = c.appearance == VisibleCase::Readable     ? appearance.string()
                                       : c.appearance == VisibleCase::Unreadable ? (files.path() / "gone.xml").string()
                                                                                 : std::string();
        auto p = Prepare([&](CConfiguration& config) {
            Modes(config, c.pdfMode, kSignatureTiff, kSignaturePkcs7Detached);
            OnlyPosition(config, definition);
        });
        const auto* pdf = p->engine.PdfDescriptor();
        EXPECT_EQ(pdf->getProperties(), c.props);
        // Derived from the mode and not from the properties: after the fallback of
        // kSignaturePdfVisibleTimestamp the properties are 1, yet the URL is still expected.
        const bool timestamped = c.pdfMode == kSignaturePdfTimestamp || c.pdfMode == kSignaturePdfVisibleTimestamp;
        EXPECT_EQ(pdf->getTimestampURL(), timestamped ? kTsa : "");
        EXPECT_EQ(pdf->getFormfields() != nullptr, c.field);
        if (c.field) {
            EXPECT_EQ(pdf->getFormfieldAnchor(), kAnchorBottomLeft);
            EXPECT_EQ(pdf->getFormfieldXOrigin(), 40);
            EXPECT_EQ(pdf->getFormfieldYOrigin(), 60);
            // Origin and box have different sources: 40 and 60 come from the position, 120 and 45
            // from the root element of the appearance file.
            EXPECT_EQ(pdf->getFormfieldBoxWidth(), 120);
            EXPECT_EQ(pdf->getFormfieldBoxHeight(), 45);
        }
        // The page of the position is the procedure's business, per document.
        EXPECT_EQ(pdf->getPageID(), peltoapi::core::FirstPage);
        const auto raised = p->host->MessagesFrom(p->eventsBefore);
        // A count of 0 matters as much as 1 here, since a missing default position must not be
        // reported as an unreadable appearance.
        EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10209)), c.event10209 ? 1 : 0);
    }
}

} // namespace
} // namespace zv::test
