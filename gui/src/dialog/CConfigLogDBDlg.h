#pragma once
// The connection of the database log target: data source, user and
// password (masked). "..." chooses a listed data source; the connection
// test opens the data source by name with user and password as separate
// values, as the log target does, so nothing typed can add connection
// attributes.

#include <QDialog>
#include <QString>

#include <string>

class QLineEdit;

class CConfigLogDBDlg final : public QDialog {
    Q_OBJECT
public:
    // `caption` captions the boxes (the application name).
    CConfigLogDBDlg(QWidget* parent, const QString& caption, const std::string& dsn, const std::string& user,
                    const std::string& password);
    ~CConfigLogDBDlg() override;

    // After OK.
    QString GetDSN() const;
    QString GetUser() const;
    QString GetPassword() const;

private:
    void OnChooseDataSource();
    void OnTestConnection();

    QString caption_;
    QLineEdit* dsn_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
};
