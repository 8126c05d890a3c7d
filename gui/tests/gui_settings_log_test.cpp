// The remote-console and logging tabs of the general and the reduced sheet,
// their dialogs and the data-source chooser: on a real core, against
// Debian's SQLite ODBC driver with the test's own odbc.ini and aiosmtpd on
// loopback, judged by the configuration file read back.

#include "dialog/CDataSourceChooser.h"

#include "odbc_peers.h"
#include "settings_host.h"

#include <QMessageBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zv::test;
namespace fs = std::filesystem;

namespace {

// The dialog that opens next, driven from the event loop of its modal run.
template <typename Dialog>
void OnNextDialog(const std::function<void(Dialog&)>& drive, bool* opened = nullptr)
{
    QTimer::singleShot(0, [drive, opened] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (opened != nullptr) {
            *opened = dialog != nullptr;
        }
        if (dialog != nullptr) {
            drive(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the drive left the dialog open";
                dialog->reject();
            }
        }
    });
}

QTreeWidgetItem* SourceNamed(QTreeWidget& list, const QString& name)
{
    const auto found = list.findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

TEST(GuiSettingsLog, ConnectStringDecoder)
{
    struct Case {
        const char* text;
        std::optional<std::string> dsn;
        std::optional<std::string> user;
        std::optional<std::string> password;
    };
    const std::vector<Case> cases{
        {"DSN=a;UID=b;PWD=", "a", "b", ""},
        {"dsn=a;Uid=b;pWd=c;", "a", "b", "c"},
        // A value ends at the next ";", not at a second "=".
        {"DSN=a;PWD=x=y;UID=b", "a", "b", "x=y"},
        // Braces hold ";" and "="; "}}" stands for "}".
        {"DSN=a;PWD={a;b=c};UID=u", "a", "u", "a;b=c"},
        {"PWD={p}}q;}}}", std::nullopt, std::nullopt, "p}q;}"},
        {"PWD={x;DRIVER=./evil.so};DSN=a", "a", std::nullopt, "x;DRIVER=./evil.so"},
        // A single attribute is a whole connect string.
        {"DSN=only", "only", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        // Attributes without "=" are skipped, blanks around keys ignored,
        // other keys ignored.
        {"ODBC;DSN=a; UID =b;Database=/tmp/x.db;;", "a", "b", std::nullopt},
        // The first of a repeated key counts, as for the driver.
        {"DSN=first;DSN=second", "first", std::nullopt, std::nullopt},
        // Text after a closing brace spoils that attribute only; an unclosed
        // brace ends the string.
        {"PWD={a}b;UID=u", std::nullopt, "u", std::nullopt},
        {"UID=u;PWD={open;DSN=a", std::nullopt, "u", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ConnectAttributes decoded = DecodeConnectString(c.text);
        EXPECT_EQ(decoded.dsn, c.dsn);
        EXPECT_EQ(decoded.user, c.user);
        EXPECT_EQ(decoded.password, c.password);
    }
}

TEST(GuiSettingsLog, DataSourceChooserConnectsWithoutPrompt)
{
    TempDir dir;
    OdbcSources sources(dir.path(), dir / "log.db");
    {
        // A data source whose driver does not load, and one whose name the
        // ODBC rule forbids.
        std::ofstream out(dir / "odbc.ini", std::ios::app);
        out << "\n[broken]\nDriver=" << (dir / "missing-driver.so").string() << "\n\n[a;b]\nDriver=SQLite3\n";
    }
    const QString caption = QStringLiteral("Zorvalis");

    OnNextDialog<CDataSourceChooser>([](CDataSourceChooser& chooser) {
        auto* list = Child<QTreeWidget>(chooser, "dataSources");
        EXPECT_NE(SourceNamed(*list, "zvsqlite"), nullptr);
        EXPECT_NE(SourceNamed(*list, "broken"), nullptr);
        EXPECT_EQ(SourceNamed(*list, "a;b"), nullptr);
        // Listed both as user and as system source: shown once.
        EXPECT_EQ(list->findItems("zvsqlite", Qt::MatchExactly, 0).size(), 1);
        // A source that does not connect keeps the chooser open with 10111.
        BoxWatcher boxes;
        list->setCurrentItem(SourceNamed(*list, "broken"));
        Click(chooser, "okButton");
        EXPECT_TRUE(chooser.isVisible());
        EXPECT_EQ(boxes.seen, (std::vector<std::string>{"dataSourceFailedBox: " + Msg(10111)}));
        list->setCurrentItem(SourceNamed(*list, "zvsqlite"));
        Click(chooser, "okButton");
    });
    const auto completed = CDataSourceChooser::Choose(nullptr, caption);
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(DecodeConnectString(*completed).dsn, "zvsqlite") << *completed;

    OnNextDialog<CDataSourceChooser>([](CDataSourceChooser& chooser) { Click(chooser, "cancelButton"); });
    EXPECT_FALSE(CDataSourceChooser::Choose(nullptr, caption).has_value());

    // The hook answers in place of the dialog.
    int asked = 0;
    const auto previous = CDataSourceChooser::SetHook([&](QWidget*) -> std::optional<std::string> {
        ++asked;
        return std::string("DSN=hooked");
    });
    EXPECT_EQ(CDataSourceChooser::Choose(nullptr, caption), "DSN=hooked");
    CDataSourceChooser::SetHook(previous);
    EXPECT_EQ(asked, 1);
}
