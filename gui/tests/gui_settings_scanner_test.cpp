// The folder-scanner and network-connector sheets, the page binding under
// them, and the document-type dialogs over every engine's list: sheets
// opened through the factory on a real core, driven by object name, judged
// by the configuration file read back as a new configuration.

#include "controls/CPathDialog.h"
#include "dialog/page/CDocTypesDialog.h"
#include "dialog/page/PageBinding.h"

#include "settings_host.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace zv::test;
using Zorvalis::Configuration::CDocTypeDscr;
using Zorvalis::Configuration::CFilestoreProperties;
using Zorvalis::Configuration::NetworkConnectorEngineProperties;
using Zorvalis::Configuration::DocTypeList;

namespace {

using ListOf = std::function<DocTypeList&(CConfiguration&)>;

// The label names the engine in test traces. The list is reached through a function because each
// configuration object owns its own lists, so the same row of the table serves every configuration
// a test reads.
struct EngineList {
    const char* engine;
    ListOf list;
};

const std::vector<EngineList>& EngineLists()
{
    // Built once and kept for the whole run, so every call returns the same rows and their label
    // pointers can be compared for identity.
    static const std::vector<EngineList> lists{
        {"scanner", [](CConfiguration& c) -> DocTypeList& { return c.GetFilestoreProperties()->GetDoctypes(); }},
        {"kofax", [](CConfiguration& c) -> DocTypeList& { return c.GetKofaxEngineDescriptor()->GetDoctypes(); }},
        {"capture xml",
         [](CConfiguration& c) -> DocTypeList& { return c.GetKofaxXmlEngineDescriptor()->GetDoctypes(); }},
        {"kodak", [](CConfiguration& c) -> DocTypeList& { return c.GetKodakEngineDescriptor()->GetDoctypes(); }},
    };
    return lists;
}

using Type = std::tuple<std::string, std::string, int>;

// Copies the entries out as plain tuples, so two lists compare with == and the copy stays as it
// was when the list changes later. The order of the list is kept, which the delete and append
// checks need.
std::vector<Type> Types(const DocTypeList& list)
{
    std::vector<Type> types;
    for (const auto& type : list) {
        types.emplace_back(type->GetName(), type->GetExtension(), type->GetOpenMode());
    }
    return types;
}

// Replaces the whole content: whatever the list held is cleared first, then each new entry is
// handed over as a unique_ptr and belongs to the list from then on.
void Fill(DocTypeList& list, const std::vector<Type>& types)
{
    list.clear();
    for (const auto& [name, extension, mode] : types) {
        auto type = std::make_unique<CDocTypeDscr>();
        type->SetName(name);
        type->SetExtension(extension);
        type->SetOpenMode(mode);
        list.add(std::move(type));
    }
}

// Reads the dialog's rows from top to bottom as name and extension. The open mode is not among
// these two columns, so a test of the mode has to look at the list through Types.
std::vector<std::vector<std::string>> Rows(QWidget& dialog)
{
    std::vector<std::vector<std::string>> rows;
    auto* tree = Child<QTreeWidget>(dialog, "docTypeRows");
    for (int index = 0; index < tree->topLevelItemCount(); ++index) {
        rows.push_back({tree->topLevelItem(index)->text(0).toStdString(),
                        tree->topLevelItem(index)->text(1).toStdString()});
    }
    return rows;
}

// Leaves exactly one row selected. The old selection is cleared first, because the edit and delete
// buttons are judged by what is selected. The row must exist, since topLevelItem returns null for
// an index out of range.
void SelectRow(QWidget& dialog, int row)
{
    auto* tree = Child<QTreeWidget>(dialog, "docTypeRows");
    tree->clearSelection();
    tree->topLevelItem(row)->setSelected(true);
}

// Qt counts a control inside a disabled parent as disabled too, so this is the state the operator
// meets, not only the control's own flag.
bool Enabled(QWidget& dialog, const char* name) { return Child<QWidget>(dialog, name)->isEnabled(); }

// Runs `drive` on the edit dialog that opens next; it ends the dialog.
// `seen` receives what the dialog showed when it opened.
struct Shown {
    std::string name;
    std::string extension;
    // Qt gives -1 for a list without a current item and 0 upwards for the items, so -2 can only
    // mean that no editor has filled this in.
    int position = -2;
};

// Must be called before the click that opens the editor. That click stays inside the modal
// dialog's own event loop, and the zero timer fires there, when the editor is the active modal
// widget. The drive is copied into the timer because the caller's function object may be a
// temporary; seen is only a pointer and has to live until the editor has closed.
void OnNextEditor(const std::function<void(CDocTypeEditDialog&)>& drive, Shown* seen = nullptr)
{
    QTimer::singleShot(0, [drive, seen] {
        auto* editor = qobject_cast<CDocTypeEditDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this callback; the test function itself goes on after the
        // click.
        ASSERT_NE(editor, nullptr);
        // The controls are read before the drive runs, so seen holds what was loaded and not what
        // the drive types.
        if (seen != nullptr) {
            seen->name = Child<QLineEdit>(*editor, "docTypeName")->text().toStdString();
            seen->extension = Child<QLineEdit>(*editor, "docTypeExtension")->text().toStdString();
            seen->position = Child<QComboBox>(*editor, "docTypeMode")->currentIndex();
        }
        drive(*editor);
        // An editor left open would keep its modal loop running and the test would hang in the
        // click, so it is reported and closed here.
        if (editor->isVisible()) {
            ADD_FAILURE() << "the drive left the editor open";
            editor->reject();
        }
    });
}

// Has the signature of a drive, so it can be passed to OnNextEditor by name when the editor is to
// be accepted unchanged.
void Confirm(CDocTypeEditDialog& editor) { Click(editor, "docTypeOk"); }

} // namespace

