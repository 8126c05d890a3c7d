#pragma once
// Tab "Protokollierung" of the general sheet: the thresholds of the event
// view and of the e-mail notification (stored when the operator picks
// one), the kind of log target, and the dialogs of the log folder, the log
// database and the e-mail account, which write into the copy on their OK.

#include "dialog/SettingsSheet.h"

class QComboBox;

class CLogSettingsPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CLogSettingsPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

    // The four threshold items of both logging pages; their positions and
    // the values they stand for. A stored value no item maps shows the first
    // item.
    static void AddThresholdItems(QComboBox* box);
    static int ThresholdPosition(int threshold);
    static int ThresholdValue(int position);

private:
    void OnEmailSettings();
    void OnConfigure();

    QComboBox* evtThreshold_ = nullptr;
    QComboBox* emailThreshold_ = nullptr;
    QComboBox* target_ = nullptr;
    int loadedTarget_ = 0;
    QString folder_;
    QString loadedFolder_;
};
