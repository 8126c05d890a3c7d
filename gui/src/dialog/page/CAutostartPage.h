#pragma once
// Tab "Autostart" of the general sheet: the automatic start of a session
// after program start, its hint, and the certificate it uses.
//
// The page lists certificates through a provider of its own, from the
// store or, in CSP mode 1, from the configured card reader. A stored
// serial number that no listed certificate has (a card that is not
// inserted) selects nothing and stays stored until the operator chooses a
// certificate.

#include "dialog/SettingsSheet.h"

#include <peltoapiext/SignatureProvider.h>

#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;

class CAutostartPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CAutostartPage(CSettingsSheet& sheet);
    ~CAutostartPage() override;

    void Load() override;
    void Save() override;

    // The item text: holder's common name, " (", e-mail, ") - ", issuer's
    // common name.
    static QString ItemText(const peltoapi::core::CCertificate& certificate);

public slots:
    void OnBnClickedShow();

private:
    void OnCertificateChosen(int index);
    void OnAutostartClicked();

    std::unique_ptr<peltoapi::core::CSignatureProvider> provider_;
    peltoapi::core::CertificateList certificates_;
    bool listed_ = false;
    bool chosen_ = false;
    int cspMode_ = 0;

    QCheckBox* autostart_ = nullptr;
    QCheckBox* hint_ = nullptr;
    QComboBox* certificatesBox_ = nullptr;
    QPushButton* show_ = nullptr;
};
