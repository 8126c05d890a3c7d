#pragma once
// Tab "Signatursitzung" of the general sheet: how long or how often a
// session may sign after the PIN: no limit, a document count, a time span
// in days, hours and minutes, or the question at PIN entry.

#include "dialog/SettingsSheet.h"

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

class CSessionConstraintPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CSessionConstraintPage(CSettingsSheet& sheet);

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

private:
    void ApplyEnabling();
    // Radio position and the four field texts, to tell an edit from a load.
    QStringList State() const;

    QButtonGroup* radios_ = nullptr;
    std::array<QRadioButton*, 4> radio_{};
    QLineEdit* count_ = nullptr;
    QLineEdit* days_ = nullptr;
    QLineEdit* hours_ = nullptr;
    QLineEdit* minutes_ = nullptr;
    std::array<QLabel*, 2> countLabels_{};
    std::array<QLabel*, 4> durationLabels_{};
    QStringList loaded_;
};
