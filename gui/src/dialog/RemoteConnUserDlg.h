#pragma once
// One account of the remote console: name and password. OK refuses an
// empty name, an empty password and a name another account already has,
// each with a box that says so; the password field is masked and its text
// cannot be copied out.

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLineEdit;

class RemoteConnUserDlg final : public QDialog {
    Q_OBJECT
public:
    // `otherNames`: the names of the other accounts of the list; `caption`
    // captions the boxes.
    RemoteConnUserDlg(QWidget* parent, const std::string& name, const std::string& password,
                      std::vector<std::string> otherNames, const QString& caption);
    ~RemoteConnUserDlg() override;

    // After OK.
    std::string GetName() const;
    // After OK; the caller wipes the copy when done.
    std::string GetPassword() const;

protected:
    void accept() override;

private:
    void Refuse(const QString& message, QLineEdit* field);

    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    std::vector<std::string> otherNames_;
    QString caption_;
};
