// The settings sheets on a real core: opened through the factory (and the
// views' dialog set), driven by object name from a single-shot timer, and
// judged by the configuration file read back as a new configuration.

#include "dialog/CSettingsDialogFactory.h"
#include "dialog/SettingsSheet.h"
#include "dialog/page/CAppModeConfigPage.h"

#include "zorvalis/remoteconn/RemoteConnUser.h"

#include "settings_host.h"

#include <peltoapiext/CertEntry.h>
#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureProvider.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

using namespace zv::test;
namespace fs = std::filesystem;

// Opens the sheets with the numbers 0 to 11 through the views' dialog set, compares title, tab
// captions and buttons with the table, and leaves by Cancel. The configuration file must keep its
// bytes throughout. Numbers outside the table must open nothing.
TEST(GuiSettings, EverySheetOfTheTableAndNoOther)
{
    // The title is a message number, looked up through Msg while the sheet is open, and the tabs
    // are captions in their order from left to right. Titles do not identify a sheet: 5 and 6
    // share 10287, and 0 and 11 share 10283, so the number is the key.
    struct Case {
        int id;
        unsigned int title;
        std::vector<std::string> tabs;
    };
    const std::vector<Case> cases{
        {0, 10283, {"Allgemein", "Autostart", "Signatursitzung", "Protokollierung", "Remote-Connector"}},
        {1, 10286, {"Signaturerstellung", "PDF-Signatur", "Darstellung"}},
        {2, 10288, {"Smartcard-Steuerung"}},
        {3, 10282, {"Allgemein", "Steuerung", "Metadaten"}},
        {4, 10284, {"Indexverzeichnisse", "Dokumentenverzeichnisse", "Steuerung"}},
        {5, 10287, {"Verbindung"}},
        {6, 10287, {"Verbindung"}},
        {7, 10281, {"ZorvalisPro-Standort"}},
        {8, 10285, {"Allgemein"}},
        {9, 10997, {"Dokumentenverzeichnisse", "Steuerung"}},
        {10, 11029, {"Indexverzeichnisse", "Dokumentenverzeichnisse", "Steuerung"}},
        {11, 10283, {"Allgemein", "Signaturerstellung", "PDF-Signatur", "Darstellung", "Protokollierung"}},
    };
    GuiHost host;
    host.Start();
    // Read after Start, so a write during start-up does not count as a change made by a sheet.
    const std::string before = Bytes(ConfigFile(host));
    for (const auto& c : cases) {
        SCOPED_TRACE("sheet " + std::to_string(c.id));
        // Stays false when no sheet appears. Without the check after the call, the expectations
        // inside the drive would simply not run and the case would pass unnoticed.
        bool opened = false;
        // The drive has to be registered before the sheet is opened: OpenSettings comes back after
        // the drive has closed the sheet, so nothing could be arranged once the call is under way.
        OnNextSheet(
            [&](CSettingsSheet& sheet) {
                EXPECT_EQ(sheet.windowTitle().toStdString(), Msg(c.title));
                EXPECT_EQ(TabCaptions(sheet), c.tabs);
                // The comparison covers the order and the number of buttons, so a third button
                // would fail here too.
                EXPECT_EQ(Buttons(sheet), (std::vector<std::string>{"okButton", "cancelButton"}));
                // Every tab shown, and on the general sheet values changed,
                // before Cancel.
                for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                    ShowTab(sheet, index);
                }
                // The edits reach the pages Allgemein, Autostart and Signatursitzung. They make
                // the working copy differ from the file, so that the unchanged bytes afterwards
                // show that Cancel drops real edits and not merely an untouched sheet.
                if (c.id == 0) {
                    Child<QComboBox>(sheet, "operationMode")->setCurrentIndex(5);
                    Child<QCheckBox>(sheet, "timestampFunction")->click();
                    Child<QCheckBox>(sheet, "autostart")->click();
                    Child<QRadioButton>(sheet, "radioCount")->click();
                    Child<QLineEdit>(sheet, "limitCount")->setText("42");
                }
                Click(sheet, "cancelButton");
            },
            &opened);
        // The views' own dialog set opens the sheets through the factory.
        InterimDialogs().OpenSettings(&host.View(), host.Core(), c.id);
        EXPECT_TRUE(opened);
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // 12 is the first number past the table and -1 the one just below it.
    for (const int id : {12, -1}) {
        bool opened = false;
        // The drive expects not to run. It still rejects the sheet, so that a sheet opened by
        // mistake is closed and the test fails on `opened` instead of waiting for input.
        Open(host, id, [](CSettingsSheet& sheet) { sheet.reject(); }, &opened);
        // The drive's timer runs now and finds no sheet.
        QApplication::processEvents();
        EXPECT_FALSE(opened) << id;
    }
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
    // No drive is waiting for these two calls, so a sheet that opened here would have nobody to
    // close it. The first has no configuration to edit. The second has one, but number 8, which
    // OpenSettings shows above, still gives false from EditModuleSettings.
    EXPECT_FALSE(CSettingsDialogFactory().EditModuleSettings(nullptr, 0, nullptr));
    EXPECT_FALSE(CSettingsDialogFactory().EditModuleSettings(nullptr, 8, host.Core().GetConfig()));
}