// Add, edit and delete on each engine's own list, straight into the
// configuration; the other engines' lists stay as they were.
TEST(GuiSettingsDocTypes, ListDialogEditsEachEnginesOwnList)
{
    GuiHost host;
    const std::vector<Type> three{{"Rechnung", "pdf", 1}, {"Scan", "tif", 3}, {"Daten", "xml", 2}};
    for (const auto& engine : EngineLists()) {
        SCOPED_TRACE(engine.engine);
        auto configuration = host.ReadConfiguration();
        // Each list gets the same marker entry, the one under test included, which is then
        // overwritten with the three types. A dialog that wrote into a wrong list would change a
        // marker, and the loop at the end of the test would find it.
        for (const auto& other : EngineLists()) {
            Fill(other.list(*configuration), {{"Andere", "doc", 1}});
        }
        DocTypeList& list = engine.list(*configuration);
        Fill(list, three);

        CDocTypesDialog dialog(list, nullptr);
        dialog.show();
        EXPECT_EQ(Rows(dialog), (std::vector<std::vector<std::string>>{
                                    {"Rechnung", "pdf"}, {"Scan", "tif"}, {"Daten", "xml"}}));
        EXPECT_FALSE(Enabled(dialog, "docTypeEdit"));
        EXPECT_FALSE(Enabled(dialog, "docTypeDelete"));

        // A stored mode 3 shows "prevent opening" and becomes 2 on OK.
        SelectRow(dialog, 1);
        EXPECT_TRUE(Enabled(dialog, "docTypeEdit"));
        Shown shown;
        // Accepts the editor without touching it. The second item, at position 1, stands for mode
        // 2, so the stored 3 is rewritten merely by pressing OK.
        OnNextEditor(Confirm, &shown);
        Click(dialog, "docTypeEdit");
        EXPECT_EQ(shown.name, "Scan");
        EXPECT_EQ(shown.extension, "tif");
        EXPECT_EQ(shown.position, 1);
        EXPECT_EQ(std::get<2>(Types(list)[1]), 2);

        // Editing changes both columns and all three values.
        OnNextEditor([](CDocTypeEditDialog& editor) {
            Child<QLineEdit>(editor, "docTypeName")->setText("Bild");
            Child<QLineEdit>(editor, "docTypeExtension")->setText("png");
            // The first item, at position 0, stores mode 1, so the expected tuple below ends in 1.
            Child<QComboBox>(editor, "docTypeMode")->setCurrentIndex(0);
            Confirm(editor);
        });
        // The row selected before the first edit is still selected, so the same entry is edited
        // again without a new SelectRow.
        Click(dialog, "docTypeEdit");
        EXPECT_EQ(Types(list)[1], (Type{"Bild", "png", 1}));
        EXPECT_EQ(Rows(dialog)[1], (std::vector<std::string>{"Bild", "png"}));

        // Cancel of the editor changes nothing.
        OnNextEditor([](CDocTypeEditDialog& editor) {
            Child<QLineEdit>(editor, "docTypeName")->setText("verworfen");
            Click(editor, "docTypeCancel");
        });
        Click(dialog, "docTypeEdit");
        // The same cancel for a new type: no half-made entry may stay behind, so the list must
        // still have three entries afterwards.
        OnNextEditor([](CDocTypeEditDialog& editor) {
            Child<QLineEdit>(editor, "docTypeName")->setText("verworfen");
            Click(editor, "docTypeCancel");
        });
        Click(dialog, "docTypeAdd");
        EXPECT_EQ(Types(list), (std::vector<Type>{{"Rechnung", "pdf", 1}, {"Bild", "png", 1}, {"Daten", "xml", 2}}));

        // A new type with the defaults opens without asking, although a
        // bare type starts with mode 2; it is appended, the selection stays.
        OnNextEditor(
            [](CDocTypeEditDialog& editor) {
                Child<QLineEdit>(editor, "docTypeName")->setText("Text");
                Child<QLineEdit>(editor, "docTypeExtension")->setText("txt");
                Confirm(editor);
            },
            &shown);
        // The add path fills the same Shown again, so the position goes from the 1 of the first
        // edit to 0. A position still at 1 would mean that the bare type's mode 2 had come through
        // to the editor.
        Click(dialog, "docTypeAdd");
        EXPECT_EQ(shown.position, 0);
        EXPECT_EQ(Types(list).back(), (Type{"Text", "txt", 1}));
        EXPECT_EQ(Rows(dialog).back(), (std::vector<std::string>{"Text", "txt"}));
        // Row 1 was selected before the add and still is, so there is something to delete although
        // the new row is the last one.
        EXPECT_TRUE(Enabled(dialog, "docTypeDelete"));

        // Deleting the middle keeps the others' order in list and rows;
        // then nothing is selected and both buttons do nothing.
        SelectRow(dialog, 1);
        Click(dialog, "docTypeDelete");
        EXPECT_EQ(Types(list), (std::vector<Type>{{"Rechnung", "pdf", 1}, {"Daten", "xml", 2}, {"Text", "txt", 1}}));
        EXPECT_EQ(Rows(dialog), (std::vector<std::vector<std::string>>{
                                    {"Rechnung", "pdf"}, {"Daten", "xml"}, {"Text", "txt"}}));
        EXPECT_FALSE(Enabled(dialog, "docTypeEdit"));
        EXPECT_FALSE(Enabled(dialog, "docTypeDelete"));
        // Qt's click() does nothing on a disabled button, so the list must keep its three entries.
        Child<QAbstractButton>(dialog, "docTypeDelete")->click();
        EXPECT_EQ(Types(list).size(), 3U);

        // Closing keeps every change.
        Click(dialog, "docTypeClose");
        EXPECT_EQ(Types(list).size(), 3U);
        for (const auto& other : EngineLists()) {
            // Compares the label pointers, not their text. That works because both loops walk the
            // one static table, where a row has the same pointer each time.
            if (other.engine != engine.engine) {
                EXPECT_EQ(Types(other.list(*configuration)), (std::vector<Type>{{"Andere", "doc", 1}})) << other.engine;
            }
        }
    }
}

// The smallest case: no rows, nothing selected, both buttons off, and ending the dialog by reject
// adds nothing.
TEST(GuiSettingsDocTypes, AnEmptyListShowsNoRowsAndNothingToEdit)
{
    GuiHost host;
    auto configuration = host.ReadConfiguration();
    DocTypeList& list = configuration->GetKodakEngineDescriptor()->GetDoctypes();
    // Cleared by hand, so the result does not depend on what the configuration file brings along.
    list.clear();
    CDocTypesDialog dialog(list, nullptr);
    dialog.show();
    EXPECT_TRUE(Rows(dialog).empty());
    EXPECT_FALSE(Enabled(dialog, "docTypeEdit"));
    EXPECT_FALSE(Enabled(dialog, "docTypeDelete"));
    dialog.reject();
    EXPECT_TRUE(list.empty());
}

