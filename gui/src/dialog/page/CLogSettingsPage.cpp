/*
 * Lets the operator set the two event thresholds, choose the log target and open the dialogs for
 * the e-mail account, the log folder and the log database. Load fills the boxes from Config() and
 * records the shown target and folder as a baseline. Threshold picks and accepted e-mail or
 * database dialogs write to Config() at once, whereas the target and the folder stay in the page
 * until Save compares them with that baseline. Load therefore has to run before Save. The static
 * threshold functions translate between list positions and stored values, and CLogSettingsPageLite
 * uses them too.
 */
#include "dialog/page/CLogSettingsPage.h"

#include "dialog/CCfgFileLoggerDlg.h"
#include "dialog/CConfigLogDBDlg.h"
#include "dialog/CEmailSettingsDlg.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <zvplatform/protection.h>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <array>

namespace {

// The function-local static fetches the logger on the first call, and later calls return the same
// one.
zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CLogSettingsPage");
    return logger;
}

// List position -> stored threshold, in the order in which AddThresholdItems adds its items;
// change both together. The values are not consecutive: position 2 stands for 3, and a stored 2
// has no item.
constexpr std::array<int, 4> kThresholds{0, 1, 3, 4};
// List position -> log target kind.
constexpr std::array<int, 2> kTargets{1, 3};

// Writes a text into the copy only when the operator changed it, so that
// a stored text travels unchanged (also bytes that are no UTF-8).
template <typename Setter>
void StoreIfChanged(const QString& edited, const std::string& stored, Setter set)
{
    // Both sides are compared as QString. If the edited text were turned back into bytes first,
    // stored bytes that do not decode would look like an edit.
    if (edited != zvdialogs::FromStd(stored)) {
        set(edited.toStdString());
    }
}

} // namespace

// The order of the items is part of the contract: ThresholdPosition and ThresholdValue know them
// by position alone.
void CLogSettingsPage::AddThresholdItems(QComboBox* box)
{
    box->addItems({tr("Information"), tr("kritische Information"), tr("Fehler"), tr("Ausnahmefehler")});
}

// Searches the table from the front: 3 gives position 2, while an unmapped 2 falls through to
// position 0. The result alone cannot tell such a value from a stored 0.
int CLogSettingsPage::ThresholdPosition(int threshold)
{
    for (std::size_t position = 0; position < kThresholds.size(); ++position) {
        if (kThresholds[position] == threshold) {
            return static_cast<int>(position);
        }
    }
    return 0;
}

// The inverse lookup: position 3 gives 4. The range is tested before the cast, because -1, Qt's
// position for no selection, would become a huge index; it gives 0 instead.
int CLogSettingsPage::ThresholdValue(int position)
{
    return position >= 0 && position < static_cast<int>(kThresholds.size())
               ? kThresholds[static_cast<std::size_t>(position)]
               : 0;
}

// The widgets are created without a parent. Installing the layouts on the group boxes and on the
// page reparents them, so Qt deletes them together with the page.
CLogSettingsPage::CLogSettingsPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("logSettingsPage"));
    auto* internal = new QGroupBox(tr("Interne Ereignisverarbeitung"));
    auto* evtText = new QLabel(tr("In der Ereignisanzeige des Programms werden sämtliche Ereignisse angezeigt, die "
                                  "folgenden Schwellwert überschreiten:"));
    evtText->setWordWrap(true);
    evtThreshold_ = new QComboBox;
    evtThreshold_->setObjectName(QStringLiteral("evtViewThreshold"));
    AddThresholdItems(evtThreshold_);
    auto* emailText = new QLabel(tr("Der Administrator wird über alle Ereignisse, die folgenden Schwellwert "
                                    "überschreiten, per E-Mail benachrichtigt."));
    emailText->setWordWrap(true);
    emailThreshold_ = new QComboBox;
    emailThreshold_->setObjectName(QStringLiteral("emailThreshold"));
    AddThresholdItems(emailThreshold_);
    auto* email = new QPushButton(tr("E-Mail Einstellungen"));
    email->setObjectName(QStringLiteral("emailSettings"));
    auto* internalGrid = new QGridLayout(internal);
    internalGrid->addWidget(evtText, 0, 0, 1, 2);
    internalGrid->addWidget(evtThreshold_, 1, 0);
    internalGrid->addWidget(emailText, 2, 0, 1, 2);
    internalGrid->addWidget(emailThreshold_, 3, 0);
    internalGrid->addWidget(email, 3, 1);
    internalGrid->setColumnStretch(0, 1);

    auto* logging = new QGroupBox(tr("Ereignisprotokollierung"));
    auto* loggingText = new QLabel(tr("Programmereignisse werden durch folgenden Dienst aufgezeichnet:"));
    loggingText->setWordWrap(true);
    target_ = new QComboBox;
    target_->setObjectName(QStringLiteral("logTarget"));
    // The positions must match kTargets, 0 for kind 1 and 1 for kind 3; Load and OnConfigure also
    // rely on them as plain numbers.
    target_->addItems({tr("Textdatei-Protokollierung"), tr("Datenbank-Protokollierung")});
    auto* configure = new QPushButton(tr("Konfigurieren"));
    configure->setObjectName(QStringLiteral("logConfigure"));
    auto* loggingGrid = new QGridLayout(logging);
    loggingGrid->addWidget(loggingText, 0, 0, 1, 3);
    loggingGrid->addWidget(new QLabel(tr("Protokolldienst:")), 1, 0);
    loggingGrid->addWidget(target_, 1, 1);
    loggingGrid->addWidget(configure, 1, 2);
    loggingGrid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(internal);
    layout->addWidget(logging);
    layout->addStretch();

    // A pick is stored at once; a stored value no item maps stays until then.
    connect(evtThreshold_, &QComboBox::activated, this,
            [this](int position) { Config().SetEvtViewThreshold(ThresholdValue(position)); });
    // Qt emits activated for a choice by the operator, not for setCurrentIndex, so Load showing
    // the first item for an unmapped 2 does not overwrite that 2 with 0.
    connect(emailThreshold_, &QComboBox::activated, this,
            [this](int position) { Config().SetEmailThreshold(ThresholdValue(position)); });
    connect(email, &QPushButton::clicked, this, &CLogSettingsPage::OnEmailSettings);
    connect(configure, &QPushButton::clicked, this, &CLogSettingsPage::OnConfigure);
}

void CLogSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPage::OnInitDialog()");
    evtThreshold_->setCurrentIndex(ThresholdPosition(Config().GetEvtViewThreshold()));
    emailThreshold_->setCurrentIndex(ThresholdPosition(Config().GetEmailThreshold()));
    // Kind 3 selects the database item; any other kind, an unmapped one included, shows the text
    // file item.
    loadedTarget_ = Config().GetLoggerTypeId() == 3 ? 1 : 0;
    target_->setCurrentIndex(loadedTarget_);
    loadedFolder_ = zvdialogs::FromStd(Config().GetLogLocation());
    // Both start equal, so Save sees a difference only after the folder dialog has changed
    // folder_.
    folder_ = loadedFolder_;
}

void CLogSettingsPage::OnEmailSettings()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPage::OnBnClickedEmailSettings()");
    CEmailSettingsDlg dialog(this, Config().GetEmailAccount());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The account is fetched again after the modal run instead of keeping a pointer across it; if
    // there is none by now, the input is dropped.
    auto* account = Config().GetEmailAccount();
    if (account == nullptr) {
        return;
    }
    // Each field is compared on its own: if only the server was edited, SetServer is the one
    // setter called.
    StoreIfChanged(dialog.GetRecipient(), account->GetRecipient(), [&](std::string v) { account->SetRecipient(v); });
    StoreIfChanged(dialog.GetReplyto(), account->GetReplyto(), [&](std::string v) { account->SetReplyto(v); });
    StoreIfChanged(dialog.GetServer(), account->GetServer(), [&](std::string v) { account->SetServer(v); });
    StoreIfChanged(dialog.GetUser(), account->GetUser(), [&](std::string v) { account->SetUser(v); });
    // The lambda takes the password by value and wipes that copy after the setter has received it;
    // the other order would pass on a wiped text.
    StoreIfChanged(dialog.GetPasswd(), account->GetPasswd(), [&](std::string v) {
        account->SetPasswd(v);
        zv::platform::wipe(v);
    });
}

// Follows the item currently shown in the box, which may be a choice that Save has not stored yet.
void CLogSettingsPage::OnConfigure()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPage::OnBnClickedConfigure()");
    if (target_->currentIndex() == 0) {
        // Starts from folder_, not from the stored location, so a folder accepted earlier but not
        // yet saved is offered again.
        CCfgFileLoggerDlg dialog(folder_, this);
        if (dialog.exec() == QDialog::Accepted) {
            folder_ = dialog.GetFolder();
        }
        return;
    }
    // Without a selection or without a database login there is nothing to edit, and the click has
    // no effect.
    if (target_->currentIndex() != 1 || Config().GetLogDSN() == nullptr) {
        return;
    }
    const auto* login = Config().GetLogDSN();
    CConfigLogDBDlg dialog(this, Sheet().property("caption").toString(), login->GetDSN(), login->GetUser(),
                           login->GetPassword());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    auto* stored = Config().GetLogDSN();
    if (stored == nullptr) {
        return;
    }
    StoreIfChanged(dialog.GetDSN(), stored->GetDSN(), [&](std::string v) { stored->SetDSN(v); });
    StoreIfChanged(dialog.GetUser(), stored->GetUser(), [&](std::string v) { stored->SetUser(v); });
    StoreIfChanged(dialog.GetPassword(), stored->GetPassword(), [&](std::string v) {
        stored->SetPassword(v);
        zv::platform::wipe(v);
    });
}

void CLogSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPage::OnOK()");
    // A stored kind no item maps stays unless the operator picks one.
    const int position = target_->currentIndex();
    // A changed position is translated through kTargets: 1 against a loaded 0 stores kind 3. The
    // test for a negative position keeps -1 from being used as an index.
    if (position >= 0 && position != loadedTarget_) {
        Config().SetLoggerTypeId(kTargets[static_cast<std::size_t>(position)]);
    }
    // An untouched folder is not written back, so its stored bytes stay as they were.
    if (folder_ != loadedFolder_) {
        Config().SetLogLocation(folder_.toStdString());
    }
}
