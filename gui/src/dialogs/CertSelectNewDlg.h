#pragma once
// The choice of the certificate for the next signing session, from the
// core's signature provider (the store, or the card in the configured
// reader), or of a timestamp-only session.
//
// Offered are only certificates that may sign: not expired and, by their
// key usage, meant for signatures; with "qualified only" only qualified
// ones. With "auto-select single" a single offered certificate is taken
// without the dialog ever showing.

#include <QDialog>

#include <memory>
#include <vector>

#include <peltoapiext/SignatureProvider.h>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ZorvalisCore;
namespace Zorvalis::Configuration {
class CCSPModuleDescriptor;
}

class CCertSelectNewDlg final : public QDialog {
    Q_OBJECT
public:
    // The row's icon index (0 to 3) under this role of column 0.
    static constexpr int kIconRole = Qt::UserRole + 1;
    // The row's position in the provider's list under this role.
    static constexpr int kCertificateRole = Qt::UserRole + 2;

    // `cspMode` 1 switches the core's provider to the configured reader at
    // once, as the reader's certificates are listed.
    CCertSelectNewDlg(QWidget* parent, ZorvalisCore& core, int cspMode,
                      const Zorvalis::Configuration::CCSPModuleDescriptor* descriptor);
    ~CCertSelectNewDlg() override;

    // Lists the certificates and runs the dialog, unless a single row was
    // taken at once (then Accepted without showing).
    int exec() override;

    // Valid while the dialog lives.
    const peltoapi::core::CCertificate* GetSelectedCertificate() const { return selected_; }
    bool IsTimestampOnly() const { return timestampOnly_; }
    QTreeWidget* List() const { return list_; }

    // The row's tip: message 10092 with its eight inserts.
    static QString TipText(const peltoapi::core::CCertificate& certificate);
    // A certificate the dialog offers: valid, and meant for signatures.
    static bool MaySign(const peltoapi::core::CCertificate& certificate);
    static int IconIndex(const peltoapi::core::CCertificate& certificate);
    // Shows a listed certificate: a card's through its X.509 handle (CSP
    // mode 1), a store certificate only while the store still holds it at
    // the listed position.
    static void ShowCertificate(const peltoapi::core::CCertificate& certificate, int cspMode);

public slots:
    void OnBnClickedShow();

private:
    static constexpr int kColumns = 6;
    void Populate();
    // Sets the column widths after the rows and widens the list to them.
    void FitColumns();
    void OnSelectionChanged();
    void UpdateButtons();

    ZorvalisCore& core_;
    peltoapi::core::CSignatureProvider* provider_ = nullptr;
    int cspMode_ = 0;
    bool qualifiedOnly_ = false;
    bool timestampFunction_ = false;
    bool autoSelectSingle_ = false;
    bool timestampOnly_ = false;
    bool populated_ = false;
    bool autoSelected_ = false;
    QString readerName_;
    peltoapi::core::CertificateList certificates_;
    const peltoapi::core::CCertificate* selected_ = nullptr;

    QTreeWidget* list_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* timestamp_ = nullptr;
};
