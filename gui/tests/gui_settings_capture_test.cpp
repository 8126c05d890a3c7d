// The sheets of the three capture connectors (Kofax text index, Capture XML,
// Kodak Capture Pro) on a real core: filled by object name, confirmed or
// cancelled, and judged by the configuration file read back.

#include "controls/CPathDialog.h"
#include "dialog/SettingsSheet.h"
#include "dialog/page/CDocTypesDialog.h"

#include "settings_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zv::test;
namespace fs = std::filesystem;
using Zorvalis::Configuration::CKodakEngineDescriptor;
using Zorvalis::Configuration::CKofaxEngineDescriptor;
using Zorvalis::Configuration::CKofaxXmlEngineDescriptor;

namespace {

// These ids are passed to Open and to the CSettingsSheet constructor. Their ascending order
// matters too: the document type test works through the sheets as 4, 9, 10 and compares ids to
// know which lists have already been changed.
constexpr int kKofaxSheet = 4;
constexpr int kKodakSheet = 9;
constexpr int kXmlSheet = 10;

// Values unlike those a new descriptor has, so that a field that is not
// loaded or not stored shows.
template <typename Batch>
void FillBatchFields(Batch& d, const std::string& prefix)
{
    // A template, so that the Kofax and Capture XML descriptors are filled through the same setter
    // names. The prefix keeps their folders apart: a sheet that wrote to the wrong connector would
    // leave "/fixture/xml" paths where "/fixture/kofax" ones belong.
    d.SetIdxSrcDir(prefix + "/index/in");
    d.SetIdxSpoolDir(prefix + "/index/spool");
    d.SetIdxOutDir(prefix + "/index/out");
    d.SetIdxErrDir(prefix + "/index/error");
    d.SetIdxBkupDir(prefix + "/index/backup");
    d.SetBackupIndex(true);
    d.SetErrorStrategy(1);
    d.SetDocSrcDir(prefix + "/doc/in");
    d.SetDocOutDir(prefix + "/doc/out");
    d.SetDocErrDir(prefix + "/doc/error");
    d.SetDocBkupDir(prefix + "/doc/backup");
    d.SetEnableBackup(true);
    d.SetReviewEnabled(true);
    d.SetOpenDocuments(false);
    // 37 lies inside the accepted range of 0 to 100, and the periods 17 and 23 below lie inside
    // the slider's range of 1 to 60. Sheets opened on this fixture can therefore be confirmed
    // without a refusal or a clamped value.
    d.SetProbability(37);
    d.SetCheckEveryBatch(false);
    d.SetIdxPriority(17);
    d.SetDocPriority(23);
}

// The starting point of every test here. Each value must differ from the one the field tables type
// in, or the round trip could not tell a stored field from an ignored one; that test asserts this
// before it opens a sheet.
void Fixture(CConfiguration& c)
{
    FillBatchFields(*c.GetKofaxEngineDescriptor(), "/fixture/kofax");
    auto& xml = *c.GetKofaxXmlEngineDescriptor();
    FillBatchFields(xml, "/fixture/xml");
    xml.SetXpathBatch("/fixture/batch/@ID");
    xml.SetXpathDoc("/fixture/documents/document");
    // First off and last on, the reverse of what XmlFields enters, so two boxes wired to each
    // other's setting would not pass.
    xml.SetReviewFirstEnabled(false);
    xml.SetReviewLastEnabled(true);
    xml.SetStopAfterIndex(false);
    xml.SetUseInternalPDFViewer(false);
    auto& kodak = *c.GetKodakEngineDescriptor();
    // The Kodak descriptor names its folders differently (DocInDir, DocErrorDir) and has a single
    // period, so it cannot go through FillBatchFields.
    kodak.SetDocInDir("/fixture/kodak/in");
    kodak.SetDocOutDir("/fixture/kodak/out");
    kodak.SetDocErrorDir("/fixture/kodak/error");
    kodak.SetDocBackupDir("/fixture/kodak/backup");
    kodak.SetEnableBackup(true);
    kodak.SetReviewEnabled(true);
    kodak.SetOpenDocuments(false);
    kodak.SetProbability(37);
    kodak.SetCheckEveryBatch(false);
    kodak.SetPriority(23);
    // Not on any page: must stay as stored.
    kodak.SetErrorStrategy(1);
}

// One control of a page: what the test puts in and what the configuration
// read back must then hold, both as text (check boxes "1" and "0").
struct Field {
    int tab;
    const char* name;
    std::string value;
    // Takes the configuration as an argument because the same getter is applied to the core's live
    // configuration and to the one read back from the file.
    std::function<std::string(const CConfiguration&)> stored;
    // What the file read back holds instead, where the file cannot hold the
    // value: an empty text is an empty element, which the reader skips, so
    // the field keeps its default.
    std::optional<std::string> reloaded = std::nullopt;
};

// The one text form for check boxes: Fill compares a box's state with it, and the getters report
// stored flags in it.
std::string Flag(bool value) { return value ? "1" : "0"; }

// Fills one control the way an operator does: typed text, a click on a
// check box (refused by a disabled one), a list item, a slider position.
void Fill(CSettingsSheet& sheet, const Field& field)
{
    // Looked up as a plain widget first; the casts below then choose how the text is applied. The
    // assertion leaves only this function, so the caller goes on with its next field.
    auto* widget = sheet.findChild<QWidget*>(QLatin1String(field.name));
    ASSERT_NE(widget, nullptr) << field.name;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(QString::fromStdString(field.value));
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        EXPECT_TRUE(check->isEnabled()) << field.name;
        // A click toggles, so it is made only when the box does not yet show the wanted state. A
        // box already at "1" stays alone for the value "1".
        if (Flag(check->isChecked()) != field.value) {
            check->click();
        }
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // For a list the text is the index of the item, not its caption: "0" selects the first
        // entry.
        list->setCurrentIndex(std::stoi(field.value));
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setValue(std::stoi(field.value));
    } else {
        // A control of another kind must fail here, or its field would go unfilled with no hint of
        // the reason.
        ADD_FAILURE() << field.name << " is no field";
    }
}

