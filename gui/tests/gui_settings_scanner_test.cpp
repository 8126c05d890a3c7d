// The folder-scanner and network-connector sheets, the page binding under
// them, and the document-type dialogs over every engine's list: sheets
// opened through the factory on a real core, driven by object name, judged
// by the configuration file read back as a new configuration.

#include "dialog/page/CDocTypesDialog.h"

#include "settings_host.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace zv::test;
using Zorvalis::Configuration::CDocTypeDscr;
using Zorvalis::Configuration::DocTypeList;

namespace {

using ListOf = std::function<DocTypeList&(CConfiguration&)>;

struct EngineList {
    const char* engine;
    ListOf list;
};

const std::vector<EngineList>& EngineLists()
{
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

std::vector<Type> Types(const DocTypeList& list)
{
    std::vector<Type> types;
    for (const auto& type : list) {
        types.emplace_back(type->GetName(), type->GetExtension(), type->GetOpenMode());
    }
    return types;
}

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

void SelectRow(QWidget& dialog, int row)
{
    auto* tree = Child<QTreeWidget>(dialog, "docTypeRows");
    tree->clearSelection();
    tree->topLevelItem(row)->setSelected(true);
}

bool Enabled(QWidget& dialog, const char* name) { return Child<QWidget>(dialog, name)->isEnabled(); }

// Runs `drive` on the edit dialog that opens next; it ends the dialog.
// `seen` receives what the dialog showed when it opened.
struct Shown {
    std::string name;
    std::string extension;
    int position = -2;
};

void OnNextEditor(const std::function<void(CDocTypeEditDialog&)>& drive, Shown* seen = nullptr)
{
    QTimer::singleShot(0, [drive, seen] {
        auto* editor = qobject_cast<CDocTypeEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        if (seen != nullptr) {
            seen->name = Child<QLineEdit>(*editor, "docTypeName")->text().toStdString();
            seen->extension = Child<QLineEdit>(*editor, "docTypeExtension")->text().toStdString();
            seen->position = Child<QComboBox>(*editor, "docTypeMode")->currentIndex();
        }
        drive(*editor);
        if (editor->isVisible()) {
            ADD_FAILURE() << "the drive left the editor open";
            editor->reject();
        }
    });
}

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
            Child<QComboBox>(editor, "docTypeMode")->setCurrentIndex(0);
            Confirm(editor);
        });
        Click(dialog, "docTypeEdit");
        EXPECT_EQ(Types(list)[1], (Type{"Bild", "png", 1}));
        EXPECT_EQ(Rows(dialog)[1], (std::vector<std::string>{"Bild", "png"}));

        // Cancel of the editor changes nothing.
        OnNextEditor([](CDocTypeEditDialog& editor) {
            Child<QLineEdit>(editor, "docTypeName")->setText("verworfen");
            Click(editor, "docTypeCancel");
        });
        Click(dialog, "docTypeEdit");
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
        Click(dialog, "docTypeAdd");
        EXPECT_EQ(shown.position, 0);
        EXPECT_EQ(Types(list).back(), (Type{"Text", "txt", 1}));
        EXPECT_EQ(Rows(dialog).back(), (std::vector<std::string>{"Text", "txt"}));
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
        Child<QAbstractButton>(dialog, "docTypeDelete")->click();
        EXPECT_EQ(Types(list).size(), 3U);

        // Closing keeps every change.
        Click(dialog, "docTypeClose");
        EXPECT_EQ(Types(list).size(), 3U);
        for (const auto& other : EngineLists()) {
            if (other.engine != engine.engine) {
                EXPECT_EQ(Types(other.list(*configuration)), (std::vector<Type>{{"Andere", "doc", 1}})) << other.engine;
            }
        }
    }
}

TEST(GuiSettingsDocTypes, AnEmptyListShowsNoRowsAndNothingToEdit)
{
    GuiHost host;
    auto configuration = host.ReadConfiguration();
    DocTypeList& list = configuration->GetKodakEngineDescriptor()->GetDoctypes();
    list.clear();
    CDocTypesDialog dialog(list, nullptr);
    dialog.show();
    EXPECT_TRUE(Rows(dialog).empty());
    EXPECT_FALSE(Enabled(dialog, "docTypeEdit"));
    EXPECT_FALSE(Enabled(dialog, "docTypeDelete"));
    dialog.reject();
    EXPECT_TRUE(list.empty());
}
