// The signature tabs of the signature sheet (1) and of the reduced sheet
// (11) on a real core: signature modes, PDF attributes, positions and the
// position dialog, judged by the configuration file read back.

#include "dialog/CSigPosEdtDialog.h"
#include "dialog/SettingsSheet.h"
#include "dialog/page/CPDFSignatureAttributePage.h"

#include "settings_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace zv::test;
using Zorvalis::Configuration::CSignaturePosition;
namespace fs = std::filesystem;

namespace {

// An item chosen as the operator does: the selection and its signal.
void Pick(QComboBox* box, int index)
{
    // A null box ends this helper alone; the calling test runs on with the failure recorded.
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    // Qt sends activated() for the user's own choice and not for setCurrentIndex(), so it is sent
    // by hand. It also goes out when the index was current already, a case where setCurrentIndex()
    // signals nothing; the test that picks the item already shown depends on that.
    emit box->activated(index);
}

// The index of the tab with this caption on the sheet.
int TabOf(CSettingsSheet& sheet, const char* caption)
{
    // Tabs are found by caption because the two sheets need not hold the same tabs at the same
    // index. The caption is read as Latin-1, so it has to stay plain ASCII. With no match the
    // failure is recorded and index 0 is returned, which lets the caller go on with the first tab.
    for (int index = 0; index < sheet.Tabs()->count(); ++index) {
        if (sheet.Tabs()->tabText(index) == QLatin1String(caption)) {
            return index;
        }
    }
    ADD_FAILURE() << caption;
    return 0;
}

// Runs `drive` on the position dialog that opens next; `drive` ends it.
void OnNextPositionDialog(const std::function<void(CSigPosEdtDialog&)>& drive)
{
    // The zero timer fires in the event loop of the modal dialog, so this has to be called before
    // the click that opens the dialog: that click does not return until the dialog is closed. The
    // callable is copied into the timer because this function has long returned when it fires.
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<CSigPosEdtDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        drive(*dialog);
        // A dialog still open here would keep its event loop running and the test would hang, so
        // it is closed after the failure is recorded.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the drive left the position dialog open";
            dialog->reject();
        }
    });
}

// What FillPosition() enters. The numbers are text, so that they pass through the line edits as
// typed input. The anchor and the page choice are combo box indices, and the tests expect the same
// numbers in the stored position. The page is ignored when the chosen page kind leaves its field
// disabled.
struct PositionValues {
    std::string name;
    int anchor;
    int pageChoice;
    std::string page;
    std::string x;
    std::string y;
    std::string definition;
};

// Fills the dialog (the definition through the "..." picker) and presses OK.
void FillPosition(CSigPosEdtDialog& dialog, const PositionValues& values)
{
    Child<QLineEdit>(dialog, "positionName")->setText(QString::fromStdString(values.name));
    Pick(Child<QComboBox>(dialog, "positionAnchor"), values.anchor);
    // The page choice comes before the page number because it decides whether that field is
    // enabled: choice 2 enables it, 0 and 1 do not.
    Pick(Child<QComboBox>(dialog, "positionPageChoice"), values.pageChoice);
    if (Child<QLineEdit>(dialog, "positionPage")->isEnabled()) {
        Child<QLineEdit>(dialog, "positionPage")->setText(QString::fromStdString(values.page));
    }
    Child<QLineEdit>(dialog, "positionX")->setText(QString::fromStdString(values.x));
    Child<QLineEdit>(dialog, "positionY")->setText(QString::fromStdString(values.y));
    const QString definition = QString::fromStdString(values.definition);
    // The picker replaces the file dialog with a function that returns the wanted path at once, so
    // no second modal dialog opens inside the first. It must be set before "..." is clicked.
    dialog.SetDefinitionPicker([definition](QWidget*, const QString&) { return definition; });
    Click(dialog, "definitionBrowse");
    Click(dialog, "okButton");
}

// Reads the list as the operator sees it, one "name | definition" string per row from columns 0
// and 1, for example "Erste | /d/erste.xml". A mark for the default position is part of the name
// column, so it turns up in these strings too.
std::vector<std::string> Rows(QWidget& sheet)
{
    std::vector<std::string> rows;
    auto* list = Child<QTableWidget>(sheet, "positionList");
    for (int row = 0; row < list->rowCount(); ++row) {
        rows.push_back(list->item(row, 0)->text().toStdString() + " | " + list->item(row, 1)->text().toStdString());
    }
    return rows;
}

// Edit, remove and set as default act on the selected row, so the tests select one before they
// click these buttons.
void SelectRow(QWidget& sheet, int row) { Child<QTableWidget>(sheet, "positionList")->selectRow(row); }

// Builds a position that uses a numbered page, so the page field is enabled when the dialog loads
// it. Page 7 is the number later tests look for when a page entry has to be kept. The caller owns
// the result and hands it on to a list of positions.
std::unique_ptr<CSignaturePosition> Position(const std::string& name, bool isDefault)
{
    auto position = std::make_unique<CSignaturePosition>();
    position->setName(name);
    position->setDefinition("/opt/appearance/" + name + ".xml");
    position->setAnchor(Zorvalis::Configuration::kAnchorTopLeft);
    position->setXPosition(120);
    position->setYPosition(340);
    position->setPage(7);
    position->setPagePosition(Zorvalis::Configuration::kPageNumbered);
    position->setDefault(isDefault);
    return position;
}

