// The remote-console and logging tabs of the general and the reduced sheet,
// their dialogs and the data-source chooser: on a real core, against
// Debian's SQLite ODBC driver with the test's own odbc.ini and aiosmtpd on
// loopback, judged by the configuration file read back.

#include "controls/CPathDialog.h"
#include "dialog/CConfigLogDBDlg.h"
#include "dialog/CDataSourceChooser.h"
#include "dialog/CEmailSettingsDlg.h"
#include "dialog/CCfgFileLoggerDlg.h"
#include "dialog/RemoteConnUserDlg.h"
#include "dialog/page/RemoteConnSettingsPage.h"

#include "SmtpPeers.h"
#include "odbc_peers.h"
#include "settings_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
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
    // The zero timer is queued now but fires only once events are processed again, which is when
    // the modal dialog has started its own loop. So this must be called before the click that
    // opens the dialog, and whatever the drive captures by reference must outlive that click.
    QTimer::singleShot(0, [drive, opened] {
        // The cast gives null when no modal widget is up or when it is of another type. The drive
        // is then skipped, and a caller that passed `opened` reads false there.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (opened != nullptr) {
            *opened = dialog != nullptr;
        }
        if (dialog != nullptr) {
            drive(*dialog);
            // A dialog still open here would keep its modal run, and with it the whole test,
            // waiting for input. The failure is recorded and the dialog rejected so that the test
            // goes on.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the drive left the dialog open";
                dialog->reject();
            }
        }
    });
}

using Zorvalis::Configuration::RemoteConnUser;

// Tab positions within the sheet. Index 4 is the remote console on the general sheet but logging
// on the reduced one, so a constant fits only the sheet it was made for.
constexpr int kLoggingTab = 3;
constexpr int kRemoteTab = 4;
constexpr int kLiteLoggingTab = 4;

// A name and password in clear text, as a test seeds them before the host starts.
struct Account {
    std::string name;
    std::string password;
};

// Replaces the whole account list. Clearing first makes the result independent of what the
// configuration held before, and the order given is the order in which the accounts are added.
void SetAccounts(CConfiguration& configuration, const std::vector<Account>& accounts)
{
    auto* remote = configuration.GetRemoteConnDescriptor();
    remote->GetUsers().clear();
    for (const auto& account : accounts) {
        auto user = std::make_unique<RemoteConnUser>();
        user->setName(account.name);
        user->setPassword(account.password);
        remote->AddUser(std::move(user));
    }
}

// Joins each account as "name/password" in stored order, so that one vector comparison checks
// names, passwords, order and count together. An account without a password comes out as
// "nobody/".
std::vector<std::string> StoredAccounts(const CConfiguration& configuration)
{
    std::vector<std::string> accounts;
    for (const auto& user : configuration.GetRemoteConnDescriptor()->GetUsers()) {
        accounts.push_back(user->getName() + "/" + user->getPassword());
    }
    return accounts;
}

// The rows of the account list as "name/password column".
std::vector<std::string> Rows(QTableWidget& table)
{
    // Both cells of a row must hold an item, since the texts are read without a null check. The
    // second column is the shown mask, not the password, so the result is compared with "alice/"
    // plus the mask.
    std::vector<std::string> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        rows.push_back(table.item(row, 0)->text().toStdString() + "/" + table.item(row, 1)->text().toStdString());
    }
    return rows;
}

// Fills the account dialog that the click on `button` opens and presses OK
// (or Cancel); `refusals` collects the boxes its OK brought.
void RunAccountDialog(CSettingsSheet& sheet, const char* button, const std::string& name,
                      const std::string& password, bool ok = true, std::vector<std::string>* refusals = nullptr)
{
    // The drive below captures locals by reference. That holds because the click at the end
    // returns only after the dialog has closed, by which time the drive has run.
    bool opened = false;
    OnNextDialog<RemoteConnUserDlg>(
        [&](RemoteConnUserDlg& dialog) {
            auto* passwordField = Child<QLineEdit>(dialog, "userPassword");
            EXPECT_EQ(passwordField->echoMode(), QLineEdit::Password);
            Child<QLineEdit>(dialog, "userName")->setText(QString::fromStdString(name));
            passwordField->setText(QString::fromStdString(password));
            // The watcher has to exist before OK is pressed, because a refusal box comes up and is
            // answered within that click.
            BoxWatcher boxes;
            Click(dialog, ok ? "okButton" : "cancelButton");
            if (refusals != nullptr) {
                *refusals = boxes.seen;
            }
            // A refused OK leaves the dialog open. Cancelling it here ends the modal run without
            // taking the entry over; after an accepted OK the dialog is already hidden and this is
            // skipped.
            if (dialog.isVisible()) {
                Click(dialog, "cancelButton");
            }
        },
        &opened);
    Click(sheet, button);
    // Without this check a button that opens nothing would pass unnoticed, since none of the
    // expectations in the drive would have run.
    EXPECT_TRUE(opened) << button;
}

// A negative row leaves the table without a selection, which is what the cases that add an account
// pass.
void SelectRow(QTableWidget& table, int row)
{
    table.clearSelection();
    if (row >= 0) {
        table.selectRow(row);
    }
}

// Qt emits activated() for a choice made by the user, not for setCurrentIndex() from code. It is
// emitted by hand so that a page listening to that signal sees the pick as a user's.
void Pick(QComboBox* box, int position)
{
    box->setCurrentIndex(position);
    emit box->activated(position);
}

// Every text the test stored as a secret; none may stand in the file.
void ExpectNoClearText(const std::string& file, const std::vector<std::string>& secrets)
{
    // This is a plain substring search, so a fragment shared by several passwords, such as "pw-",
    // also catches one that stands in the file only in part.
    for (const auto& secret : secrets) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
}