// The batch connectors' pages (Kofax text index and Capture XML). Check
// boxes that disable other fields come after those fields, so that the
// disabled fields are stored as well.
template <typename Descriptor>
std::vector<Field> BatchFields(Descriptor* (CConfiguration::*get)() const, const std::string& prefix)
{
    // Turns the member pointer into a reference getter. It is captured by copy here and in every
    // entry below, so the returned fields stay usable after this function has ended.
    const auto d = [get](const CConfiguration& c) -> const Descriptor& { return *(c.*get)(); };
    // Order matters within a page: "backupIndex" and "backupDocuments" switch off their folder
    // fields and so follow them. The "review" box is left out on purpose, since it disables
    // several fields and the callers have to add it behind these.
    return {
        {0, "idxSrcDir", prefix + "/new index/in", [d](auto& c) { return d(c).GetIdxSrcDir(); }},
        // Stored exactly as typed: blanks and the final separator stay.
        {0, "idxSpoolDir", " " + prefix + "/spool/ ", [d](auto& c) { return d(c).GetIdxSpoolDir(); }},
        {0, "idxOutDir", "", [d](auto& c) { return d(c).GetIdxOutDir(); }},
        {0, "idxErrDir", prefix + "/index/error2", [d](auto& c) { return d(c).GetIdxErrDir(); }},
        {0, "errorStrategy", "0", [d](auto& c) { return std::to_string(d(c).GetErrorStrategy()); }},
        {0, "idxBkupDir", prefix + "/index/backup2", [d](auto& c) { return d(c).GetIdxBkupDir(); }},
        {0, "backupIndex", "0", [d](auto& c) { return Flag(d(c).IsBackupIndex()); }},
        {1, "docSrcDir", prefix + "/doc/in2", [d](auto& c) { return d(c).GetDocSrcDir(); }},
        {1, "docOutDir", prefix + "/doc/out2", [d](auto& c) { return d(c).GetDocOutDir(); }},
        {1, "docErrDir", prefix + "/doc/error2", [d](auto& c) { return d(c).GetDocErrDir(); }},
        {1, "docBkupDir", prefix + "/doc/backup2", [d](auto& c) { return d(c).GetDocBkupDir(); }},
        {1, "backupDocuments", "0", [d](auto& c) { return Flag(d(c).IsBackupEnabled()); }},
        {2, "probability", "63", [d](auto& c) { return std::to_string(d(c).GetProbability()); }},
        {2, "checkEveryBatch", "1", [d](auto& c) { return Flag(d(c).IsCheckEveryBatch()); }},
        {2, "openDocuments", "1", [d](auto& c) { return Flag(d(c).IsOpenDocuments()); }},
        {2, "idxPriority", "41", [d](auto& c) { return std::to_string(d(c).GetIdxPriority()); }},
        {2, "docPriority", "9", [d](auto& c) { return std::to_string(d(c).GetDocPriority()); }},
    };
}

std::vector<Field> KofaxFields()
{
    auto fields = BatchFields(&CConfiguration::GetKofaxEngineDescriptor, "/kofax");
    // Comes last because switching the review off disables probability, checkEveryBatch and
    // openDocuments, which must have been filled by then.
    fields.push_back({2, "review", "0", [](auto& c) { return Flag(c.GetKofaxEngineDescriptor()->IsReviewEnabled()); }});
    return fields;
}

std::vector<Field> XmlFields()
{
    auto fields = BatchFields(&CConfiguration::GetKofaxXmlEngineDescriptor, "/xml");
    const auto d = [](const CConfiguration& c) -> const CKofaxXmlEngineDescriptor& {
        return *c.GetKofaxXmlEngineDescriptor();
    };
    // The same order rule holds: first, last and viewer depend on the review and precede it, while
    // "stopAfterIndex" follows it to show that it can still be clicked. The default that xpathDoc
    // falls back to is taken from a fresh descriptor rather than written out.
    const std::vector<Field> own{
        {0, "xpathBatch", "/a:RELEASE/a:BATCH/@Id", [d](auto& c) { return d(c).GetXpathBatch(); }},
        // An empty expression is stored as such.
        {0, "xpathDoc", "", [d](auto& c) { return d(c).GetXpathDoc(); },
         CKofaxXmlEngineDescriptor().GetXpathDoc()},
        {2, "reviewFirst", "1", [d](auto& c) { return Flag(d(c).IsReviewFirstDocEnabled()); }},
        {2, "reviewLast", "0", [d](auto& c) { return Flag(d(c).IsReviewLastDocEnabled()); }},
        {2, "internalViewer", "1", [d](auto& c) { return Flag(d(c).IsUseInternalPDFViewer()); }},
        {2, "review", "0", [d](auto& c) { return Flag(d(c).IsReviewEnabled()); }},
        // Usable with the review off.
        {2, "stopAfterIndex", "1", [d](auto& c) { return Flag(d(c).IsStopAfterIndex()); }},
    };
    fields.insert(fields.end(), own.begin(), own.end());
    return fields;
}