// The fixture of the round trip: each value unlike what the test sets.
void Fixture(CConfiguration& c)
{
    // The four mode codes are each the first item of their list on the full sheet, so a pick of a
    // higher index is a real change. The check box starts on, so one click turns it off.
    auto* modes = c.GetSignatureMode();
    modes->SetPDFMode(20);
    modes->SetImageMode(40);
    modes->SetXMLMode(10);
    modes->SetBinaryMode(10);
    modes->SetCheckSignature(true);
    c.SetDigestAlgo(1);
    auto* attributes = c.GetPDFSignatureAttributes();
    attributes->SetReason("Ich bin Verfasser des Dokuments");
    attributes->SetLocation("Berlin");
    attributes->SetContact("kontakt@example.org");
    attributes->SetTimestampURL("http://127.0.0.1:9/tsa");
    // The list is emptied first so that "Fuss" is the one position, at row 0 and at front(),
    // whatever the configuration started with.
    c.GetPositions()->clear();
    c.GetPositions()->add(Position("Fuss", true));
}

} // namespace

// Sets the fields of a sheet in one session, presses OK and compares the configuration read back
// from the file. Since the values go in together and are checked together, a page that overwrites
// another page's value fails here as well.
TEST(GuiSettingsSignature, EveryFieldRoundTripsOnBothSheets)
{
    // One step of the round trip: the caption of the tab to show, the entry made on the sheet, and
    // the check on the stored configuration. The checks run after the sheet has closed, so they
    // take the configuration and not the widgets.
    struct Field {
        const char* tab;
        std::function<void(QWidget&)> set;
        std::function<void(const CConfiguration&)> expect;
    };
    // The checks below hold this lambda by reference, so it has to outlive both field lists.
    const auto mode = [](const CConfiguration& c) { return c.GetSignatureMode(); };
    // The steps for the tabs that both sheets share; they are appended to each sheet's own list
    // further down.
    const std::vector<Field> attributes{
        {"PDF-Signatur",
         [](QWidget& s) {
             // The reason is an editable combo box, so a text that is no preset goes in through
             // setEditText() and not through an index. The umlaut shows that text outside ASCII
             // survives the file.
             Child<QComboBox>(s, "pdfReason")->setEditText(QStringLiteral("Freigabe durch die Poststelle, Büro 3"));
         },
         [](const CConfiguration& c) {
             EXPECT_EQ(c.GetPDFSignatureAttributes()->GetReason(), "Freigabe durch die Poststelle, Büro 3");
         }},
        {"PDF-Signatur", [](QWidget& s) { Child<QLineEdit>(s, "pdfLocation")->setText(QStringLiteral("Lübeck")); },
         [](const CConfiguration& c) { EXPECT_EQ(c.GetPDFSignatureAttributes()->GetLocation(), "Lübeck"); }},
        {"PDF-Signatur",
         [](QWidget& s) {
             // Shown, not editable: it goes back as stored.
             EXPECT_FALSE(Child<QLineEdit>(s, "pdfContact")->isEnabled());
             EXPECT_EQ(Child<QLineEdit>(s, "pdfContact")->text(), "kontakt@example.org");
         },
         [](const CConfiguration& c) {
             EXPECT_EQ(c.GetPDFSignatureAttributes()->GetContact(), "kontakt@example.org");
         }},
        {"PDF-Signatur",
         [](QWidget& s) { Child<QLineEdit>(s, "timestampUrl")->setText(QStringLiteral("http://127.0.0.1:8/tsp")); },
         [](const CConfiguration& c) {
             EXPECT_EQ(c.GetPDFSignatureAttributes()->GetTimestampURL(), "http://127.0.0.1:8/tsp");
         }},
        {"Darstellung",
         [](QWidget& s) {
             // The new position takes values at the ends of the allowed range, 99999 for page and
             // X and 0 for Y. The driver is queued before the click that opens the dialog.
             OnNextPositionDialog([](CSigPosEdtDialog& d) {
                 FillPosition(d, {"Kopf", 4, 2, "99999", "99999", "0", "/srv/defs/kopf.xml"});
             });
             Click(s, "positionAdd");
             // A new position is appended, so row 0 is still "Fuss" from the fixture and the edit
             // below works on that one.
             SelectRow(s, 0);
             OnNextPositionDialog([](CSigPosEdtDialog& d) {
                 FillPosition(d, {"Fuss rechts", 0, 1, "", "5", "95", "/srv/defs/fuss.xml"});
             });
             Click(s, "positionEdit");
         },
         [](const CConfiguration& c) {
             ASSERT_EQ(c.GetPositions()->size(), 2u);
             // The order of the list is kept: the edited position stays in front and the added one
             // follows.
             const auto& edited = *c.GetPositions()->front();
             EXPECT_EQ(edited.getName(), "Fuss rechts");
             EXPECT_EQ(edited.getAnchor(), 0);
             EXPECT_EQ(edited.getPagePosition(), 1);
             EXPECT_EQ(edited.getPage(), 7); // disabled with "letzte Seite", kept
             EXPECT_EQ(edited.getXPosition(), 5);
             EXPECT_EQ(edited.getYPosition(), 95);
             EXPECT_EQ(edited.getDefinition(), "/srv/defs/fuss.xml");
             // The edit changes name, anchor, page choice, coordinates and definition but leaves
             // the default mark where it was; an added position does not get the mark.
             EXPECT_TRUE(edited.getDefault());
             const auto& added = *c.GetPositions()->back();
             EXPECT_EQ(added.getName(), "Kopf");
             EXPECT_EQ(added.getAnchor(), 4);
             EXPECT_EQ(added.getPagePosition(), 2);
             EXPECT_EQ(added.getPage(), 99999);
             EXPECT_EQ(added.getXPosition(), 99999);
             EXPECT_EQ(added.getYPosition(), 0);
             EXPECT_EQ(added.getDefinition(), "/srv/defs/kopf.xml");
             EXPECT_FALSE(added.getDefault());
         }},
    };
    // The full sheet has one list for each kind of file. The index picked is not the code stored:
    // index 3 of "pdfMode" gives 23 and index 5 of "imageMode" gives 71. For the digest the two
    // are equal, 4 and 4.
    std::vector<Field> full{
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "pdfMode"), 3); },
         [&](const CConfiguration& c) { EXPECT_EQ(mode(c)->GetPDFMode(), 23); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "imageMode"), 5); },
         [&](const CConfiguration& c) { EXPECT_EQ(mode(c)->GetImageMode(), 71); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "xmlMode"), 5); },
         [&](const CConfiguration& c) { EXPECT_EQ(mode(c)->GetXMLMode(), 61); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "binaryMode"), 2); },
         [&](const CConfiguration& c) { EXPECT_EQ(mode(c)->GetBinaryMode(), 50); }},
        {"Signaturerstellung", [](QWidget& s) { Child<QCheckBox>(s, "checkSignature")->click(); },
         [&](const CConfiguration& c) { EXPECT_FALSE(mode(c)->IsCheckSignature()); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "digestAlgo"), 4); },
         [](const CConfiguration& c) { EXPECT_EQ(c.GetDigestAlgo(), 4); }},
    };
    // The reduced sheet offers fewer PDF items, so the same index 3 means code 10 here and not 23.
    // Its one list for the other files writes three modes at once, which is why index 1 is checked
    // as 0 in image, XML and binary mode.
    std::vector<Field> reduced{
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "pdfModeLite"), 3); },
         [&](const CConfiguration& c) { EXPECT_EQ(mode(c)->GetPDFMode(), 10); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "otherModeLite"), 1); },
         [&](const CConfiguration& c) {
             EXPECT_EQ(mode(c)->GetImageMode(), 0);
             EXPECT_EQ(mode(c)->GetXMLMode(), 0);
             EXPECT_EQ(mode(c)->GetBinaryMode(), 0);
         }},
        {"Signaturerstellung", [](QWidget& s) { Child<QCheckBox>(s, "checkSignature")->click(); },
         [&](const CConfiguration& c) { EXPECT_FALSE(mode(c)->IsCheckSignature()); }},
        {"Signaturerstellung", [](QWidget& s) { Pick(Child<QComboBox>(s, "digestAlgo"), 3); },
         [](const CConfiguration& c) { EXPECT_EQ(c.GetDigestAlgo(), 3); }},
    };
    // The shared steps go last, so the sheet's own values are already entered when the later tabs
    // are shown.
    full.insert(full.end(), attributes.begin(), attributes.end());
    reduced.insert(reduced.end(), attributes.begin(), attributes.end());

    for (const auto& [id, fields] : {std::pair{1, &full}, std::pair{11, &reduced}}) {
        SCOPED_TRACE("sheet " + std::to_string(id));
        // Each sheet gets a fresh host from the fixture. With a shared one the second sheet would
        // start from the first one's results, and its click on "checkSignature" would turn the box
        // on again.
        GuiHost host(Fixture);
        host.Start();
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by name.
        Open(host, id, [fields = fields](CSettingsSheet& sheet) {
            for (const auto& field : *fields) {
                ShowTab(sheet, TabOf(sheet, field.tab));
                field.set(sheet);
            }
            Click(sheet, "okButton");
        });
        // Read once after OK, so the checks see what the file holds and not what the sheet or the
        // core has in memory.
        const auto stored = host.ReadConfiguration();
        for (const auto& field : *fields) {
            field.expect(*stored);
        }
    }
}