// The program's data sources (OdbcFolder), with a data source whose driver
// does not load and one whose name the ODBC rule forbids.
struct SharedSources {
    // Opens odbc.ini for appending, so the entries already there stay. The two sections are added
    // once for each object built, which is why the object is reached through Sources() alone.
    SharedSources() : dir(OdbcFolder())
    {
        std::ofstream out(dir / "odbc.ini", std::ios::app);
        out << "\n[broken]\nDriver=" << (dir / "missing-driver.so").string() << "\n\n[a;b]\nDriver=SQLite3\n";
    }
    const fs::path& dir;
};

// Built on the first call and never deleted, so the extra sections are appended once per process
// however many tests ask for them. Tests call this before opening a chooser, even where they
// ignore the result.
const SharedSources& Sources()
{
    static const SharedSources* const sources = new SharedSources;
    return *sources;
}

// Matches the whole name in the first column. Null means not listed, which lets a test state
// absence as well as presence.
QTreeWidgetItem* SourceNamed(QTreeWidget& list, const QString& name)
{
    const auto found = list.findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.front();
}

} // namespace

TEST(GuiSettingsLog, ConnectStringDecoder)
{
    // An empty optional means the attribute is absent, an empty string that it is present without
    // a value: "PWD=" gives "", a string without PWD gives nullopt.
    struct Case {
        const char* text;
        std::optional<std::string> dsn;
        std::optional<std::string> user;
        std::optional<std::string> password;
    };
    // A traced example: in "PWD={p}}q;}}}" the first brace opens the value, "}}" gives "}", "q;"
    // is taken as it stands, the next "}}" gives "}" and the last "}" closes. The result is
    // "p}q;}".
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
        // Adds the connect string to each failure message, since the expectations below are the
        // same lines for all cases.
        SCOPED_TRACE(c.text);
        const ConnectAttributes decoded = DecodeConnectString(c.text);
        EXPECT_EQ(decoded.dsn, c.dsn);
        EXPECT_EQ(decoded.user, c.user);
        EXPECT_EQ(decoded.password, c.password);
    }
}

TEST(GuiSettingsLog, DataSourceChooserConnectsWithoutPrompt)
{
    // The chooser's list is checked for the entries this call appends, so it has to come before
    // the chooser is opened.
    Sources();
    const QString caption = QStringLiteral("Zorvalis");

    // Runs inside the Choose() call further down. The same chooser is used for a failed and then a
    // successful choice, which shows that a refusal leaves it usable.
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
        // OK tries the connection. The driver file named for "broken" does not exist, so the
        // attempt fails and the chooser must stay open for another choice.
        Click(chooser, "okButton");
        EXPECT_TRUE(chooser.isVisible());
        EXPECT_EQ(boxes.seen, (std::vector<std::string>{"dataSourceFailedBox: " + Msg(10111)}));
        list->setCurrentItem(SourceNamed(*list, "zvsqlite"));
        Click(chooser, "okButton");
    });
    const auto completed = CDataSourceChooser::Choose(nullptr, caption);
    // The value is dereferenced next, so an empty result has to end the test here.
    ASSERT_TRUE(completed.has_value());
    // Only the DSN is compared, so the completed string may carry further attributes.
    EXPECT_EQ(DecodeConnectString(*completed).dsn, "zvsqlite") << *completed;

    // Cancel is told apart from a choice by an empty optional, not by an empty string.
    OnNextDialog<CDataSourceChooser>([](CDataSourceChooser& chooser) { Click(chooser, "cancelButton"); });
    EXPECT_FALSE(CDataSourceChooser::Choose(nullptr, caption).has_value());

    // The hook answers in place of the dialog.
    int asked = 0;
    // SetHook() hands back the hook that was set before. It has to be put back, because this one
    // refers to a local of the test and would also keep later tests from seeing the dialog.
    const auto previous = CDataSourceChooser::SetHook([&](QWidget*) -> std::optional<std::string> {
        ++asked;
        return std::string("DSN=hooked");
    });
    EXPECT_EQ(CDataSourceChooser::Choose(nullptr, caption), "DSN=hooked");
    CDataSourceChooser::SetHook(previous);
    // Counts one call, from the Choose() made while the hook was set.
    EXPECT_EQ(asked, 1);
}

// An account whose password is empty can never log on: its cell is empty
// and says so, where an account with a password shows the mask.
TEST(GuiSettingsRemote, AnEmptyPasswordShowsEmptyWithAHint)
{
    // Two accounts, one with and one without a password, so that the two ways of showing the cell
    // can be compared in one table.
    GuiHost host([](CConfiguration& c) { SetAccounts(c, {{"alice", "alice-pw-1"}, {"nobody", ""}}); });
    host.Start();
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kRemoteTab);
        auto* table = Child<QTableWidget>(sheet, "remoteUsers");
        // The cells of both rows are dereferenced below, so a wrong row count must stop the drive
        // first.
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 1)->text(), RemoteConnSettingsPage::PasswordMask());
        EXPECT_TRUE(table->item(0, 1)->toolTip().isEmpty());
        EXPECT_EQ(table->item(1, 1)->text(), QString());
        // The empty cell carries a tooltip and an icon, while the masked cell above has no
        // tooltip.
        EXPECT_EQ(table->item(1, 1)->toolTip(), RemoteConnSettingsPage::NoPasswordHint());
        EXPECT_FALSE(table->item(1, 1)->icon().isNull());
        Click(sheet, "cancelButton");
    });
}