// Changes values on three tabs of sheet 0, confirms with OK and reads the file back as a new
// configuration. Then the radios of the session limit are tried one after the other on the same
// host, each pass starting from what the previous one stored.
TEST(GuiSettings, GeneralPagesRoundTrip)
{
    // Each starting value differs from the one the drive chooses, so a value that was not written
    // is noticed. The check boxes also depend on it: click() toggles, and would clear a box that
    // was already set.
    GuiHost host([](CConfiguration& c) {
        c.SetOperationMode(0);
        c.SetDisplayQualifiedCertsOnly(false);
        c.SetEnableTimestampFunction(false);
        c.SetAutoSelectSingleCert(false);
        c.SetAutostart(false);
        c.SetAutostartHint(false);
        c.SetAutostartCertificate("");
        c.GetSignatureSessionConstraint()->SetMode(1);
        c.GetSignatureSessionConstraint()->SetLimit(0);
    });
    const std::string serial = StoreSignerSerial(host);
    // The stored certificate starts as an empty text. An empty serial would equal it, and the
    // comparison after OK would prove nothing.
    ASSERT_FALSE(serial.empty());
    host.Start();

    Open(host, 0, [](CSettingsSheet& sheet) {
        auto* modes = Child<QComboBox>(sheet, "operationMode");
        // The position in the list is also the number that is stored: position 7 comes back as
        // operation mode 7, and its description is message 11021.
        modes->setCurrentIndex(7);
        EXPECT_EQ(Child<QPlainTextEdit>(sheet, "modeDescription")->toPlainText().toStdString(), Msg(11021));
        Child<QCheckBox>(sheet, "qualifiedOnly")->click();
        Child<QCheckBox>(sheet, "timestampFunction")->click();
        Child<QCheckBox>(sheet, "autoSelectSingle")->click();
        ShowTab(sheet, 1);
        Child<QCheckBox>(sheet, "autostart")->click();
        Child<QCheckBox>(sheet, "autostartHint")->click();
        auto* certificates = Child<QComboBox>(sheet, "autostartCertificate");
        EXPECT_EQ(certificates->count(), 1);
        certificates->setCurrentIndex(0);
        // Qt emits activated() when a user picks an entry, not when setCurrentIndex changes it
        // from code. The signal is therefore sent by hand to stand for the operator's choice.
        emit certificates->activated(0);
        ShowTab(sheet, 2);
        Child<QRadioButton>(sheet, "radioDuration")->click();
        Child<QLineEdit>(sheet, "limitDays")->setText("2");
        Child<QLineEdit>(sheet, "limitHours")->setText("3");
        Child<QLineEdit>(sheet, "limitMinutes")->setText("4");
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetOperationMode(), 7);
    EXPECT_TRUE(stored->IsDisplayQualifiedCertsOnly());
    EXPECT_TRUE(stored->IsEnableTimestampFunction());
    EXPECT_TRUE(stored->IsAutoSelectSingleCert());
    EXPECT_TRUE(stored->IsAutostart());
    EXPECT_TRUE(stored->IsAutostartHint());
    EXPECT_EQ(stored->GetAutostartCertificate(), serial);
    EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetMode(), 3);
    // The limit is stored in minutes: 2 days and 3 hours are 51 hours, or 3060 minutes, and the 4
    // minutes make it 3064.
    EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetLimit(), (2 * 24 + 3) * 60 + 4);

    // Each radio with what it writes.
    struct Radio {
        // `name` is the object name of the radio, `count` the text for limitCount, and `duration`
        // the texts for days, hours and minutes in that order. `mode` and `limit` are the numbers
        // expected in the file.
        const char* name;
        const char* count;
        std::array<const char*, 3> duration;
        int mode;
        int limit;
    };
    // Takes the largest accepted values and zero. 365 days, 23 hours and 59 minutes are 525600 +
    // 1380 + 59 = 527039 minutes. A duration of zero is accepted as well and stored as 0.
    const std::vector<Radio> radios{
        {"radioCount", "1000000", {"0", "0", "0"}, 2, 1000000},
        {"radioDuration", "0", {"365", "23", "59"}, 3, 527039},
        {"radioDuration", "0", {"0", "0", "0"}, 3, 0},
        {"radioAsk", "0", {"0", "0", "0"}, 5, 0},
        {"radioUnlimited", "0", {"0", "0", "0"}, 1, 0},
    };
    for (const auto& radio : radios) {
        SCOPED_TRACE(std::string(radio.name) + " " + std::to_string(radio.limit));
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, 2);
            Child<QRadioButton>(sheet, radio.name)->click();
            // All four fields are filled in every pass, whichever radio is chosen, so nothing left
            // by the pass before can affect the result. setText also works on a field that is
            // disabled.
            Child<QLineEdit>(sheet, "limitCount")->setText(radio.count);
            Child<QLineEdit>(sheet, "limitDays")->setText(radio.duration[0]);
            Child<QLineEdit>(sheet, "limitHours")->setText(radio.duration[1]);
            Child<QLineEdit>(sheet, "limitMinutes")->setText(radio.duration[2]);
            Click(sheet, "okButton");
        });
        stored = host.ReadConfiguration();
        EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetMode(), radio.mode);
        EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetLimit(), radio.limit);
    }
}

