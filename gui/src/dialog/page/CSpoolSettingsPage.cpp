/*
 * Provides the login fields, the connection test and the database-filled lists on which the spool
 * pages are built. The constructor lays out the login; a derived page then appends its lists and
 * the refresh button, each taking the next free grid row. Reading goes through Fill, which opens a
 * connection with the current field contents, turns rows into items and records, and settles which
 * id is selected. Derived pages keep the chosen ids themselves: they pass them to Fill by
 * reference and use IdAt to turn a picked position back into an id. Failures are logged and
 * reported in a message box instead of leaving the page as exceptions.
 */
#include "dialog/page/CSpoolSettingsPage.h"

#include "dialog/CDataSourceChooser.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <zvplatform/protection.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <charconv>
#include <exception>

using zv::platform::odbc::Connection;
using zvdialogs::FromStd;
using zvdialogs::Msg;

namespace {

zv::trace::LoggerPtr Logger()
{
    // This is the same logger name that CZvproSettingsPage.cpp uses, so the traces of the base
    // class and of that page appear under one logger.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.ZvproSettingsPage");
    return logger;
}

// Ids come as text; text that is no number counts as 0.
int ToId(const std::optional<std::string>& text)
{
    int value = 0;
    if (!text) {
        return 0;
    }
    // std::from_chars skips no leading blanks, hence the loop. It stops at the first character
    // that is no digit, so " 42 " gives 42, while a number too large for int reports an error and
    // gives 0.
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin != end && *begin == ' ') {
        ++begin;
    }
    const auto [rest, error] = std::from_chars(begin, end, value);
    return error == std::errc() ? value : 0;
}

QString Column(const std::vector<std::optional<std::string>>& row, std::size_t column)
{
    // A NULL value and a column the row does not have both become an empty text, so a short row
    // needs no check by the caller.
    return column < row.size() && row[column] ? QString::fromStdString(*row[column]) : QString();
}

} // namespace

