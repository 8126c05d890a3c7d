#pragma once
// Tab "Protokollierung" of the reduced sheet: the event view's threshold
// (stored when the operator picks one) and the folder of the daily log
// files; the reduced presentation always logs to those files.

#include "dialog/SettingsSheet.h"

class QComboBox;
class QLineEdit;

class CLogSettingsPageLite final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CLogSettingsPageLite(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

private:
    QComboBox* evtThreshold_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QString loadedFolder_;
};