namespace {

// Values unlike the ones the round trip sets.
void ScannerAndNetworkFixture(CConfiguration& c)
{
    auto* f = c.GetFilestoreProperties();
    f->SetInputdir("/srv/in-a");
    f->SetOutputdir("/srv/out-a");
    f->SetErrordir("/srv/err-a");
    f->SetBackupdir("/srv/bak-a");
    f->SetBackupDocuments(true);
    f->SetRecursiveSearch(false);
    f->SetPKCS7DetachedExt("p7s");
    f->SetPKCS7EmbeddedExt("p7m");
    f->SetReviewEnabled(true);
    f->SetOpenDocuments(false);
    f->SetProbability(10);
    // Lies inside the accepted range of 1 to 20000, as 10 does for the probability and 7890 for
    // the port. OK therefore passes on a sheet opened over this fixture, and a refusal in a test
    // comes from the value that test sets.
    f->SetBatchsize(500);
    f->SetPriority(2);
    f->SetUseMetafile(true);
    f->SetMetaFileExt("task");
    f->SetMetaFileFormat(1);
    f->SetMetaFileOutdir("/srv/meta-a");
    // No field case covers this flag. It is on so that the round trip can tell whether a sheet
    // that hides the control writes it back unchanged.
    f->SetUseMailer(true);
    auto* n = c.GetNetworkConnectorEngineProperties();
    n->SetInputdir("/srv/net-in-a");
    n->SetBackupdir("/srv/net-bak-a");
    n->SetBackupDocuments(true);
    c.GetRemoteConnDescriptor()->SetActivated(true);
    c.GetRemoteConnDescriptor()->SetPort(7890);
}

// Sets the control `name` as an operator would: texts typed, boxes
// clicked, sliders moved, list items picked.
void Set(QWidget& sheet, const char* name, const std::string& value)
{
    auto* widget = Child<QWidget>(sheet, name);
    if (widget == nullptr) {
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Setting the text from code works on a disabled field as well, so a test can fill a field
        // whatever its box says.
        edit->setText(QString::fromStdString(value));
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // A click toggles, so the box is clicked only when it differs from the wanted state; with
        // "1" on a checked box nothing happens. The click rather than setChecked lets the sheet
        // react as it does to the operator.
        if (box->isChecked() != (value == "1")) {
            box->click();
        }
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setValue(std::stoi(value));
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        list->setCurrentIndex(std::stoi(value));
        // Qt emits activated only when the operator picks an item, not on setCurrentIndex, so it
        // is sent by hand. This also covers picking the item that is already current, where the
        // index does not change and no change signal comes.
        emit list->activated(list->currentIndex());
    } else {
        // Fails loudly, so a new kind of control cannot slip through a round trip without having
        // been set.
        ADD_FAILURE() << name << " is no control the round trip knows";
    }
}

// Gives the same "1" and "0" that Set takes for a box, so one string in a field case serves as
// input and as expectation.
std::string Flag(bool value) { return value ? "1" : "0"; }

// The value has two uses: Set enters it into the control, and stored must return the same text
// from the file read back. Numbers are therefore compared as decimal text, such as "55". For a
// list the value is an item index, so a case works only where index and stored code agree, as with
// 0 for the metafile format.
struct FieldCase {
    int tab;
    const char* name;
    std::string value;
    std::function<std::string(const CConfiguration&)> stored;
};

const CFilestoreProperties& Scanner(const CConfiguration& c) { return *c.GetFilestoreProperties(); }
const NetworkConnectorEngineProperties& Network(const CConfiguration& c)
{
    return *c.GetNetworkConnectorEngineProperties();
}

// The directory page's fields; the flag that disables the backup folder
// comes after it, so the folder is stored from a disabled field.
std::vector<FieldCase> DirectoryCases(int tab)
{
    return {
        {tab, "inputDir", "/srv/in-b", [](const CConfiguration& c) { return Scanner(c).GetInputdir(); }},
        {tab, "outputDir", "/srv/out-b", [](const CConfiguration& c) { return Scanner(c).GetOutputdir(); }},
        {tab, "errorDir", "/srv/err-b", [](const CConfiguration& c) { return Scanner(c).GetErrordir(); }},
        {tab, "backupDir", "/srv/bak-b", [](const CConfiguration& c) { return Scanner(c).GetBackupdir(); }},
        {tab, "backupDocuments", "0", [](const CConfiguration& c) { return Flag(Scanner(c).IsBackupDocuments()); }},
        {tab, "recursiveSearch", "1", [](const CConfiguration& c) { return Flag(Scanner(c).IsRecursiveSearch()); }},
        {tab, "detachedExt", "sig", [](const CConfiguration& c) { return Scanner(c).GetPKCS7DetachedExt(); }},
        {tab, "embeddedExt", "pkm", [](const CConfiguration& c) { return Scanner(c).GetPKCS7EmbeddedExt(); }},
    };
}

// Tabs come in ascending order, the directory page first. Within a page the box follows the fields
// it disables: probability and openDocuments stand before reviewEnabled, and the metafile fields
// before useMetafile, so their new values are saved from disabled controls. Batch size and
// priority do not depend on the review box and may follow it.
std::vector<FieldCase> ScannerSheetCases()
{
    auto cases = DirectoryCases(0);
    const std::vector<FieldCase> more{
        {1, "probability", "55", [](const CConfiguration& c) { return std::to_string(Scanner(c).GetProbability()); }},
        {1, "openDocuments", "1", [](const CConfiguration& c) { return Flag(Scanner(c).IsOpenDocuments()); }},
        {1, "reviewEnabled", "0", [](const CConfiguration& c) { return Flag(Scanner(c).IsReviewEnabled()); }},
        {1, "batchsize", "20000", [](const CConfiguration& c) { return std::to_string(Scanner(c).GetBatchsize()); }},
        {1, "priority", "37", [](const CConfiguration& c) { return std::to_string(Scanner(c).GetPriority()); }},
        {2, "metaFileExt", "ctl", [](const CConfiguration& c) { return Scanner(c).GetMetaFileExt(); }},
        {2, "metaFileFormat", "0",
         [](const CConfiguration& c) { return std::to_string(Scanner(c).GetMetaFileFormat()); }},
        {2, "metaFileOutdir", "/srv/meta-b", [](const CConfiguration& c) { return Scanner(c).GetMetaFileOutdir(); }},
        {2, "useMetafile", "0", [](const CConfiguration& c) { return Flag(Scanner(c).IsUseMetafile()); }},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// The port stands before the box that disables it and the backup folder before its own, so both
// are stored from disabled fields. The getters go to the remote connection descriptor for the
// first two cases and to the network connector's properties for the rest.
std::vector<FieldCase> NetworkSheetCases()
{
    return {
        {0, "remotePort", "8123",
         [](const CConfiguration& c) { return std::to_string(c.GetRemoteConnDescriptor()->GetPort()); }},
        {0, "remoteActivated", "0", [](const CConfiguration& c) { return Flag(c.GetRemoteConnDescriptor()->IsActivated()); }},
        {0, "inputDir", "/srv/net-in-b", [](const CConfiguration& c) { return Network(c).GetInputdir(); }},
        {0, "backupDir", "/srv/net-bak-b", [](const CConfiguration& c) { return Network(c).GetBackupdir(); }},
        {0, "backupDocuments", "0", [](const CConfiguration& c) { return Flag(Network(c).IsBackupDocuments()); }},
    };
}

} // namespace

// Every field of the folder-scanner sheet, of the network sheet and of the
// reduced sheet's directory page: set to a value unlike the fixture's, OK,
// and the file read back holds it, fields their box disabled included.
TEST(GuiSettingsScanner, EveryFieldRoundTrips)
{
    struct SheetCase {
        int sheet;
        std::vector<FieldCase> fields;
    };
    // The reduced sheet, 11, is tested with the directory fields alone, the same cases that open
    // the list for sheet 3.
    const std::vector<SheetCase> sheets{{3, ScannerSheetCases()}, {8, NetworkSheetCases()}, {11, DirectoryCases(0)}};
    for (const auto& sheetCase : sheets) {
        SCOPED_TRACE("sheet " + std::to_string(sheetCase.sheet));
        // A new host for each sheet, so every round starts from the fixture and not from what the
        // sheet before it stored.
        GuiHost host(ScannerAndNetworkFixture);
        host.Start();
        const auto before = host.ReadConfiguration();
        for (const auto& field : sheetCase.fields) {
            // Guards the table itself: a case whose value equals the fixture's would pass even if
            // OK wrote nothing.
            ASSERT_NE(field.stored(*before), field.value) << field.name << " is no change";
        }
        Open(host, sheetCase.sheet, [&](CSettingsSheet& sheet) {
            for (const auto& field : sheetCase.fields) {
                ShowTab(sheet, field.tab);
                // The control is looked up below its own page, so a case with a wrong tab number
                // does not find its field on another page.
                Set(*sheet.Tabs()->widget(field.tab), field.name, field.value);
            }
            // Set outside the field cases because those expect the value back from the file, which
            // does not hold for this one. The network sheet is left out.
            if (sheetCase.sheet != 8) {
                Set(sheet, "timestampExt", "tst");
            }
            Click(sheet, "okButton");
        });
        const auto stored = host.ReadConfiguration();
        for (const auto& field : sheetCase.fields) {
            EXPECT_EQ(field.stored(*stored), field.value) << field.name;
        }
        if (sheetCase.sheet != 8) {
            // The timestamp extension reaches the applied configuration;
            // the file does not keep it.
            EXPECT_EQ(host.Core().GetConfig()->GetFilestoreProperties()->GetPKCS7TimestampExt(), "tst");
            EXPECT_EQ(stored->GetFilestoreProperties()->GetPKCS7TimestampExt(), "tsr");
        }
        // The hidden mailer switch is written back as it was.
        EXPECT_TRUE(stored->GetFilestoreProperties()->IsUseMailer());
    }
}

// The enabling rules: a box switches its controls, never their values.
TEST(GuiSettingsScanner, BoxesEnableTheirControls)
{
    GuiHost host(ScannerAndNetworkFixture);
    host.Start();
    const auto enabled = [](QWidget& page, const char* name) { return Child<QWidget>(page, name)->isEnabled(); };
    Open(host, 3, [&](CSettingsSheet& sheet) {
        QWidget& directory = *sheet.Tabs()->widget(0);
        EXPECT_TRUE(enabled(directory, "backupDir"));
        Set(directory, "backupDocuments", "0");
        EXPECT_FALSE(enabled(directory, "backupDir"));
        EXPECT_FALSE(enabled(directory, "backupDirBrowse"));
        // The folder stays readable in the disabled field, so switching the box on again would not
        // cost the operator the value.
        EXPECT_EQ(Child<QLineEdit>(directory, "backupDir")->text(), "/srv/bak-a");
        ShowTab(sheet, 1);
        QWidget& control = *sheet.Tabs()->widget(1);
        Set(control, "reviewEnabled", "0");
        for (const char* name : {"openDocuments", "docTypes", "probability"}) {
            EXPECT_FALSE(enabled(control, name)) << name;
        }
        EXPECT_TRUE(enabled(control, "priority"));
        EXPECT_TRUE(enabled(control, "batchsize"));
        ShowTab(sheet, 2);
        QWidget& meta = *sheet.Tabs()->widget(2);
        // isVisibleTo asks whether the control would show if its page did. It therefore reports a
        // control hidden on purpose, whether or not the page is on screen at the moment.
        EXPECT_FALSE(Child<QWidget>(meta, "useMailer")->isVisibleTo(&meta));
        EXPECT_FALSE(Child<QWidget>(meta, "mailerSettings")->isVisibleTo(&meta));
        // Hidden but enabled at first, which gives the loop below something to observe when the
        // metafile box goes off.
        EXPECT_TRUE(enabled(meta, "mailerSettings"));
        Set(meta, "useMetafile", "0");
        for (const char* name : {"metaFileExt", "metaFileFormat", "metaFileOutdir", "useMailer", "mailerSettings"}) {
            EXPECT_FALSE(enabled(meta, name)) << name;
        }
        // Cancelled, so the boxes switched off here do not reach the configuration that the next
        // sheet is opened on.
        Click(sheet, "cancelButton");
    });
    Open(host, 8, [&](CSettingsSheet& sheet) {
        EXPECT_TRUE(enabled(sheet, "remotePort"));
        Set(sheet, "remoteActivated", "0");
        EXPECT_FALSE(enabled(sheet, "remotePort"));
        Set(sheet, "backupDocuments", "0");
        EXPECT_FALSE(enabled(sheet, "backupDir"));
        EXPECT_FALSE(enabled(sheet, "backupDirBrowse"));
        // The backup box governs only its own folder and button; the input folder's button stays
        // usable.
        EXPECT_TRUE(enabled(sheet, "inputDirBrowse"));
        Click(sheet, "cancelButton");
    });
}

// Each "..." opens the folder chooser titled with its message, at the
// field's folder; OK puts the chosen folder in, Cancel leaves the field.
TEST(GuiSettingsScanner, FolderButtonsOpenTheChooserWithTheirMessage)
{
    GuiHost host(ScannerAndNetworkFixture);
    host.Start();
    const std::filesystem::path chosen = host.dir.path() / "chosen";
    std::filesystem::create_directories(chosen);
    // The message is the number of the text that must appear in the chooser, and initial is the
    // fixture's folder for that field, so the table has to change together with the fixture.
    struct Case {
        int sheet;
        const char* field;
        unsigned int message;
        std::string initial;
    };
    const std::vector<Case> cases{
        {3, "inputDir", 10273, "/srv/in-a"},       {3, "outputDir", 10275, "/srv/out-a"},
        {3, "errorDir", 10272, "/srv/err-a"},      {3, "backupDir", 10271, "/srv/bak-a"},
        {8, "inputDir", 10273, "/srv/net-in-a"},   {8, "backupDir", 10271, "/srv/net-bak-a"},
        {11, "inputDir", 10273, "/srv/in-a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet) + " " + c.field);
        Open(host, c.sheet, [&](CSettingsSheet& sheet) {
            auto* field = Child<QLineEdit>(sheet, c.field);
            const std::string browse = std::string(c.field) + "Browse";
            // Cancel comes first, because it must leave the fixture's folder in the field. In the
            // other order the second chooser would open at the chosen folder and the check against
            // initial would fail.
            for (const bool confirm : {false, true}) {
                bool seen = false;
                // Capturing by reference is sound here: the timer fires while Click is still
                // inside the chooser's modal loop, so the locals of this pass are alive.
                QTimer::singleShot(0, [&] {
                    auto* chooser = qobject_cast<CPathDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(chooser, nullptr);
                    // Set only after the cast has succeeded, so the check after the click also
                    // notices when no chooser came up at all.
                    seen = true;
                    bool titled = false;
                    // The message may stand in any label of the chooser, so one match is enough.
                    // It is trimmed because the stored text can carry blanks at its ends.
                    for (auto* label : chooser->findChildren<QLabel*>()) {
                        titled = titled || label->text() == QString::fromStdString(Msg(c.message)).trimmed();
                    }
                    EXPECT_TRUE(titled);
                    EXPECT_EQ(chooser->Edit()->text().toStdString(), c.initial);
                    // The new folder is entered before the cancel as well, so that pass shows that
                    // typed text is dropped and not merely that an untouched chooser changes
                    // nothing.
                    chooser->Edit()->setText(QString::fromStdString(chosen.string()));
                    if (confirm) {
                        chooser->OkButton()->click();
                    } else {
                        chooser->reject();
                    }
                });
                Click(sheet, browse.c_str());
                EXPECT_TRUE(seen);
                EXPECT_EQ(field->text().toStdString(), confirm ? chosen.string() : c.initial);
            }
            // The chosen folder is not stored, so later cases on the same host still find the
            // fixture's folders.
            Click(sheet, "cancelButton");
        });
    }
}

// Whole numbers out of their range keep the sheet on their field, on
// leaving the tab and on OK; the ends of each range are stored.
TEST(GuiSettingsScanner, RangesHoldTheOperatorOnTheField)
{
    // The value is text so that an empty field can be tried too. For an accepted value stored
    // repeats the number, and read fetches it from the file; a refused case never calls read.
    struct Case {
        int sheet;
        int tab;
        const char* field;
        const char* value;
        int stored; // -1: refused
        std::function<int(const CConfiguration&)> read;
    };
    const auto probability = [](const CConfiguration& c) { return Scanner(c).GetProbability(); };
    const auto batchsize = [](const CConfiguration& c) { return Scanner(c).GetBatchsize(); };
    const auto port = [](const CConfiguration& c) { return c.GetRemoteConnDescriptor()->GetPort(); };
    // Each range is tried at its ends and just outside them: 0 and 100 pass for the probability
    // while 101 is refused, 1 and 20000 pass for the batch size while 0 and 20001 are refused, 1
    // and 65535 pass for the port while 0 and 65536 are refused.
    const std::vector<Case> cases{
        {3, 1, "probability", "101", -1, probability}, {3, 1, "probability", "", -1, probability},
        {3, 1, "probability", "0", 0, probability},    {3, 1, "probability", "100", 100, probability},
        {3, 1, "batchsize", "0", -1, batchsize},       {3, 1, "batchsize", "20001", -1, batchsize},
        {3, 1, "batchsize", "", -1, batchsize},        {3, 1, "batchsize", "1", 1, batchsize},
        {3, 1, "batchsize", "20000", 20000, batchsize}, {8, 0, "remotePort", "0", -1, port},
        {8, 0, "remotePort", "65536", -1, port},       {8, 0, "remotePort", "70000", -1, port},
        {8, 0, "remotePort", "1", 1, port},            {8, 0, "remotePort", "65535", 65535, port},
    };
    GuiHost host(ScannerAndNetworkFixture);
    host.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        // Taken anew for each case, because the host is shared and an accepted value before this
        // one has already changed the file.
        const std::string before = Bytes(ConfigFile(host));
        // Created before the sheet opens and anew for each case, so it holds only the message
        // boxes of this one value.
        BoxWatcher boxes;
        Open(host, c.sheet, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, c.tab);
            auto* field = Child<QLineEdit>(sheet, c.field);
            field->setText(c.value);
            // Leaving the tab can be tried only where there is another one. The network sheet has
            // a single tab, so its port is tested by OK alone.
            if (c.stored < 0 && sheet.Tabs()->count() > 1) {
                ShowTab(sheet, 0);
                // The switch to tab 0 must have been turned back, so the sheet still stands on the
                // page with the bad field.
                EXPECT_EQ(sheet.Tabs()->currentIndex(), c.tab);
            }
            Click(sheet, "okButton");
            if (c.stored < 0) {
                EXPECT_TRUE(sheet.isVisible());
                EXPECT_EQ(sheet.Tabs()->currentIndex(), c.tab);
                EXPECT_EQ(sheet.focusWidget(), field);
                // A refused OK leaves the sheet open, so the test has to end it here.
                Click(sheet, "cancelButton");
            }
        });
        if (c.stored < 0) {
            EXPECT_FALSE(boxes.seen.empty());
            // Compares the whole file, so a refusal that still saved some other field would be
            // found as well.
            EXPECT_EQ(Bytes(ConfigFile(host)), before);
        } else {
            EXPECT_TRUE(boxes.seen.empty());
            EXPECT_EQ(c.read(*host.ReadConfiguration()), c.stored);
        }
    }
}