// Opens sheets on a configuration whose values the controls cannot represent and confirms with OK.
// A page that wrote back what its controls show, instead of what the operator changed, would alter
// the file here.
TEST(GuiSettings, UntouchedPagesChangeNoStoredValue)
{
    // Values no control of the pages can show: the end-date constraint, the
    // serial of a card that is not inserted, a visible PDF signature with
    // time stamp on the reduced sheet, XML conversion of images, a reason
    // no preset equals and a threshold without an item; every tab of the
    // general, the signature and the reduced sheet shown, then OK.
    GuiHost host([](CConfiguration& c) {
        c.SetOperationMode(Zorvalis::Configuration::kModeKodak);
        c.GetSignatureSessionConstraint()->SetMode(4);
        c.GetSignatureSessionConstraint()->SetLimit(90);
        c.SetAutostart(true);
        c.SetAutostartCertificate("0A1B2C3D4E5F");
        c.GetSignatureMode()->SetPDFMode(23);
        c.GetSignatureMode()->SetImageMode(41);
        c.GetPDFSignatureAttributes()->SetReason("Ich");
        c.SetEvtViewThreshold(2);
        c.SetEmailThreshold(2);
    });
    // The returned serial is not needed. The call puts a certificate in the store, so the
    // autostart list has an entry and the missing selection below comes from the differing serial,
    // not from an empty list.
    StoreSignerSerial(host);
    host.Start();
    // The file as the program itself writes this configuration.
    host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
    // Taken after the program has written the file once itself. OK may write it again, and then
    // differences of layout alone must not show up in the byte comparison.
    const std::string before = Bytes(ConfigFile(host));
    // The three sheets run on one host against the same `before`, so a change caused by one sheet
    // cannot be hidden by the next.
    for (const int id : {0, 1, 11}) {
        SCOPED_TRACE(id);
        Open(host, id, [](CSettingsSheet& sheet) {
            for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                ShowTab(sheet, index);
            }
            // Of the three sheets, only number 0 has the page with the session limit. findChild
            // gives null on the others, and the block is skipped for them.
            if (auto* radio = sheet.findChild<QRadioButton*>(QStringLiteral("radioCount"))) {
                // Constraint mode 4 has no radio of its own, so radioCount must not be checked in
                // its place and the fields for count and duration stay disabled. The certificate
                // list shows no selection, because the configured serial is not among its entries.
                EXPECT_FALSE(radio->isChecked());
                EXPECT_FALSE(Child<QLineEdit>(sheet, "limitCount")->isEnabled());
                EXPECT_FALSE(Child<QLineEdit>(sheet, "limitDays")->isEnabled());
                EXPECT_EQ(Child<QComboBox>(sheet, "autostartCertificate")->currentIndex(), -1);
            }
            Click(sheet, "okButton");
        });
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // Another value on the page is stored; the absent card's serial stays.
    Open(host, 0, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 1);
        Child<QCheckBox>(sheet, "autostartHint")->click();
        Click(sheet, "okButton");
    });
    const auto stored = host.ReadConfiguration();
    EXPECT_TRUE(stored->IsAutostartHint());
    // The hint and the certificate are on the same page. The new hint proves that the page was
    // written, so the serial was kept although the list had nothing selected.
    EXPECT_EQ(stored->GetAutostartCertificate(), "0A1B2C3D4E5F");
    EXPECT_EQ(stored->GetOperationMode(), Zorvalis::Configuration::kModeKodak);
    EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetMode(), 4);
}