// Follows one list through add, remove and edit: alice, bob, carol gains dave at the end, loses
// alice, and bob becomes robert in place. The stored result is robert, carol, dave in that order,
// so a change applied to the wrong row would show.
TEST(GuiSettingsRemote, AccountsSwitchAndPortRoundTrip)
{
    GuiHost host([](CConfiguration& c) {
        c.GetRemoteConnDescriptor()->SetActivated(false);
        c.GetRemoteConnDescriptor()->SetPort(7890);
        SetAccounts(c, {{"alice", "alice-pw-1"}, {"bob", "bob-pw-2"}, {"carol", "carol-pw-3"}});
    });
    host.Start();
    // The mask is taken from the page instead of being written out here, so its length may change
    // without touching the test. It may consist of asterisks only.
    const std::string mask = RemoteConnSettingsPage::PasswordMask().toStdString();
    EXPECT_EQ(mask.find_first_not_of('*'), std::string::npos);

    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kRemoteTab);
        auto* table = Child<QTableWidget>(sheet, "remoteUsers");
        EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), Msg(10238));
        EXPECT_EQ(table->horizontalHeaderItem(1)->text().toStdString(), Msg(10239));
        // The stored passwords are never shown, nor their length.
        EXPECT_EQ(Rows(*table), (std::vector<std::string>{"alice/" + mask, "bob/" + mask, "carol/" + mask}));
        auto* port = Child<QLineEdit>(sheet, "remotePort");
        EXPECT_EQ(port->text(), "7890");
        // With the console switched off the fields are disabled but still show the stored values.
        EXPECT_FALSE(port->isEnabled());
        auto* address = Child<QLineEdit>(sheet, "remoteListenAddress");
        EXPECT_EQ(address->text(), "0.0.0.0");
        EXPECT_FALSE(address->isEnabled());
        // Edit and Remove act on the selected row, so they are disabled until there is one.
        EXPECT_FALSE(Child<QPushButton>(sheet, "remoteEdit")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(sheet, "remoteRemove")->isEnabled());
        // Without a selection a double click opens nothing.
        emit table->cellDoubleClicked(0, 0);

        // The seed has the switch off, so this click turns it on and enables port and address
        // before they are filled in.
        Click(sheet, "remoteActivated");
        EXPECT_TRUE(port->isEnabled());
        EXPECT_TRUE(address->isEnabled());
        port->setText("8123");
        address->setText("127.0.0.1");
        RunAccountDialog(sheet, "remoteAdd", "dave", "dave-pw-4");
        // Removing an account that is not the last one.
        SelectRow(*table, 0);
        EXPECT_TRUE(Child<QPushButton>(sheet, "remoteRemove")->isEnabled());
        // Removing the first of four rows moves the others up. The edits below use the new
        // positions, where row 0 is bob and row 1 is carol.
        Click(sheet, "remoteRemove");
        EXPECT_EQ(Rows(*table), (std::vector<std::string>{"bob/" + mask, "carol/" + mask, "dave/" + mask}));
        // The removal also clears the selection; otherwise Edit would silently apply to the
        // account that moved up.
        EXPECT_FALSE(Child<QPushButton>(sheet, "remoteEdit")->isEnabled());
        SelectRow(*table, 0);
        RunAccountDialog(sheet, "remoteEdit", "robert", "robert-pw-5");
        // The edit dialog shows the stored password, masked.
        SelectRow(*table, 1);
        // Queued before the double click, because the dialog's modal run takes place inside the
        // emit. The list shows a mask, so this dialog is where the test sees that the stored
        // password is loaded.
        OnNextDialog<RemoteConnUserDlg>([](RemoteConnUserDlg& dialog) {
            EXPECT_EQ(Child<QLineEdit>(dialog, "userName")->text(), "carol");
            EXPECT_EQ(Child<QLineEdit>(dialog, "userPassword")->text(), "carol-pw-3");
            Click(dialog, "cancelButton");
        });
        emit table->cellDoubleClicked(1, 0);
        // After the cancelled dialog carol is unchanged, and robert stands where bob was, so an
        // edit replaces the entry instead of appending one.
        EXPECT_EQ(Rows(*table), (std::vector<std::string>{"robert/" + mask, "carol/" + mask, "dave/" + mask}));
        Click(sheet, "okButton");
    });
    // Read back from the file, not taken from the sheet, so this checks what the OK really stored.
    auto stored = host.ReadConfiguration();
    EXPECT_TRUE(stored->GetRemoteConnDescriptor()->IsActivated());
    EXPECT_EQ(stored->GetRemoteConnDescriptor()->GetPort(), 8123);
    EXPECT_EQ(stored->GetRemoteConnDescriptor()->GetListenAddress(), "127.0.0.1");
    EXPECT_EQ(StoredAccounts(*stored),
              (std::vector<std::string>{"robert/robert-pw-5", "carol/carol-pw-3", "dave/dave-pw-4"}));
    // "pw-" is part of each seeded and typed password, so this also covers alice and bob, whose
    // accounts were removed or renamed.
    ExpectNoClearText(Bytes(ConfigFile(host)), {"robert-pw-5", "carol-pw-3", "dave-pw-4", "pw-"});

    // Switched off: the port field is disabled, its value kept and stored.
    Open(host, 0, [](CSettingsSheet& sheet) {
        ShowTab(sheet, kRemoteTab);
        auto* port = Child<QLineEdit>(sheet, "remotePort");
        // The first round stored the switch as on, so the field is enabled here and the click that
        // follows turns the console off. The port typed before that click must not be lost.
        port->setText("8124");
        Click(sheet, "remoteActivated");
        EXPECT_FALSE(port->isEnabled());
        EXPECT_EQ(port->text(), "8124");
        Click(sheet, "okButton");
    });
    stored = host.ReadConfiguration();
    EXPECT_FALSE(stored->GetRemoteConnDescriptor()->IsActivated());
    EXPECT_EQ(stored->GetRemoteConnDescriptor()->GetPort(), 8124);
}

