#pragma once
// The session limit chosen when a session starts: a number of signatures,
// an end date, or none. The results stay mode 1 and limit 0 unless the
// dialog ends with OK.

#include <QDateTime>
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;

class CSigSessionConstrainSelectDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr long kMinCount = 1;
    static constexpr long kMaxCount = 1000000;

    explicit CSigSessionConstrainSelectDlg(QWidget* parent = nullptr);

    int GetConstraintMode() const { return mode_; }
    long GetConstraintLimit() const { return limit_; }

    // 0 number of signatures, 1 end date, 2 no limit.
    int Choice() const;

public slots:
    void accept() override;

private:
    // Reads the count; shows the range message and gives false when it is
    // not a whole number from 1 to 1,000,000.
    bool ReadCount(long* count);
    void UpdateControls();

    QRadioButton* radios_[3] = {nullptr, nullptr, nullptr};
    QLabel* countLabel_ = nullptr;
    QLineEdit* count_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QDateEdit* date_ = nullptr;
    // The moment of opening: the end date keeps its time of day.
    QDateTime opened_;
    int mode_ = 1;
    long limit_ = 0;
};