std::vector<Field> KodakFields()
{
    const auto d = [](const CConfiguration& c) -> const CKodakEngineDescriptor& {
        return *c.GetKodakEngineDescriptor();
    };
    // The control names match those of the batch sheets, but the pages sit one tab earlier, as
    // there is no index page. 100 and 60 are the upper ends of the probability and of the slider,
    // so this sheet also stores both limits.
    return {
        {0, "docSrcDir", "/kodak/new in", [d](auto& c) { return d(c).GetDocInDir(); }},
        {0, "docOutDir", "/kodak/out2/", [d](auto& c) { return d(c).GetDocOutDir(); }},
        {0, "docErrDir", "/kodak/error2", [d](auto& c) { return d(c).GetDocErrorDir(); }},
        {0, "docBkupDir", "/kodak/backup2", [d](auto& c) { return d(c).GetDocBackupDir(); }},
        {0, "backupDocuments", "0", [d](auto& c) { return Flag(d(c).IsBackupEnabled()); }},
        {1, "probability", "100", [d](auto& c) { return std::to_string(d(c).GetProbability()); }},
        // "The first and the last document of the batch": the engine reviews
        // both when the check-every-batch flag is set.
        {1, "checkEveryBatch", "1", [d](auto& c) { return Flag(d(c).IsCheckEveryBatch()); }},
        {1, "openDocuments", "1", [d](auto& c) { return Flag(d(c).IsOpenDocuments()); }},
        {1, "priority", "60", [d](auto& c) { return std::to_string(d(c).GetPriority()); }},
        {1, "review", "0", [d](auto& c) { return Flag(d(c).IsReviewEnabled()); }},
    };
}

struct Sheet {
    int id;
    std::vector<Field> fields;
};

// Builds the whole table anew on each call, in the order in which the sheets are opened. The
// closing check of the round trip uses a second, equal copy.
std::vector<Sheet> Sheets() { return {{kKofaxSheet, KofaxFields()}, {kKodakSheet, KodakFields()}, {kXmlSheet, XmlFields()}}; }

// The tab of the control page ("Steuerung") of a sheet.
int ControlTab(int sheetId) { return sheetId == kKodakSheet ? 1 : 2; }

std::string Interval(unsigned int message, int seconds)
{
    // Builds the label text a slider should show by putting the seconds in place of the first
    // "%d"; for 30 those two characters become "30". The message must contain a "%d", since
    // replace throws when find reports none.
    std::string text = Msg(message);
    text.replace(text.find("%d"), 2, std::to_string(seconds));
    return text;
}

} // namespace

TEST(GuiSettingsCapture, EveryFieldOfEveryPageRoundTrips)
{
    GuiHost host(Fixture);
    host.Start();
    for (const auto& sheet : Sheets()) {
        SCOPED_TRACE("sheet " + std::to_string(sheet.id));
        const auto before = host.ReadConfiguration();
        for (const auto& field : sheet.fields) {
            // Guards the test itself: a value equal to the fixture would pass even if the sheet
            // never stored the field.
            ASSERT_NE(field.stored(*before), field.value) << field.name << " is like the fixture";
        }
        Open(host, sheet.id, [&](CSettingsSheet& s) {
            for (const auto& field : sheet.fields) {
                ShowTab(s, field.tab);
                // A page can refuse to be left, as the probability tests show. Checking the index
                // names the first field affected instead of letting a later one fail for no
                // visible reason.
                ASSERT_EQ(s.Tabs()->currentIndex(), field.tab) << field.name;
                Fill(s, field);
            }
            Click(s, "okButton");
        });
        const auto stored = host.ReadConfiguration();
        for (const auto& field : sheet.fields) {
            // The running core must hold exactly what was typed, while the file may differ where
            // `reloaded` says so. An emptied xpathDoc is empty in the core, but reads back from
            // the file as the descriptor's default.
            EXPECT_EQ(field.stored(*host.Core().GetConfig()), field.value) << field.name;
            EXPECT_EQ(field.stored(*stored), field.reloaded.value_or(field.value)) << field.name;
        }
    }
    // Each sheet wrote its own connector only: the first ones' values are
    // still there after the later sheets.
    const auto stored = host.ReadConfiguration();
    for (const auto& sheet : Sheets()) {
        for (const auto& field : sheet.fields) {
            EXPECT_EQ(field.stored(*stored), field.reloaded.value_or(field.value)) << sheet.id << " " << field.name;
        }
    }
}