// Goes through the lists item by item: pick, OK, compare the stored code, then open the sheet
// again and compare the index shown. This covers both directions, index to code and code to index.
TEST(GuiSettingsSignature, EveryItemStoresItsCode)
{
    using Getter = int (*)(const CConfiguration&);
    // A combo box with the codes its items stand for, in the order of the items. For "pdfMode"
    // position 1 stores 22 and position 2 stores 21, so the codes follow the display order and not
    // their numeric order. An item added to a list needs its code at the same place here.
    struct List {
        int sheet;
        const char* name;
        std::vector<int> codes;
        Getter stored;
    };
    // The getters capture nothing, which is what lets them convert to plain function pointers.
    const Getter pdf = [](const CConfiguration& c) { return c.GetSignatureMode()->GetPDFMode(); };
    const Getter image = [](const CConfiguration& c) { return c.GetSignatureMode()->GetImageMode(); };
    const Getter xml = [](const CConfiguration& c) { return c.GetSignatureMode()->GetXMLMode(); };
    const Getter binary = [](const CConfiguration& c) { return c.GetSignatureMode()->GetBinaryMode(); };
    const Getter digest = [](const CConfiguration& c) { return c.GetDigestAlgo(); };
    // "otherModeLite" stands here three times because one pick writes three modes and a row checks
    // one getter.
    const std::vector<List> lists{
        {1, "pdfMode", {20, 22, 21, 23, 10, 11, 50, 0, 60, 61}, pdf},
        {1, "imageMode", {40, 10, 11, 50, 70, 71, 0, 60, 61}, image},
        {1, "xmlMode", {10, 11, 50, 0, 60, 61}, xml},
        {1, "binaryMode", {10, 11, 50, 0, 60, 61}, binary},
        {1, "digestAlgo", {0, 1, 2, 3, 4}, digest},
        {11, "pdfModeLite", {20, 22, 21, 10, 0}, pdf},
        {11, "otherModeLite", {10, 0}, image},
        {11, "otherModeLite", {10, 0}, xml},
        {11, "otherModeLite", {10, 0}, binary},
        {11, "digestAlgo", {0, 1, 2, 3, 4}, digest},
    };
    // The three start codes differ from the first code their lists store, so even position 0 has
    // to change the file: images go from 41 to 40, XML from 32 to 10, binary files from 61 to 10.
    // The host is shared by the rows, and a later row starts from what the earlier ones stored.
    GuiHost host([](CConfiguration& c) {
        c.GetSignatureMode()->SetImageMode(41);
        c.GetSignatureMode()->SetXMLMode(32);
        c.GetSignatureMode()->SetBinaryMode(61);
    });
    host.Start();
    for (const auto& list : lists) {
        for (std::size_t position = 0; position < list.codes.size(); ++position) {
            SCOPED_TRACE(std::string(list.name) + " position " + std::to_string(position));
            Open(host, list.sheet, [&](CSettingsSheet& sheet) {
                ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
                auto* box = Child<QComboBox>(sheet, list.name);
                // The count has to match first, so an item without a code in the table is noticed
                // and no pick goes past the end.
                ASSERT_EQ(box->count(), static_cast<int>(list.codes.size()));
                Pick(box, static_cast<int>(position));
                Click(sheet, "okButton");
            });
            EXPECT_EQ(list.stored(*host.ReadConfiguration()), list.codes[position]);
            // What is stored shows as that item again.
            Open(host, list.sheet, [&](CSettingsSheet& sheet) {
                ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
                // This session ends with Cancel, so looking at the item cannot write anything
                // before the next pick.
                EXPECT_EQ(Child<QComboBox>(sheet, list.name)->currentIndex(), static_cast<int>(position));
                Click(sheet, "cancelButton");
            });
        }
    }
}

