/*
 * Takes a PIN from a masked field and hands it to the caller once. The OK button leads to
 * accept(), which empties the field, tests the entry and either stores it and ends the dialog or
 * reports the error and stays open. TakePIN is meant for after the dialog has ended, as it looks
 * at the dialog's result. Working copies are overwritten before they are released.
 */
#include "PinEnterDlg.h"

#include "DialogSupport.h"

#include "zorvalis/util/tools.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Overwrites a text's characters before it is dropped.
void Wipe(QString& text)
{
    text.fill(QChar(u'\0'));
    text.clear();
}

} // namespace

PinEnterDlg::PinEnterDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pinDialog"));
    setWindowTitle(tr("Aufforderung zur PIN-Eingabe"));
    // No close box: Escape is the only way out besides OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* group = new QGroupBox(tr("PIN-Eingabe über Tastatur"));
    auto* text = new QLabel(tr("Bitte geben Sie die PIN des Zertifikates über die Tastatur ihres Computers ein."));
    text->setWordWrap(true);
    edit_ = new QLineEdit;
    edit_->setObjectName(QStringLiteral("pinEdit"));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(kMaxLength);
    edit_->setAttribute(Qt::WA_InputMethodEnabled, false);
    auto* form = new QFormLayout;
    form->addRow(tr("PIN:"), edit_);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(text);
    inner->addLayout(form);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &PinEnterDlg::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    edit_->setFocus();
}

PinEnterDlg::~PinEnterDlg() { Forget(); }

void PinEnterDlg::Forget()
{
    // Overwritten first, because clear() only sets the length to zero and leaves the characters in
    // the buffer.
    std::fill(pin_.begin(), pin_.end(), '\0');
    pin_.clear();
    if (edit_ != nullptr) {
        edit_->clear();
    }
}

void PinEnterDlg::accept()
{
    QString entry = edit_->text();
    // The field never keeps an entry once it was read.
    edit_->clear();
    QByteArray bytes = entry.toUtf8();
    Wipe(entry);
    std::string candidate(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bytes.fill('\0');
    // The field limits characters, this test limits UTF-8 bytes: eight letters "ä" pass the field
    // but make 16 bytes and are refused here.
    if (candidate.size() > static_cast<std::size_t>(kMaxLength) || tools::IsNumeric(candidate) == 0) {
        std::fill(candidate.begin(), candidate.end(), '\0');
        QMessageBox box(QMessageBox::Critical, zvdialogs::Msg(10229), zvdialogs::Msg(10228), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("pinNotNumeric"));
        box.exec();
        edit_->setFocus();
        // Returning without QDialog::accept keeps the dialog open for another try, with `pin_`
        // unchanged.
        return;
    }
    std::fill(pin_.begin(), pin_.end(), '\0');
    pin_ = std::move(candidate);
    QDialog::accept();
}

// Any result other than Accepted gives an empty string. Forget runs in either case, so a second
// call returns an empty string too.
std::string PinEnterDlg::TakePIN()
{
    std::string pin;
    if (result() == QDialog::Accepted) {
        pin = pin_;
    }
    Forget();
    return pin;
}
