/*
 * Lets the operator pick a signing certificate from those the core's signature provider delivers.
 * The constructor only builds the controls and sets the reader; exec() first calls Populate, which
 * reads the certificates once, lists the usable ones and may settle the choice without showing the
 * dialog. Each row holds an index into certificates_, and OnSelectionChanged turns it into
 * selected_, on which the buttons, the double click and the certificate display depend. The
 * timestamp button also ends with accept(), marked by timestampOnly_.
 */
#include "CertSelectNewDlg.h"

#include "DialogSupport.h"
#include "WaitMsg.h"
#include "controls/ColumnFit.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/util/tools.h"

#include <peltoapiext/Certificate.h>
#include <zvplatform/certstore.h>
#include <zvplatform/der.h>

#include <QCryptographicHash>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using peltoapi::core::CCertificate;
using zvdialogs::FromStd;
using zvdialogs::LocalTime;
using zvdialogs::Msg;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CertSelectNewDlg");
    return logger;
}

// Key-usage bits as the signing layer reports them (first byte of the
// extension): digital signature and non-repudiation.
constexpr int kDigitalSignature = 0x80;
constexpr int kNonRepudiation = 0x40;

// Brings a fingerprint to one form for comparing: "ab 12" and "AB12" both become "AB12".
QString Fingerprint(const std::string& text)
{
    QString value = FromStd(text);
    value.remove(QLatin1Char(' '));
    return value.toUpper();
}

} // namespace