// Changes values on three tabs, drops them with Cancel and compares the file byte by byte, so a
// rewrite that merely orders or formats the content differently would fail too.
TEST(GuiSettingsSignature, CancelLeavesTheFileAlone)
{
    GuiHost host(Fixture);
    host.Start();
    // Read once ahead of both sheets, so the second sheet is also measured against the original
    // file.
    const std::string before = Bytes(ConfigFile(host));
    for (const int id : {1, 11}) {
        SCOPED_TRACE(id);
        Open(host, id, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
            // Index 4 exists in both lists and differs from the stored 20 in both: it stands for
            // 10 on the full sheet and for 0 on the reduced one.
            Pick(Child<QComboBox>(sheet, id == 1 ? "pdfMode" : "pdfModeLite"), 4);
            Child<QCheckBox>(sheet, "checkSignature")->click();
            Pick(Child<QComboBox>(sheet, "digestAlgo"), 0);
            if (id == 11) {
                Pick(Child<QComboBox>(sheet, "otherModeLite"), 1);
            }
            ShowTab(sheet, TabOf(sheet, "PDF-Signatur"));
            Child<QComboBox>(sheet, "pdfReason")->setEditText(QStringLiteral("anders"));
            Child<QLineEdit>(sheet, "pdfLocation")->setText(QStringLiteral("anderswo"));
            ShowTab(sheet, TabOf(sheet, "Darstellung"));
            // List changes act on the copy at once; Cancel drops the copy.
            OnNextPositionDialog([](CSigPosEdtDialog& d) { FillPosition(d, {"Neu", 1, 0, "", "1", "2", "/x.xml"}); });
            Click(sheet, "positionAdd");
            // After the add the rows are "Fuss" (0) and "Neu" (1). The new one becomes the
            // default, then the old one is removed, which leaves one position.
            SelectRow(sheet, 1);
            Click(sheet, "positionDefault");
            SelectRow(sheet, 0);
            Click(sheet, "positionRemove");
            // Shows that the changes did reach the sheet's own configuration; without this the
            // unchanged file would prove nothing about Cancel.
            EXPECT_EQ(sheet.Configuration().GetPositions()->size(), 1u);
            Click(sheet, "cancelButton");
        });
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
}

