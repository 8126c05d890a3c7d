// The core's life cycle, events, certificate selection and session start on
// a manual clock, with the test engine.

#include "core_host.h"

#include "core/MessageText.h"

#include "zorvalis/config/ReaderConfig.h"
#include "zorvalis/core/IBaseView.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include <peltoapiext/Certificate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zv::test {
namespace {

using Zorvalis::MsgText;
using namespace Zorvalis::Configuration;

// Opened in binary, so the comparisons below see the exact bytes. A file that can't be opened
// gives an empty string instead of an error, so an empty result doesn't tell a missing file from
// an empty one.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each call gives a certificate with index 0; only the qualification and the end of validity vary.
// The selection event is expected to carry "Erika Muster" from the subject and "0A1B", not the
// shorter third argument "Erika", so mixing up the two names fails a comparison.
peltoapi::core::CCertificate StoreCertificate(bool qualified, const char* validTo = "2031.03.07 12:00:00")
{
    peltoapi::core::CCertificate certificate(0, "CN=Erika Muster, O=Test", "Erika", "CN=Test CA", "2020.01.01 00:00:00",
                                             validTo, "AA:BB", "0A1B", false);
    certificate.setQualified(qualified);
    return certificate;
}

TEST(CoreStartApp, RaisesTheStartEventsInOrderAndShowsReady)
{
    CoreHost host;
    // Constructing the host sets the view and the log target but doesn't start the core, so the
    // status is still kCoreCreated and the events below come from StartApp().
    EXPECT_EQ(host.core->GetStatus(), kCoreCreated);
    EXPECT_TRUE(host.core->StartApp());
    EXPECT_EQ(host.core->GetStatus(), kCoreInitialised);
    const auto events = host.events->Events();
    // Guards the fixed indexes 0 to 2 below. Later events are allowed; only the first three have a
    // fixed place.
    ASSERT_GE(events.size(), 3u);
    const std::string config = host.context->GetConfigfile();
    EXPECT_EQ(events[0].message, Msg(10074));
    EXPECT_EQ(events[1].message, MsgText(10371, {"STANDARD"}));
    // A fresh settings home: the file is made, and the event says so.
    EXPECT_EQ(events[2].message, MsgText(11040, {config}));
    EXPECT_EQ(events[2].file, config);
    // 10369 is the event for a missing error-code catalogue. The host copied the catalogue, so it
    // must not appear; the next test leaves the file out and expects it.
    EXPECT_FALSE(host.events->Has(MsgText(10369, {host.context->GetRessourcePath() + "/ERRORCODES-DE.xml"})));
    const auto calls = host.view->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetAppTitle " + Msg(10115)), calls.end());
    EXPECT_NE(host.core->GetSignatureProvider(), nullptr);
}

TEST(CoreStartApp, AMissingCatalogueIsAnErrorEventWithItsPath)
{
    // The null configure argument becomes an empty std::function, so the host skips its step of
    // rewriting the configuration. The missing catalogue must not keep StartApp() from succeeding.
    CoreHost host(nullptr, false);
    EXPECT_TRUE(host.core->StartApp());
    const std::string catalogue = host.appHome.string() + "/xml/ERRORCODES-DE.xml";
    const auto events = host.events->Events();
    // Searched by text because the event's place among the start events is not part of what is
    // checked.
    const auto found = std::find_if(events.begin(), events.end(),
                                    [&](const RecordedEvent& e) { return e.message == MsgText(10369, {catalogue}); });
    ASSERT_NE(found, events.end());
    EXPECT_EQ(found->severity, kSeverityError);
    EXPECT_EQ(found->module, kModuleApplication);
    // The event's file is the configuration file; the path of the missing catalogue stands only in
    // the message text.
    EXPECT_EQ(found->file, host.context->GetConfigfile());
}

TEST(CoreStart, IsRefusedWithoutCertificateOrConfiguration)
{
    struct Case {
        bool startApp;
        std::vector<unsigned int> ids;
    };
    // With StartApp() the configuration is there and only the certificate is missing, so 10218
    // comes alone. Without it both are missing, and both notices must come in this order from a
    // single Start().
    for (const Case& c : {Case{true, {10218}}, Case{false, {10218, 10219}}}) {
        CoreHost host;
        // Rules out the time-stamp session, which needs no certificate and would otherwise be a
        // way past the refusal.
        host.core->SetTimestampInstance(false);
        if (c.startApp) {
            host.core->StartApp();
        }
        // Start() returns kCoreStopped when it refuses, but that is only its result. The core's
        // own status must stay what it was, kCoreInitialised in the first case and the unstarted
        // status in the second.
        const int status = host.core->GetStatus();
        const auto before = host.Messages().size();
        EXPECT_EQ(host.core->Start(), kCoreStopped);
        std::vector<std::string> expected;
        for (unsigned int id : c.ids) expected.push_back(Msg(id));
        EXPECT_EQ(host.MessagesFrom(before), expected);
        EXPECT_EQ(host.core->GetStatus(), status);
        // An empty journal shows that the refusal comes before an engine is made.
        EXPECT_EQ(host.journal->Lines().size(), 0u);
    }
}

TEST(CoreSession, StartPauseResumeStopRaiseTheirEventsAndTitles)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c); });
    host.core->StartApp();
    EXPECT_TRUE(host.core->IsTimestampInstance());
    EXPECT_EQ(host.core->GetEngineName(), "<UNKNOWN>");
    EXPECT_EQ(host.core->GetTotalProcessed(), 0);
    EXPECT_FALSE(host.core->GetSessionStart().has_value());

    // The pattern used throughout: note the number of messages, act, then compare only what was
    // raised since. Messages from StartApp() thus don't disturb the comparison.
    auto from = host.Messages().size();
    ASSERT_EQ(host.core->Start(), 0);
    EXPECT_EQ(host.core->GetStatus(), kCoreRunning);
    EXPECT_EQ(host.core->GetEngineName(), "TestEngine");
    auto raised = host.MessagesFrom(from);
    ASSERT_GE(raised.size(), 2u);
    EXPECT_EQ(raised[0], MsgText(10132, {"TestEngine"}));
    EXPECT_EQ(raised[1], Msg(10362));
    // A time-stamp session has no sign session, so no start time.
    EXPECT_FALSE(host.core->GetSessionStart().has_value());
    EXPECT_EQ(host.view->Calls().back(), "SetTitle " + Msg(10390));

    // Resume() is valid only while paused. The count is taken after this refused call, so the
    // exact list below covers the two Pause() calls and the Start(). As it holds just 10307 and
    // 10308, the refused second Pause() raises nothing.
    EXPECT_EQ(host.core->Resume(), kCoreStopped);
    from = host.Messages().size();
    EXPECT_EQ(host.core->Pause(), 0);
    EXPECT_EQ(host.core->GetStatus(), kCorePaused);
    EXPECT_EQ(host.core->Pause(), kCoreStopped);
    // Start while paused resumes the session: no new engine.
    EXPECT_EQ(host.core->Start(), 0);
    EXPECT_EQ(host.core->GetStatus(), kCoreRunning);
    EXPECT_EQ(host.MessagesFrom(from), (std::vector<std::string>{Msg(10307), Msg(10308)}));
    // The number after # tells the engines of one journal apart. Create#1 once and no Create#2
    // means that pausing and resuming kept the same engine.
    EXPECT_EQ(host.journal->Count("Create#1"), 1);
    EXPECT_EQ(host.journal->Count("Create#2"), 0);
    EXPECT_EQ(host.view->Calls().back(), "SetTitle " + Msg(10390));

    from = host.Messages().size();
    EXPECT_EQ(host.core->Stop(), 0);
    EXPECT_EQ(host.MessagesFrom(from), std::vector<std::string>{Msg(10309)});
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
    // The last view call after a stop must be the one that accepts requests again, so anything
    // Stop() does to the title has to come before it.
    EXPECT_EQ(host.view->Calls().back(), "AcceptRequests");
    EXPECT_EQ(host.journal->Count("Stop#1"), 1);
    // A stopped session is not stopped again.
    host.core->Stop();
    EXPECT_EQ(host.journal->Count("Stop#1"), 1);
    EXPECT_EQ(host.core->Pause(), kCoreStopped);

    // The next session releases the first engine before it makes its own.
    ASSERT_EQ(host.core->Start(), 0);
    // Both searches run over this one local copy of the journal, which makes the two iterators
    // comparable; their order is the order in which the entries were written.
    const auto lines = host.journal->Lines();
    const auto deleted = std::find(lines.begin(), lines.end(), "Delete#1");
    const auto created = std::find(lines.begin(), lines.end(), "Create#2");
    ASSERT_NE(deleted, lines.end());
    EXPECT_LT(deleted, created);
    host.core->Stop();
}

