/*
 * Edits one pair of name and password and closes with OK once both pass the checks. The
 * constructor puts the given values into the fields, OK runs accept, and accept tests name,
 * password and duplicates in that order, stopping at the first failure. Refuse then shows the
 * reason and leaves the dialog open for a correction. The getters read straight from the fields,
 * so the dialog must still exist when they are called.
 */
#include "dialog/RemoteConnUserDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <algorithm>
#include <utility>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.RemoteConnUserDlg");
    return logger;
}

} // namespace

// otherNames must leave out the name being edited; with it in the list, OK on an unchanged account
// would be refused as a duplicate.
RemoteConnUserDlg::RemoteConnUserDlg(QWidget* parent, const std::string& name, const std::string& password,
                                     std::vector<std::string> otherNames, const QString& caption)
    : QDialog(parent), otherNames_(std::move(otherNames)), caption_(caption)
{
    setObjectName(QStringLiteral("remoteUserDialog"));
    setWindowTitle(tr("Benutzer konfigurieren"));
    // No parent is given here: the form layout makes the group box the parent of both fields, and
    // the dialog's layout takes over the group box.
    name_ = new QLineEdit(QString::fromStdString(name));
    name_->setObjectName(QStringLiteral("userName"));
    password_ = new QLineEdit(QString::fromStdString(password));
    password_->setObjectName(QStringLiteral("userPassword"));
    // Password mode shows mask characters and offers no copy or cut.
    password_->setEchoMode(QLineEdit::Password);
    auto* group = new QGroupBox(tr("Benutzer für Remote-Login"));
    auto* form = new QFormLayout(group);
    form->addRow(tr("Benutzername:"), name_);
    form->addRow(tr("Passwort:"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &RemoteConnUserDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RemoteConnUserDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

// Runs before the base classes delete the child widgets, so password_ still points to a live field
// here.
RemoteConnUserDlg::~RemoteConnUserDlg()
{
    // Qt keeps the text in its own buffers; overwriting it replaces what
    // the field holds before the widget goes.
    password_->setText(QString(password_->text().size(), QLatin1Char(' ')));
    password_->clear();
}

std::string RemoteConnUserDlg::GetName() const { return name_->text().toStdString(); }

std::string RemoteConnUserDlg::GetPassword() const { return password_->text().toStdString(); }

// exec blocks until the box is closed; only then does the field get the focus, with its text
// selected so that typing replaces it.
void RemoteConnUserDlg::Refuse(const QString& message, QLineEdit* field)
{
    QMessageBox box(QMessageBox::Warning, caption_, message, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("userRefusedBox"));
    box.exec();
    field->setFocus();
    field->selectAll();
}

void RemoteConnUserDlg::accept()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnUserDlg::OnOK()");
    // An account without a name or password could never log on, and of two
    // with one name only the first would be asked.
    const std::string name = GetName();
    // The trimmed text serves this test alone: a name of three spaces is refused as empty, while
    // GetName returns the text as typed.
    if (name_->text().trimmed().isEmpty()) {
        Refuse(tr("Bitte geben Sie einen Benutzernamen ein."), name_);
        return;
    }
    if (password_->text().isEmpty()) {
        Refuse(tr("Bitte geben Sie ein Passwort ein."), password_);
        return;
    }
    // The comparison is exact, so "Anna" passes beside "anna".
    if (std::find(otherNames_.begin(), otherNames_.end(), name) != otherNames_.end()) {
        Refuse(tr("Ein Benutzer dieses Namens ist bereits eingetragen."), name_);
        return;
    }
    QDialog::accept();
}
