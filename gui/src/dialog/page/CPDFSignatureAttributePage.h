#pragma once
// Tab "PDF-Signatur" of the signature and the reduced sheet: reason,
// location and contact written into PDF signatures, and the address of the
// time-stamp service.

#include "dialog/SettingsSheet.h"

#include <QStringList>

class QComboBox;
class QLineEdit;

class CPDFSignatureAttributePage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CPDFSignatureAttributePage(CSettingsSheet& sheet);

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

    // The preset reasons in list order.
    static QStringList PresetReasons();
    // The longest text each field takes.
    static constexpr int kMaximumLength = 255;

private:
    QComboBox* reason_ = nullptr;
    QLineEdit* location_ = nullptr;
    QLineEdit* contact_ = nullptr;
    QLineEdit* timestampUrl_ = nullptr;
    bool loaded_ = false;
};
