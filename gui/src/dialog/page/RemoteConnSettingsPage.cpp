/*
 * Edits the remote connector's switch, port, listen address and account list in the sheet's
 * configuration copy. Load fills the controls and remembers the port and address texts it showed;
 * Check and Save compare with these texts, so that a value the operator left alone is not
 * rewritten. The account buttons change the copy at once instead of waiting for Save, and then
 * ShowAccounts rebuilds the table and ApplyEnabling sets the buttons. Each table row carries its
 * account's index in the list, by which SelectedIndex and SelectedAccount lead back to the copy,
 * so the table has to be rebuilt after a change of the list.
 */
#include "dialog/page/RemoteConnSettingsPage.h"

#include "dialog/RemoteConnUserDlg.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <zvplatform/protection.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>

using Zorvalis::Configuration::CRemoteConnDescriptor;
using Zorvalis::Configuration::RemoteConnUser;

namespace {

zv::trace::LoggerPtr Logger()
{
    // The static local is set up on the first call, so the logger is looked up once and shared by
    // later calls.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.RemoteConnSettingsPage");
    return logger;
}

} // namespace

// The mask has a fixed length, so the cell tells nothing about the length of the stored password.
QString RemoteConnSettingsPage::PasswordMask() { return QStringLiteral("********"); }

QString RemoteConnSettingsPage::NoPasswordHint()
{
    return tr("Kein Passwort gesetzt: Dieses Konto kann sich erst anmelden, wenn ein Passwort gesetzt ist.");
}

// Returns a new item without an owner; the table takes it over in setItem.
QTableWidgetItem* RemoteConnSettingsPage::PasswordItem(bool empty) const
{
    if (!empty) {
        return new QTableWidgetItem(PasswordMask());
    }
    // An account without a password can never log on: the cell stays empty
    // and says why.
    auto* item = new QTableWidgetItem(style()->standardIcon(QStyle::SP_MessageBoxWarning), QString());
    item->setToolTip(NoPasswordHint());
    return item;
}

// Builds the controls without values, which come with Load. Widgets made without a parent get one
// when their layout is installed on the group or the page, and Qt then deletes them with it.
RemoteConnSettingsPage::RemoteConnSettingsPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("remoteConnPage"));
    auto* group = new QGroupBox(tr("Verwaltungsschnittstelle"));
    auto* explanation = new QLabel(
        tr("Diese Option ermöglicht die Steuerung des Programms über eine Netzwerkschnittstelle."));
    explanation->setWordWrap(true);
    activated_ = new QCheckBox(tr("Remote-Connector aktivieren auf Port:"));
    activated_->setObjectName(QStringLiteral("remoteActivated"));
    port_ = new QLineEdit;
    port_->setObjectName(QStringLiteral("remotePort"));
    port_->setMaximumWidth(90);
    address_ = new QLineEdit;
    address_->setObjectName(QStringLiteral("remoteListenAddress"));
    address_->setMaximumWidth(260);
    address_->setToolTip(tr("0.0.0.0: alle IPv4-Adressen; 127.0.0.1: nur dieser Rechner (von außen über einen "
                            "SSH-Tunnel)"));
    users_ = new QTableWidget(0, 2);
    users_->setObjectName(QStringLiteral("remoteUsers"));
    users_->setHorizontalHeaderLabels({zvdialogs::Msg(10238), zvdialogs::Msg(10239)});
    users_->setColumnWidth(0, 130);
    users_->setColumnWidth(1, 130);
    users_->setShowGrid(true);
    users_->setSelectionBehavior(QAbstractItemView::SelectRows);
    users_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be typed into: names and passwords change through the dialog alone, and the
    // mask in column 1 is never read back as a password.
    users_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    users_->verticalHeader()->hide();
    add_ = new QPushButton(tr("Hinzufügen"));
    add_->setObjectName(QStringLiteral("remoteAdd"));
    edit_ = new QPushButton(tr("Bearbeiten"));
    edit_->setObjectName(QStringLiteral("remoteEdit"));
    remove_ = new QPushButton(tr("Entfernen"));
    remove_->setObjectName(QStringLiteral("remoteRemove"));

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(activated_);
    portRow->addWidget(port_);
    portRow->addStretch();
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(new QLabel(tr("Lokale Adresse:")));
    addressRow->addWidget(address_);
    addressRow->addStretch();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(add_);
    buttonRow->addWidget(edit_);
    buttonRow->addWidget(remove_);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(explanation);
    groupLayout->addLayout(portRow);
    groupLayout->addLayout(addressRow);
    groupLayout->addWidget(new QLabel(tr("Authorisierte Benutzer:")));
    groupLayout->addWidget(users_, 1);
    groupLayout->addLayout(buttonRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);

    // clicked comes from the operator and not from setChecked, which is why Load has to call
    // ApplyEnabling itself.
    connect(activated_, &QCheckBox::clicked, this, &RemoteConnSettingsPage::ApplyEnabling);
    connect(users_, &QTableWidget::itemSelectionChanged, this, &RemoteConnSettingsPage::ApplyEnabling);
    // The double click passes the same test that enables the edit button, so a row whose account
    // is gone from the copy opens nothing.
    connect(users_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (SelectedAccount() != nullptr) {
            OnEdit();
        }
    });
    connect(add_, &QPushButton::clicked, this, &RemoteConnSettingsPage::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &RemoteConnSettingsPage::OnEdit);
    connect(remove_, &QPushButton::clicked, this, &RemoteConnSettingsPage::OnRemove);
}

void RemoteConnSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnSettingsPage::OnInitDialog()");
    const auto* remote = Config().GetRemoteConnDescriptor();
    activated_->setChecked(remote != nullptr && remote->IsActivated());
    // Without a descriptor both the field and the remembered text are empty, so the two still
    // compare as equal.
    loadedPort_ = remote != nullptr ? QString::number(remote->GetPort()) : QString();
    port_->setText(loadedPort_);
    loadedAddress_ = remote != nullptr ? zvdialogs::FromStd(remote->GetListenAddress()) : QString();
    address_->setText(loadedAddress_);
    ShowAccounts();
    ApplyEnabling();
}

// Null entries of the list get no row, so a row number is not a list index: the list {A, null, B}
// gives row 0 with index 0 and row 1 with index 2. The index therefore travels in the name item's
// user data. After the call no row is selected.
void RemoteConnSettingsPage::ShowAccounts()
{
    users_->clearSelection();
    users_->setRowCount(0);
    const auto* remote = Config().GetRemoteConnDescriptor();
    if (remote == nullptr) {
        return;
    }
    const auto& users = remote->GetUsers();
    for (std::size_t index = 0; index < users.size(); ++index) {
        if (!users[index]) {
            continue;
        }
        const int row = users_->rowCount();
        users_->insertRow(row);
        auto* name = new QTableWidgetItem(zvdialogs::FromStd(users[index]->getName()));
        name->setData(Qt::UserRole, static_cast<qulonglong>(index));
        users_->setItem(row, 0, name);
        users_->setItem(row, 1, PasswordItem(users[index]->getPassword().empty()));
    }
}

// The table allows a single selected row, so the first entry is the whole selection. The index is
// the one stored when the table was last built.
long long RemoteConnSettingsPage::SelectedIndex() const
{
    const auto rows = users_->selectionModel()->selectedRows();
    const auto* item = rows.isEmpty() ? nullptr : users_->item(rows.front().row(), 0);
    return item != nullptr ? static_cast<long long>(item->data(Qt::UserRole).toULongLong()) : -1;
}

// The stored index is tested against the present list, which may have become shorter since the
// table was built. A null entry also gives null. The list keeps ownership, so the pointer must not
// be held across anything that may change the list or replace the descriptor.
RemoteConnUser* RemoteConnSettingsPage::SelectedAccount() const
{
    auto* remote = Config().GetRemoteConnDescriptor();
    const long long index = SelectedIndex();
    if (remote == nullptr || index < 0 || static_cast<std::size_t>(index) >= remote->GetUsers().size()) {
        return nullptr;
    }
    return remote->GetUsers()[static_cast<std::size_t>(index)].get();
}

// Adding needs only a descriptor, while editing and removing need an account behind the selected
// row. It has to run after a change of the box, the selection or the list.
void RemoteConnSettingsPage::ApplyEnabling()
{
    const bool remote = Config().GetRemoteConnDescriptor() != nullptr;
    port_->setEnabled(activated_->isChecked());
    address_->setEnabled(activated_->isChecked());
    add_->setEnabled(remote);
    edit_->setEnabled(SelectedAccount() != nullptr);
    remove_->setEnabled(SelectedAccount() != nullptr);
}

QWidget* RemoteConnSettingsPage::Check(QString& message)
{
    // A port the operator left alone while the console stays off is kept
    // as stored; one that is used or typed must be a TCP port.
    if (Config().GetRemoteConnDescriptor() == nullptr) {
        return nullptr;
    }
    // With the box off, a stored port 0 left untouched passes, while 70000 typed over it is tested
    // and refused. With the box on, the untouched 0 is refused as well.
    const bool used = activated_->isChecked() || port_->text() != loadedPort_;
    if (used && !CSettingsSheet::CheckRange(port_, 1, 65535, message)) {
        return port_;
    }
    // An address that was not edited is not tested, so a stored text in another form does not
    // block the sheet.
    if (address_->text() != loadedAddress_) {
        // The console takes numeric addresses only.
        const QByteArray text = address_->text().trimmed().toLatin1();
        in_addr v4{};
        in6_addr v6{};
        // inet_pton gives 1 only for a well-formed address of the family asked for, so the text is
        // refused when neither family accepts it. "::1" fails as IPv4 and passes as IPv6;
        // "localhost" and an emptied field fail both. The parsed bytes are not used.
        if (::inet_pton(AF_INET, text.constData(), &v4) != 1 && ::inet_pton(AF_INET6, text.constData(), &v6) != 1) {
            message = tr("Bitte eine IPv4- oder IPv6-Adresse angeben, z. B. 0.0.0.0 (alle) oder 127.0.0.1 (nur "
                         "dieser Rechner).");
            return address_;
        }
    }
    return nullptr;
}

void RemoteConnSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnSettingsPage::OnOK()");
    auto* remote = Config().GetRemoteConnDescriptor();
    if (remote == nullptr) {
        return;
    }
    remote->SetActivated(activated_->isChecked());
    // Compared as text, so an untouched port is left as it is in the descriptor.
    if (port_->text() != loadedPort_) {
        // toInt gives 0 for text that is no number, so Save relies on Check having accepted the
        // field before.
        remote->SetPort(port_->text().trimmed().toInt());
    }
    if (address_->text() != loadedAddress_) {
        remote->SetListenAddress(address_->text().trimmed().toStdString());
    }
}

void RemoteConnSettingsPage::OnAdd()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnSettingsPage::OnBnClickedAdd()");
    if (Config().GetRemoteConnDescriptor() == nullptr) {
        return;
    }
    // The names already in the list go to the dialog; null entries have none and are skipped.
    std::vector<std::string> names;
    for (const auto& user : Config().GetRemoteConnDescriptor()->GetUsers()) {
        if (user) {
            names.push_back(user->getName());
        }
    }
    RemoteConnUserDlg dialog(this, {}, {}, std::move(names), Sheet().property("caption").toString());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The descriptor anew: the dialog's run may have taken any time.
    auto* remote = Config().GetRemoteConnDescriptor();
    if (remote == nullptr) {
        return;
    }
    auto user = std::make_unique<RemoteConnUser>();
    user->setName(dialog.GetName());
    // The password gets a named string of its own so that it can be overwritten as soon as the
    // account has been given it.
    std::string password = dialog.GetPassword();
    user->setPassword(password);
    zv::platform::wipe(password);
    // The list takes ownership here, and the rebuilt table then gives the new account a row with
    // its index.
    remote->AddUser(std::move(user));
    ShowAccounts();
    ApplyEnabling();
}

void RemoteConnSettingsPage::OnEdit()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnSettingsPage::OnBnClickedEdit()");
    const RemoteConnUser* account = SelectedAccount();
    if (account == nullptr) {
        return;
    }
    // Taken before the dialog runs, to leave the edited account's own name out of the list of the
    // others. An account that keeps its name thus does not meet itself there.
    const long long index = SelectedIndex();
    std::vector<std::string> others;
    const auto& users = Config().GetRemoteConnDescriptor()->GetUsers();
    for (std::size_t other = 0; other < users.size(); ++other) {
        if (static_cast<long long>(other) != index && users[other]) {
            others.push_back(users[other]->getName());
        }
    }
    RemoteConnUserDlg dialog(this, account->getName(), account->getPassword(), std::move(others),
                             Sheet().property("caption").toString());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The account anew: the dialog's run may have taken any time.
    RemoteConnUser* user = SelectedAccount();
    // The pointer and the list reference from before the dialog are not used from here on; the
    // selection is resolved once more and may now lead to nothing.
    if (user == nullptr) {
        return;
    }
    user->setName(dialog.GetName());
    std::string password = dialog.GetPassword();
    user->setPassword(password);
    zv::platform::wipe(password);
    // Read before ShowAccounts, which removes all rows and with them the current one. The edit
    // changes neither the number nor the order of the accounts, so the same row number finds the
    // account again.
    const int row = users_->currentRow();
    ShowAccounts();
    users_->selectRow(row);
    ApplyEnabling();
}

void RemoteConnSettingsPage::OnRemove()
{
    ZV_TRACE_DEBUG(Logger(), "entering RemoteConnSettingsPage::OnBnClickedRemove()");
    if (SelectedAccount() == nullptr) {
        return;
    }
    auto& users = Config().GetRemoteConnDescriptor()->GetUsers();
    // The test above has shown that the index lies in the list and names an account. With {A,
    // null, B} and row 1 selected the index is 2, and B goes, not the null entry. Later accounts
    // move down by one, which makes the stored indices stale until ShowAccounts has run.
    users.erase(users.begin() + SelectedIndex());
    ShowAccounts();
    ApplyEnabling();
}
