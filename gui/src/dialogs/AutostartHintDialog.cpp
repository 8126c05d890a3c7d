/*
 * Puts the certificate's details before the operator and takes a yes or no. Both buttons close the
 * dialog through accept(), so the result of exec() does not tell them apart: the caller has to ask
 * IsDeclined(). The flag starts as true and only "Ja" clears it, so that ending the dialog by
 * Escape counts as a refusal.
 */
#include "AutostartHintDialog.h"

#include "DialogSupport.h"

#include <peltoapiext/Certificate.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using zvdialogs::FromStd;
using zvdialogs::LocalTime;

// The certificate is read here only and the labels keep their own texts, so the dialog holds no
// reference to it afterwards. Its issuer is dereferenced without a test and must exist.
CAutostartHintDialog::CAutostartHintDialog(const peltoapi::core::CCertificate& certificate, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("autostartHint"));
    setWindowTitle(tr("Automatischer Start des Signaturvorgangs"));
    // No close box; Escape still ends it, as "Nein".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* intro = new QLabel(tr("Bitte überprüfen Sie, ob das verwendete Zertifikat mit dem konfigurierten "
                                "Autostart-Zertifikat übereinstimmt. Unterbrechen Sie den Signaturvorgang, wenn "
                                "Sie Zweifel an der Übereinstimmung haben."));
    intro->setWordWrap(true);
    auto* group = new QGroupBox(tr("Angaben zum Zertifikat"));
    auto* form = new QFormLayout(group);
    // Adds one row to the form. The value can be marked with the mouse, so that a serial number or
    // fingerprint can be copied for comparison; the object name lets the label be found by
    // findChild.
    const auto field = [form](const QString& label, const QString& value, const char* name) {
        auto* text = new QLabel(value);
        text->setObjectName(QLatin1String(name));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    field(tr("Inhaber:"), FromStd(certificate.getDisplayname()), "holder");
    field(tr("Herausgeber:"), FromStd(certificate.getIssuer()->getCommonName()), "issuer");
    field(tr("Seriennummer:"), FromStd(certificate.getSerialNumber()), "serial");
    field(tr("Fingerprint:"), FromStd(certificate.getFingerprint()), "fingerprint");
    // Validity is shown to the minute, for example 01.02.2030 08:30.
    field(tr("gültig von:"), LocalTime(certificate.getValidFrom(), "%d.%m.%Y %H:%M"), "validFrom");
    field(tr("gültig bis:"), LocalTime(certificate.getValidTo(), "%d.%m.%Y %H:%M"), "validTo");
    auto* question = new QLabel(tr("Stimmt das angezeigte Zertifikat mit dem konfigurierten Autostart-Zertifikat\n"
                                   "überein? Wollen Sie den Signaturvorgang starten?"));
    auto* yes = new QPushButton(tr("Ja"));
    yes->setObjectName(QStringLiteral("yesButton"));
    auto* no = new QPushButton(tr("Nein"));
    no->setObjectName(QStringLiteral("noButton"));
    connect(yes, &QPushButton::clicked, this, [this] {
        declined_ = false;
        QDialog::accept();
    });
    // Sets the flag explicitly, although it is already true unless "Ja" was clicked.
    connect(no, &QPushButton::clicked, this, [this] {
        declined_ = true;
        QDialog::accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(group);
    layout->addWidget(question);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}
