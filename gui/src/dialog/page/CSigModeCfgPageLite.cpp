/*
 * Offers one signature mode for PDF documents and a single one for all other files, plus the check
 * of new signatures and the hash algorithm. Load shows the stored codes and Save writes the
 * choices back, both only if the configuration has a signature mode object. The single choice for
 * other files stands for three stored modes, so Save treats it differently from the PDF choice.
 */
#include "dialog/page/CSigModeCfgPageLite.h"

#include "dialog/page/CCodeChoice.h"
#include "dialog/page/CSignatureModeConfigPage.h"

#include "zorvalis/config/CConfiguration.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSigModeCfgPageLite");
    return logger;
}

} // namespace

CSigModeCfgPageLite::CSigModeCfgPageLite(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("signatureModeLitePage"));
    // Each entry pairs a label with the code that is stored; the order here affects only the
    // display.
    pdf_ = new CCodeChoice("pdfModeLite", {{tr("Eingebettete PDF-Signatur"), 20},
                                           {tr("Eingebettete, sichtbare PDF-Signatur"), 22},
                                           {tr("Eingebettete PDF-Signatur mit Zeitstempel"), 21},
                                           {tr("S/MIME-kompatible, externe Signatur"), 10},
                                           {tr("Ignorieren"), 0}});
    other_ = new CCodeChoice("otherModeLite", {{tr("S/MIME-kompatible, externe Signatur"), 10}, {tr("Ignorieren"), 0}});
    check_ = new QCheckBox(tr("Integrität jeder erzeugten Signatur verifizieren."));
    check_->setObjectName(QStringLiteral("checkSignature"));
    // Built by the same function the other signature mode page provides, so a change to the
    // algorithms there shows up here as well.
    digest_ = CSignatureModeConfigPage::MakeDigestChoice();

    auto* explanation = new QLabel(tr("Wählen Sie aus, wie der Zorvalis Lite die unterstützen Dokumentenformate "
                                      "verarbeiten soll."));
    explanation->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(tr("PDF-Dokumente:"), pdf_);
    form->addRow(tr("sonstige Binärdateien:"), other_);

    auto* security = new QGroupBox(tr("Sicherheitseinstellungen"));
    auto* securityText = new QLabel(tr("Der Zorvalis Lite kann die Integrität der erzeugten Signaturen sofort nach "
                                       "Signaturerstellung verifizieren. Die Auswahl dieser zusätzlichen "
                                       "Sicherheitsfunktion veringert den Durchsatz der Anwendung um ca. 30%."));
    securityText->setWordWrap(true);
    auto* digestForm = new QFormLayout;
    digestForm->addRow(tr("Verwendung des Hash-Verfahrens:"), digest_);
    auto* securityLayout = new QVBoxLayout(security);
    securityLayout->addWidget(securityText);
    securityLayout->addWidget(check_);
    securityLayout->addLayout(digestForm);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(security);
    layout->addStretch();
}

void CSigModeCfgPageLite::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSigModeCfgPageLite::OnInitDialog()");
    const auto* modes = Config().GetSignatureMode();
    // The digest algorithm is not part of this object, yet it too is neither shown nor saved when
    // the object is missing.
    if (modes == nullptr) {
        return;
    }
    pdf_->Show(modes->GetPDFMode());
    // The one choice stands for the binary mode; the image and XML modes
    // may hold other codes, which only the operator's choice replaces.
    other_->Show(modes->GetBinaryMode());
    check_->setChecked(modes->IsCheckSignature());
    digest_->Show(Config().GetDigestAlgo());
}

void CSigModeCfgPageLite::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSigModeCfgPageLite::OnOK()");
    auto* modes = Config().GetSignatureMode();
    if (modes == nullptr) {
        return;
    }
    // Without a choice the stored code stays; the digest below follows the same rule.
    if (const auto code = pdf_->Chosen()) {
        modes->SetPDFMode(*code);
    }
    if (const auto value = digest_->Chosen()) {
        Config().SetDigestAlgo(*value);
    }
    const auto other = other_->Chosen();
    // The choice must also have been changed. If the binary mode is 10 and the image mode 0, the
    // page shows 10, and a plain OK would otherwise turn the image mode into 10. The PDF mode
    // needs no such test, since it is written back to the one value it was loaded from.
    if (other && other_->Changed()) {
        modes->SetImageMode(*other);
        modes->SetXMLMode(*other);
        modes->SetBinaryMode(*other);
    }
    // A check box has a definite state, so this value is written every time.
    modes->SetCheckSignature(check_->isChecked());
}