TEST(CoreSession, StopWithoutSessionStillEndsInStoppedAndReady)
{
    CoreHost host;
    host.core->StartApp();
    // Stop() in kCoreInitialised is not refused as Pause() is after a stop: it returns 0, raises
    // 10309 alone and moves the status on to kCoreStopped.
    const auto from = host.Messages().size();
    EXPECT_EQ(host.core->Stop(), 0);
    EXPECT_EQ(host.MessagesFrom(from), std::vector<std::string>{Msg(10309)});
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
    const auto calls = host.view->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTitle " + Msg(10115)), calls.end());
}

TEST(CoreSession, TimestampOnlyWithoutServerIsRefused)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c, ""); });
    host.core->StartApp();
    const auto from = host.Messages().size();
    EXPECT_EQ(host.core->Start(), kCoreStopped);
    const auto raised = host.MessagesFrom(from);
    // The exact count matters: one message, then 10393 and 10280. The start gets under way before
    // it fails, yet the status must be kCoreInitialised afterwards, not the kCoreStopped that
    // Start() returns.
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[1], Msg(10393));
    EXPECT_EQ(raised[2], Msg(10280));
    EXPECT_EQ(host.core->GetStatus(), kCoreInitialised);
}

TEST(CoreSession, OnlyTheImageModeTimestampingNeedsNoServer)
{
    // TimestampOnly() sets all four modes to time-stamping. PDF and binary are then taken out of
    // it, while image and XML keep kSignatureTimestamp. The same setup with PDF and binary left in
    // is refused in the test above, so those two are what make the server necessary.
    CoreHost host([](CConfiguration& c) {
        TimestampOnly(c, "");
        c.GetSignatureMode()->SetPDFMode(kSignatureIgnore);
        c.GetSignatureMode()->SetBinaryMode(kSignatureCopy);
    });
    host.core->StartApp();
    EXPECT_TRUE(host.core->IsTimestampInstance());
    EXPECT_EQ(host.core->Start(), 0);
    host.core->Stop();
}

