/*
 * Edits the data source name, user and password for the logging database. The three fields hold
 * the only state: the chooser can fill them, the connection test reads them, and the getters
 * return them. Accepting the dialog neither tests nor stores anything, so the caller takes the
 * values over itself, and has to do so while the dialog exists, because the destructor empties the
 * password field.
 */
#include "dialog/CConfigLogDBDlg.h"

#include "dialog/CDataSourceChooser.h"
#include "dialogs/DialogSupport.h"

#include <zvplatform/odbc.h>
#include <zvplatform/protection.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    // The logger carries a different name from the class, so a filter for this dialog's traces has
    // to use this one.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.DBLogSettingsDlg");
    return logger;
}

} // namespace

// The caption is not this window's title; it is kept for the data source chooser and for the
// message box of the connection test.
CConfigLogDBDlg::CConfigLogDBDlg(QWidget* parent, const QString& caption, const std::string& dsn,
                                 const std::string& user, const std::string& password)
    : QDialog(parent), caption_(caption)
{
    setObjectName(QStringLiteral("logDatabaseDialog"));
    setWindowTitle(tr("Verbindung"));
    auto* group = new QGroupBox(tr("Verbindungsdaten zur Protokollierungsdatenbank"));
    auto* text = new QLabel(tr("Um die Datenbankprotokollierung nutzen zu können, müssen Sie eine ODBC-Datenquelle "
                               "anlegen und die Verbindungsdaten in der Konfiguration hinterlegen."));
    text->setWordWrap(true);
    dsn_ = new QLineEdit(zvdialogs::FromStd(dsn));
    dsn_->setObjectName(QStringLiteral("logDsn"));
    auto* choose = new QPushButton(QStringLiteral("..."));
    choose->setObjectName(QStringLiteral("logDsnChoose"));
    choose->setMaximumWidth(40);
    user_ = new QLineEdit(zvdialogs::FromStd(user));
    user_->setObjectName(QStringLiteral("logUser"));
    password_ = new QLineEdit(zvdialogs::FromStd(password));
    password_->setObjectName(QStringLiteral("logPassword"));
    // Password mode shows mask characters and offers no copy or cut.
    password_->setEchoMode(QLineEdit::Password);
    auto* grid = new QGridLayout(group);
    grid->addWidget(text, 0, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Datenbank:")), 1, 0);
    grid->addWidget(dsn_, 1, 1);
    grid->addWidget(choose, 1, 2);
    grid->addWidget(new QLabel(tr("Kennung:")), 2, 0);
    grid->addWidget(user_, 2, 1);
    grid->addWidget(new QLabel(tr("Passwort:")), 3, 0);
    grid->addWidget(password_, 3, 1);

    auto* buttons = new QDialogButtonBox;
    // The action role raises neither accepted nor rejected, so the dialog stays open after a test.
    auto* test = buttons->addButton(tr("Verbindungstest"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("logDbTest"));
    auto* ok = buttons->addButton(tr("Übernehmen"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = buttons->addButton(tr("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigLogDBDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConfigLogDBDlg::reject);
    connect(test, &QPushButton::clicked, this, &CConfigLogDBDlg::OnTestConnection);
    connect(choose, &QPushButton::clicked, this, &CConfigLogDBDlg::OnChooseDataSource);

    // Adding the group and the button box here makes them children of the dialog, which then
    // deletes them with everything inside.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    zvdialogs::FitFieldsToText(*this);
    resize(460, sizeHint().height());
}

// The field can still be used here, as child widgets are deleted later, in the base class
// destructor. The text is replaced by as many blanks and then cleared.
CConfigLogDBDlg::~CConfigLogDBDlg()
{
    password_->setText(QString(password_->text().size(), QLatin1Char(' ')));
    password_->clear();
}

QString CConfigLogDBDlg::GetDSN() const { return dsn_->text(); }
QString CConfigLogDBDlg::GetUser() const { return user_->text(); }
// Returns the real characters, not the mask shown on the screen; the copy is the caller's to wipe.
QString CConfigLogDBDlg::GetPassword() const { return password_->text(); }

void CConfigLogDBDlg::OnChooseDataSource()
{
    ZV_TRACE_DEBUG(Logger(), "entering CConfigLogDBDlg::OnBnClickedSelectDSN()");
    auto completed = CDataSourceChooser::Choose(this, caption_);
    // Without a completed connect string all three fields stay as they are.
    if (!completed) {
        return;
    }
    // Decoding has to come before the wipe, which destroys the string; it is wiped because it may
    // contain a password.
    const ConnectAttributes attributes = DecodeConnectString(*completed);
    zv::platform::wipe(*completed);
    // Only the parts found in the string replace a field. If it names a data source and a user but
    // no password, a password already typed stays.
    if (attributes.dsn) {
        dsn_->setText(zvdialogs::FromStd(*attributes.dsn));
    }
    if (attributes.user) {
        user_->setText(zvdialogs::FromStd(*attributes.user));
    }
    if (attributes.password) {
        password_->setText(zvdialogs::FromStd(*attributes.password));
    }
}

// Tests what the fields contain now, whether accepted or not, and changes none of them. The call
// blocks the dialog until the connection attempt ends.
void CConfigLogDBDlg::OnTestConnection()
{
    ZV_TRACE_DEBUG(Logger(), "entering CConfigLogDBDlg::OnBnClickedTest()");
    std::string password = password_->text().toStdString();
    std::string error;
    bool connected = false;
    // Override cursors are stacked, so this one needs exactly one restoreOverrideCursor; a return
    // added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // By name, user and password as three values (SQLConnect), the way
        // the log target connects: no connect string is built from them.
        zv::platform::odbc::Connection connection;
        // The connection lives only in this block, so it is gone before the message box opens and
        // is not held while the user reads it.
        connected = connection.open(dsn_->text().toStdString(), user_->text().toStdString(), password, &error);
    }
    QApplication::restoreOverrideCursor();
    // Wiped before the box is shown, as exec() returns only when the user closes it and the copy
    // would stay in memory until then.
    zv::platform::wipe(password);
    if (!connected) {
        // The wrapper blanks the password out of the diagnostics.
        ZV_TRACE_DEBUG(Logger(), "connection test failed: " << error);
    }
    // The user sees message 10109 after a success and 10111 after a failure; the error text itself
    // goes to the trace only.
    QMessageBox box(connected ? QMessageBox::Information : QMessageBox::Critical, caption_,
                    zvdialogs::Msg(connected ? 10109 : 10111), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("logDbTestBox"));
    box.exec();
}