TEST(GuiSettingsRemote, AccountDialogRefusesWhatCouldNeverLogOn)
{
    GuiHost host([](CConfiguration& c) { SetAccounts(c, {{"alice", "alice-pw-1"}, {"bob", "bob-pw-2"}}); });
    host.Start();
    // Each case ends by cancelling the sheet, so this one snapshot serves for the whole loop.
    const std::string before = Bytes(ConfigFile(host));
    // One attempt at the account dialog. `row` is selected first, with -1 for none, and `refusal`
    // points into the strings defined below, which must therefore outlive the list.
    struct Case {
        const char* button;
        int row;
        const char* name;
        const char* password;
        const char* refusal; // empty: accepted
    };
    const std::string empty = "Bitte geben Sie einen Benutzernamen ein.";
    const std::string noPassword = "Bitte geben Sie ein Passwort ein.";
    const std::string taken = "Ein Benutzer dieses Namens ist bereits eingetragen.";
    const std::vector<Case> cases{
        {"remoteAdd", -1, "", "secret", empty.c_str()},
        {"remoteAdd", -1, "   ", "secret", empty.c_str()},
        {"remoteAdd", -1, "eve", "", noPassword.c_str()},
        {"remoteAdd", -1, "alice", "other-pw", taken.c_str()},
        {"remoteEdit", 1, "alice", "bob-pw-2", taken.c_str()},
        {"remoteEdit", 1, "bob", "", noPassword.c_str()},
        // The account's own name is no clash; names differing in case are
        // different accounts, as at logon.
        {"remoteEdit", 1, "bob", "bob-pw-3", ""},
        {"remoteAdd", -1, "Alice", "third-pw", ""},
    };
    // A fresh sheet for each case keeps accepted entries from leaking into the next one: each
    // starts again with alice and bob.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " '" + c.name + "' '" + c.password + "'");
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, kRemoteTab);
            // The selection decides which account is edited. Row 1 is bob, so renaming him to
            // alice clashes while keeping his own name does not.
            SelectRow(*Child<QTableWidget>(sheet, "remoteUsers"), c.row);
            std::vector<std::string> refusals;
            RunAccountDialog(sheet, c.button, c.name, c.password, true, &refusals);
            if (std::string(c.refusal).empty()) {
                EXPECT_TRUE(refusals.empty());
            } else {
                EXPECT_EQ(refusals, (std::vector<std::string>{"userRefusedBox: " + std::string(c.refusal)}));
            }
            // Even an accepted entry lives only in the sheet until its OK, so the cancel here must
            // leave the file byte for byte as it was.
            Click(sheet, "cancelButton");
        });
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
}

TEST(GuiSettingsRemote, PortOutsideOneTo65535KeepsTheSheetOnTheField)
{
    GuiHost host;
    host.Start();
    const std::string before = Bytes(ConfigFile(host));
    // The values are one below the range, one above it, a negative number, digits followed by a
    // letter, and nothing at all.
    for (const char* value : {"0", "70000", "-1", "80a", ""}) {
        SCOPED_TRACE(value);
        // Declared outside the sheet's run so that it gathers the boxes of both attempts to leave
        // the field.
        BoxWatcher boxes;
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, kRemoteTab);
            auto* box = Child<QCheckBox>(sheet, "remoteActivated");
            // The field is disabled while the console is off. The switch is turned on if needed,
            // so that the port is checked as an active setting.
            if (!box->isChecked()) {
                box->click();
            }
            auto* port = Child<QLineEdit>(sheet, "remotePort");
            port->setText(value);
            // Trying to leave the tab triggers the check. The sheet must come back to the remote
            // tab with the focus in the port field.
            ShowTab(sheet, 0);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), kRemoteTab);
            EXPECT_EQ(sheet.focusWidget(), port);
            Click(sheet, "okButton");
            EXPECT_TRUE(sheet.isVisible());
            Click(sheet, "cancelButton");
        });
        // One box for the attempted tab change and one for the OK. A count of two also shows that
        // the final cancel does not check the port.
        EXPECT_EQ(boxes.seen.size(), 2u);
        EXPECT_EQ(Bytes(ConfigFile(host)), before);
    }
    // The edges are ports.
    for (const int port : {1, 65535}) {
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, kRemoteTab);
            // The switch is left as it is, since the port is stored with the console off as well.
            Child<QLineEdit>(sheet, "remotePort")->setText(QString::number(port));
            Click(sheet, "okButton");
        });
        EXPECT_EQ(host.ReadConfiguration()->GetRemoteConnDescriptor()->GetPort(), port);
    }
}

TEST(GuiSettingsRemote, AccountAddedAfterANestedSheetReplacedTheDescriptor)
{
    // Runs under AddressSanitizer: the page must not reach the descriptor
    // the nested OK replaced.
    GuiHost host([](CConfiguration& c) {
        c.SetOperationMode(0);
        c.GetRemoteConnDescriptor()->SetActivated(false);
        c.GetRemoteConnDescriptor()->SetPort(7890);
        SetAccounts(c, {{"alice", "alice-pw-1"}});
    });
    host.Start();
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kRemoteTab);
        auto* table = Child<QTableWidget>(sheet, "remoteUsers");
        // A row is selected before the nested sheet opens, so the page has a selection that refers
        // to the old account list when the descriptor is replaced.
        SelectRow(*table, 0);
        ShowTab(sheet, 0);
        // Chooses the mode whose settings sheet shares the remote switch and port with this one.
        Child<QComboBox>(sheet, "operationMode")->setCurrentIndex(5);
        // The network connector's sheet edits the same switch and port.
        OnNextSheet([](CSettingsSheet& inner) {
            // setChecked() states the wanted value, so the result is "on" whatever the inner sheet
            // started with.
            Child<QCheckBox>(inner, "remoteActivated")->setChecked(true);
            Child<QLineEdit>(inner, "remotePort")->setText("7999");
            Click(inner, "okButton");
        });
        Click(sheet, "modeSettings");
        // The nested OK changed the outer sheet's copy, and the outer page must show it. If its
        // fields kept 7890, the outer OK would write the old port over 7999.
        EXPECT_TRUE(Child<QCheckBox>(sheet, "remoteActivated")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(sheet, "remotePort")->text(), "7999");
        ShowTab(sheet, kRemoteTab);
        // The old selection must be gone after the replacement, so that Edit cannot act on an
        // account of the replaced list.
        EXPECT_FALSE(Child<QPushButton>(sheet, "remoteEdit")->isEnabled());
        // Adds and then edits after the replacement. Both must reach the new descriptor, or they
        // would be missing from what the outer OK stores.
        RunAccountDialog(sheet, "remoteAdd", "bob", "bob-pw-2");
        SelectRow(*table, 0);
        RunAccountDialog(sheet, "remoteEdit", "alice", "alice-pw-9");
        Click(sheet, "okButton");
    });
    const auto stored = host.ReadConfiguration();
    EXPECT_TRUE(stored->GetRemoteConnDescriptor()->IsActivated());
    EXPECT_EQ(stored->GetRemoteConnDescriptor()->GetPort(), 7999);
    // The switch and port come from the nested sheet, the accounts from the outer one; neither may
    // overwrite the other.
    EXPECT_EQ(StoredAccounts(*stored), (std::vector<std::string>{"alice/alice-pw-9", "bob/bob-pw-2"}));
}

