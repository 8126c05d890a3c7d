#pragma once
// Tab "Remote-Connector" of the general sheet: the remote console on or
// off, its TCP port, the local address it listens on and the accounts that
// may log on. Account changes act
// on the sheet's copy at once; the list is read from the copy at each use,
// so a nested sheet's OK (which replaces the descriptor) leaves nothing
// stale behind. The network connector's page edits the same switch and
// port.

#include "dialog/SettingsSheet.h"

namespace Zorvalis::Configuration {
class RemoteConnUser;
}

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class RemoteConnSettingsPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit RemoteConnSettingsPage(CSettingsSheet& sheet);

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

    // What the password column shows for an account with a password.
    static QString PasswordMask();
    // The tip of the empty password cell of an account without a password.
    static QString NoPasswordHint();

private:
    QTableWidgetItem* PasswordItem(bool empty) const;
    void ApplyEnabling();
    // The list position of the selected row's account, -1 for none.
    long long SelectedIndex() const;
    // The selected row's account in the copy, null for none.
    Zorvalis::Configuration::RemoteConnUser* SelectedAccount() const;
    void ShowAccounts();
    void OnAdd();
    void OnEdit();
    void OnRemove();

    QCheckBox* activated_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* address_ = nullptr;
    QTableWidget* users_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QString loadedPort_;
    QString loadedAddress_;
};