// Two certificates with one serial number are in the store, and the configuration holds that
// number in lower case. The test covers which entry is selected, that OK without a choice keeps
// the stored spelling, and that a choice replaces it.
TEST(GuiSettings, AutostartCertificateList)
{
    GuiHost host;
    const std::string serial = StoreSignerSerial(host);
    ASSERT_FALSE(serial.empty());
    // The same certificate a second time: the later of two equal serial
    // numbers is selected, compared without regard to case.
    const fs::path store = host.dir.path() / "store";
    // Both files of the signer are copied under a second name. The provider then lists the
    // certificate twice, which the size check further down confirms.
    for (const char* extension : {".crt", ".p12"}) {
        fs::copy_file(store / (std::string("a-signer") + extension), store / (std::string("b-signer") + extension));
    }
    std::string lower = serial;
    for (auto& c : lower) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    {
        // Writes the configuration through a context of its own before the host starts, so
        // start-up already finds the lower-case serial. The surrounding block ends that context
        // before host.Start() is called.
        ApplicationContext context("Zorvalis", "test", host.appHome.string(), host.settingsHome.string());
        CConfiguration configuration(&context);
        configuration.SetAutostartCertificate(lower);
        configuration.Store();
    }
    host.Start();
    host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
    const std::string before = Bytes(ConfigFile(host));

    peltoapi::core::CSignatureProvider provider;
    const auto certificates = provider.GetCertificates();
    // Has to stop the test on failure, since front() must not be called on an empty list.
    ASSERT_EQ(certificates.size(), 2u);
    const auto& first = *certificates.front();
    // Builds the expected entry as "common name (e-mail) - issuer's common name" from the
    // certificate itself, so no name of the test certificate is written down here.
    const std::string text = first.getUser()->getCommonName() + " (" + first.getUser()->getEmail() + ") - " +
                             first.getIssuer()->getCommonName();
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 1);
        auto* box = Child<QComboBox>(sheet, "autostartCertificate");
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0).toStdString(), text);
        // Both entries match the configured serial, and the later one, at index 1, is the one
        // shown.
        EXPECT_EQ(box->currentIndex(), 1);
        // Typed text is not a choice.
        box->setEditText(QStringLiteral("0102"));
        Click(sheet, "okButton");
    });
    // The file still has the serial in lower case. An OK that wrote the selected certificate's own
    // serial would change the bytes as soon as the number contains a letter.
    EXPECT_EQ(Bytes(ConfigFile(host)), before);

    // A choice is written into the copy at once, and stored on OK.
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 1);
        auto* box = Child<QComboBox>(sheet, "autostartCertificate");
        box->setCurrentIndex(0);
        emit box->activated(0);
        // Looks at the sheet's copy before OK is clicked. Both entries have the same serial, so
        // what changes is the spelling, from the lower-case form to the certificate's own.
        EXPECT_EQ(sheet.Configuration().GetAutostartCertificate(), serial);
        Click(sheet, "okButton");
    });
    EXPECT_EQ(host.ReadConfiguration()->GetAutostartCertificate(), serial);
}

