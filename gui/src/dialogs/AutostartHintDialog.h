#pragma once
// Shows the certificate an automatic start is about to sign with and asks
// the operator to confirm it. Anything but "Ja" declines the start.

#include <QDialog>

namespace peltoapi::core {
class CCertificate;
}

class CAutostartHintDialog final : public QDialog {
    Q_OBJECT
public:
    CAutostartHintDialog(const peltoapi::core::CCertificate& certificate, QWidget* parent = nullptr);

    // True unless the dialog ended with "Ja".
    bool IsDeclined() const { return declined_; }

private:
    bool declined_ = true;
};