CSpoolSettingsPage::CSpoolSettingsPage(CSettingsSheet& sheet, const QString& group, const QString& explanation)
    : CSettingsPage(sheet)
{
    auto* box = new QGroupBox(group);
    auto* text = new QLabel(explanation);
    text->setWordWrap(true);

    dsn_ = new QLineEdit;
    dsn_->setObjectName(QStringLiteral("dataSource"));
    auto* choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("chooseDataSource"));
    choose->setMaximumWidth(32);
    user_ = new QLineEdit;
    user_->setObjectName(QStringLiteral("user"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    auto* test = new QPushButton(tr("Verbindungstest"));
    test->setObjectName(QStringLiteral("testConnection"));

    grid_ = new QGridLayout;
    grid_->addWidget(new QLabel(tr("Datasource:")), 0, 0);
    grid_->addWidget(dsn_, 0, 1);
    grid_->addWidget(choose, 0, 2);
    grid_->addWidget(new QLabel(tr("Kennung:")), 1, 0);
    grid_->addWidget(user_, 1, 1);
    grid_->addWidget(new QLabel(tr("Passwort:")), 2, 0);
    grid_->addWidget(password_, 2, 1);
    grid_->addWidget(test, 3, 1, Qt::AlignRight);
    grid_->setColumnStretch(1, 1);
    // Rows 0 to 3 hold the login and the test button. With two lists, these take rows 4 and 5 and
    // the refresh button row 6.
    nextRow_ = 4;

    auto* inner = new QVBoxLayout(box);
    inner->addWidget(text);
    inner->addLayout(grid_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addStretch(1);

    connect(choose, &QPushButton::clicked, this, &CSpoolSettingsPage::OnChooseDataSource);
    connect(test, &QPushButton::clicked, this, &CSpoolSettingsPage::OnTestConnection);
}

// Creates the box that list.box points to, so it must run before anything fills, clears or
// connects that list. The order of the calls is the order on the page.
void CSpoolSettingsPage::AddList(List& list, const QString& label, const char* objectName)
{
    list.box = new QComboBox;
    list.box->setObjectName(QLatin1String(objectName));
    grid_->addWidget(new QLabel(label), nextRow_, 0);
    grid_->addWidget(list.box, nextRow_, 1);
    ++nextRow_;
}

void CSpoolSettingsPage::AddRefreshButton()
{
    auto* refresh = new QPushButton(tr("Aktualisieren"));
    refresh->setObjectName(QStringLiteral("refreshLists"));
    grid_->addWidget(refresh, nextRow_++, 1, Qt::AlignRight);
    // Refresh is pure virtual here and is called on the click, not during construction, so the
    // derived page's version runs.
    connect(refresh, &QPushButton::clicked, this, [this] {
        ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnBnClickedRefresh()");
        Refresh();
    });
}

void CSpoolSettingsPage::LoadLogin(const Zorvalis::Configuration::DatabaseLogin& login)
{
    dsn_->setText(FromStd(login.GetDSN()));
    user_->setText(FromStd(login.GetUser()));
    password_->setText(FromStd(login.GetPassword()));
}

void CSpoolSettingsPage::SaveLogin(Zorvalis::Configuration::DatabaseLogin& login) const
{
    login.SetDSN(dsn_->text().toStdString());
    login.SetUser(user_->text().toStdString());
    // toStdString makes a separate copy of the password, which is overwritten once the login has
    // received it. The wipe must stay behind SetPassword, or an empty or blanked password would be
    // stored.
    std::string password = password_->text().toStdString();
    login.SetPassword(password);
    zv::platform::wipe(password);
}

// Tries the login as the fields show it and only logs a failure; telling the user is left to the
// caller. On success the connection stays open and the caller closes it.
bool CSpoolSettingsPage::Open(Connection& connection) const
{
    std::string password = password_->text().toStdString();
    std::string error;
    const bool opened = connection.open(dsn_->text().toStdString(), user_->text().toStdString(), password, &error);
    zv::platform::wipe(password);
    if (!opened) {
        // The diagnostics never hold the password.
        ZV_TRACE_INFO(Logger(), "the spool database cannot be reached: " << error);
    }
    return opened;
}

// Appends to the list, so callers run Clear first. The id is in and out: a caller's member holding
// -1 is replaced by the first row's id. With rows 3 and 5, an id of -1 becomes 3 and selects
// position 0, 5 selects position 1, and 9 selects nothing and stays 9.
void CSpoolSettingsPage::Fill(List& list, std::string_view sql, const std::vector<zv::platform::odbc::Value>& values,
                              int& id, bool withComment)
{
    // An empty data source is not treated as an error, so a page that has not been set up yet
    // opens without a message box.
    if (dsn_->text().isEmpty()) {
        return;
    }
    try {
        Connection connection;
        if (!Open(connection)) {
            ShowMessage(10111, true);
            return;
        }
        const auto result = connection.execute(sql, values);
        // The rows are already in the result, so the connection can be closed before the list is
        // built or a modal message box holds up the handler.
        connection.close();
        if (!result.ok) {
            ZV_TRACE_INFO(Logger(), "the spool database cannot be read: " << result.error);
            ShowMessage(10111, true);
            return;
        }
        int selected = -1;
        for (const auto& row : result.rows) {
            // The count before addItem is the index the new item will get, which ties the record
            // to its item.
            const int position = list.box->count();
            const int rowId = ToId(row.empty() ? std::nullopt : row[0]);
            list.records.emplace_back(position, rowId);
            if (id == -1) {
                id = rowId;
            }
            // If an id occurs twice, the first of its rows is selected.
            if (rowId == id && selected < 0) {
                selected = position;
            }
            QString text = Column(row, 1);
            // A node "N1" with the comment "Halle" reads "N1(Halle)"; with a NULL comment it reads
            // "N1()".
            if (withComment) {
                text += QLatin1Char('(') + Column(row, 2) + QLatin1Char(')');
            }
            list.box->addItem(text);
        }
        // A combo box selects its first item by itself when it is filled. Setting -1 here undoes
        // that, so an id without a row does not look as if the first item had been chosen.
        list.box->setCurrentIndex(selected);
    } catch (const std::exception& error) {
        ZV_TRACE_INFO(Logger(), "the spool database cannot be read: " << error.what());
        ShowMessage(10111, true);
    }
}

// Items and records go together; dropping just one of them would make IdAt return ids for the
// wrong items.
void CSpoolSettingsPage::Clear(List& list)
{
    list.box->clear();
    list.records.clear();
}

// Returns no value for -1 or any other position without a record, and the callers then leave their
// stored id alone.
std::optional<int> CSpoolSettingsPage::IdAt(const List& list, int index)
{
    for (const auto& record : list.records) {
        if (record.getItemId() == index) {
            return record.getNodeId();
        }
    }
    return std::nullopt;
}

void CSpoolSettingsPage::OnChooseDataSource()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnBnClickedDsn()");
    auto completed = CDataSourceChooser::Choose(this, FromStd(Config().GetAppname()));
    if (!completed) {
        return;
    }
    // The string has to be decoded before the wipe overwrites it. An attribute it does not contain
    // leaves its field as it is, so choosing a source without a user keeps the user already typed.
    ConnectAttributes attributes = DecodeConnectString(*completed);
    zv::platform::wipe(*completed);
    if (attributes.dsn) {
        dsn_->setText(FromStd(*attributes.dsn));
    }
    if (attributes.user) {
        user_->setText(FromStd(*attributes.user));
    }
    if (attributes.password) {
        password_->setText(FromStd(*attributes.password));
    }
}

// Tests what the fields show now, saved or not. An exception counts as a failed connection, so the
// user gets an answer in either case: 10109 for success, 10111 for failure.
void CSpoolSettingsPage::OnTestConnection()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnBnClickedTestConnection()");
    bool opened = false;
    try {
        Connection connection;
        opened = Open(connection);
        connection.close();
    } catch (const std::exception& error) {
        ZV_TRACE_INFO(Logger(), "the spool database cannot be reached: " << error.what());
        opened = false;
    }
    ShowMessage(opened ? 10109 : 10111, !opened);
}

void CSpoolSettingsPage::ShowMessage(unsigned int id, bool error)
{
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, FromStd(Config().GetAppname()), Msg(id),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("spoolBox"));
    // The box is modal, so the handler that shows it continues after the user has closed it.
    box.exec();
}