TEST(GuiSettingsCapture, ProbabilityRange)
{
    struct Case {
        const char* text;
        bool stored;
    };
    // Both limits count as valid: 0 and 100 are stored, while 101 and -1 lie just outside. The
    // empty text stands for input that is no number at all.
    const std::vector<Case> cases{{"101", false}, {"", false}, {"-1", false}, {"0", true}, {"100", true}};
    GuiHost host(Fixture);
    host.Start();
    for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("sheet " + std::to_string(id) + " probability \"" + c.text + "\"");
            // Taken anew for each case, because the accepted values change the file. A refused
            // case must leave it byte for byte as it was just before.
            const std::string before = Bytes(ConfigFile(host));
            // One watcher per case, so that `seen` counts the message boxes of this case alone.
            BoxWatcher boxes;
            Open(host, id, [&](CSettingsSheet& sheet) {
                const int tab = ControlTab(id);
                ShowTab(sheet, tab);
                auto* field = Child<QLineEdit>(sheet, "probability");
                field->setText(QString::fromLatin1(c.text));
                Click(sheet, "okButton");
                if (!c.stored) {
                    // A refused OK must leave the sheet open, on the control tab and with the
                    // cursor in the faulty field, so that the operator can correct it at once.
                    EXPECT_TRUE(sheet.isVisible());
                    EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
                    EXPECT_EQ(sheet.focusWidget(), field);
                    // Nor can the tab be left.
                    ShowTab(sheet, 0);
                    EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
                    // With the bad value still in the field neither OK nor a tab change gets
                    // through. Cancel is the way out, and it raises no message of its own.
                    Click(sheet, "cancelButton");
                }
            });
            if (c.stored) {
                EXPECT_TRUE(boxes.seen.empty());
                const auto stored = host.ReadConfiguration();
                const int probability = id == kKofaxSheet  ? stored->GetKofaxEngineDescriptor()->GetProbability()
                                        : id == kKodakSheet ? stored->GetKodakEngineDescriptor()->GetProbability()
                                                            : stored->GetKofaxXmlEngineDescriptor()->GetProbability();
                // Compared as text with what was typed; the accepted cases are written without
                // signs or leading zeros, so both forms agree.
                EXPECT_EQ(std::to_string(probability), c.text);
            } else {
                // One message for the refused OK and one for the refused tab change.
                EXPECT_EQ(boxes.seen.size(), 2u);
                EXPECT_EQ(Bytes(ConfigFile(host)), before);
            }
        }
    }
}

TEST(GuiSettingsCapture, PeriodsOutsideTheSliderShowAndStoreItsEnds)
{
    // The second round swaps the values, so each slider of the batch sheets meets a period below
    // its range and one above it. Kodak has one period and gets `low`, which is 0 in the first
    // round and 75 in the second.
    for (const auto& [low, high] : {std::pair{0, 75}, std::pair{75, 0}}) {
        SCOPED_TRACE(std::to_string(low) + "/" + std::to_string(high));
        // The init captures copy the two values under their own names, since C++17 does not let a
        // lambda capture structured bindings directly.
        GuiHost host([low = low, high = high](CConfiguration& c) {
            Fixture(c);
            c.GetKofaxEngineDescriptor()->SetIdxPriority(low);
            c.GetKofaxEngineDescriptor()->SetDocPriority(high);
            c.GetKofaxXmlEngineDescriptor()->SetIdxPriority(low);
            c.GetKofaxXmlEngineDescriptor()->SetDocPriority(high);
            c.GetKodakEngineDescriptor()->SetPriority(low);
        });
        host.Start();
        // The slider runs from 1 to 60, so a stored 0 is shown as 1 and a stored 75 as 60.
        const int lowEnd = low == 0 ? 1 : 60;
        const int highEnd = high == 0 ? 1 : 60;
        for (const int id : {kKofaxSheet, kXmlSheet}) {
            Open(host, id, [&](CSettingsSheet& sheet) {
                ShowTab(sheet, 2);
                EXPECT_EQ(Child<QSlider>(sheet, "idxPriority")->value(), lowEnd);
                EXPECT_EQ(Child<QSlider>(sheet, "docPriority")->value(), highEnd);
                EXPECT_EQ(Child<QLabel>(sheet, "idxPriorityLabel")->text().toStdString(), Interval(10187, lowEnd));
                EXPECT_EQ(Child<QLabel>(sheet, "docPriorityLabel")->text().toStdString(), Interval(10181, highEnd));
                // The label follows the slider as it moves.
                Child<QSlider>(sheet, "docPriority")->setValue(30);
                EXPECT_EQ(Child<QLabel>(sheet, "docPriorityLabel")->text().toStdString(), Interval(10181, 30));
                // Moved back after the label check, because the OK below stores the slider's
                // position and the file is expected to hold the end value, not 30.
                Child<QSlider>(sheet, "docPriority")->setValue(highEnd);
                // Nothing else was changed. Confirming a page that has been shown is enough to
                // replace the stored 0 or 75 by the end displayed.
                Click(sheet, "okButton");
            });
        }
        Open(host, kKodakSheet, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, 1);
            EXPECT_EQ(Child<QSlider>(sheet, "priority")->value(), lowEnd);
            EXPECT_EQ(Child<QLabel>(sheet, "priorityLabel")->text().toStdString(), Interval(10999, lowEnd));
            Click(sheet, "okButton");
        });
        const auto stored = host.ReadConfiguration();
        // Read once after all three sheets, so this also shows that a later sheet did not undo the
        // clamped values of an earlier one.
        EXPECT_EQ(stored->GetKofaxEngineDescriptor()->GetIdxPriority(), lowEnd);
        EXPECT_EQ(stored->GetKofaxEngineDescriptor()->GetDocPriority(), highEnd);
        EXPECT_EQ(stored->GetKofaxXmlEngineDescriptor()->GetIdxPriority(), lowEnd);
        EXPECT_EQ(stored->GetKofaxXmlEngineDescriptor()->GetDocPriority(), highEnd);
        EXPECT_EQ(stored->GetKodakEngineDescriptor()->GetPriority(), lowEnd);
    }
}