// Stored values the controls cannot show: a period outside 1 to 60 shows
// and stores the nearest end, its label follows the slider; a probability
// above 100 holds the operator while review is on, and stays as stored
// while review is off (its field is disabled then and cannot be mended).
TEST(GuiSettingsScanner, StoredValuesOutsideTheControls)
{
    // Pairs of stored period and expected slider value: 0 is below the slider and gives 1, 75 is
    // above it and gives 60.
    for (const auto& [period, shown] : std::vector<std::pair<int, int>>{{0, 1}, {75, 60}}) {
        SCOPED_TRACE(period);
        // Names from a structured binding cannot be captured directly before C++20, so they are
        // copied into captures of the same name.
        GuiHost host([period = period](CConfiguration& c) {
            ScannerAndNetworkFixture(c);
            c.GetFilestoreProperties()->SetPriority(period);
        });
        host.Start();
        Open(host, 3, [shown = shown](CSettingsSheet& sheet) {
            ShowTab(sheet, 1);
            auto* slider = Child<QSlider>(sheet, "priority");
            auto* label = Child<QLabel>(sheet, "priorityLabel");
            EXPECT_EQ(slider->value(), shown);
            EXPECT_EQ(slider->minimum(), 1);
            EXPECT_EQ(slider->maximum(), 60);
            EXPECT_EQ(slider->tickInterval(), 10);
            // Builds the expected label from the message by putting the seconds in for its %d, so
            // the check does not depend on the language of the text.
            const auto text = [](int seconds) {
                return QString::fromStdString(Msg(10230)).replace(QStringLiteral("%d"), QString::number(seconds)).trimmed();
            };
            EXPECT_EQ(label->text(), text(shown));
            // The label follows the slider while it is dragged.
            slider->setSliderDown(true);
            slider->setSliderPosition(23);
            EXPECT_EQ(label->text(), text(23));
            // Moved back before OK. Otherwise 23 would be stored and the check of the file below
            // would fail.
            slider->setSliderPosition(shown);
            slider->setSliderDown(false);
            EXPECT_EQ(label->text(), text(shown));
            Click(sheet, "okButton");
        });
        // The nearest end is written although the operator chose nothing: a page that was shown
        // stores what its slider holds, so a stored 75 becomes 60.
        EXPECT_EQ(host.ReadConfiguration()->GetFilestoreProperties()->GetPriority(), shown);
    }

    for (const bool review : {true, false}) {
        SCOPED_TRACE(review ? "review on" : "review off");
        GuiHost host([review](CConfiguration& c) {
            ScannerAndNetworkFixture(c);
            c.GetFilestoreProperties()->SetReviewEnabled(review);
            c.GetFilestoreProperties()->SetProbability(150);
        });
        host.Start();
        BoxWatcher boxes;
        bool held = false;
        Open(host, 3, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, 1);
            // The field shows the stored number unchanged, unlike the slider, which can only hold
            // values in its range.
            EXPECT_EQ(Child<QLineEdit>(sheet, "probability")->text(), "150");
            // With review on this really changes the box. With review off the value equals the
            // fixture's, so Set does not click the box, which is disabled then.
            Set(sheet, "openDocuments", review ? "1" : "0");
            Click(sheet, "okButton");
            // Visibility after OK tells the two outcomes apart: still open means the probability
            // was refused, closed means it was stored.
            held = sheet.isVisible();
            if (held) {
                EXPECT_EQ(sheet.focusWidget(), Child<QLineEdit>(sheet, "probability"));
                // The highest accepted value, so the second OK goes through without another
                // message.
                Child<QLineEdit>(sheet, "probability")->setText("100");
                Click(sheet, "okButton");
            }
        });
        EXPECT_EQ(held, review);
        // One message for the one refused OK with review on, and none at all with review off.
        EXPECT_EQ(boxes.seen.size(), review ? 1U : 0U);
        EXPECT_EQ(host.ReadConfiguration()->GetFilestoreProperties()->GetProbability(), review ? 100 : 150);
    }
}