// Opens the sheets on codes and texts their lists cannot show, presses OK and expects the same
// bytes in the file. The rule behind it is that a combo box without a matching item stands at
// index -1 and must not write a code for it.
TEST(GuiSettingsSignature, UntouchedTabsChangeNoStoredValue)
{
    // Codes the lists do not offer (a visible PDF signature with time stamp
    // on the reduced sheet, XML conversion of images, XML signatures, TIFF
    // signatures of other files) and reasons that no preset equals.
    // The binary mode either shows on both pages, so that the reduced page
    // could write its one choice, or on neither.
    const std::vector<std::pair<const char*, int>> cases{
        {"Ich", 10}, {"", 71}, {" Ich bin Verfasser des Dokuments", 10}, {"Ich bin Verfasser des Dokuments.", 71}};
    for (const auto& [reason, binary] : cases) {
        SCOPED_TRACE(std::string("reason \"") + reason + "\" binary " + std::to_string(binary));
        GuiHost host([reason = reason, binary = binary](CConfiguration& c) {
            Fixture(c);
            // 23 is item 3 of the full PDF list but absent from the reduced one, so the same
            // stored code shows on one sheet and not on the other. 41 and 31 are in none of the
            // lists for images and XML.
            c.GetSignatureMode()->SetPDFMode(23);
            c.GetSignatureMode()->SetImageMode(41);
            c.GetSignatureMode()->SetXMLMode(31);
            c.GetSignatureMode()->SetBinaryMode(binary);
            c.GetPDFSignatureAttributes()->SetReason(reason);
            c.GetPositions()->add(Position("Kopf", false));
        });
        host.Start();
        // The core is given a copy of its own configuration before the bytes are read, so the
        // comparison starts from what an update leaves on disk and not from the file the host
        // began with.
        host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
        const std::string before = Bytes(ConfigFile(host));
        for (const int id : {1, 11}) {
            SCOPED_TRACE(id);
            Open(host, id, [&](CSettingsSheet& sheet) {
                // Every tab is shown once, so pages are entered and left before OK; neither may
                // touch a value.
                for (int index = 0; index < sheet.Tabs()->count(); ++index) {
                    ShowTab(sheet, index);
                }
                auto* reasonBox = Child<QComboBox>(sheet, "pdfReason");
                EXPECT_EQ(reasonBox->currentText().toStdString(), reason);
                // The text is shown as stored, yet no preset counts as chosen.
                EXPECT_EQ(reasonBox->currentIndex(), -1);
                if (id == 1) {
                    EXPECT_EQ(Child<QComboBox>(sheet, "pdfMode")->currentIndex(), 3);
                    EXPECT_EQ(Child<QComboBox>(sheet, "imageMode")->currentIndex(), -1);
                    EXPECT_EQ(Child<QComboBox>(sheet, "xmlMode")->currentIndex(), -1);
                    EXPECT_EQ(Child<QComboBox>(sheet, "binaryMode")->currentIndex(), binary == 10 ? 0 : -1);
                } else {
                    EXPECT_EQ(Child<QComboBox>(sheet, "pdfModeLite")->currentIndex(), -1);
                    EXPECT_EQ(Child<QComboBox>(sheet, "otherModeLite")->currentIndex(), binary == 10 ? 0 : -1);
                }
                // OK and not Cancel, so the path that takes the values back from the pages runs
                // although nothing was changed.
                Click(sheet, "okButton");
            });
            EXPECT_EQ(Bytes(ConfigFile(host)), before);
        }
    }

    // The reduced sheet's one choice for other files: stored codes it
    // cannot show stay while only other values change; a pick of the item
    // already shown writes it into all three modes.
    GuiHost host([](CConfiguration& c) {
        // Three different codes behind one combo box: 41 and 31 have no item on the reduced sheet,
        // 10 is its item 0.
        c.GetSignatureMode()->SetImageMode(41);
        c.GetSignatureMode()->SetXMLMode(31);
        c.GetSignatureMode()->SetBinaryMode(10);
        c.GetSignatureMode()->SetCheckSignature(false);
    });
    host.Start();
    Open(host, 11, [](CSettingsSheet& sheet) {
        ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
        // The binary mode alone decides what is shown here: its 10 gives item 0 although images
        // and XML hold other codes.
        EXPECT_EQ(Child<QComboBox>(sheet, "otherModeLite")->currentIndex(), 0);
        Child<QCheckBox>(sheet, "checkSignature")->click();
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_TRUE(stored->GetSignatureMode()->IsCheckSignature());
    // Item 0 was on display when OK was pressed, but it was not picked, so its 10 must not replace
    // 41 and 31.
    EXPECT_EQ(stored->GetSignatureMode()->GetImageMode(), 41);
    EXPECT_EQ(stored->GetSignatureMode()->GetXMLMode(), 31);
    EXPECT_EQ(stored->GetSignatureMode()->GetBinaryMode(), 10);
    Open(host, 11, [](CSettingsSheet& sheet) {
        ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
        // The index does not change with this pick; activated() is the one sign that the operator
        // chose the item. It turns 41 and 31 into 10.
        Pick(Child<QComboBox>(sheet, "otherModeLite"), 0);
        Click(sheet, "okButton");
    });
    stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetSignatureMode()->GetImageMode(), 10);
    EXPECT_EQ(stored->GetSignatureMode()->GetXMLMode(), 10);

    // A digest the file cannot hold, on a copy: kept without a pick.
    for (const int id : {1, 11}) {
        // Works on a copy in memory and builds the sheet directly on it, so neither the core's
        // configuration nor the file takes part. Code 7 lies outside the five digest items 0 to 4.
        CConfiguration copy(host.Core().GetConfig());
        copy.SetDigestAlgo(7);
        CSettingsSheet sheet(id, copy, &host.Frame());
        ShowTab(sheet, TabOf(sheet, "Signaturerstellung"));
        auto* digest = Child<QComboBox>(sheet, "digestAlgo");
        EXPECT_EQ(digest->currentIndex(), -1);
        // With no item selected the placeholder is what tells the operator which code is stored.
        EXPECT_TRUE(digest->placeholderText().contains(QLatin1String("7")));
        // accept() is called directly because the sheet was not opened through Open() and has no
        // dialog loop to end.
        sheet.accept();
        EXPECT_EQ(copy.GetDigestAlgo(), 7) << id;
    }
}

// A text over the limit is refused at two moments, on a change of tab and on OK. Both times a
// message appears, the sheet stays and the focus returns to the field concerned.
TEST(GuiSettingsSignature, TextsTooLongAreRefusedOnTheirField)
{
    GuiHost host(Fixture);
    host.Start();
    const std::string before = Bytes(ConfigFile(host));
    const int limit = CPDFSignatureAttributePage::kMaximumLength;
    for (const char* name : {"pdfReason", "pdfLocation", "timestampUrl"}) {
        SCOPED_TRACE(name);
        // A new watcher for each field, so the count of messages starts at zero every time.
        BoxWatcher boxes;
        Open(host, 1, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, 1);
            // Looked up as a plain widget because "pdfReason" is a combo box and the other two are
            // line edits. For the combo box the text goes into its inner edit.
            QWidget* field = Child<QWidget>(sheet, name);
            auto* edit = qobject_cast<QLineEdit*>(field);
            if (auto* box = qobject_cast<QComboBox*>(field)) {
                edit = box->lineEdit();
            }
            // 256 characters, one more than allowed.
            edit->setText(QString(limit + 1, QLatin1Char('a')));
            // The change to tab 2 is refused, so the current index is still 1 afterwards.
            ShowTab(sheet, 2);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
            // For a combo box the focus may be reported on the box or on its inner edit; either is
            // accepted.
            EXPECT_TRUE(sheet.focusWidget() == field || sheet.focusWidget() == edit);
            Click(sheet, "okButton");
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_TRUE(sheet.focusWidget() == field || sheet.focusWidget() == edit);
            // Exactly at the limit, so the field is valid again before the sheet is closed. The
            // count of two messages below shows that Cancel adds no third.
            edit->setText(QString(limit, QLatin1Char('b')));
            Click(sheet, "cancelButton");
        });
        // One message from the change of tab and one from OK. The assertion also guards the access
        // to the first entry.
        ASSERT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(boxes.seen[0], "sheetCheckBox: Bitte geben Sie nicht mehr als 255 Zeichen ein.");
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // 255 characters are taken.
    Open(host, 11, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, TabOf(sheet, "PDF-Signatur"));
        Child<QComboBox>(sheet, "pdfReason")->setEditText(QString(limit, QLatin1Char('r')));
        Click(sheet, "okButton");
    });
    // The literal 255 and the one in the message text above are independent of the constant; a new
    // limit has to be entered in both places too.
    EXPECT_EQ(host.ReadConfiguration()->GetPDFSignatureAttributes()->GetReason(), std::string(255, 'r'));
}