TEST(GuiSettingsCapture, StoredProbabilityOutOfRangeHoldsTheOperator)
{
    // A factory for the setup function: the flag is fixed here, and the returned lambda is what
    // GuiHost runs on the configuration. Both halves of the test then differ in the review setting
    // only.
    const auto fixture = [](bool review) {
        return [review](CConfiguration& c) {
            Fixture(c);
            // 150 lies above the limit of 100. It can only get in this way, past the sheet, since
            // the page refuses to store it.
            c.GetKofaxEngineDescriptor()->SetProbability(150);
            c.GetKofaxEngineDescriptor()->SetReviewEnabled(review);
            c.GetKodakEngineDescriptor()->SetProbability(150);
            c.GetKodakEngineDescriptor()->SetReviewEnabled(review);
            c.GetKofaxXmlEngineDescriptor()->SetProbability(150);
            c.GetKofaxXmlEngineDescriptor()->SetReviewEnabled(review);
        };
    };
    {
        // The first host lives in its own block, so that it is gone before the second one below is
        // built.
        GuiHost host(fixture(true));
        host.Start();
        for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
            SCOPED_TRACE("sheet " + std::to_string(id));
            BoxWatcher boxes;
            Open(host, id, [&](CSettingsSheet& sheet) {
                const int tab = ControlTab(id);
                ShowTab(sheet, tab);
                // Shown as stored; no message before the operator leaves.
                auto* probability = Child<QLineEdit>(sheet, "probability");
                EXPECT_EQ(probability->text(), "150");
                // Gives a message that was merely queued the chance to appear, so that the empty
                // list proves that opening the page raises none.
                QApplication::processEvents();
                EXPECT_TRUE(boxes.seen.empty());
                ShowTab(sheet, 0);
                EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
                Click(sheet, "okButton");
                EXPECT_TRUE(sheet.isVisible());
                EXPECT_EQ(sheet.Tabs()->currentIndex(), tab);
                EXPECT_EQ(sheet.focusWidget(), probability);
                probability->setText("15");
                // After the correction to 15 the same button closes the sheet without a further
                // message. The two boxes counted below come from the refused tab change and the
                // refused first OK.
                Click(sheet, "okButton");
            });
            EXPECT_EQ(boxes.seen.size(), 2u);
        }
        const auto stored = host.ReadConfiguration();
        EXPECT_EQ(stored->GetKofaxEngineDescriptor()->GetProbability(), 15);
        EXPECT_EQ(stored->GetKodakEngineDescriptor()->GetProbability(), 15);
        EXPECT_EQ(stored->GetKofaxXmlEngineDescriptor()->GetProbability(), 15);
    }
    // With the review off the field cannot be edited: it traps nobody and
    // keeps what is stored.
    GuiHost host(fixture(false));
    host.Start();
    // Puts a copy of the current configuration through the core so that the file is rewritten in
    // the program's own form. The byte comparison at the end then sees changed values only, not
    // differences in how the fixture was written.
    host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
    const std::string before = Bytes(ConfigFile(host));
    BoxWatcher boxes;
    for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
        Open(host, id, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, ControlTab(id));
            // With the review off the field is disabled, and a disabled field is not judged. OK
            // must therefore pass without a message although 150 is still stored.
            EXPECT_FALSE(Child<QLineEdit>(sheet, "probability")->isEnabled());
            Click(sheet, "okButton");
        });
    }
    EXPECT_TRUE(boxes.seen.empty());
    // One comparison after all three sheets. The control pages were shown and confirmed, yet
    // neither the 150 nor the fixture's periods, which lie within the slider's range, may change.
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
}

TEST(GuiSettingsCapture, TabsNeverShownWriteNothing)
{
    // Values the shown pages would change (a probability they refuse, a
    // period they clamp) stay as stored on the tabs never opened.
    GuiHost host([](CConfiguration& c) {
        Fixture(c);
        c.GetKofaxEngineDescriptor()->SetProbability(150);
        c.GetKofaxEngineDescriptor()->SetIdxPriority(75);
        c.GetKofaxEngineDescriptor()->SetDocPriority(0);
    });
    host.Start();
    // No other tab is selected, so only the first page is ever shown before OK.
    Open(host, kKofaxSheet, [](CSettingsSheet& sheet) {
        // A real change on the visible page, so that the sheet has something to write. Without it,
        // unchanged values would not prove that the hidden pages were left out of a store that
        // took place.
        Child<QLineEdit>(sheet, "idxSrcDir")->setText("/first/tab");
        Click(sheet, "okButton");
    });
    const auto stored = host.ReadConfiguration();
    const auto& kofax = *stored->GetKofaxEngineDescriptor();
    EXPECT_EQ(kofax.GetIdxSrcDir(), "/first/tab");
    EXPECT_EQ(kofax.GetIdxSpoolDir(), "/fixture/kofax/index/spool");
    EXPECT_EQ(kofax.GetDocSrcDir(), "/fixture/kofax/doc/in");
    EXPECT_EQ(kofax.GetDocOutDir(), "/fixture/kofax/doc/out");
    EXPECT_EQ(kofax.GetDocErrDir(), "/fixture/kofax/doc/error");
    EXPECT_EQ(kofax.GetDocBkupDir(), "/fixture/kofax/doc/backup");
    EXPECT_TRUE(kofax.IsBackupEnabled());
    EXPECT_TRUE(kofax.IsReviewEnabled());
    EXPECT_FALSE(kofax.IsOpenDocuments());
    EXPECT_FALSE(kofax.IsCheckEveryBatch());
    // The fixture has the review on, so the field would be judged if its page had been opened.
    // Here OK went through and 150 stays.
    EXPECT_EQ(kofax.GetProbability(), 150);
    // Once shown, the sliders would have turned 75 into 60 and 0 into 1.
    EXPECT_EQ(kofax.GetIdxPriority(), 75);
    EXPECT_EQ(kofax.GetDocPriority(), 0);
}