// A stored metafile format that is no item shows no item and is kept by
// OK; picking an item stores its code; the list takes no typed text.
TEST(GuiSettingsScanner, UntouchedMetafileFormatIsKept)
{
    GuiHost host([](CConfiguration& c) {
        ScannerAndNetworkFixture(c);
        c.GetFilestoreProperties()->SetMetaFileFormat(5);
    });
    host.Start();
    Open(host, 3, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        auto* format = Child<QComboBox>(sheet, "metaFileFormat");
        // Qt's index for no current item: the stored 5 matches neither of the two items and is not
        // replaced by one of them.
        EXPECT_EQ(format->currentIndex(), -1);
        EXPECT_FALSE(format->isEditable());
        EXPECT_EQ(format->count(), 2);
        // Other fields of the page change; the format does not.
        Set(sheet, "metaFileExt", "ctl");
        // Switching the metafile off disables the format list too, so this OK covers an unknown
        // code kept from a disabled control.
        Set(sheet, "useMetafile", "0");
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetFilestoreProperties()->GetMetaFileFormat(), 5);
    EXPECT_EQ(stored->GetFilestoreProperties()->GetMetaFileExt(), "ctl");

    // A stored 1 shows "XML-Format"; picking CSV stores 0.
    for (const auto& [pick, code] : std::vector<std::pair<int, int>>{{1, 1}, {0, 0}}) {
        // The first pass opens on the kept 5 and stores 1, the second opens on that 1 and stores
        // 0. The list is disabled meanwhile, because the OK above switched the metafile off, but
        // Set works on it all the same.
        Open(host, 3, [pick = pick](CSettingsSheet& sheet) {
            ShowTab(sheet, 2);
            Set(sheet, "metaFileFormat", std::to_string(pick));
            Click(sheet, "okButton");
        });
        EXPECT_EQ(host.ReadConfiguration()->GetFilestoreProperties()->GetMetaFileFormat(), code);
    }
    // Opened once more without picking anything: the last pass left 0 in the file, and that must
    // now show as the CSV item.
    Open(host, 3, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        EXPECT_EQ(Child<QComboBox>(sheet, "metaFileFormat")->currentText().toStdString(), "CSV-Format");
        Click(sheet, "cancelButton");
    });
}

