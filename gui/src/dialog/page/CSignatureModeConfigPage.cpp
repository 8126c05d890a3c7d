/*
 * Builds the page on which the signing mode of PDF, image, XML and other files, the check after
 * signing and the digest algorithm are chosen. Each list pairs a label with a numeric code, and
 * the lists exchange codes, not positions or labels, with the configuration. Load hands the stored
 * codes to the lists; Save asks each list for its code and writes back those it gets. The modes
 * and the check flag belong to the signature mode object, while the digest is read from and
 * written to the configuration itself.
 */
#include "dialog/page/CSignatureModeConfigPage.h"

#include "dialog/page/CCodeChoice.h"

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
    // Fetched on the first call and kept for the rest of the run, so later trace lines reuse the
    // same logger.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSignatureModeConfigPage");
    return logger;
}

// The six items of the XML and of the binary list.
std::vector<std::pair<QString, int>> OtherFileItems()
{
    // A free function has no tr() of its own; going through the class keeps these labels in the
    // same translation context as the page's other texts. The number beside a label is the code
    // that is stored, so a label can be reworded but its number must stay.
    return {{CSignatureModeConfigPage::tr("externe PKCS#7-Signatur"), 10},
            {CSignatureModeConfigPage::tr("eingebettete PKCS#7-Signatur"), 11},
            {CSignatureModeConfigPage::tr("RFC3161 Zeitstempel"), 50},
            {CSignatureModeConfigPage::tr("Ignorieren"), 0},
            {CSignatureModeConfigPage::tr("Verschieben"), 60},
            {CSignatureModeConfigPage::tr("Kopieren"), 61}};
}

} // namespace

CCodeChoice* CSignatureModeConfigPage::MakeDigestChoice()
{
    // The names of the algorithms are the same in every language and therefore bypass tr(). It is
    // static, so a caller needs no page object, and each call returns a new list that the caller
    // has to place in a layout.
    return new CCodeChoice("digestAlgo", {{QStringLiteral("SHA-1"), 0},
                                          {QStringLiteral("SHA-256"), 1},
                                          {QStringLiteral("SHA-384"), 2},
                                          {QStringLiteral("SHA-512"), 3},
                                          {QStringLiteral("RIPEMD-160"), 4}});
}

CSignatureModeConfigPage::CSignatureModeConfigPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("signatureModePage"));
    // The order is that of the display, not of the codes: code 21 stands at position 2, behind 20
    // and 22. Codes 10, 11, 50, 0, 60 and 61 recur in the other mode lists, while 20 to 23 are
    // offered for PDF alone.
    pdf_ = new CCodeChoice("pdfMode", {{tr("Eingebettete PDF-Signatur"), 20},
                                       {tr("Eingebettete, sichtbare PDF-Signatur"), 22},
                                       {tr("Eingebettete PDF-Signatur mit Zeitstempel"), 21},
                                       {tr("sichtbare Eingebettete PDF-Signatur mit Zeitstempel"), 23},
                                       {tr("S/MIME-kompatible, externe PKCS#7-Signatur"), 10},
                                       {tr("eingebettete PKCS#7-Signatur"), 11},
                                       {tr("RFC3161 Zeitstempel"), 50},
                                       {tr("Ignorieren"), 0},
                                       {tr("Verschieben"), 60},
                                       {tr("Kopieren"), 61}});
    // Codes 40, 70 and 71 are offered for images alone; a new item needs a code that is unique
    // within its list, or a stored code could no longer be told apart.
    image_ = new CCodeChoice("imageMode", {{tr("Umwandlung in signiertes PDF-Dokument"), 40},
                                           {tr("externe PKCS#7-Signatur"), 10},
                                           {tr("eingebettete PKCS#7-Signatur"), 11},
                                           {tr("RFC3161 Zeitstempel"), 50},
                                           {tr("eingebettete TIFF-Signatur"), 70},
                                           {tr("eingebettete TIFF-Signatur mit Zeitstempel"), 71},
                                           {tr("Ignorieren"), 0},
                                           {tr("Verschieben"), 60},
                                           {tr("Kopieren"), 61}});
    xml_ = new CCodeChoice("xmlMode", OtherFileItems());
    binary_ = new CCodeChoice("binaryMode", OtherFileItems());
    check_ = new QCheckBox(tr("Integritätsprüfung nach Signaturerstellung"));
    check_->setObjectName(QStringLiteral("checkSignature"));
    digest_ = MakeDigestChoice();

    auto* modes = new QGroupBox(tr("Art der Signaturerstellung"));
    auto* explanation = new QLabel(tr("Wählen Sie aus, wie Zorvalis die verschiedenen Formate signieren soll."));
    explanation->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(tr("PDF-Dokumente:"), pdf_);
    form->addRow(tr("Image-Dateien (TIFF/JPEG)"), image_);
    form->addRow(tr("XML-Dokumente:"), xml_);
    form->addRow(tr("sonstige Binärdateien:"), binary_);
    auto* modesLayout = new QVBoxLayout(modes);
    modesLayout->addWidget(explanation);
    // The lists were created without a parent. Adding the form to the group's layout makes them
    // children of the group box, which then deletes them together with the page.
    modesLayout->addLayout(form);
    modesLayout->addWidget(check_);

    auto* security = new QGroupBox(tr("Sicherheitseinstellungen"));
    auto* securityLayout = new QFormLayout(security);
    securityLayout->addRow(tr("Verwendung des Hash-Verfahrens:"), digest_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modes);
    layout->addWidget(security);
    layout->addStretch();
}

// Without a signature mode object the whole page stays as built, the digest list included,
// although the digest does not come from that object. The trace text names OnInitDialog, so that
// is the word to look for in a log.
void CSignatureModeConfigPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSignatureModeConfigPage::OnInitDialog()");
    const auto* modes = Config().GetSignatureMode();
    if (modes == nullptr) {
        return;
    }
    pdf_->Show(modes->GetPDFMode());
    image_->Show(modes->GetImageMode());
    xml_->Show(modes->GetXMLMode());
    binary_->Show(modes->GetBinaryMode());
    check_->setChecked(modes->IsCheckSignature());
    digest_->Show(Config().GetDigestAlgo());
}

// Mirrors Load: with no signature mode object nothing is written, not even the digest. Each list
// is handled on its own, so one without a selection does not keep the others from being stored.
void CSignatureModeConfigPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSignatureModeConfigPage::OnOK()");
    auto* modes = Config().GetSignatureMode();
    if (modes == nullptr) {
        return;
    }
    // A list without a selection holds a stored code no item maps: it stays.
    if (const auto code = pdf_->Chosen()) {
        modes->SetPDFMode(*code);
    }
    if (const auto code = image_->Chosen()) {
        modes->SetImageMode(*code);
    }
    if (const auto code = xml_->Chosen()) {
        modes->SetXMLMode(*code);
    }
    if (const auto code = binary_->Chosen()) {
        modes->SetBinaryMode(*code);
    }
    // The value goes to the configuration, not to the mode object, just as Load reads it. Choosing
    // SHA-384, for example, passes 2 to SetDigestAlgo.
    if (const auto value = digest_->Chosen()) {
        Config().SetDigestAlgo(*value);
    }
    // A check box has no state for "unknown", so unlike the lists it is written unconditionally.
    modes->SetCheckSignature(check_->isChecked());
}