// For each bad value the sheet must stay on the session page, put the focus on the faulty field
// and show a box at every attempt to leave. Cancel is still possible and leaves the file alone.
TEST(GuiSettings, ValuesOutOfRangeKeepTheSheetOnTheirField)
{
    GuiHost host([](CConfiguration& c) {
        c.GetSignatureSessionConstraint()->SetMode(3);
        // 527039 minutes fill the three fields with 365, 23 and 59, their largest values, so the
        // page starts out valid and only the field changed by the case is at fault.
        c.GetSignatureSessionConstraint()->SetLimit(527039);
    });
    host.Start();
    const std::string before = Bytes(ConfigFile(host));
    struct Case {
        const char* radio;
        const char* field;
        const char* value;
    };
    // The numbers lie one step outside the range: 1000001, -1, 366, 24 and 60. "1x" and the empty
    // text are not numbers at all.
    const std::vector<Case> cases{
        {"radioCount", "limitCount", "1000001"}, {"radioCount", "limitCount", "-1"},
        {"radioDuration", "limitDays", "366"},   {"radioDuration", "limitHours", "24"},
        {"radioDuration", "limitMinutes", "60"}, {"radioDuration", "limitDays", "1x"},
        {"radioDuration", "limitHours", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        BoxWatcher boxes;
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, 2);
            EXPECT_EQ(Child<QLineEdit>(sheet, "limitDays")->text(), "365");
            EXPECT_EQ(Child<QLineEdit>(sheet, "limitHours")->text(), "23");
            EXPECT_EQ(Child<QLineEdit>(sheet, "limitMinutes")->text(), "59");
            Child<QRadioButton>(sheet, c.radio)->click();
            auto* field = Child<QLineEdit>(sheet, c.field);
            field->setText(c.value);
            // Leaving the tab is refused, and so is OK.
            ShowTab(sheet, 0);
            // The refused change leaves the third tab, index 2, as the current one.
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 2);
            EXPECT_EQ(sheet.focusWidget(), field);
            ShowTab(sheet, 1);
            ShowTab(sheet, 0);
            Click(sheet, "okButton");
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 2);
            EXPECT_EQ(sheet.focusWidget(), field);
            Click(sheet, "cancelButton");
        });
        // Three attempts to change the tab and one OK give four boxes. Cancel adds none, because
        // it does not check the fields.
        EXPECT_EQ(boxes.seen.size(), 4u);
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // A span longer than the fields allow shows as it is and must be
    // corrected before the page can be left.
    Open(host, 0, [](CSettingsSheet& sheet) { sheet.reject(); });
    auto copy = std::make_unique<CConfiguration>(host.Core().GetConfig());
    // 366 days are 527040 minutes, and 61 more give 527101. The fields show this as 366, 1 and 1,
    // one day more than the operator may enter.
    copy->GetSignatureSessionConstraint()->SetLimit(366 * 1440 + 61);
    host.Core().UpdateConfig(std::move(copy), true);
    BoxWatcher boxes;
    Open(host, 0, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        EXPECT_EQ(Child<QLineEdit>(sheet, "limitDays")->text(), "366");
        EXPECT_EQ(Child<QLineEdit>(sheet, "limitHours")->text(), "1");
        EXPECT_EQ(Child<QLineEdit>(sheet, "limitMinutes")->text(), "1");
        Click(sheet, "okButton");
        EXPECT_TRUE(sheet.isVisible());
        Child<QLineEdit>(sheet, "limitDays")->setText("1");
        Click(sheet, "okButton");
    });
    EXPECT_EQ(boxes.seen.size(), 1u);
    // With the days corrected to 1 the limit is 1440 + 61 = 1501 minutes. The first OK gave the
    // single box, the second one was accepted.
    EXPECT_EQ(host.ReadConfiguration()->GetSignatureSessionConstraint()->GetLimit(), 1440 + 61);

    // Fields of another radio are neither used nor checked: they could not
    // be corrected while disabled.
    copy = std::make_unique<CConfiguration>(host.Core().GetConfig());
    // 400 days would be refused if the duration were checked. Choosing radioAsk takes those fields
    // out of use, so OK succeeds without a box and stores mode 5 with a limit of 0.
    copy->GetSignatureSessionConstraint()->SetLimit(400 * 1440);
    host.Core().UpdateConfig(std::move(copy), true);
    BoxWatcher none;
    Open(host, 0, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        Child<QRadioButton>(sheet, "radioAsk")->click();
        Click(sheet, "okButton");
    });
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(host.ReadConfiguration()->GetSignatureSessionConstraint()->GetMode(), 5);
    EXPECT_EQ(host.ReadConfiguration()->GetSignatureSessionConstraint()->GetLimit(), 0);
}