TEST(GuiSettingsCapture, UntouchedSheetsStoreWhatTheyShowed)
{
    GuiHost host(Fixture);
    host.Start();
    // The file as the program itself writes this configuration.
    host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
    // The reference for every sheet below. As each one must reproduce it exactly, it needs no
    // renewal inside the loop.
    const std::string before = Bytes(ConfigFile(host));
    for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
        SCOPED_TRACE("sheet " + std::to_string(id));
        Open(host, id, [](CSettingsSheet& sheet) {
            // Visits every page, because a page that is never shown writes nothing and would pass
            // without being tested.
            for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                ShowTab(sheet, index);
            }
            Click(sheet, "okButton");
        });
        // Checked after each sheet rather than once at the end, so that the trace names the sheet
        // that altered the file.
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // The Kodak error strategy has no control on any page, so the sheet has to carry the stored 1
    // through its copy.
    EXPECT_EQ(host.ReadConfiguration()->GetKodakEngineDescriptor()->GetErrorStrategy(), 1);
}

TEST(GuiSettingsCapture, EnablingRules)
{
    GuiHost host(Fixture);
    host.Start();
    // Returns one state per name, in the order given, so that a whole group is compared at once. A
    // control that does not exist counts as disabled.
    const auto enabled = [](CSettingsSheet& sheet, const std::vector<const char*>& names) {
        std::vector<bool> states;
        for (const char* name : names) {
            auto* widget = Child<QWidget>(sheet, name);
            states.push_back(widget != nullptr && widget->isEnabled());
        }
        return states;
    };
    // Kofax: the index backup folder follows its box.
    Open(host, kKofaxSheet, [&](CSettingsSheet& sheet) {
        // The fixture has every backup switched on, so the box starts checked and the first click
        // switches it off.
        EXPECT_TRUE(Child<QLineEdit>(sheet, "idxBkupDir")->isEnabled());
        Click(sheet, "backupIndex");
        EXPECT_FALSE(Child<QLineEdit>(sheet, "idxBkupDir")->isEnabled());
        ShowTab(sheet, 1);
        Click(sheet, "backupDocuments");
        EXPECT_FALSE(Child<QLineEdit>(sheet, "docBkupDir")->isEnabled());
        // The second click shows that the rule works in both directions, and that the field does
        // not stay disabled once it has been switched off.
        Click(sheet, "backupDocuments");
        EXPECT_TRUE(Child<QLineEdit>(sheet, "docBkupDir")->isEnabled());
        ShowTab(sheet, 2);
        const std::vector<const char*> dependent{"probability", "checkEveryBatch", "openDocuments", "doctypes"};
        const std::vector<const char*> free{"idxPriority", "docPriority"};
        EXPECT_EQ(enabled(sheet, dependent), std::vector<bool>(dependent.size(), true));
        Click(sheet, "review");
        EXPECT_EQ(enabled(sheet, dependent), std::vector<bool>(dependent.size(), false));
        // The two periods belong to the connector and not to the review, so they stay usable
        // without it.
        EXPECT_EQ(enabled(sheet, free), std::vector<bool>(free.size(), true));
        Click(sheet, "cancelButton");
    });
    // Capture XML: first, last and the viewer follow the review as well;
    // stopping after an index file does not.
    Open(host, kXmlSheet, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        const std::vector<const char*> dependent{"probability", "checkEveryBatch", "openDocuments",
                                                 "doctypes",    "reviewFirst",     "reviewLast",
                                                 "internalViewer"};
        // The fixture starts with the review on: the first click disables the group, the second
        // brings it all back.
        Click(sheet, "review");
        EXPECT_EQ(enabled(sheet, dependent), std::vector<bool>(dependent.size(), false));
        EXPECT_TRUE(Child<QCheckBox>(sheet, "stopAfterIndex")->isEnabled());
        Click(sheet, "review");
        EXPECT_EQ(enabled(sheet, dependent), std::vector<bool>(dependent.size(), true));
        Click(sheet, "cancelButton");
    });
    // Kodak: one slider, no index page; the TIFF check is shown, never
    // editable, since the connector has no setting for it.
    Open(host, kKodakSheet, [&](CSettingsSheet& sheet) {
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("idxSrcDir")), nullptr);
        ShowTab(sheet, 1);
        // Having neither of these controls is the expected result, so they are looked up directly
        // and compared with null.
        EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("idxPriority")), nullptr);
        EXPECT_FALSE(Child<QCheckBox>(sheet, "tiffCheck")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(sheet, "tiffCheckAbort")->isEnabled());
        Click(sheet, "review");
        EXPECT_EQ(enabled(sheet, {"probability", "checkEveryBatch", "openDocuments", "doctypes"}),
                  std::vector<bool>(4, false));
        EXPECT_TRUE(Child<QSlider>(sheet, "priority")->isEnabled());
        Click(sheet, "cancelButton");
    });
}