// Only the first tab opened, then OK: the other tabs' values stay as
// stored, out-of-range ones included.
TEST(GuiSettingsScanner, PagesNeverShownWriteNothing)
{
    GuiHost host([](CConfiguration& c) {
        ScannerAndNetworkFixture(c);
        // Three values the later tabs would not leave alone or could not show: 150 would hold the
        // sheet while review is on, 75 would be stored as 60, and 7 matches no item.
        c.GetFilestoreProperties()->SetProbability(150);
        c.GetFilestoreProperties()->SetPriority(75);
        c.GetFilestoreProperties()->SetMetaFileFormat(7);
    });
    host.Start();
    Open(host, 3, [](CSettingsSheet& sheet) {
        // This field is on the first tab, so it can be set without ShowTab and no other page gets
        // shown.
        Set(sheet, "inputDir", "/srv/in-b");
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetFilestoreProperties()->GetInputdir(), "/srv/in-b");
    EXPECT_EQ(stored->GetFilestoreProperties()->GetProbability(), 150);
    // A 60 here would mean that the control page had been loaded and saved although nobody opened
    // it.
    EXPECT_EQ(stored->GetFilestoreProperties()->GetPriority(), 75);
    EXPECT_EQ(stored->GetFilestoreProperties()->GetMetaFileFormat(), 7);
}

// The pages fetch their descriptors at each use: after the copy's
// descriptors were replaced under a shown page (as a nested sheet's OK
// does), OK writes into the new ones (under AddressSanitizer a kept
// descriptor pointer would be a use after free).
TEST(GuiSettingsScanner, BindingFollowsReplacedDescriptors)
{
    GuiHost host(ScannerAndNetworkFixture);
    host.Start();
    Open(host, 3, [&](CSettingsSheet& sheet) {
        // Every page has to be shown before the exchange, because only a page already loaded could
        // have kept something from the old descriptors.
        for (int tab = 0; tab < 3; ++tab) {
            ShowTab(sheet, tab);
        }
        // Starts as a copy of the sheet's own configuration, so after the exchange only the output
        // folder differs.
        auto replacement = std::make_unique<CConfiguration>(&sheet.Configuration());
        replacement->GetFilestoreProperties()->SetOutputdir("/srv/out-replaced");
        sheet.Configuration().AssignFrom(replacement.get());
        // Freed before the pages are used again, so a pointer into the replacement would be found
        // out just like one into the old descriptors.
        replacement.reset();
        // The pages are told to read again; the output folder must now come from the new
        // descriptors.
        sheet.ReloadShownPages();
        EXPECT_EQ(Child<QLineEdit>(sheet, "outputDir")->text(), "/srv/out-replaced");
        // The third tab is current at this point. The lookup starts at the sheet, so it reaches
        // the directory page all the same, and that page must still save on OK.
        Set(sheet, "errorDir", "/srv/err-b");
        ShowTab(sheet, 1);
        Set(sheet, "batchsize", "777");
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetFilestoreProperties()->GetOutputdir(), "/srv/out-replaced");
    EXPECT_EQ(stored->GetFilestoreProperties()->GetErrordir(), "/srv/err-b");
    EXPECT_EQ(stored->GetFilestoreProperties()->GetBatchsize(), 777);
}

// The scanner's document types from its control page: changes go into the
// copy at once, the sheet's Cancel drops them and its OK stores them.
TEST(GuiSettingsDocTypes, ScannerSheetCancelDropsTheChanges)
{
    GuiHost host([](CConfiguration& c) {
        ScannerAndNetworkFixture(c);
        Fill(c.GetFilestoreProperties()->GetDoctypes(), {{"Rechnung", "pdf", 1}, {"Scan", "tif", 3}, {"Daten", "xml", 2}});
    });
    host.Start();
    const std::string before = Bytes(ConfigFile(host));
    // Used for both runs, so the second must find the same three types as the first. Had Cancel
    // kept the changes, row 1 would be "Daten" and the list expected inside would not come out.
    const auto edit = [](CSettingsSheet& sheet) {
        ShowTab(sheet, 1);
        // The dialog edits the copy the sheet holds.
        QTimer::singleShot(0, [&sheet] {
            auto* dialog = qobject_cast<CDocTypesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            SelectRow(*dialog, 1);
            Click(*dialog, "docTypeDelete");
            OnNextEditor([](CDocTypeEditDialog& editor) {
                Child<QLineEdit>(editor, "docTypeName")->setText("Text");
                Child<QLineEdit>(editor, "docTypeExtension")->setText("txt");
                Confirm(editor);
            });
            Click(*dialog, "docTypeAdd");
            // Checked while the dialog is still open: the changes are already in the sheet's copy,
            // before Close and before the sheet's OK.
            EXPECT_EQ(Types(sheet.Configuration().GetFilestoreProperties()->GetDoctypes()),
                      (std::vector<Type>{{"Rechnung", "pdf", 1}, {"Daten", "xml", 2}, {"Text", "txt", 1}}));
            Click(*dialog, "docTypeClose");
        });
        // Returns only once the list dialog has been closed, so the caller can press Cancel or OK
        // on the sheet right after.
        Click(sheet, "docTypes");
    };
    Open(host, 3, [&](CSettingsSheet& sheet) {
        edit(sheet);
        Click(sheet, "cancelButton");
    });
    // The file must be the same byte for byte, so Cancel may not even rewrite it with other
    // content.
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
    EXPECT_EQ(Types(host.Core().GetConfig()->GetFilestoreProperties()->GetDoctypes()).size(), 3U);
    Open(host, 3, [&](CSettingsSheet& sheet) {
        edit(sheet);
        Click(sheet, "okButton");
    });
    EXPECT_EQ(Types(host.ReadConfiguration()->GetFilestoreProperties()->GetDoctypes()),
              (std::vector<Type>{{"Rechnung", "pdf", 1}, {"Daten", "xml", 2}, {"Text", "txt", 1}}));
}

// Every tab of the folder-scanner and network sheets, and the
// document-type dialogs, in German and English, into artefacts/gui/.
TEST(GuiScreenshots, ScannerAndNetworkSheetsInGermanAndEnglish)
{
    const std::filesystem::path folder = ScreenshotFolder();
    const auto save = [&folder](QWidget& widget, const std::string& name) { SavePicture(widget, folder / name); };
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // The message language is static and outlives each host, so it is put back before the next
        // one is built and again at the end, for the tests that run later.
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) {
            ScannerAndNetworkFixture(c);
            c.SetLanguage(language);
            Fill(c.GetFilestoreProperties()->GetDoctypes(), {{"PDF Documents", "pdf", 1}, {"TIFF", "tif", 2}});
        });
        host.Start();
        for (const int id : {3, 8}) {
            // The sheet is built directly on a copy and shown without a modal loop, so the test
            // can walk through the tabs in plain sequence. The copy is declared first because the
            // sheet works on it and must be gone before it.
            CConfiguration copy(host.Core().GetConfig());
            CSettingsSheet sheet(id, copy, &host.Frame());
            // The captions are checked only in English; the German run takes pictures alone.
            if (language == 1) {
                EXPECT_EQ(TabCaptions(sheet), id == 3 ? (std::vector<std::string>{"General", "Control", "Metadata"})
                                                      : (std::vector<std::string>{"General"}));
                EXPECT_EQ(Child<QAbstractButton>(sheet, id == 3 ? "backupDocuments" : "remoteActivated")
                              ->text()
                              .toStdString(),
                          id == 3 ? "Make backup copies" : "Activate the network connector");
            }
            sheet.show();
            // Pictures are taken only once the sheet is on screen, so events are processed until
            // then.
            PumpUntil([&] { return sheet.isVisible(); });
            for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                ShowTab(sheet, index);
                save(sheet, TabPictureName(id, index, suffix));
            }
            if (id == 3) {
                ShowTab(sheet, 1);
                // Runs inside the list dialog's modal loop: it saves the list, selects a row so
                // that the edit button works, then saves the editor from a second timer nested in
                // that dialog.
                QTimer::singleShot(0, [&] {
                    auto* dialog = qobject_cast<CDocTypesDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(dialog, nullptr);
                    if (language == 1) {
                        EXPECT_EQ(Child<QAbstractButton>(*dialog, "docTypeAdd")->text().toStdString(), "Add");
                    }
                    save(*dialog, std::string("doctypes-list-") + suffix + ".png");
                    SelectRow(*dialog, 0);
                    OnNextEditor([&](CDocTypeEditDialog& editor) {
                        save(editor, std::string("doctypes-edit-") + suffix + ".png");
                        Click(editor, "docTypeCancel");
                    });
                    Click(*dialog, "docTypeEdit");
                    // Ends the list dialog, without which the click on docTypes below would never
                    // return.
                    dialog->reject();
                });
                Click(sheet, "docTypes");
            }
            sheet.reject();
        }
        host.Stop();
    }
    CMsg::m_iLanguage = 1;
}