// The modeSettings button opens a second sheet on a copy of the outer sheet's copy. OK inside
// hands the values to the outer copy and the outer pages show them, but the file changes only with
// the outer OK.
TEST(GuiSettings, NestedModeSheetEditsTheOuterCopy)
{
    // The mode sheet's drive edits the copy the way a page's OK does (the
    // session limit, which no page of that sheet shows) and its own page
    // (the port); what the outer pages show must follow.
    const auto innerEdit = [](CSettingsSheet& inner) {
        // With position 5 chosen in operationMode, the nested sheet is number 8.
        EXPECT_EQ(inner.objectName(), "settingsSheet8");
        // The inner sheet starts from what the outer tabs showed.
        EXPECT_EQ(inner.Configuration().GetSignatureSessionConstraint()->GetLimit(), 10);
        // 77 differs from the 10 typed outside, so the value the outer field shows later can only
        // have come back from the inner sheet.
        inner.Configuration().GetSignatureSessionConstraint()->SetLimit(77);
        Child<QLineEdit>(inner, "remotePort")->setText("7999");
        Click(inner, "okButton");
    };
    // Shared by the run that ends with Cancel and the run that ends with OK. It stops with the
    // outer sheet still open, and the caller decides how that one is closed.
    const auto outerUntilNested = [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        Child<QRadioButton>(sheet, "radioCount")->click();
        Child<QLineEdit>(sheet, "limitCount")->setText("10");
        ShowTab(sheet, 0);
        Child<QComboBox>(sheet, "operationMode")->setCurrentIndex(5);
        // Registered before the click, because the click returns after the nested sheet has been
        // closed. The expectations that follow already look at its result.
        OnNextSheet(innerEdit);
        Click(sheet, "modeSettings");
        // Every shown page shows the copy after the inner OK.
        EXPECT_EQ(Child<QLineEdit>(sheet, "limitCount")->text(), "77");
        EXPECT_EQ(Child<QComboBox>(sheet, "operationMode")->currentIndex(), 5);
    };

    GuiHost host([](CConfiguration& c) {
        c.SetOperationMode(0);
        c.GetSignatureSessionConstraint()->SetMode(1);
        c.GetRemoteConnDescriptor()->SetPort(7890);
    });
    host.Start();
    const std::string before = Bytes(ConfigFile(host));

    Open(host, 0, [&](CSettingsSheet& sheet) {
        outerUntilNested(sheet);
        Click(sheet, "cancelButton");
    });
    // The inner OK had been accepted, yet the outer Cancel discards its values together with the
    // outer ones.
    EXPECT_EQ(Bytes(ConfigFile(host)), before);

    Open(host, 0, [&](CSettingsSheet& sheet) {
        outerUntilNested(sheet);
        Click(sheet, "okButton");
    });
    const auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetOperationMode(), 5);
    EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetMode(), 2);
    EXPECT_EQ(stored->GetSignatureSessionConstraint()->GetLimit(), 77);
    EXPECT_EQ(stored->GetRemoteConnDescriptor()->GetPort(), 7999);

    // Cancel of the inner sheet leaves the outer copy's descriptors alone.
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        Child<QLineEdit>(sheet, "limitCount")->setText("12");
        ShowTab(sheet, 0);
        OnNextSheet([](CSettingsSheet& inner) {
            // Set directly in the inner copy and then cancelled. If both sheets worked on one
            // shared object, the outer field would show 99 instead of 12.
            inner.Configuration().GetSignatureSessionConstraint()->SetLimit(99);
            Click(inner, "cancelButton");
        });
        Click(sheet, "modeSettings");
        EXPECT_EQ(Child<QLineEdit>(sheet, "limitCount")->text(), "12");
        Click(sheet, "okButton");
    });
    EXPECT_EQ(host.ReadConfiguration()->GetSignatureSessionConstraint()->GetLimit(), 12);
}