TEST(GuiSettingsCapture, FolderRowsOpenTheChooserWithTheirTitle)
{
    struct Row {
        int tab;
        const char* name;
        unsigned int title;
    };
    const std::vector<Row> indexRows{{0, "idxSrcDir", 10268}, {0, "idxSpoolDir", 10270}, {0, "idxOutDir", 10269},
                                     {0, "idxErrDir", 10267},  {0, "idxBkupDir", 10266}};
    // A function of the tab, because the document folders sit on tab 0 of the Kodak sheet and on
    // tab 1 of the other two.
    const auto documentRows = [](int tab) {
        return std::vector<Row>{{tab, "docSrcDir", 10264},
                                {tab, "docOutDir", 10265},
                                {tab, "docErrDir", 10263},
                                {tab, "docBkupDir", 10262}};
    };
    std::vector<std::pair<int, std::vector<Row>>> sheets{{kKofaxSheet, indexRows}, {kKodakSheet, documentRows(0)},
                                                         {kXmlSheet, indexRows}};
    // Adds the four document rows to the two batch sheets. Each of them then has 5 + 4 = 9 rows
    // and Kodak has 4, so the chooser is opened 22 times.
    for (auto& [id, rows] : sheets) {
        if (id != kKodakSheet) {
            const auto more = documentRows(1);
            rows.insert(rows.end(), more.begin(), more.end());
        }
    }
    GuiHost host(Fixture);
    // Two different folders, so that the path handed to the chooser cannot be mistaken for the one
    // it returns.
    const fs::path start = host.dir.path() / "start";
    const fs::path chosen = host.dir.path() / "chosen";
    fs::create_directories(start);
    fs::create_directories(chosen);
    host.Start();
    for (const auto& [id, rows] : sheets) {
        for (const auto& row : rows) {
            SCOPED_TRACE("sheet " + std::to_string(id) + " " + row.name);
            Open(host, id, [&](CSettingsSheet& sheet) {
                ShowTab(sheet, row.tab);
                auto* field = Child<QLineEdit>(sheet, row.name);
                field->setText(QString::fromStdString(start.string()));
                std::vector<std::string> headings;
                std::string initial;
                // Queued before the click, because the browse button returns only once the modal
                // chooser has closed. The lambda runs inside the chooser's loop, while the locals
                // it refers to are still alive.
                QTimer::singleShot(0, [&] {
                    // If no chooser comes up, nothing is recorded: `headings` and `initial` stay
                    // empty, and the checks after the click fail.
                    if (auto* chooser = qobject_cast<CPathDialog*>(QApplication::activeModalWidget())) {
                        for (auto* label : chooser->findChildren<QLabel*>()) {
                            headings.push_back(label->text().toStdString());
                        }
                        initial = chooser->Edit()->text().toStdString();
                        chooser->Edit()->setText(QString::fromStdString(chosen.string()));
                        chooser->OkButton()->click();
                    }
                });
                // Each browse button is named after its field, for example "idxSrcDirBrowse" for
                // "idxSrcDir".
                Click(sheet, (std::string(row.name) + "Browse").c_str());
                // Some label of the chooser must match the row's message in full, apart from
                // blanks around it. This catches a row that opens the chooser under another
                // folder's title.
                EXPECT_NE(std::find(headings.begin(), headings.end(), QString::fromStdString(Msg(row.title))
                                                                          .trimmed()
                                                                          .toStdString()),
                          headings.end());
                EXPECT_EQ(initial, start.string());
                // The chosen path has to land in the very field whose button was clicked,
                // replacing the start folder.
                EXPECT_EQ(field->text().toStdString(), chosen.string());
                Click(sheet, "cancelButton");
            });
        }
    }
}

namespace {

using Zorvalis::Configuration::DocTypeList;

const DocTypeList& DoctypesOf(const CConfiguration& c, int sheetId)
{
    // An id that is neither the Kofax nor the Kodak one selects the Capture XML list.
    return sheetId == kKofaxSheet   ? c.GetKofaxEngineDescriptor()->GetDoctypes()
           : sheetId == kKodakSheet ? c.GetKodakEngineDescriptor()->GetDoctypes()
                                    : c.GetKofaxXmlEngineDescriptor()->GetDoctypes();
}

// (name, extension, open mode) of every type in list order.
std::vector<std::string> Types(const DocTypeList& list)
{
    std::vector<std::string> types;
    for (const auto& type : list) {
        // Joins each entry into one string such as "Rechnung|pdf|2", so that whole lists can be
        // compared and a failure prints them in readable form.
        types.push_back(type->GetName() + "|" + type->GetExtension() + "|" + std::to_string(type->GetOpenMode()));
    }
    return types;
}

// The page's button opens the list dialog; `drive` works it and closes it.
void WithDoctypes(CSettingsSheet& sheet, const std::function<void(CDocTypesDialog&)>& drive)
{
    // Set from inside the dialog's loop and read after the click has returned. It separates a
    // button that opened no list from a list that was worked and closed.
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<CDocTypesDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            drive(*dialog);
            // `drive` has to close the list itself. If it does not, the test is marked as failed
            // and the list rejected, since otherwise the click below would never return.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the drive left the list open";
                dialog->reject();
            }
        }
    });
    Click(sheet, "doctypes");
    EXPECT_TRUE(opened);
}