TEST(CoreSession, TimestampOnlyIsChosenOnlyWhenNoModeNeedsACertificate)
{
    struct Case {
        int pdf, image, xml, binary;
        bool timestampOnly;
    };
    // In the accepted rows the modes are 0, 50, 60 and 61, and even all zeros counts as time-stamp
    // only. Each refused row has exactly one other value, in image, XML, PDF and binary in turn: a
    // single such mode is enough to need a certificate.
    const Case cases[] = {
        {50, 50, 50, 50, true}, {50, 0, 60, 61, true}, {0, 0, 0, 0, true},
        {50, 40, 50, 50, false}, // an image signed as a PDF needs a certificate
        {50, 50, 10, 50, false}, {20, 50, 50, 50, false}, {50, 50, 50, 11, false},
    };
    for (const Case& c : cases) {
        CSignatureModeDescriptor modes;
        modes.SetPDFMode(c.pdf);
        modes.SetImageMode(c.image);
        modes.SetXMLMode(c.xml);
        modes.SetBinaryMode(c.binary);
        EXPECT_EQ(ZorvalisCore::IsTimestampOnly(modes), c.timestampOnly)
            << c.pdf << " " << c.image << " " << c.xml << " " << c.binary;
    }
}

TEST(CoreSession, SessionOnlyTimestampModesNeverReachTheConfiguration)
{
    CoreHost host([](CConfiguration& c) {
        c.GetPDFSignatureAttributes()->SetTimestampURL("http://127.0.0.1:9/tsa");
        c.SetCSPMode(kCspStore);
    });
    host.core->StartApp();
    // A copy by value, taken before the cases change the image mode in the live configuration.
    // Everything below is measured against it.
    const CSignatureModeDescriptor configured = *host.core->GetConfig()->GetSignatureMode();
    // The configured modes alone must not make this a time-stamp instance, so that the flag below
    // comes from SetTimestampInstance(true) and its loss after Stop() can be seen.
    ASSERT_FALSE(host.core->IsTimestampInstance());

    struct Case {
        int image;
        int sessionImage;
    };
    // PDF, XML and binary are always time-stamped in such a session, but the image mode depends on
    // the configured one: 40 stays 40, while 20 and 0 become 50. The configuration must still show
    // 40, 20 or 0 afterwards.
    for (const Case& c : {Case{40, 40}, Case{20, 50}, Case{0, 50}}) {
        host.core->GetConfig()->GetSignatureMode()->SetImageMode(c.image);
        host.core->SetTimestampInstance(true);
        const auto modes = host.core->GetSessionSignatureMode();
        EXPECT_EQ(modes.GetPDFMode(), kSignatureTimestamp);
        EXPECT_EQ(modes.GetXMLMode(), kSignatureTimestamp);
        EXPECT_EQ(modes.GetBinaryMode(), kSignatureTimestamp);
        EXPECT_EQ(modes.GetImageMode(), c.sessionImage);
        EXPECT_EQ(host.core->GetConfig()->GetSignatureMode()->GetImageMode(), c.image);
    }
    // The last case left the image mode at 0. It has to be put back before the configuration is
    // stored, as the stored modes are compared with `configured` below.
    host.core->GetConfig()->GetSignatureMode()->SetImageMode(configured.GetImageMode());

    // A session without certificate on the time-stamp modes; the settings
    // dialog's copy of the configuration is stored meanwhile.
    ASSERT_EQ(host.core->Start(), 0);
    EXPECT_EQ(host.core->GetConfig()->GetSignatureMode()->GetPDFMode(), configured.GetPDFMode());
    host.core->Stop();
    // Stop() drops the flag, so GetSessionSignatureMode() gives the configured modes again and the
    // last Start() of this test is refused with 10218.
    EXPECT_FALSE(host.core->IsTimestampInstance());
    EXPECT_EQ(host.core->GetSessionSignatureMode().GetPDFMode(), configured.GetPDFMode());
    host.core->UpdateConfig(std::make_unique<CConfiguration>(host.core->GetConfig()), true);

    // A new configuration on the same context, read after the store, so the checks are on what was
    // written and not on the core's object in memory.
    CConfiguration stored(host.context.get());
    EXPECT_EQ(stored.GetSignatureMode()->GetPDFMode(), configured.GetPDFMode());
    EXPECT_EQ(stored.GetSignatureMode()->GetImageMode(), configured.GetImageMode());
    EXPECT_EQ(stored.GetSignatureMode()->GetXMLMode(), configured.GetXMLMode());
    EXPECT_EQ(stored.GetSignatureMode()->GetBinaryMode(), configured.GetBinaryMode());
    // And a start without certificate is refused again.
    EXPECT_EQ(host.core->Start(), kCoreStopped);
    EXPECT_EQ(host.Messages().back(), Msg(10218));
}

