#pragma once
// A modeless wait message with a headline, a detail line and a progress
// bar, shown while a smart card is read. Its user shows and hides it and
// lets pending events run between its steps.

#include <QDialog>

class QLabel;
class QProgressBar;

class CWaitMsg final : public QDialog {
    Q_OBJECT
public:
    CWaitMsg(const QString& headline, QWidget* parent = nullptr);

    void InitProgress(int upper);
    void StepProgress();
    void SetDetailText(const QString& text);
    QString Headline() const;
    QString DetailText() const;
    int Progress() const;

private:
    QLabel* headline_ = nullptr;
    QLabel* detail_ = nullptr;
    QProgressBar* progress_ = nullptr;
};