// Adds a type through the edit dialog, leaving its mode as offered.
void AddType(CDocTypesDialog& dialog, const char* name, const char* extension)
{
    // The editor is a second modal dialog on top of the list, so this too is queued before the
    // click that opens it. Both strings are captured as pointers and have to stay valid until
    // then; the callers pass literals.
    QTimer::singleShot(0, [name, extension] {
        if (auto* editor = qobject_cast<CDocTypeEditDialog*>(QApplication::activeModalWidget())) {
            Child<QLineEdit>(*editor, "docTypeName")->setText(QLatin1String(name));
            Child<QLineEdit>(*editor, "docTypeExtension")->setText(QLatin1String(extension));
            Click(*editor, "docTypeOk");
        }
    });
    Click(dialog, "docTypeAdd");
}

} // namespace

TEST(GuiSettingsCapture, DoctypeButtonsEditTheirConnectorsList)
{
    GuiHost host([](CConfiguration& c) {
        Fixture(c);
        // Every connector gets a new object of its own, because the list takes over ownership of
        // the entry.
        for (auto* list : {&c.GetKofaxEngineDescriptor()->GetDoctypes(), &c.GetKodakEngineDescriptor()->GetDoctypes(),
                           &c.GetKofaxXmlEngineDescriptor()->GetDoctypes()}) {
            auto type = std::make_unique<Zorvalis::Configuration::CDocTypeDscr>();
            type->SetName("Rechnung");
            type->SetExtension("pdf");
            // Mode 2 differs from the 1 expected for newly added types, so an entry whose mode was
            // reset would be noticed.
            type->SetOpenMode(2);
            list->push_back(std::move(type));
        }
    });
    host.Start();
    const std::vector<std::string> stored{"Rechnung|pdf|2"};
    for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
        SCOPED_TRACE("sheet " + std::to_string(id));
        // Cancel drops what the list dialog put into the copy.
        const std::string before = Bytes(ConfigFile(host));
        Open(host, id, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, ControlTab(id));
            WithDoctypes(sheet, [](CDocTypesDialog& dialog) {
                AddType(dialog, "Verworfen", "tmp");
                Click(dialog, "docTypeClose");
            });
            // Looks at the sheet's working copy while the sheet is still open: closing the list
            // dialog has already put the new type there, though the file is untouched.
            EXPECT_EQ(Types(DoctypesOf(sheet.Configuration(), id)),
                      (std::vector<std::string>{"Rechnung|pdf|2", "Verworfen|tmp|1"}));
            Click(sheet, "cancelButton");
        });
        // The discarded type must not reach the file, although it was in the copy a moment ago.
        EXPECT_EQ(Bytes(ConfigFile(host)), before);

        // OK keeps it, in this connector's list only; a new type opens
        // without asking.
        Open(host, id, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, ControlTab(id));
            WithDoctypes(sheet, [](CDocTypesDialog& dialog) {
                AddType(dialog, "Bild", "png");
                Click(dialog, "docTypeClose");
            });
            Click(sheet, "okButton");
        });
        // The sheets before this one (in id order) added theirs already.
        const auto reloaded = host.ReadConfiguration();
        for (const int other : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
            // After sheet 9, for example, the lists of 4 and 9 hold the added type while that of
            // 10 still has only the original entry. This works because the outer loop visits the
            // ids in ascending order.
            const auto expected =
                other <= id ? std::vector<std::string>{"Rechnung|pdf|2", "Bild|png|1"} : stored;
            EXPECT_EQ(Types(DoctypesOf(*reloaded, other)), expected) << other;
        }
    }
}

TEST(GuiScreenshots, CaptureSheetsInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // The language is static state shared by all hosts in the process, so each round starts
        // from the same value and does not inherit the last one's. The configuration then selects
        // the language to be shown.
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) {
            Fixture(c);
            c.SetLanguage(language);
        });
        host.Start();
        for (const int id : {kKofaxSheet, kKodakSheet, kXmlSheet}) {
            // The sheet is built directly on its own copy instead of through Open, so this loop
            // decides how long it stays up and nothing reaches the core's configuration.
            CConfiguration copy(host.Core().GetConfig());
            CSettingsSheet sheet(id, copy, &host.Frame());
            if (language == 1) {
                // Only the English texts are checked. The control page is the last tab of each of
                // these sheets, hence back().
                EXPECT_EQ(TabCaptions(sheet).back(), "Control");
            }
            sheet.show();
            PumpUntil([&] { return sheet.isVisible(); });
            for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                ShowTab(sheet, index);
                // Lets the newly selected page lay itself out and paint before its picture is
                // taken.
                QApplication::processEvents();
                if (language == 1 && index == ControlTab(id)) {
                    EXPECT_EQ(Child<QAbstractButton>(sheet, "doctypes")->text().toStdString(),
                              "Configure document types");
                }
                // Sheet id, tab index and language suffix all go into the name, so no picture
                // replaces another.
                SavePicture(sheet, folder / TabPictureName(id, index, suffix));
            }
            sheet.reject();
        }
        host.Stop();
    }
    // Put back for the tests that run later in the same process, since the last round switched the
    // language.
    CMsg::m_iLanguage = 1;
}