TEST(GuiSettingsLog, GeneralLoggingTabRoundTrip)
{
    // The file holds the folder with the file target and the database
    // connection with the database target: one round each.
    GuiHost host([](CConfiguration& c) {
        // Thresholds are stored as values, not as item positions. The four items stand for 0, 1, 3
        // and 4, so an e-mail threshold of 3 shows as position 2.
        c.SetEvtViewThreshold(0);
        c.SetEmailThreshold(3);
        c.SetLoggerTypeId(1);
        c.SetLogLocation("/var/old/logs");
        auto* mail = c.GetEmailAccount();
        mail->SetRecipient("old@example.org");
        mail->SetReplyto("station-old@example.org");
        mail->SetServer("mail.example.org");
        mail->SetUser("olduser");
        mail->SetPasswd("old-mail-secret");
    });
    host.Start();

    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        auto* evt = Child<QComboBox>(sheet, "evtViewThreshold");
        auto* mail = Child<QComboBox>(sheet, "emailThreshold");
        EXPECT_EQ(evt->currentIndex(), 0);
        EXPECT_EQ(mail->currentIndex(), 2);
        EXPECT_EQ(Child<QComboBox>(sheet, "logTarget")->currentIndex(), 0);
        // Position 3 stands for value 4 and position 1 for value 1, which is what the copy must
        // hold right after the picks.
        Pick(evt, 3);
        Pick(mail, 1);
        // A pick is in the copy at once.
        EXPECT_EQ(sheet.Configuration().GetEvtViewThreshold(), 4);
        EXPECT_EQ(sheet.Configuration().GetEmailThreshold(), 1);

        // With the file target chosen, the configure button opens the folder dialog. With the
        // database target, in the second round, the same button opens the connection dialog.
        OnNextDialog<CCfgFileLoggerDlg>([](CCfgFileLoggerDlg& dialog) {
            auto* folder = Child<QLineEdit>(dialog, "logFolder");
            EXPECT_EQ(folder->text(), "/var/old/logs");
            folder->setText("/var/new/logs");
            Click(dialog, "okButton");
        });
        Click(sheet, "logConfigure");

        OnNextDialog<CEmailSettingsDlg>([](CEmailSettingsDlg& dialog) {
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailRecipient")->text(), "old@example.org");
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailReplyTo")->text(), "station-old@example.org");
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailServer")->text(), "mail.example.org");
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailUser")->text(), "olduser");
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailPassword")->text(), "old-mail-secret");
            EXPECT_EQ(Child<QLineEdit>(dialog, "emailPassword")->echoMode(), QLineEdit::Password);
            // Each field gets a new value of its own, so that two fields swapped while being
            // stored would be noticed.
            Child<QLineEdit>(dialog, "emailRecipient")->setText("admin@example.org");
            Child<QLineEdit>(dialog, "emailReplyTo")->setText("station@example.org");
            Child<QLineEdit>(dialog, "emailServer")->setText("smtp.example.org:2525");
            Child<QLineEdit>(dialog, "emailUser")->setText("newuser");
            Child<QLineEdit>(dialog, "emailPassword")->setText("new-mail-secret");
            Click(dialog, "okButton");
        });
        Click(sheet, "emailSettings");
        Click(sheet, "okButton");
    });
    auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetEvtViewThreshold(), 4);
    EXPECT_EQ(stored->GetEmailThreshold(), 1);
    // The target was never touched in this round, so it keeps its seeded kind.
    EXPECT_EQ(stored->GetLoggerTypeId(), 1);
    EXPECT_EQ(stored->GetLogLocation(), "/var/new/logs");
    const auto* account = stored->GetEmailAccount();
    EXPECT_EQ(account->GetRecipient(), "admin@example.org");
    EXPECT_EQ(account->GetReplyto(), "station@example.org");
    EXPECT_EQ(account->GetServer(), "smtp.example.org:2525");
    EXPECT_EQ(account->GetUser(), "newuser");
    EXPECT_EQ(account->GetPasswd(), "new-mail-secret");

    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        // Item 1 is the database target and is stored as kind 3. The choice has to come before the
        // configure click, which goes by the current target.
        Child<QComboBox>(sheet, "logTarget")->setCurrentIndex(1);
        OnNextDialog<CConfigLogDBDlg>([](CConfigLogDBDlg& dialog) {
            EXPECT_EQ(Child<QLineEdit>(dialog, "logPassword")->echoMode(), QLineEdit::Password);
            Child<QLineEdit>(dialog, "logDsn")->setText("newdsn");
            Child<QLineEdit>(dialog, "logUser")->setText("newuser");
            // The password holds ";" and "=", the separators of a connect string, to show that it
            // is stored as typed and not cut at them.
            Child<QLineEdit>(dialog, "logPassword")->setText("new;db=secret");
            Click(dialog, "okButton");
        });
        Click(sheet, "logConfigure");
        Click(sheet, "okButton");
    });
    stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetLoggerTypeId(), 3);
    EXPECT_EQ(stored->GetLogDSN()->GetDSN(), "newdsn");
    EXPECT_EQ(stored->GetLogDSN()->GetUser(), "newuser");
    EXPECT_EQ(stored->GetLogDSN()->GetPassword(), "new;db=secret");
    // The mail dialog was not opened in this round, so its password from the first round must
    // survive the second save.
    EXPECT_EQ(stored->GetEmailAccount()->GetPasswd(), "new-mail-secret");
    // "secret" is part of both passwords, so a partly readable one is found too.
    ExpectNoClearText(Bytes(ConfigFile(host)), {"new;db=secret", "new-mail-secret", "secret"});

    // Each threshold item with the value it stands for, and back to files.
    for (int position = 0; position < 4; ++position) {
        Open(host, 0, [&](CSettingsSheet& sheet) {
            ShowTab(sheet, kLoggingTab);
            Pick(Child<QComboBox>(sheet, "evtViewThreshold"), position);
            Pick(Child<QComboBox>(sheet, "emailThreshold"), 3 - position);
            Child<QComboBox>(sheet, "logTarget")->setCurrentIndex(0);
            Click(sheet, "okButton");
        });
        stored = host.ReadConfiguration();
        // Maps an item position to its stored value. Value 2 has no item.
        const std::array<int, 4> values{0, 1, 3, 4};
        EXPECT_EQ(stored->GetEvtViewThreshold(), values[static_cast<std::size_t>(position)]);
        EXPECT_EQ(stored->GetEmailThreshold(), values[static_cast<std::size_t>(3 - position)]);
        EXPECT_EQ(stored->GetLoggerTypeId(), 1);
    }
}