namespace {

// A page of the capture connectors' kind, bound on a sheet without tabs:
// a code list with a fallback item, and a slider over an inherited field.
class CaptureLikePage final : public CSettingsPage {
public:
    // The binding is given the page and the sheet and is complete before the body runs, so the
    // controls can be created through it here.
    explicit CaptureLikePage(CSettingsSheet& sheet) : CSettingsPage(sheet), binding_(*this, sheet)
    {
        using Zorvalis::Configuration::CKofaxEngineDescriptor;
        using Zorvalis::Configuration::CKofaxXmlEngineDescriptor;
        // Each item pairs a text with the code it stores, and the trailing 0 makes "whole batch"
        // the fallback. The field is described by member pointers: how to get the descriptor from
        // a configuration, then how to read and write the value in it. No descriptor is held by
        // the page itself.
        strategy = binding_.Choice("errorStrategy", {{QStringLiteral("whole batch"), 0}, {QStringLiteral("document"), 1}},
                                   zvbinding::Field<int>(&CConfiguration::GetKofaxEngineDescriptor,
                                                         &CKofaxEngineDescriptor::GetErrorStrategy,
                                                         &CKofaxEngineDescriptor::SetErrorStrategy),
                                   0);
        index = binding_.Slider("indexPriority", 10187,
                                zvbinding::Field<int>(&CConfiguration::GetKofaxXmlEngineDescriptor,
                                                      &CKofaxXmlEngineDescriptor::GetIdxPriority,
                                                      &CKofaxXmlEngineDescriptor::SetIdxPriority));
    }
    // Both only pass on to the binding. They are public here so that the test can load and save
    // the page itself, without a sheet doing it.
    void Load() override { binding_.Load(); }
    void Save() override { binding_.Save(); }

