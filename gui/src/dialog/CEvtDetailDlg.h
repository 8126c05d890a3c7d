#pragma once
// One row of the event list in a resizable window: type, source, time and
// file in single lines, the message wrapped in a read-only field that grows
// with the window. Its placement is kept in the user registry, section
// "CEvtDetailDlg", from one opening to the next.

#include <QDialog>

#include <array>

class CAnchorLayout;
class QLineEdit;
class QPlainTextEdit;

class CEvtDetailDlg final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSection = "CEvtDetailDlg";

    // Texts in the order type, source, time, file, message.
    CEvtDetailDlg(const std::array<QString, 5>& texts, QWidget* parent = nullptr);

    QPlainTextEdit* MessageField() const { return message_; }
    QLineEdit* FileField() const { return file_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CAnchorLayout* anchors_ = nullptr;
    QLineEdit* file_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    bool firstShow_ = true;
    bool stored_ = false;
};