TEST(GuiSettingsLog, ReducedLoggingTabRoundTrip)
{
    GuiHost host([](CConfiguration& c) {
        c.SetEvtViewThreshold(1);
        // Starts with the database kind, so the file kind found at the end must come from the
        // reduced sheet's OK.
        c.SetLoggerTypeId(3);
        c.SetLogLocation("/var/old/logs");
    });
    host.Start();
    const fs::path folder = host.dir.path() / "lite-logs";
    // The folder is created first, so that the path entered in the chooser names a real folder.
    fs::create_directories(folder);
    Open(host, 11, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLiteLoggingTab);
        auto* evt = Child<QComboBox>(sheet, "evtViewThreshold");
        EXPECT_EQ(evt->currentIndex(), 1);
        Pick(evt, 2);
        auto* field = Child<QLineEdit>(sheet, "logFolder");
        // Compared with the sheet's own copy, not the seeded path: the folder is kept in the file
        // only with the file target, and the seed has the database target.
        EXPECT_EQ(field->text().toStdString(), sheet.Configuration().GetLogLocation());
        // "..." opens the folder chooser with the message's title.
        OnNextDialog<CPathDialog>([&](CPathDialog& dialog) {
            dialog.Edit()->setText(QString::fromStdString(folder.string()));
            dialog.OkButton()->click();
        });
        Click(sheet, "logFolderBrowse");
        // The chosen path must be in the field as soon as the chooser closes, before the sheet is
        // confirmed.
        EXPECT_EQ(field->text().toStdString(), folder.string());
        Click(sheet, "okButton");
    });
    const auto stored = host.ReadConfiguration();
    // Position 2 was picked, which stands for value 3.
    EXPECT_EQ(stored->GetEvtViewThreshold(), 3);
    EXPECT_EQ(stored->GetLogLocation(), folder.string());
    // The reduced presentation logs to the daily files.
    EXPECT_EQ(stored->GetLoggerTypeId(), 1);
}

// The inner dialogs are confirmed with OK while the sheet itself is cancelled. Their edits may
// therefore reach the sheet's copy but never the file.
TEST(GuiSettingsLog, CancelAfterEditsOnEveryDialogKeepsTheFile)
{
    GuiHost host([](CConfiguration& c) { SetAccounts(c, {{"alice", "alice-pw-1"}}); });
    host.Start();
    const std::string before = Bytes(ConfigFile(host));
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        Pick(Child<QComboBox>(sheet, "evtViewThreshold"), 3);
        Pick(Child<QComboBox>(sheet, "emailThreshold"), 0);
        Child<QComboBox>(sheet, "logTarget")->setCurrentIndex(1);
        OnNextDialog<CConfigLogDBDlg>([](CConfigLogDBDlg& dialog) {
            Child<QLineEdit>(dialog, "logPassword")->setText("typed");
            Click(dialog, "okButton");
        });
        Click(sheet, "logConfigure");
        OnNextDialog<CEmailSettingsDlg>([](CEmailSettingsDlg& dialog) {
            Child<QLineEdit>(dialog, "emailServer")->setText("elsewhere");
            Click(dialog, "okButton");
        });
        Click(sheet, "emailSettings");
        ShowTab(sheet, kRemoteTab);
        // Adds bob and then removes alice, so the copy's list differs from the stored one in both
        // ways when the sheet is cancelled.
        RunAccountDialog(sheet, "remoteAdd", "bob", "bob-pw-2");
        SelectRow(*Child<QTableWidget>(sheet, "remoteUsers"), 0);
        Click(sheet, "remoteRemove");
        Click(sheet, "cancelButton");
    });
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
    // The same check for the reduced sheet, where the folder is typed straight into the page
    // instead of a dialog.
    Open(host, 11, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLiteLoggingTab);
        Pick(Child<QComboBox>(sheet, "evtViewThreshold"), 2);
        Child<QLineEdit>(sheet, "logFolder")->setText("/elsewhere");
        Click(sheet, "cancelButton");
    });
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
}

