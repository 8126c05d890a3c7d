/*
 * Edits the account used for e-mail notifications and can try it out with one real message. The
 * constructor fills the fields from the given account, and the getters hand back the current
 * texts; the account itself is not written here. OnTest() passes what is typed at that moment to
 * SendTestMessage(), which needs no dialog and reports its outcome as a message id that OnTest()
 * looks up and shows. The test runs synchronously in the button's slot, so the dialog waits for
 * it.
 */
#include "dialog/CEmailSettingsDlg.h"

#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/InstallationSettings.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/smtp/SMTPConnection.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <chrono>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CEmailSettingsDlg");
    return logger;
}

// The field has no parent yet. It gets one when the form layout of the group box takes it in, and
// from then on Qt deletes it with the dialog.
QLineEdit* Field(const std::string& text, const char* name)
{
    auto* field = new QLineEdit(zvdialogs::FromStd(text));
    field->setObjectName(QLatin1String(name));
    return field;
}

} // namespace

CEmailSettingsDlg::CEmailSettingsDlg(QWidget* parent, const Zorvalis::Configuration::CEmailAccountDescriptor* account)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("emailSettingsDialog"));
    setWindowTitle(tr("Konfiguration E-Mail-Benachrichtigung"));
    auto* text = new QLabel(tr("Bitte geben Sie einen Empfänger der E-Mail-Benachrichtigungen sowie Ihre "
                               "Zugangsdaten zum SMTP-Server ein."));
    text->setWordWrap(true);
    // Without an account all five fields start empty.
    recipient_ = Field(account != nullptr ? account->GetRecipient() : std::string(), "emailRecipient");
    replyto_ = Field(account != nullptr ? account->GetReplyto() : std::string(), "emailReplyTo");
    server_ = Field(account != nullptr ? account->GetServer() : std::string(), "emailServer");
    user_ = Field(account != nullptr ? account->GetUser() : std::string(), "emailUser");
    password_ = Field(account != nullptr ? account->GetPasswd() : std::string(), "emailPassword");
    // Password mode shows mask characters and offers no copy or cut.
    password_->setEchoMode(QLineEdit::Password);
    auto* group = new QGroupBox(tr("Einstellungen"));
    auto* form = new QFormLayout(group);
    form->addRow(tr("Empfänger-Adresse:"), recipient_);
    form->addRow(tr("Absender-Adresse:"), replyto_);
    form->addRow(tr("SMTP-Server"), server_);
    form->addRow(tr("Kennung (optional):"), user_);
    form->addRow(tr("Passwort (optional):"), password_);

    auto* buttons = new QDialogButtonBox;
    // A button with ActionRole triggers neither accepted() nor rejected() of the button box, so
    // the test leaves the dialog open and needs its own connection to OnTest().
    auto* test = buttons->addButton(tr("Test der Einstellungen"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("emailTest"));
    auto* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = buttons->addButton(tr("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CEmailSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEmailSettingsDlg::reject);
    connect(test, &QPushButton::clicked, this, &CEmailSettingsDlg::OnTest);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(group);
    layout->addWidget(buttons);
    zvdialogs::FitFieldsToText(*this);
    resize(460, sizeHint().height());
}

CEmailSettingsDlg::~CEmailSettingsDlg()
{
    password_->setText(QString(password_->text().size(), QLatin1Char(' ')));
    password_->clear();
}

QString CEmailSettingsDlg::GetRecipient() const { return recipient_->text(); }
QString CEmailSettingsDlg::GetReplyto() const { return replyto_->text(); }
QString CEmailSettingsDlg::GetServer() const { return server_->text(); }
QString CEmailSettingsDlg::GetUser() const { return user_->text(); }
QString CEmailSettingsDlg::GetPasswd() const { return password_->text(); }

// Runs the steps in order and returns at the first that fails, so the id tells how far the attempt
// got. With an empty server it returns 10125 before a connection object exists; with all three
// texts present but no session it returns 10316 and builds no message.
unsigned int CEmailSettingsDlg::SendTestMessage(const std::string& recipient, const std::string& replyto,
                                                const std::string& server)
{
    if (recipient.empty() || replyto.empty() || server.empty()) {
        return 10125;
    }
    // The deadline is an absolute point in time set once before Connect(), so connecting and
    // sending draw on the same budget. The steady clock keeps a change of the system time from
    // shifting it.
    CSMTPConnection connection;
    // The operator waits for the answer: a server that trickles its replies
    // gets no longer than a mail of the log target.
    connection.SetDeadline(std::chrono::steady_clock::now() +
                           std::chrono::seconds(Zorvalis::Configuration::ReadLogDeliverySettings().mailTimeoutSeconds));
    if (!connection.Connect(server)) {
        ZV_TRACE_DEBUG(Logger(), "no SMTP session with " << server << ": " << CSMTPConnection::GetLastError());
        return 10316;
    }
    CSMTPMessage message;
    message.m_From = CSMTPAddress(replyto);
    message.AddRecipient(CSMTPAddress(recipient), CSMTPMessage::TO);
    message.m_sSubject = CMsg(10318);
    message.AddBody(CMsg(10317));
    // The result is kept first because the session is closed in both cases before the id is
    // chosen.
    const bool sent = connection.SendMessage(message);
    connection.Disconnect();
    return sent ? 10313 : 10315;
}

void CEmailSettingsDlg::OnTest()
{
    ZV_TRACE_DEBUG(Logger(), "entering CEmailSettingsDlg::OnBnClickedTest()");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const unsigned int outcome = SendTestMessage(recipient_->text().toStdString(), replyto_->text().toStdString(),
                                                 server_->text().toStdString());
    // Override cursors form a stack for the whole application. This one is popped before the box
    // opens; otherwise the operator would answer the box under the wait cursor.
    QApplication::restoreOverrideCursor();
    // 10313 is the one id that stands for success; the other three get the critical icon.
    QMessageBox box(outcome == 10313 ? QMessageBox::Information : QMessageBox::Critical, zvdialogs::Msg(10135),
                    zvdialogs::Msg(outcome), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("emailTestBox"));
    box.exec();
}