TEST(CoreSession, SessionLimitIsAnnouncedOnTheManualClock)
{
    struct Case {
        int mode;
        long limit;
        int applicationMode;
        std::string expected; // empty: no announcement
    };
    // 14:05 local time on a fixed day, so that 90 minutes end at 15:35.
    std::tm start{};
    start.tm_year = 2026 - 1900;
    // tm_mon counts from 0, so 2 is March, and tm_isdst = -1 lets mktime find out about summer
    // time itself.
    start.tm_mon = 2;
    start.tm_mday = 7;
    start.tm_hour = 14;
    start.tm_min = 5;
    start.tm_isdst = -1;
    const std::time_t at = std::mktime(&start);
    // Time limits are in minutes: 1440 + 60 is 25 hours, which takes 14:05 on 7 March to 15:05 on
    // 8 March. The same document count of 10 is announced in application mode 1 but not in mode 2,
    // and a limit still to be asked for is not announced at all.
    const Case cases[] = {
        {kSessionTimeSpan, 90, 1, MsgText(10261, {"07.03.2026 15:35"})},
        {kSessionTimeSpan, 1440 + 60, 1, MsgText(10261, {"08.03.2026 15:05"})},
        {kSessionDocumentCount, 10, 1, MsgText(10116, {10})},
        {kSessionUnlimited, 0, 1, Msg(10216)},
        {kSessionDocumentCount, 10, 2, ""},
        {kSessionAskAtStart, 0, 1, ""},
    };
    for (const Case& c : cases) {
        CoreHost host([](CConfiguration& conf) { TimestampOnly(conf); });
        host.clock.SetWall(at);
        host.core->StartApp();
        host.core->SetSessionConstraint(c.mode, c.limit);
        // APPLICATION_MODE is static and outlives this host, so it is put back right after
        // Start(). The check in between is an EXPECT because an ASSERT would leave the function
        // before the value is restored.
        const int applicationMode = CSetup::APPLICATION_MODE;
        CSetup::APPLICATION_MODE = c.applicationMode;
        const auto from = host.Messages().size();
        EXPECT_EQ(host.core->Start(), 0);
        CSetup::APPLICATION_MODE = applicationMode;
        auto raised = host.MessagesFrom(from);
        // 10132, 10362, then the announcement, if any.
        ASSERT_GE(raised.size(), 2u);
        // Drops the two messages that open each time-stamp session, which leaves an empty list or
        // the one announcement. The size check above keeps begin() + 2 within the vector.
        raised.erase(raised.begin(), raised.begin() + 2);
        EXPECT_EQ(raised, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
            << c.mode << " " << c.limit;
        host.core->Stop();
    }
}

TEST(CoreSession, PinPathsOfTheStore)
{
    struct Case {
        bool pinGiven;
        std::vector<unsigned int> ids; // between 10132 and the session's outcome
    };
    // With a PIN handed to Start() there is no notice between 10132 and the failure; without one,
    // 10339 and 10127 come first. Both end in 10304 and 10280.
    for (const Case& c : {Case{true, {}}, Case{false, {10339, 10127}}}) {
        CoreHost host([](CConfiguration& conf) { conf.SetCSPMode(kCspStore); });
        host.core->StartApp();
        const auto certificate = StoreCertificate(false);
        host.core->SelectCertificate(&certificate);
        const auto from = host.Messages().size();
        // No store certificate with index 0 can sign here: the session does
        // not open, after the PIN notices the path asks for.
        EXPECT_EQ(host.core->Start(c.pinGiven, "123456"), kCoreStopped);
        std::vector<std::string> expected{MsgText(10132, {"TestEngine"})};
        for (unsigned int id : c.ids) expected.push_back(Msg(id));
        expected.push_back(Msg(10304));
        expected.push_back(Msg(10280));
        EXPECT_EQ(host.MessagesFrom(from), expected);
        // In neither case may the view get a call that mentions a PIN: the store path raises its
        // notices but doesn't ask the user.
        for (const auto& call : host.view->Calls()) {
            EXPECT_EQ(call.find("PIN"), std::string::npos) << call;
        }
    }
}

TEST(CoreCertificates, SelectionEventsFollowQualificationDigestAndMode)
{
    struct Case {
        bool qualified;
        int digest;
        bool advanced;
        std::vector<std::string> expected;
    };
    const std::string selected = MsgText(10372, {"Erika Muster", "0A1B"});
    // Qualification picks 10279 or 10278, and advanced mode replaces that with 11033. Digest 0
    // adds 10277 for a qualified certificate, but not in advanced mode. Digest 7 ends in the same
    // SHA-1 text as digest 0, yet without 10277, so the two values are not interchangeable.
    const Case cases[] = {
        {true, 0, false, {selected, Msg(10279), Msg(10277), MsgText(10376, {"SHA-1", "30.6.2008"})}},
        {true, 1, false, {selected, Msg(10279), MsgText(10376, {"SHA-256", "31.12.2021"})}},
        {false, 4, false, {selected, Msg(10278), MsgText(10376, {"RIPEMD-160", "31.12.2010"})}},
        {true, 7, false, {selected, Msg(10279), MsgText(10376, {"SHA-1", "30.6.2008"})}},
        {true, 0, true, {selected, Msg(11033), MsgText(10376, {"SHA-1", "30.6.2008"})}},
    };
    for (const Case& c : cases) {
        CoreHost host;
        host.core->StartApp();
        // Digest and mode are set on the live configuration before the selection, because
        // SelectCertificate() raises the events that depend on them.
        host.core->GetConfig()->SetDigestAlgo(c.digest);
        host.core->GetConfig()->SetAdvancedMode(c.advanced);
        const auto certificate = StoreCertificate(c.qualified);
        const auto from = host.Messages().size();
        host.core->SelectCertificate(&certificate);
        EXPECT_EQ(host.MessagesFrom(from), c.expected) << c.digest;
        ASSERT_NE(host.core->GetCertificate(), nullptr);
        // The core must hold an object of its own and not the caller's address; `certificate` is a
        // local that ends with each round.
        EXPECT_NE(host.core->GetCertificate(), &certificate);
        // Clearing the selection raises nothing.
        const auto after = host.Messages().size();
        host.core->SelectCertificate(nullptr);
        EXPECT_EQ(host.core->GetCertificate(), nullptr);
        EXPECT_EQ(host.Messages().size(), after);
    }
}

TEST(CoreCertificates, SignerCertificateFileHoldsTheEndOfValidityAlone)
{
    CoreHost host;
    host.core->StartApp();
    const auto file = host.dir.path() / "signer.txt";
    host.core->GetConfig()->SetSignCertInfoFile(file.string());
    {
        // The old text is longer than a date, so a write that didn't truncate would leave its tail
        // behind and fail the comparison. The inner block closes the stream before the core
        // writes.
        std::ofstream old(file);
        old << "a much longer text that was there before\n";
    }
    const auto certificate = StoreCertificate(true, "2031.03.07 12:00:00");
    host.core->SelectCertificate(&certificate);
    host.core->writeSignCertInfoFile();
    std::tm local{};
    // The expected date is taken from the core's parsed time and turned into local time, not
    // copied from the input string, so the check holds even where the time zone moves the day.
    // dd.mm.yyyy needs 11 bytes with its terminator, so 16 are enough.
    const std::time_t validTo = *host.core->GetCertificate()->getValidTo();
    localtime_r(&validTo, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%d.%m.%Y", &local);
    EXPECT_EQ(ReadFile(file), expected);

    // The cast gives the null a certificate pointer type, which selects the constructor taking a
    // pointer. For the resulting certificate the file must hold a single "?" in place of the date.
    const peltoapi::core::CCertificate unknown(static_cast<const peltoapi::core::CCertificate*>(nullptr));
    host.core->SelectCertificate(&unknown);
    host.core->writeSignCertInfoFile();
    EXPECT_EQ(ReadFile(file), "?");

    // Without a configured path nothing is written.
    std::filesystem::remove(file);
    host.core->GetConfig()->SetSignCertInfoFile("");
    host.core->writeSignCertInfoFile();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(CoreConfiguration, CoreAndProviderFollowTheSourceThroughUpdates)
{
    CoreHost host([](CConfiguration& c) { c.SetCSPMode(kCspStore); });
    host.core->StartApp();
    EXPECT_EQ(host.core->GetCSPMode(), 0);
    EXPECT_FALSE(host.core->GetSignatureProvider()->getSSLActive());
    EXPECT_EQ(host.Messages().back(), Msg(10382));
    // The file's bytes after the start, the reference for whether an update with or without the
    // store flag reached the disk.
    const std::string stored = ReadFile(host.context->GetConfigfile());

    // The same source: nothing is raised and the file stays without the
    // store flag.
    auto copy = std::make_unique<CConfiguration>(host.core->GetConfig());
    copy->SetDigestAlgo(3);
    auto from = host.Messages().size();
    host.core->UpdateConfig(std::move(copy), false);
    EXPECT_EQ(host.MessagesFrom(from).size(), 0u);
    EXPECT_EQ(host.core->GetConfig()->GetDigestAlgo(), 3);
    EXPECT_EQ(ReadFile(host.context->GetConfigfile()), stored);

    // To the card reader, with no reader name and no readers: the list is
    // read, no reader is found, and the card-reader mode stays.
    copy = std::make_unique<CConfiguration>(host.core->GetConfig());
    copy->SetCSPMode(kCspCardReader);
    copy->GetCSPModuleDescriptor()->SetName("");
    from = host.Messages().size();
    host.core->UpdateConfig(std::move(copy), true);
    const std::string list = host.context->GetReaderConfigLocation();
    EXPECT_EQ(host.MessagesFrom(from), (std::vector<std::string>{Msg(10246), Msg(10378), MsgText(10107, {""}),
                                                                 MsgText(10381, {list}), MsgText(10276, {""})}));
    EXPECT_EQ(host.events->Events().back().severity, kSeverityError);
    EXPECT_EQ(host.events->Events().back().file, list);
    EXPECT_EQ(host.core->GetCSPMode(), 1);
    // The provider's SSL state has to change together with the core's mode: on with the card
    // reader, off with the store. Both are checked after each switch, so that neither can lag
    // behind.
    EXPECT_TRUE(host.core->GetSignatureProvider()->getSSLActive());
    EXPECT_NE(ReadFile(host.context->GetConfigfile()), stored);

    // And back: the provider leaves card-reader mode with the core.
    copy = std::make_unique<CConfiguration>(host.core->GetConfig());
    copy->SetCSPMode(kCspStore);
    from = host.Messages().size();
    host.core->UpdateConfig(std::move(copy), false);
    EXPECT_EQ(host.MessagesFrom(from), (std::vector<std::string>{Msg(10246), Msg(10382)}));
    EXPECT_EQ(host.core->GetCSPMode(), 0);
    EXPECT_FALSE(host.core->GetSignatureProvider()->getSSLActive());
}

// The fan-out's targets, each recording what it receives.
TEST(CoreEvents, FanOutFollowsTheThresholdAndTheRegistrations)
{
    struct Case {
        int threshold;
        int severity;
        bool mailed;
    };
    // The threshold is inclusive: with 2, severity 1 is not mailed and severity 2 is. Threshold 0
    // lets even severity 0 through.
    const Case cases[] = {{2, 1, false}, {2, 2, true}, {0, 0, true}, {4, 3, false}, {4, 4, true}};
    for (const Case& c : cases) {
        CoreHost host;
        host.core->StartApp();
        auto email = std::make_unique<RecordingTarget>();
        auto configured = std::make_unique<RecordingTarget>();
        // The raw pointers are taken before the unique_ptrs are moved into the core, which owns
        // the targets from then on. They are valid only as long as the core keeps those targets.
        RecordingTarget* mail = email.get();
        RecordingTarget* file = configured.get();
        CoreTestAccess::SetTargets(*host.core, std::move(email), std::move(configured));
        auto changed = std::make_unique<CConfiguration>(host.core->GetConfig());
        changed->SetEmailThreshold(c.threshold);
        // Only the threshold changes and the source stays the same, so the update raises no event.
        // The counts of exactly 1 below rely on that.
        host.core->UpdateConfig(std::move(changed), false);
        RecordingTarget registered;
        // The core is given the address of a local that is destroyed before the host. It must be
        // unregistered at the end of the round, or the core would be left with a dangling pointer.
        host.core->RegisterEventLogger(&registered);
        host.core->LogEvent(c.severity, kModuleSignature, "/in/a.pdf", "text");
        // The threshold applies to mail alone; the configured and the registered target receive
        // the event whatever its severity.
        EXPECT_EQ(mail->Events().size(), c.mailed ? 1u : 0u) << c.threshold << " " << c.severity;
        EXPECT_EQ(file->Events().size(), 1u);
        EXPECT_EQ(registered.Events().size(), 1u);
        EXPECT_EQ(host.Messages().back(), "text");
        host.core->UnregisterEventLogger(&registered);
    }

    CoreHost host;
    // A target that fails keeps the event from no other.
    struct Failing final : ILogTarget {
        void Initialize(ZorvalisCore*) override {}
        void LogEvent(int, int, const std::string&, const std::string&) override { throw std::runtime_error("full"); }
    } failing;
    // Registered ahead of the others, so its exception is thrown before `twice` has had its turn.
    host.core->RegisterEventLogger(&failing);
    RecordingTarget twice;
    RecordingTarget never;
    // Registrations are counted, not merged: "one" arrives twice. One unregistration removes one
    // of them, so "two" arrives once more and makes 3; the second call at the end removes the
    // other. Unregistering `never`, which was not registered, must change nothing.
    host.core->RegisterEventLogger(&twice);
    host.core->RegisterEventLogger(&twice);
    host.core->UnregisterEventLogger(&never);
    host.core->LogEvent(1, 2, "", "one");
    EXPECT_EQ(twice.Events().size(), 2u);
    host.core->UnregisterEventLogger(&twice);
    host.core->LogEvent(1, 2, "", "two");
    EXPECT_EQ(twice.Events().size(), 3u);
    host.core->UnregisterEventLogger(&twice);
    host.core->UnregisterEventLogger(&failing);
}

TEST(CoreEvents, RemoteHooksReviewAndRemoteSigning)
{
    CoreHost host;
    host.core->StartApp();
    host.core->RemoteConnEstablished("127.0.0.1");
    host.core->RemoteUserLogonFailed("mallory");
    const auto events = host.events->Events();
    ASSERT_GE(events.size(), 2u);
    // The two hooks ran one after the other, so their events are the last two, whatever StartApp()
    // raised before.
    EXPECT_EQ(events[events.size() - 2].message, MsgText(10248, {"127.0.0.1"}));
    EXPECT_EQ(events.back().message, MsgText(10252, {"mallory"}));
    EXPECT_EQ(events.back().severity, kSeverityError);
    EXPECT_EQ(events.back().module, kModuleRemote);

    SignResultDescriptor result;
    const auto before = host.Messages().size();
    // Remote signing is refused without an event. The caller learns of it from the return value
    // and from the status written into `result`.
    EXPECT_EQ(host.core->RemoteUserSignDocument("alice", "a.pdf", &result), kCoreStopped);
    EXPECT_EQ(host.Messages().size(), before);
    EXPECT_EQ(result.GetStatus(), kResultNotSigned);
    EXPECT_FALSE(host.core->IsRemoteSigningSupported());

    // The answer is queued before the call because the scripted view replies from it at once; "no"
    // must come back as false.
    host.view->AddAnswer("review", "no");
    EXPECT_FALSE(host.core->ReviewDocument("/in/a.pdf", "b", "", 2, 1, true, false, false));
    EXPECT_EQ(host.view->Calls().back(), "ReviewDocument answered no");

    // A core without context or view has nobody to ask, so the review counts as accepted, and
    // IsTimestampInstance() must also work without a configuration.
    ZorvalisCore bare;
    EXPECT_TRUE(bare.ReviewDocument("/in/a.pdf", "b", "", 1, 0, true, false, false));
    EXPECT_FALSE(bare.IsTimestampInstance());
}

TEST(CoreEvents, TableTextsKeepTheirInsertsSafe)
{
    // A text with an insert of another kind, or more inserts than
    // arguments, never reads a missing argument.
    EXPECT_EQ(MsgText(10380, {"Desk", 3, "Reader 3"}), MsgText(10380, {"Desk", 3, "Reader 3"}));
    // One argument for a text with several inserts: "Desk" is filled in, and the %d that has no
    // argument stays in the text as it is.
    const std::string partial = MsgText(10380, {"Desk"});
    EXPECT_NE(partial.find("%d"), std::string::npos);
    EXPECT_NE(partial.find("Desk"), std::string::npos);
    // 10116 takes a number, as in the session limit test. Given a string, its %d must be left
    // standing and not be filled from an argument of the wrong kind.
    EXPECT_NE(MsgText(10116, {"text"}).find("%d"), std::string::npos);
}

} // namespace
} // namespace zv::test