TEST(GuiSettingsLog, UntouchedLoggingTabsKeepCodesNoItemMaps)
{
    // Threshold 2 and a log target kind 2 have no item; the dialogs opened
    // and confirmed without an edit change nothing either.
    GuiHost host([](CConfiguration& c) {
        // Puts a value without an item into both threshold boxes and the target box. Each has to
        // show some item, yet the stored 2 must survive the OK.
        c.SetEvtViewThreshold(2);
        c.SetEmailThreshold(2);
        c.SetLoggerTypeId(2);
        c.SetLogLocation("/var/log/station");
        c.GetLogDSN()->SetDSN("events");
    });
    host.Start();
    // Passes the configuration through the core's own update once, before the bytes are taken, so
    // that the comparison does not hang on how the host first wrote the seed.
    host.Core().UpdateConfig(std::make_unique<CConfiguration>(host.Core().GetConfig()), true);
    const std::string before = Bytes(ConfigFile(host));
    Open(host, 0, [](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        // The boxes fall back to their first item. Writing that item back unasked would turn
        // threshold 2 into 0 and target kind 2 into 1.
        EXPECT_EQ(Child<QComboBox>(sheet, "evtViewThreshold")->currentIndex(), 0);
        EXPECT_EQ(Child<QComboBox>(sheet, "logTarget")->currentIndex(), 0);
        // The configure button goes by the item shown, so the fallback to the first item opens the
        // folder dialog.
        OnNextDialog<CCfgFileLoggerDlg>([](CCfgFileLoggerDlg& dialog) { Click(dialog, "okButton"); });
        Click(sheet, "logConfigure");
        OnNextDialog<CEmailSettingsDlg>([](CEmailSettingsDlg& dialog) { Click(dialog, "okButton"); });
        Click(sheet, "emailSettings");
        // The remote tab is visited as well, so that its page too is shown and confirmed without
        // an edit.
        ShowTab(sheet, kRemoteTab);
        Click(sheet, "okButton");
    });
    EXPECT_EQ(Bytes(ConfigFile(host)), before);
}

TEST(GuiSettingsLog, LogDatabaseChooserAndConnectionTest)
{
    const fs::path& odbcDir = Sources().dir;
    GuiHost host([](CConfiguration& c) {
        c.SetLoggerTypeId(3);
        c.GetLogDSN()->SetDSN("zvsqlite");
        c.GetLogDSN()->SetUser("");
        c.GetLogDSN()->SetPassword("stored-db-secret");
    });
    host.Start();
    const fs::path injected = odbcDir / "other.db";
    // Were a connect string built from the password, the driver manager
    // would try to load this file (and fail), or SQLite would open another
    // file.
    const std::string evilPassword =
        "x;DRIVER=" + (odbcDir / "evil.so").string() + ";Database=" + injected.string();

    struct Probe {
        std::string dsn;
        std::string password;
        unsigned int message;
    };
    // The first and last probe name the same working source, so the long password must bring the
    // same message as the ordinary one. The unknown source brings the message the chooser also
    // shows for a failed connection.
    const std::vector<Probe> tests{
        {"zvsqlite", "whatever", 10109},
        {"no-such-source", "whatever", 10111},
        {"zvsqlite", evilPassword, 10109},
    };
    // The hook's answers in the order of use. Once both are taken the hook returns nothing, which
    // stands for Cancel on the third click. In the first, "{p;w=}}x}" decodes to "p;w=}x".
    std::vector<std::optional<std::string>> hooked{std::string("DSN=chosen;UID=dbuser;PWD={p;w=}}x}"),
                                                   std::string("DSN=single")};
    const auto previous = CDataSourceChooser::SetHook([&](QWidget*) -> std::optional<std::string> {
        if (hooked.empty()) {
            return std::nullopt;
        }
        auto answer = hooked.front();
        hooked.erase(hooked.begin());
        return answer;
    });
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        EXPECT_EQ(Child<QComboBox>(sheet, "logTarget")->currentIndex(), 1);
        OnNextDialog<CConfigLogDBDlg>([&](CConfigLogDBDlg& dialog) {
            auto* dsn = Child<QLineEdit>(dialog, "logDsn");
            auto* user = Child<QLineEdit>(dialog, "logUser");
            auto* password = Child<QLineEdit>(dialog, "logPassword");
            for (const auto& test : tests) {
                SCOPED_TRACE(test.dsn + " " + test.password);
                // The user field is left empty as seeded; source and password vary between the
                // probes.
                dsn->setText(QString::fromStdString(test.dsn));
                password->setText(QString::fromStdString(test.password));
                // A new watcher for each probe, so that the comparison sees just the box of this
                // click.
                BoxWatcher boxes;
                Click(dialog, "logDbTest");
                EXPECT_EQ(boxes.seen, (std::vector<std::string>{"logDbTestBox: " + Msg(test.message)}));
            }
            // SQLite creates a missing database file when it opens one for writing, so the file's
            // absence shows that the Database part of the password was not followed.
            EXPECT_FALSE(fs::exists(injected));

            // The chooser's answer fills what it names.
            Click(dialog, "logDsnChoose");
            EXPECT_EQ(dsn->text(), "chosen");
            EXPECT_EQ(user->text(), "dbuser");
            EXPECT_EQ(password->text(), "p;w=}x");
            Click(dialog, "logDsnChoose");
            EXPECT_EQ(dsn->text(), "single");
            // "DSN=single" names no user, so the one from the first answer stays in the field.
            EXPECT_EQ(user->text(), "dbuser");
            // Cancel in the chooser changes nothing.
            Click(dialog, "logDsnChoose");
            EXPECT_EQ(dsn->text(), "single");
            // Cancelling drops the probes and the chooser's answers together, so the next opening
            // must start from the stored connection.
            Click(dialog, "cancelButton");
        });
        Click(sheet, "logConfigure");
        // Opened anew: the stored password, kept by "Übernehmen" untouched.
        OnNextDialog<CConfigLogDBDlg>([](CConfigLogDBDlg& dialog) {
            EXPECT_EQ(Child<QLineEdit>(dialog, "logPassword")->text(), "stored-db-secret");
            // Only the user is changed, so the OK has to write the loaded password back unaltered.
            Child<QLineEdit>(dialog, "logUser")->setText("reader");
            Click(dialog, "okButton");
        });
        Click(sheet, "logConfigure");
        Click(sheet, "okButton");
    });
    // The hook refers to locals of this test and must be taken out before they go.
    CDataSourceChooser::SetHook(previous);
    const auto stored = host.ReadConfiguration();
    EXPECT_EQ(stored->GetLogDSN()->GetDSN(), "zvsqlite");
    EXPECT_EQ(stored->GetLogDSN()->GetUser(), "reader");
    EXPECT_EQ(stored->GetLogDSN()->GetPassword(), "stored-db-secret");
}

