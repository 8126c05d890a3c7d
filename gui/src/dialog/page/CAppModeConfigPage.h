#pragma once
// Tab "Allgemein" of the general sheet: the operation mode with its
// description and the button to its own sheet, and the certificate-choice
// options.

#include "dialog/SettingsSheet.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class CAppModeConfigPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CAppModeConfigPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

    // The description message of a list position; 0 outside the list.
    static unsigned int DescriptionOf(int position);

public slots:
    void OnBnClickedSettings();

private:
    void ShowDescription();

    QComboBox* modes_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPushButton* settings_ = nullptr;
    QCheckBox* qualifiedOnly_ = nullptr;
    QCheckBox* timestamp_ = nullptr;
    QCheckBox* autoSelect_ = nullptr;
    int loadedPosition_ = -1;
};
