#pragma once
// The PIN typed on the computer's keyboard: masked, at most 8 characters,
// numeric by the core's test. Only an entry that passed the test and ended
// the dialog is ever returned: Escape gives the empty PIN, whatever was
// typed or refused before.

#include <QDialog>

#include <string>

class QLineEdit;

class PinEnterDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 8;

    explicit PinEnterDlg(QWidget* parent = nullptr);
    ~PinEnterDlg() override;

    // The accepted PIN, handed over once: the dialog keeps no copy after.
    std::string TakePIN();
    QLineEdit* Edit() const { return edit_; }

public slots:
    void accept() override;

private:
    void Forget();

    QLineEdit* edit_ = nullptr;
    std::string pin_;
};