TEST(GuiSettingsLog, EmailTestOverTheSmtpClient)
{
    GuiHost host;
    host.Start();
    // Declared before the peer, so it is destroyed after it and the mail folder outlasts the
    // server that writes to it.
    TempDir mailDir;
    AiosmtpdPeer peer(mailDir / "mail");
    // Port 0 means that the server did not start; the rest of the test would have no one to talk
    // to.
    ASSERT_NE(peer.port(), 0) << peer.error();

    struct Probe {
        std::string recipient;
        std::string replyto;
        std::string server;
        unsigned int message;
    };
    // The first probe is complete and is delivered. The next three each lack the server, the
    // recipient or the sender and bring one common message, and the last is complete but cannot
    // connect.
    const std::vector<Probe> tests{
        {"admin@example.org", "station@example.org", peer.server(), 10313},
        {"admin@example.org", "station@example.org", "", 10125},
        {"", "station@example.org", peer.server(), 10125},
        {"admin@example.org", "", peer.server(), 10125},
        // Nothing listens on port 9 of the loopback.
        {"admin@example.org", "station@example.org", "127.0.0.1:9", 10316},
    };
    Open(host, 0, [&](CSettingsSheet& sheet) {
        ShowTab(sheet, kLoggingTab);
        OnNextDialog<CEmailSettingsDlg>([&](CEmailSettingsDlg& dialog) {
            for (const auto& test : tests) {
                SCOPED_TRACE(test.recipient + " " + test.replyto + " " + test.server);
                Child<QLineEdit>(dialog, "emailRecipient")->setText(QString::fromStdString(test.recipient));
                Child<QLineEdit>(dialog, "emailReplyTo")->setText(QString::fromStdString(test.replyto));
                Child<QLineEdit>(dialog, "emailServer")->setText(QString::fromStdString(test.server));
                // A user and password are filled in for each probe. Their common fragment "unused"
                // is searched for in the delivered message below.
                Child<QLineEdit>(dialog, "emailUser")->setText("unused");
                Child<QLineEdit>(dialog, "emailPassword")->setText("unused-secret");
                BoxWatcher boxes;
                Click(dialog, "emailTest");
                EXPECT_EQ(boxes.seen, (std::vector<std::string>{"emailTestBox: " + Msg(test.message)}));
            }
            Click(dialog, "cancelButton");
        });
        Click(sheet, "emailSettings");
        Click(sheet, "cancelButton");
    });
    const auto mail = peer.mail(1);
    // The message is dereferenced below, so its absence has to end the test here.
    ASSERT_TRUE(mail.has_value());
    // The reply-to address of the dialog also serves as the envelope sender.
    EXPECT_EQ(mail->first("mail_from"), "station@example.org");
    EXPECT_EQ(mail->all("rcpt_to"), std::vector<std::string>{"admin@example.org"});
    EXPECT_EQ(mail->header("Subject"), std::vector<std::string>{Msg(10318)});
    EXPECT_EQ(mail->first("body"), Msg(10317) + "\r\n");
    EXPECT_EQ(mail->raw.find("unused"), std::string::npos);
    // The incomplete settings opened no connection: one message only.
    EXPECT_EQ(peer.count(), 1);
}

TEST(GuiScreenshots, LoggingAndRemoteDialogsInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    // Adds the test's data sources before the chooser is built, so that its picture shows a filled
    // list.
    Sources();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // The message language is a static shared by the whole process. It is set back before each
        // host so that the second round does not start from what the first one left.
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) {
            c.SetLanguage(language);
            c.GetEmailAccount()->SetRecipient("admin@example.org");
            c.GetEmailAccount()->SetPasswd("mail-secret");
        });
        host.Start();
        // Shows the dialog without a modal run, waits until it is visible, takes the picture and
        // hides it again, so that the dialogs do not overlap in later pictures.
        const auto save = [&](QWidget& dialog, const std::string& name) {
            dialog.show();
            PumpUntil([&] { return dialog.isVisible(); });
            SavePicture(dialog, folder / (name + "-" + suffix + ".png"));
            dialog.hide();
        };
        // The dialogs go before the main window that is their parent.
        {
            RemoteConnUserDlg user(&host.Frame(), "operator", "secret", {}, QStringLiteral("Zorvalis"));
            save(user, "dialog-remote-user");
            CCfgFileLoggerDlg files(QStringLiteral("/var/log/zorvalis"), &host.Frame());
            save(files, "dialog-log-folder");
            CConfigLogDBDlg database(&host.Frame(), QStringLiteral("Zorvalis"), "zvsqlite", "reader", "secret");
            save(database, "dialog-log-database");
            CEmailSettingsDlg mail(&host.Frame(), host.Core().GetConfig()->GetEmailAccount());
            save(mail, "dialog-email");
            CDataSourceChooser chooser(&host.Frame(), QStringLiteral("Zorvalis"));
            save(chooser, "dialog-data-source");
            // The titles are checked in the English round only, as a sign that the language switch
            // reached the dialogs.
            if (language == 1) {
                EXPECT_EQ(user.windowTitle().toStdString(), "Configure user");
                EXPECT_EQ(chooser.windowTitle().toStdString(), "Select data source");
            }
        }
        host.Stop();
    }
    // Restores the shared language for the tests that run after this one.
    CMsg::m_iLanguage = 1;
}
