/*
 * Lets the operator switch on the automatic start of signing and pick the certificate for it. The
 * constructor prepares a signature provider from the configured CSP mode, the first Load lists its
 * certificates, and every Load selects the one whose serial number is stored. Item positions in
 * the drop-down equal positions in the certificate list, and choosing, showing and saving all
 * depend on that. A choice and a click on the autostart box reach the configuration copy at once;
 * Save writes the final state on top.
 */
#include "dialog/page/CAutostartPage.h"

#include "dialogs/CertSelectNewDlg.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <peltoapiext/CertEntry.h>
#include <peltoapiext/Certificate.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using peltoapi::core::CCertificate;
using zvdialogs::FromStd;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CAutostartPage");
    return logger;
}

} // namespace

// A certificate without a user or issuer still gets an item: the missing parts become empty text,
// so with neither the result is " () - ".
QString CAutostartPage::ItemText(const CCertificate& certificate)
{
    const auto* user = certificate.getUser();
    const auto* issuer = certificate.getIssuer();
    return FromStd(user != nullptr ? user->getCommonName() : std::string()) + QStringLiteral(" (") +
           FromStd(user != nullptr ? user->getEmail() : std::string()) + QStringLiteral(") - ") +
           FromStd(issuer != nullptr ? issuer->getCommonName() : std::string());
}

CAutostartPage::CAutostartPage(CSettingsSheet& sheet)
    : CSettingsPage(sheet), provider_(std::make_unique<peltoapi::core::CSignatureProvider>())
{
    setObjectName(QStringLiteral("autostartPage"));
    // Read once at construction; both the provider setup here and the certificate display behind
    // the button use this value.
    cspMode_ = Config().GetCSPMode();
    // The reader and slot must be set before the first Load, which asks the provider for its
    // certificates. Without a module descriptor both stay as the provider has them.
    if (cspMode_ == 1 && peltoapi::core::CSignatureProvider::SSLSupport()) {
        provider_->setSSLActive(true);
        if (const auto* module = Config().GetCSPModuleDescriptor()) {
            provider_->setSSLReaderID(module->GetReaderId());
            provider_->setSSLSlotID(module->GetSlotId());
        }
    }

    auto* function = new QGroupBox(tr("Autostart Funktion"));
    autostart_ = new QCheckBox(tr("Automatischen Start des Signaturvorganges aktivieren."));
    autostart_->setObjectName(QStringLiteral("autostart"));
    hint_ = new QCheckBox(tr("Hinweisfenster Zertifikatsdetails einblenden."));
    hint_->setObjectName(QStringLiteral("autostartHint"));
    auto* functionLayout = new QVBoxLayout(function);
    functionLayout->addWidget(autostart_);
    functionLayout->addWidget(hint_);

    auto* certificates = new QGroupBox(tr("Benutzerzertifikate"));
    auto* explanation = new QLabel(tr("Wählen Sie in der Liste das Zertifikat aus, welches der Zorvalis zum "
                                      "automatischen Start des Signiervorganges nach dem Programmstart verwenden "
                                      "soll (PIN-Eingabe erforderlich)."));
    explanation->setWordWrap(true);
    // Editable as the drop-down has always been, but only a listed item
    // counts: typed text is never taken.
    certificatesBox_ = new QComboBox;
    certificatesBox_->setObjectName(QStringLiteral("autostartCertificate"));
    certificatesBox_->setEditable(true);
    // Otherwise Enter would add the typed text as an item with no certificate at its position.
    certificatesBox_->setInsertPolicy(QComboBox::NoInsert);
    show_ = new QPushButton(tr("Anzeigen"));
    show_->setObjectName(QStringLiteral("showCertificate"));
    show_->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(certificatesBox_, 1);
    row->addWidget(show_);
    auto* certificatesLayout = new QVBoxLayout(certificates);
    certificatesLayout->addWidget(explanation);
    certificatesLayout->addLayout(row);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(function);
    layout->addWidget(certificates);
    layout->addStretch();

    // These signals come from the operator's actions only. Load's setCurrentIndex and setChecked
    // calls do not trigger them, so loading never counts as a choice.
    connect(certificatesBox_, &QComboBox::activated, this, &CAutostartPage::OnCertificateChosen);
    connect(autostart_, &QCheckBox::clicked, this, &CAutostartPage::OnAutostartClicked);
    connect(show_, &QPushButton::clicked, this, &CAutostartPage::OnBnClickedShow);
}

CAutostartPage::~CAutostartPage() = default;

void CAutostartPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAutostartPage::OnInitDialog()");
    autostart_->setChecked(Config().IsAutostart());
    hint_->setChecked(Config().IsAutostartHint());
    // Sheet reloads call Load again; listing a second time would append the same items once more.
    if (!listed_) {
        listed_ = true;
        certificates_ = provider_->GetCertificates();
        for (const auto& certificate : certificates_) {
            certificatesBox_->addItem(ItemText(*certificate));
        }
    }
    const QString serial = FromStd(Config().GetAutostartCertificate());
    int match = -1;
    // The comparison ignores case, so a stored "2b" finds "2B". The loop runs to the end, so with
    // equal serial numbers the last one is selected.
    for (std::size_t index = 0; index < certificates_.size(); ++index) {
        if (FromStd(certificates_[index]->getSerialNumber()).compare(serial, Qt::CaseInsensitive) == 0) {
            match = static_cast<int>(index);
        }
    }
    // With no serial stored, the first certificate is preselected for display; chosen_ stays
    // false, so Save does not write it.
    if (match < 0 && serial.isEmpty() && !certificates_.empty()) {
        match = 0;
    }
    certificatesBox_->setCurrentIndex(match);
    // No text may stand in the edit field without a certificate behind it.
    if (match < 0) {
        certificatesBox_->setEditText(QString());
    }
    // The controls now mirror the copy, so an earlier choice no longer needs saving.
    chosen_ = false;
}

void CAutostartPage::OnCertificateChosen(int index)
{
    ZV_TRACE_DEBUG(Logger(), "entering CAutostartPage::OnCbnSelchangeCertificate()");
    chosen_ = true;
    // A position outside the list stores an empty serial number instead of reading past the
    // certificates.
    Config().SetAutostartCertificate(index >= 0 && static_cast<std::size_t>(index) < certificates_.size()
                                         ? certificates_[static_cast<std::size_t>(index)]->getSerialNumber()
                                         : std::string());
}

void CAutostartPage::OnAutostartClicked()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAutostartPage::OnBnClickedAutostart()");
    Config().SetAutostart(autostart_->isChecked());
}

void CAutostartPage::OnBnClickedShow()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAutostartPage::OnBnClickedShow()");
    const int index = certificatesBox_->currentIndex();
    // The negative test comes first because -1 cast to an unsigned type would be a huge position.
    // Text typed into the field plays no part here.
    if (index < 0 || static_cast<std::size_t>(index) >= certificates_.size()) {
        return;
    }
    CCertSelectNewDlg::ShowCertificate(*certificates_[static_cast<std::size_t>(index)], cspMode_);
}

void CAutostartPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAutostartPage::OnOK()");
    Config().SetAutostart(autostart_->isChecked());
    Config().SetAutostartHint(hint_->isChecked());
    // The stored serial stays until the operator chooses a certificate: a
    // card that is not inserted lists none of its certificates.
    const int index = certificatesBox_->currentIndex();
    if (chosen_ && index >= 0 && static_cast<std::size_t>(index) < certificates_.size()) {
        Config().SetAutostartCertificate(certificates_[static_cast<std::size_t>(index)]->getSerialNumber());
    }
}