// Walks through the list and compares the description with a fixed table, because the message
// numbers do not follow the order of the list: position 2 has 10072 and position 5 has 10070.
TEST(GuiSettings, ModeDescriptionsFollowTheList)
{
    GuiHost host;
    host.Start();
    Open(host, 0, [](CSettingsSheet& sheet) {
        auto* modes = Child<QComboBox>(sheet, "operationMode");
        const std::array<unsigned int, 8> expected{10068, 10069, 10072, 10071, 10067, 10070, 10996, 11021};
        ASSERT_EQ(modes->count(), 8);
        for (int position = 0; position < 8; ++position) {
            modes->setCurrentIndex(position);
            EXPECT_EQ(Child<QPlainTextEdit>(sheet, "modeDescription")->toPlainText().toStdString(),
                      Msg(expected[static_cast<std::size_t>(position)]));
        }
        Click(sheet, "cancelButton");
    });
    // Positions outside 0 to 7 have no description, and 0 stands for that. -1 is what a QComboBox
    // reports when nothing is selected.
    EXPECT_EQ(CAppModeConfigPage::DescriptionOf(8), 0u);
    EXPECT_EQ(CAppModeConfigPage::DescriptionOf(-1), 0u);
}

// Saves a picture of every tab of the sheets 0, 1 and 11 in both languages, and checks titles and
// some English captions on the way.
TEST(GuiScreenshots, SettingsSheetsInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // A static value that outlives the host. Setting it before each host gives both passes the
        // same start, so the language comes from the stored configuration.
        CMsg::m_iLanguage = 1;
        // The capture names `language` anew because a structured binding cannot be captured
        // directly in C++17.
        GuiHost host([language = language](CConfiguration& c) {
            c.SetLanguage(language);
            // The console tab shows an account with and one without a password.
            for (const char* name : {"operator", "no-password"}) {
                auto user = std::make_unique<Zorvalis::Configuration::RemoteConnUser>();
                user->setName(name);
                // The name is turned into a std::string first, since comparing two const char*
                // would compare addresses and not the text.
                user->setPassword(std::string(name) == "operator" ? "secret-1" : "");
                c.GetRemoteConnDescriptor()->AddUser(std::move(user));
            }
        });
        host.Start();
        for (const int id : {0, 1, 11}) {
            // The sheet is built directly and shown without blocking, so the loop can take its
            // pictures. The copy is declared before the sheet and is therefore destroyed after it,
            // as the sheet works on it by reference.
            CConfiguration copy(host.Core().GetConfig());
            CSettingsSheet sheet(id, copy, &host.Frame());
            EXPECT_EQ(sheet.windowTitle().toStdString(), Msg(id == 1 ? 10286 : 10283));
            if (language == 1 && id == 0) {
                EXPECT_EQ(TabCaptions(sheet), (std::vector<std::string>{"General", "Autostart", "Signature session",
                                                                         "Logging", "Remote connector"}));
                EXPECT_EQ(Child<QAbstractButton>(sheet, "modeSettings")->text().toStdString(), "Settings");
            }
            sheet.show();
            PumpUntil([&] { return sheet.isVisible(); });
            for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                ShowTab(sheet, index);
                SavePicture(sheet, folder / TabPictureName(id, index, suffix));
            }
            sheet.reject();
        }
        host.Stop();
    }
    // Puts the static language back for the tests that run later in the same process.
    CMsg::m_iLanguage = 1;
}