CCertSelectNewDlg::CCertSelectNewDlg(QWidget* parent, ZorvalisCore& core, int cspMode,
                                     const Zorvalis::Configuration::CCSPModuleDescriptor* descriptor)
    : QDialog(parent), core_(core), provider_(core.GetSignatureProvider()), cspMode_(cspMode)
{
    ZV_TRACE_DEBUG(Logger(), "entering CCertSelectNewDlg::CCertSelectNewDlg()");
    setObjectName(QStringLiteral("certificateDialog"));
    setWindowTitle(tr("Zertifikatsauswahl"));
    // Without a configuration the three switches keep their initial values.
    if (const auto configuration = core.GetConfigShared()) {
        qualifiedOnly_ = configuration->IsDisplayQualifiedCertsOnly();
        timestampFunction_ = configuration->IsEnableTimestampFunction();
        autoSelectSingle_ = configuration->IsAutoSelectSingleCert();
    }
    // The reader is set before Populate asks the provider for certificates. The descriptor is used
    // only inside the constructor and is not kept.
    if (cspMode_ == 1 && descriptor != nullptr && provider_ != nullptr &&
        peltoapi::core::CSignatureProvider::SSLSupport()) {
        provider_->setSSLActive(true);
        // The core already chose the reader from the reader list; a
        // descriptor without reader id does not undo that choice.
        if (descriptor->GetReaderId() >= 0) {
            // Reader and slot go together: without a reader id the slot is left alone too.
            provider_->setSSLReaderID(descriptor->GetReaderId());
            provider_->setSSLSlotID(descriptor->GetSlotId());
        }
        readerName_ = FromStd(descriptor->GetName());
    }

    auto* group = new QGroupBox(tr("Identifizierung"));
    auto* hint = new QLabel(tr("Bitte wählen Sie ein zur Massensignatur zugelassenes Zertifikat aus."));
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("certificateList"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSortingEnabled(false);
    list_->header()->setSectionsClickable(false);
    list_->header()->setStretchLastSection(true);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({Msg(10101), Msg(10100), Msg(10102), Msg(10098), Msg(10103), Msg(10104)});
    list_->setIconSize(QSize(16, 16));
    // There are no rows yet, so the widths come from the titles and the layout; Populate fits the
    // columns again once the rows are in.
    FitColumns();
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CCertSelectNewDlg::OnSelectionChanged);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (selected_ != nullptr) {
            QDialog::accept();
        }
    });
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(hint);
    inner->addWidget(list_);

    select_ = new QPushButton(tr("&Auswahl"));
    select_->setObjectName(QStringLiteral("selectButton"));
    select_->setDefault(true);
    auto* cancel = new QPushButton(tr("A&bbrechen"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    show_ = new QPushButton(tr("&Zertifikat anzeigen"));
    show_->setObjectName(QStringLiteral("showButton"));
    timestamp_ = new QPushButton(tr("Zeits&tempel"));
    timestamp_->setObjectName(QStringLiteral("timestampButton"));
    // Depends on the configuration alone; UpdateButtons leaves this button as it is, so it works
    // without a selected certificate.
    timestamp_->setEnabled(timestampFunction_);
    connect(select_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(show_, &QPushButton::clicked, this, &CCertSelectNewDlg::OnBnClickedShow);
    // The flag is set before accept(), because the result code is the same as for a selected
    // certificate.
    connect(timestamp_, &QPushButton::clicked, this, [this] {
        timestampOnly_ = true;
        QDialog::accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(show_);
    buttons->addWidget(timestamp_);
    buttons->addStretch(1);
    buttons->addWidget(select_);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(700, 320);
    // Nothing is selected yet, so this disables the select and show buttons.
    UpdateButtons();
}

CCertSelectNewDlg::~CCertSelectNewDlg() = default;

// Decides both which certificates get a row and whether the select button is enabled. An invalid
// certificate is refused whatever its key usage says.
bool CCertSelectNewDlg::MaySign(const CCertificate& certificate)
{
    if (!certificate.isValid()) {
        return false;
    }
    // No key-usage extension (0) restricts nothing.
    const int usage = certificate.getKeyusageId();
    // One of the two bits is enough: 0x40 passes, while 0x20 has neither bit of the combined mask
    // 0xC0 and is refused.
    return usage == 0 || (usage & (kDigitalSignature | kNonRepudiation)) != 0;
}

// Gives 0 to 3: 2 is added for a qualified certificate and 1 for one that may not sign. A
// qualified certificate that may sign gives 2, an unqualified one that may not gives 1. Populate
// has already dropped the latter kind, so its rows show 0 or 2.
int CCertSelectNewDlg::IconIndex(const CCertificate& certificate)
{
    return (certificate.isQualified() ? 2 : 0) + (MaySign(certificate) ? 0 : 1);
}

// Joins the key usages one to a line, each after "- ", with the line break only between entries,
// and fills them with the other details into one message. The usage list and the issuer are
// dereferenced and must exist.
QString CCertSelectNewDlg::TipText(const CCertificate& certificate)
{
    std::string usages;
    for (const auto& usage : *certificate.getKeyusage()) {
        if (!usages.empty()) {
            usages += "\n";
        }
        usages += "- " + usage;
    }
    const QString none = QStringLiteral("--");
    return FromStd(CFMsg(10092, certificate.getDisplayname(),
                         std::string(CMsg(certificate.isQualified() ? 10232 : 10066)),
                         certificate.getSerialNumber(), certificate.getFingerprint(),
                         LocalTime(certificate.getValidFrom(), "%d.%m.%Y", none).toStdString(),
                         LocalTime(certificate.getValidTo(), "%d.%m.%Y", none).toStdString(),
                         certificate.getIssuer()->getOrganization(), usages));
}

void CCertSelectNewDlg::Populate()
{
    if (populated_) {
        return;
    }
    // Set before the read, so that a call arriving while events are handled below returns at once
    // instead of filling the list twice.
    populated_ = true;
    {
        // The inner block ends the wait window's life before the rows are built. It belongs to the
        // dialog's parent, since exec() calls this before the dialog itself is shown.
        CWaitMsg wait(zvdialogs::MsgWith(10242, readerName_), parentWidget());
        if (cspMode_ == 1) {
            wait.show();
            wait.InitProgress(1);
            wait.SetDetailText(Msg(10240));
            tools::DoEvents();
        }
        // Without a provider the list stays empty and the dialog opens with nothing to select.
        if (provider_ != nullptr) {
            certificates_ = provider_->GetCertificates();
        }
        if (cspMode_ == 1) {
            wait.StepProgress();
            tools::DoEvents();
            wait.hide();
        }
    }
    for (std::size_t index = 0; index < certificates_.size(); ++index) {
        const CCertificate& certificate = *certificates_[index];
        // Skipped certificates stay in certificates_, so row numbers and indices drift apart: if
        // the first of three is dropped, rows 0 and 1 carry the indices 1 and 2.
        if (!MaySign(certificate) || (qualifiedOnly_ && !certificate.isQualified())) {
            continue;
        }
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, FromStd(certificate.getUser()->getCommonName()));
        item->setText(1, FromStd(certificate.getIssuer()->getOrganization()));
        item->setText(2, FromStd(certificate.getSerialNumber()));
        item->setText(3, Msg(certificate.isQualified() ? 10212 : 10211));
        item->setText(4, LocalTime(certificate.getValidFrom(), "%d.%m.%Y", Msg(10093)));
        item->setText(5, LocalTime(certificate.getValidTo(), "%d.%m.%Y", Msg(10093)));
        const int icon = IconIndex(certificate);
        item->setIcon(0, zvdialogs::CertificateIcon(icon));
        item->setData(0, kIconRole, icon);
        item->setData(0, kCertificateRole, static_cast<int>(index));
        const QString tip = TipText(certificate);
        for (int column = 0; column < 6; ++column) {
            item->setToolTip(column, tip);
        }
    }
    FitColumns();
    // Selecting the first row runs OnSelectionChanged, which sets selected_. This has to come
    // before the test for automatic selection below.
    if (list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
        list_->topLevelItem(0)->setSelected(true);
    }
    // Counts the rows left after filtering, not the certificates read: five certificates of which
    // one passes still count as a single one.
    if (autoSelectSingle_ && list_->topLevelItemCount() == 1 && selected_ != nullptr) {
        autoSelected_ = true;
    }
}

void CCertSelectNewDlg::FitColumns()
{
    // The list's layout widths, scaled to the font; every column at least
    // as wide as its title and its rows, the last one taking the rest.
    static constexpr int kLayoutWidths[kColumns] = {150, 130, 100, 130, 70, 70};
    // The layout widths add up to 650 before scaling; the sum of the fitted widths becomes the
    // list's minimum width.
    int total = 0;
    for (int column = 0; column < kColumns; ++column) {
        QStringList texts;
        for (int row = 0; row < list_->topLevelItemCount(); ++row) {
            texts << list_->topLevelItem(row)->text(column);
        }
        // Column 0 alone passes true here; it is also the only column whose items are given an
        // icon.
        const int width = columnfit::ColumnMinimum(*list_, *list_->header(), column, kLayoutWidths[column], texts,
                                                   column == 0);
        list_->setColumnWidth(column, width);
        total += width;
    }
    // The dialog widens until every column fits beside the others.
    list_->setMinimumWidth(total + 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width());
}

// Reading happens here and not in the constructor, so the dialog has to be run through exec() to
// have any rows.
int CCertSelectNewDlg::exec()
{
    Populate();
    if (autoSelected_) {
        // The dialog is never shown on this path, so the result is set by hand for result() to
        // agree with the returned value.
        setResult(QDialog::Accepted);
        return QDialog::Accepted;
    }
    return QDialog::exec();
}

// selected_ is a plain pointer to an object that certificates_ holds. It stays good because
// Populate fills that vector once and nothing here changes it later. With no selection or an index
// out of range it is null.
void CCertSelectNewDlg::OnSelectionChanged()
{
    selected_ = nullptr;
    const auto items = list_->selectedItems();
    if (!items.isEmpty()) {
        const int index = items.front()->data(0, kCertificateRole).toInt();
        if (index >= 0 && static_cast<std::size_t>(index) < certificates_.size()) {
            selected_ = certificates_[static_cast<std::size_t>(index)].get();
        }
    }
    UpdateButtons();
}

void CCertSelectNewDlg::UpdateButtons()
{
    show_->setEnabled(selected_ != nullptr);
    // MaySign is asked again here, so the certificate's validity counts at the time of selection
    // and not only when the list was filled.
    select_->setEnabled(selected_ != nullptr && MaySign(*selected_));
}

void CCertSelectNewDlg::OnBnClickedShow()
{
    ZV_TRACE_DEBUG(Logger(), "entering CCertSelectNewDlg::OnBnClickedShow()");
    if (selected_ != nullptr) {
        ShowCertificate(*selected_, cspMode_);
    }
}

// In mode 1 the certificate object supplies its own X.509 data. Otherwise its id is taken as a
// position in the certificate store, which is listed anew, and the file there is shown only if it
// proves to be the same certificate. If a step fails, nothing is shown and the caller is not told.
void CCertSelectNewDlg::ShowCertificate(const peltoapi::core::CCertificate& certificate, int cspMode)
{
    if (cspMode == 1) {
        tools::DisplayCertSSL(certificate.getSSLx509Cert());
        return;
    }
    const int position = certificate.getID();
    // A negative id names no position in the store; this test also has to precede the cast to an
    // unsigned type below.
    if (position < 0) {
        return;
    }
    const auto store = zv::platform::listCertStore(zv::platform::certStoreFolder());
    if (static_cast<std::size_t>(position) >= store.size()) {
        return;
    }
    const auto file = zv::platform::readCertificateDer(store[static_cast<std::size_t>(position)].crt);
    if (!file) {
        return;
    }
    // The certificate alone, without the trust settings a store file may
    // append to it.
    zv::platform::der::Bytes der;
    try {
        // Content that cannot be read as DER ends the display without a message instead of letting
        // the exception out.
        der = zv::platform::der::read(*file).whole;
    } catch (const zv::platform::der::Malformed&) {
        return;
    }
    // The store may have changed since the list was read: only the very
    // certificate of the row is shown, never whatever took its place.
    const QByteArray bytes(reinterpret_cast<const char*>(der.data()), static_cast<qsizetype>(der.size()));
    // SHA-1 gives 20 bytes, so the text has 40 hex digits without spaces; it is put in upper case
    // to match what Fingerprint returns.
    const QString found = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()).toUpper();
    if (found != Fingerprint(certificate.getFingerprint())) {
        ZV_TRACE_WARN(Logger(), "the store changed: the selected certificate is not at position " << position);
        return;
    }
    // Displays the same bytes that were hashed, not the file read once more, so the comparison
    // holds for what is shown.
    tools::DisplayCert(der.data(), der.size());
}