// Enters unusable numbers in the position dialog, in both languages, and expects one message, the
// focus on the field and an unchanged file after the dialog is cancelled.
TEST(GuiSettingsSignature, PositionNumbersOutOfRangeKeepTheDialogOnTheirField)
{
    struct Case {
        const char* field;
        const char* value;
    };
    // The allowed range is 0 to 99999: 100000 is one too high and -1 one too low. "1,5" is not a
    // whole number, and an empty page is no number either.
    const std::vector<Case> cases{{"positionX", "100000"}, {"positionY", "100000"}, {"positionX", "-1"},
                                  {"positionY", "1,5"},    {"positionPage", "100000"}, {"positionPage", ""}};
    for (const int language : {0, 1}) {
        GuiHost host([language](CConfiguration& c) {
            Fixture(c);
            c.SetLanguage(language);
        });
        host.Start();
        // As in the test of untouched tabs, the bytes to compare with are read after the core has
        // taken a copy of its own configuration.
        host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
        const std::string before = Bytes(ConfigFile(host));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.field) + "=" + c.value + " language " + std::to_string(language));
            BoxWatcher boxes;
            Open(host, 1, [&](CSettingsSheet& sheet) {
                ShowTab(sheet, 2);
                SelectRow(sheet, 0);
                OnNextPositionDialog([&](CSigPosEdtDialog& dialog) {
                    // Title and anchor text are compared as well, which shows that the language of
                    // the configuration reached the dialog.
                    EXPECT_EQ(dialog.windowTitle().toStdString(), language == 0
                                                                      ? "Positionierung der sichtbaren Unterschrift"
                                                                      : "Position of the visible signature");
                    EXPECT_EQ(Child<QComboBox>(dialog, "positionAnchor")->itemText(0).toStdString(),
                              language == 0 ? "relativ zu links unten (Angabe in Prozent)"
                                            : "relative to bottom left (in per cent)");
                    auto* field = Child<QLineEdit>(dialog, c.field);
                    // The page cases need this: the fixture's position uses a numbered page, so
                    // its field is enabled and gets checked.
                    EXPECT_TRUE(field->isEnabled());
                    field->setText(QString::fromLatin1(c.value));
                    Click(dialog, "okButton");
                    // OK was refused, so the dialog is still open with the focus on the wrong
                    // entry. Cancel then ends it without touching the position.
                    EXPECT_TRUE(dialog.isVisible());
                    EXPECT_EQ(dialog.focusWidget(), field);
                    Click(dialog, "cancelButton");
                });
                Click(sheet, "positionEdit");
                // The sheet itself is accepted, so the unchanged bytes below show that the
                // rejected entry did not get into the sheet's configuration.
                Click(sheet, "okButton");
            });
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0], language == 0
                                         ? "positionCheckBox: Bitte geben Sie eine ganze Zahl zwischen 0 und 99999 ein."
                                         : "positionCheckBox: Please enter a whole number between 0 and 99999.");
            EXPECT_EQ(Bytes(ConfigFile(host)), before);
        }
    }
    // The language is a static member and outlives the hosts, so it is set back for the code that
    // follows.
    CMsg::m_iLanguage = 1;

    // A page number that is not used ("letzte Seite") is not checked; an
    // unusable one keeps the stored number.
    GuiHost host(Fixture);
    host.Start();
    BoxWatcher boxes;
    Open(host, 1, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        SelectRow(sheet, 0);
        OnNextPositionDialog([&](CSigPosEdtDialog& dialog) {
            // The unusable number is entered while the field is still enabled, then the page
            // choice disables it. The text stays in the field when OK is pressed, so the check has
            // to go by the page choice and not by the text.
            Child<QLineEdit>(dialog, "positionPage")->setText(QStringLiteral("123456"));
            Pick(Child<QComboBox>(dialog, "positionPageChoice"), 1);
            EXPECT_FALSE(Child<QLineEdit>(dialog, "positionPage")->isEnabled());
            Click(dialog, "okButton");
        });
        Click(sheet, "positionEdit");
        Click(sheet, "okButton");
    });
    EXPECT_TRUE(boxes.seen.empty());
    const auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetPositions()->front()->getPagePosition(), 1);
    // The 123456 is dropped and the fixture's 7 stays, while the new page choice is stored.
    EXPECT_EQ(stored->GetPositions()->front()->getPage(), 7);
}

