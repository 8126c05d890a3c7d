#pragma once
// The account of the e-mail notification: recipient, sender (reply-to)
// address, SMTP server ("host" for port 25, or "host:port"), user and
// password (masked; neither takes part in the test). "Test der
// Einstellungen" sends one message with the core's SMTP client.

#include <QDialog>
#include <QString>

#include <string>

class QLineEdit;
namespace Zorvalis::Configuration {
class CEmailAccountDescriptor;
}

class CEmailSettingsDlg final : public QDialog {
    Q_OBJECT
public:
    // The fields from `account` when one is given.
    CEmailSettingsDlg(QWidget* parent, const Zorvalis::Configuration::CEmailAccountDescriptor* account);
    ~CEmailSettingsDlg() override;

    // After OK.
    QString GetRecipient() const;
    QString GetReplyto() const;
    QString GetServer() const;
    QString GetUser() const;
    QString GetPasswd() const;

    // The test message from `replyto` to `recipient` over `server`: the id
    // of the message that tells the outcome (10125 incomplete, nothing
    // sent; 10316 no connection; 10315 not accepted; 10313 sent).
    static unsigned int SendTestMessage(const std::string& recipient, const std::string& replyto,
                                        const std::string& server);

private:
    void OnTest();

    QLineEdit* recipient_ = nullptr;
    QLineEdit* replyto_ = nullptr;
    QLineEdit* server_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
};
