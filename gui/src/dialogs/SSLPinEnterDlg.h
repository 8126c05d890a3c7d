#pragma once
// The notice without buttons that asks for the PIN at the card reader's
// own PIN pad. Modeless; its owner opens and closes it.

#include <QDialog>

class QLabel;

class CSSLPinEnterDlg final : public QDialog {
    Q_OBJECT
public:
    CSSLPinEnterDlg(const QString& readerName, QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    QString Message() const;
    // 2 for a reader whose name holds "Advanced", else 1.
    int ReaderKind() const { return kind_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int kind_ = 1;
    QLabel* text_ = nullptr;
    QLabel* pictures_[2] = {nullptr, nullptr};
};
