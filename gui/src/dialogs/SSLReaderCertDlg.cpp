/*
 * Lists the certificates on the card in one reader, with a number, the holder and the issuer for
 * each. The constructor only builds an empty list; the first showing schedules
 * RefreshCertificates, and the refresh button calls the same method. Each run puts up a wait
 * message, asks a newly made provider for the certificates and rebuilds the rows from scratch. No
 * certificate is kept once the rows are filled.
 */
#include "SSLReaderCertDlg.h"

#include "DialogSupport.h"
#include "WaitMsg.h"

#include "zorvalis/util/tools.h"

#include <peltoapiext/SignatureProvider.h>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using zvdialogs::FromStd;
using zvdialogs::Msg;

CSSLReaderCertDlg::CSSLReaderCertDlg(int readerId, const QString& readerName, QWidget* parent)
    : QDialog(parent), readerId_(readerId), readerName_(readerName)
{
    setObjectName(QStringLiteral("readerCertificates"));
    setWindowTitle(tr("Smartcard-Zertifikate "));
    auto* readerRow = new QHBoxLayout;
    readerRow->addWidget(new QLabel(tr("Kartenlesegerät:")));
    auto* reader = new QLabel(readerName_);
    reader->setObjectName(QStringLiteral("readerName"));
    readerRow->addWidget(reader, 1);

    auto* group = new QGroupBox(tr("Zertifikate"));
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("certificateList"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({Msg(10332), Msg(10334), Msg(10333)});
    list_->setColumnWidth(0, 30);
    list_->setColumnWidth(1, 200);
    list_->setColumnWidth(2, 175);
    list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(list_);

    auto* changePin = new QPushButton(tr("PIN ändern"));
    changePin->setObjectName(QStringLiteral("changePinButton"));
    changePin->setEnabled(false);
    auto* refresh = new QPushButton(tr("Aktualisieren"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, &CSSLReaderCertDlg::RefreshCertificates);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(changePin);
    row->addWidget(refresh);
    row->addStretch(1);
    row->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(readerRow);
    layout->addWidget(group);
    layout->addLayout(row);
    resize(460, 300);
}

// Only the first showing starts a read by itself. After that the rows stay until the button asks
// for a new read.
void CSSLReaderCertDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!refreshed_) {
        refreshed_ = true;
        // Once the dialog's own loop runs: the card is read while the
        // dialog can already be answered.
        QTimer::singleShot(0, this, &CSSLReaderCertDlg::RefreshCertificates);
    }
}

// Runs from start to end in one call on the dialog's own thread. The DoEvents calls between the
// steps give the wait message a chance to be drawn while the card is being read.
void CSSLReaderCertDlg::RefreshCertificates()
{
    CWaitMsg wait(zvdialogs::MsgWith(10242, readerName_), this);
    wait.show();
    wait.SetDetailText(Msg(10106));
    tools::DoEvents();
    peltoapi::core::CSignatureProvider::getNumCertSSL(readerId_);
    wait.InitProgress(3);
    wait.StepProgress();
    tools::DoEvents();
    // Without this a second refresh would add its rows below the old ones. The tree owns its
    // items, so clearing deletes them.
    list_->clear();
    wait.SetDetailText(Msg(10240));
    wait.StepProgress();
    tools::DoEvents();
    peltoapi::core::CSignatureProvider provider;
    provider.setSSLActive(true);
    // The reader has to be set before GetCertificates is called below, as that call is given no
    // reader of its own.
    provider.setSSLReaderID(readerId_);
    // If the provider does not report the card mode as active after the request, the list stays
    // empty instead of showing certificates from another source.
    const auto certificates = provider.getSSLActive() ? provider.GetCertificates() : peltoapi::core::CertificateList{};
    int number = 0;
    for (const auto& certificate : certificates) {
        // Passing the list as parent appends the row and hands its ownership to the list, so the
        // pointer needs no delete.
        auto* item = new QTreeWidgetItem(list_);
        // The number is raised after its use, so the first row shows 0.
        item->setText(0, QString::number(number++));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setText(1, FromStd(certificate->getUser()->getCommonName()));
        item->setText(2, FromStd(certificate->getIssuer()->getCommonName()));
    }
    wait.hide();
}