    QComboBox* strategy = nullptr;
    zvbinding::SliderRow index;

private:
    zvbinding::PageBinding binding_;
};

} // namespace

// A code list with a fallback item shows that item for a code no item maps
// and OK stores what it shows; members of a base class bind as well.
TEST(GuiSettingsScanner, BindingFallbackItemShowsWhatOkStores)
{
    GuiHost host;
    // Stored code, item shown, code written. Codes 0 and 1 map to their items and come back
    // unchanged; 5 and -1 match no item, show item 0 and are written as 0. This is the difference
    // from the metafile format, which has no fallback and keeps its unknown code.
    const std::vector<std::tuple<int, int, int>> cases{{0, 0, 0}, {1, 1, 1}, {5, 0, 0}, {-1, 0, 0}};
    for (const auto& [stored, shown, written] : cases) {
        SCOPED_TRACE(stored);
        auto configuration = host.ReadConfiguration();
        configuration->GetKofaxEngineDescriptor()->SetErrorStrategy(stored);
        // Gives 40, 41, 45 and 39 for the four cases, all within the slider's 1 to 60, so each
        // must come back as it was set.
        configuration->GetKofaxXmlEngineDescriptor()->SetIdxPriority(stored + 40);
        CSettingsSheet sheet(-1, *configuration, nullptr);
        // Declared after the sheet it refers to, so it is destroyed before it.
        CaptureLikePage page(sheet);
        page.Load();
        EXPECT_EQ(page.strategy->currentIndex(), shown);
        EXPECT_EQ(page.index.slider->value(), std::clamp(stored + 40, 1, 60));
        // Saved without any input from an operator, so what is written is exactly what Load put
        // into the controls.
        page.Save();
        EXPECT_EQ(configuration->GetKofaxEngineDescriptor()->GetErrorStrategy(), written);
        EXPECT_EQ(configuration->GetKofaxXmlEngineDescriptor()->GetIdxPriority(), std::clamp(stored + 40, 1, 60));
    }
}