// Follows a list from empty through add, default, edit and remove, with the rows compared after
// the steps, then reads the result from the file and opens it on the reduced sheet.
TEST(GuiSettingsSignature, PositionsAddEditRemoveAndTheDefault)
{
    GuiHost host([](CConfiguration& c) { c.GetPositions()->clear(); });
    host.Start();
    ASSERT_TRUE(host.Core().GetConfig()->GetPositions()->empty());
    Open(host, 1, [](CSettingsSheet& sheet) {
        ShowTab(sheet, 2);
        auto* list = Child<QTableWidget>(sheet, "positionList");
        EXPECT_EQ(list->horizontalHeaderItem(0)->text().toStdString(), Msg(10311));
        EXPECT_EQ(list->horizontalHeaderItem(1)->text().toStdString(), Msg(10310));
        // Asks the buttons anew at each call, as their state follows the selection: three times
        // false without a row, three times true with one.
        const auto selectionButtons = [&] {
            return std::vector<bool>{Child<QPushButton>(sheet, "positionEdit")->isEnabled(),
                                     Child<QPushButton>(sheet, "positionRemove")->isEnabled(),
                                     Child<QPushButton>(sheet, "positionDefault")->isEnabled()};
        };
        EXPECT_EQ(selectionButtons(), std::vector<bool>(3, false));

        // A new position starts empty, anchored relative in per cent, on
        // the first page.
        OnNextPositionDialog([](CSigPosEdtDialog& d) {
            EXPECT_EQ(Child<QLineEdit>(d, "positionName")->text(), "");
            EXPECT_EQ(Child<QComboBox>(d, "positionAnchor")->currentIndex(), 0);
            EXPECT_EQ(Child<QComboBox>(d, "positionPageChoice")->currentIndex(), 0);
            EXPECT_FALSE(Child<QLineEdit>(d, "positionPage")->isEnabled());
            EXPECT_EQ(Child<QLineEdit>(d, "positionX")->text(), "0");
            EXPECT_EQ(Child<QLabel>(d, "unitX")->text(), "%");
            FillPosition(d, {"Erste", 0, 0, "", "10", "20", "/d/erste.xml"});
        });
        Click(sheet, "positionAdd");
        // Page choice 2 enables the page field, so the "3" is entered here; for the first
        // position, with choice 0, the page was skipped.
        OnNextPositionDialog([](CSigPosEdtDialog& d) { FillPosition(d, {"Zweite", 2, 2, "3", "30", "40", "/d/zweite.xml"}); });
        Click(sheet, "positionAdd");
        // The dialog's Cancel adds nothing.
        OnNextPositionDialog([](CSigPosEdtDialog& d) { Click(d, "cancelButton"); });
        Click(sheet, "positionAdd");
        EXPECT_EQ(Rows(sheet), (std::vector<std::string>{"Erste | /d/erste.xml", "Zweite | /d/zweite.xml"}));

        SelectRow(sheet, 1);
        EXPECT_EQ(selectionButtons(), std::vector<bool>(3, true));
        // The mark " (Standard)" belongs to the row text alone. The dialog opened next shows the
        // bare name "Zweite", and the stored name has no mark either.
        Click(sheet, "positionDefault");
        EXPECT_EQ(Rows(sheet), (std::vector<std::string>{"Erste | /d/erste.xml", "Zweite (Standard) | /d/zweite.xml"}));
        // Editing the default keeps its mark and shows both new columns.
        OnNextPositionDialog([](CSigPosEdtDialog& d) {
            EXPECT_EQ(Child<QLineEdit>(d, "positionName")->text(), "Zweite");
            EXPECT_EQ(Child<QComboBox>(d, "positionAnchor")->currentIndex(), 2);
            EXPECT_EQ(Child<QLabel>(d, "unitY")->text(), "Pixel");
            EXPECT_TRUE(Child<QLineEdit>(d, "positionPage")->isEnabled());
            EXPECT_EQ(Child<QLineEdit>(d, "positionPage")->text(), "3");
            FillPosition(d, {"Zweite neu", 2, 2, "4", "30", "40", "/d/neu.xml"});
        });
        // The double click is sent as the table's signal and opens the same dialog as the edit
        // button. The driver above must be queued first, since the signal does not return until
        // the dialog is closed.
        emit Child<QTableWidget>(sheet, "positionList")->cellDoubleClicked(1, 0);
        EXPECT_EQ(Rows(sheet),
                  (std::vector<std::string>{"Erste | /d/erste.xml", "Zweite neu (Standard) | /d/neu.xml"}));

        SelectRow(sheet, 0);
        Click(sheet, "positionRemove");
        // Removing a row leaves no selection behind, so the buttons are disabled although one
        // position remains.
        EXPECT_EQ(selectionButtons(), std::vector<bool>(3, false));
        EXPECT_EQ(Rows(sheet), (std::vector<std::string>{"Zweite neu (Standard) | /d/neu.xml"}));
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    ASSERT_EQ(stored->GetPositions()->size(), 1u);
    const auto& only = *stored->GetPositions()->front();
    EXPECT_EQ(only.getName(), "Zweite neu");
    EXPECT_TRUE(only.getDefault());
    EXPECT_EQ(only.getPage(), 4);
    EXPECT_EQ(only.getDefinition(), "/d/neu.xml");

    // A stored default reads the same; "Als Standard" on it changes nothing;
    // removing the only position leaves an empty list.
    Open(host, 11, [](CSettingsSheet& sheet) {
        ShowTab(sheet, TabOf(sheet, "Darstellung"));
        EXPECT_EQ(Rows(sheet), (std::vector<std::string>{"Zweite neu (Standard) | /d/neu.xml"}));
        SelectRow(sheet, 0);
        Click(sheet, "positionDefault");
        EXPECT_EQ(Rows(sheet), (std::vector<std::string>{"Zweite neu (Standard) | /d/neu.xml"}));
        // There is no new selection before this click, so it relies on row 0 staying selected
        // after "positionDefault".
        Click(sheet, "positionRemove");
        EXPECT_TRUE(Rows(sheet).empty());
        EXPECT_FALSE(Child<QPushButton>(sheet, "positionEdit")->isEnabled());
        Click(sheet, "okButton");
    });
    // An empty list is stored as empty; no position comes back on reading.
    EXPECT_TRUE(host.ReadConfiguration()->GetPositions()->empty());
}

// Checks the dialog by itself, without a sheet: anchor texts, units and page field in both
// languages, then the file dialog that picks the definition.
TEST(GuiSettingsSignature, PositionDialogAnchorsAndDefinitionFile)
{
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        // The loop value is turned round, 0 sets 1 and 1 sets 0. The language has to be set before
        // the dialog is built and before Msg() is called, so that both texts come from the same
        // language.
        CMsg::m_iLanguage = language == 0 ? 1 : 0;
        CSigPosEdtDialog dialog(QStringLiteral("Zorvalis"), nullptr);
        auto* anchors = Child<QComboBox>(dialog, "positionAnchor");
        // One message holds the anchor texts, separated by semicolons and in the order of the
        // items, so its parts can be compared by index.
        const QStringList expected = QString::fromStdString(Msg(10384)).split(QLatin1Char(';'));
        ASSERT_EQ(anchors->count(), 5);
        for (int index = 0; index < 5; ++index) {
            EXPECT_EQ(anchors->itemText(index), expected[index]);
        }
        for (int anchor = 0; anchor < 5; ++anchor) {
            Pick(anchors, anchor);
            // Anchor 0 alone measures in per cent; the other four use pixels, on both axes.
            EXPECT_EQ(Child<QLabel>(dialog, "unitX")->text(), anchor == 0 ? "%" : "Pixel");
            EXPECT_EQ(Child<QLabel>(dialog, "unitY")->text(), anchor == 0 ? "%" : "Pixel");
        }
        for (int choice = 0; choice < 3; ++choice) {
            Pick(Child<QComboBox>(dialog, "positionPageChoice"), choice);
            // Only choice 2 needs a page number.
            EXPECT_EQ(Child<QLineEdit>(dialog, "positionPage")->isEnabled(), choice == 2);
        }
    }
    CMsg::m_iLanguage = 1;

    // The file dialog behind "...": one of the save kind that asks nothing
    // about an existing file, for "*.xml".
    TempDir dir;
    const fs::path chosen = dir.path() / "erscheinung";
    // Queued before PickDefinitionFile() is called, because that call blocks until the file dialog
    // has closed.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(files->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("*.xml")});
        files->selectFile(QString::fromStdString(chosen.string()));
        // QFileDialog declares accept() as protected, while it is public in QDialog; the cast
        // makes the virtual call possible.
        static_cast<QDialog*>(files)->accept();
    });
    // The name was chosen without an ending, so "erscheinung" comes back as "erscheinung.xml".
    EXPECT_EQ(CSigPosEdtDialog::PickDefinitionFile(nullptr, {}).toStdString(), chosen.string() + ".xml");

    // It starts in the folder of the current file; its Cancel chooses nothing.
    fs::create_directories(dir.path() / "defs");
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->directory().absolutePath().toStdString(), (dir.path() / "defs").string());
        files->reject();
    });
    // Just the folder "defs" was created; the file itself does not exist and is not needed for the
    // start folder.
    const QString current = QString::fromStdString((dir.path() / "defs/kopf.xml").string());
    EXPECT_TRUE(CSigPosEdtDialog::PickDefinitionFile(nullptr, current).isEmpty());
}

// Saves a picture of the filled position dialog for each language; apart from waiting for the
// dialog it checks nothing about the content.
TEST(GuiScreenshots, SignaturePositionDialogInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // Each round starts from the same language value, so the previous round's setting does not
        // carry over into the new host.
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) {
            c.SetLanguage(language);
            c.GetPositions()->add(Position("Fuss", true));
        });
        host.Start();
        {
        // The inner block destroys the dialog before host.Stop(), since its parent is the host's
        // frame.
        CSigPosEdtDialog dialog(QStringLiteral("Zorvalis"), &host.Frame());
        dialog.Load(*host.Core().GetConfig()->GetPositions()->front());
        dialog.show();
        // The event loop has to run until the dialog is shown; a picture taken before that could
        // be incomplete.
        PumpUntil([&] { return dialog.isVisible(); });
        SavePicture(dialog, folder / (std::string("settings-position-dialog-") + suffix + ".png"));
        dialog.reject();
        }
        host.Stop();
    }
    // Set back for the tests that run after this one, as the last round used the other language.
    CMsg::m_iLanguage = 1;
}
