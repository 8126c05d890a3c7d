#include "dialog/page/CPDFSignatureAttributePage.h"

#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CPDFSignatureAttributePage");
    return logger;
}

QLineEdit* TextField(const char* name)
{
    // No input limit: a longer stored text would be cut where it is shown
    // and stored cut on an untouched OK; the length check refuses it instead.
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    return field;
}

} // namespace

QStringList CPDFSignatureAttributePage::PresetReasons()
{
    return {tr("Ich bin Verfasser des Dokuments"),
            tr("Ich bestätige die Richtigkeit und die Integrität des Dokumentes"),
            tr("Ich habe dieses Dokument überarbeitet."), tr("Ich habe Teile des Dokuments überarbeitet."),
            tr("Ich akzeptiere die im Dokument genannten Bedingungen.")};
}

CPDFSignatureAttributePage::CPDFSignatureAttributePage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("pdfAttributePage"));
    auto* explanation = new QLabel(tr("Bei der Erstellung von PDF-Signaturen können den Dokumenten weitere\n"
                                      "Attribute hinzugefügt werden."));
    reason_ = new QComboBox;
    reason_->setObjectName(QStringLiteral("pdfReason"));
    reason_->setEditable(true);
    reason_->setInsertPolicy(QComboBox::NoInsert);
    reason_->addItems(PresetReasons());
    // A typed reason is taken as typed, not completed to a preset.
    reason_->setCompleter(nullptr);
    location_ = TextField("pdfLocation");
    contact_ = TextField("pdfContact");
    contact_->setEnabled(false);
    timestampUrl_ = TextField("timestampUrl");

    auto* fields = new QGroupBox(tr("Unterschriftsfelder für PDF-Unterschriften"));
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->addWidget(new QLabel(tr("Grund der Dokumentenunterzeichnung")));
    fieldsLayout->addWidget(reason_);
    fieldsLayout->addWidget(new QLabel(tr("Ort der Signaturerstellung")));
    fieldsLayout->addWidget(location_);
    fieldsLayout->addWidget(new QLabel(tr("Kontaktinformationen des Unterzeichners")));
    fieldsLayout->addWidget(contact_);

    auto* service = new QGroupBox(tr("Zeitstempelanbieter"));
    auto* serviceText = new QLabel(tr("Geben Sie die Adresse (URL) eines RFC3161-kompatiblen Zeitstempeldienstes an, "
                                      "um PDF-Dokumente mit einem Zeitstempel zu versehen."));
    serviceText->setWordWrap(true);
    auto* serviceLayout = new QVBoxLayout(service);
    serviceLayout->addWidget(serviceText);
    serviceLayout->addWidget(timestampUrl_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(fields);
    layout->addWidget(service);
    layout->addStretch();
}

void CPDFSignatureAttributePage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignatureAttributePage::OnInitDialog()");
    const auto* attributes = Config().GetPDFSignatureAttributes();
    loaded_ = attributes != nullptr;
    if (!loaded_) {
        return;
    }
    // A preset is selected only when it is the stored reason itself; any
    // other reason, an empty one or the beginning of a preset included,
    // shows as typed and is stored as it was.
    const QString reason = zvdialogs::FromStd(attributes->GetReason());
    const int preset = reason_->findText(reason, Qt::MatchExactly | Qt::MatchCaseSensitive);
    reason_->setCurrentIndex(preset);
    reason_->setEditText(reason);
    location_->setText(zvdialogs::FromStd(attributes->GetLocation()));
    contact_->setText(zvdialogs::FromStd(attributes->GetContact()));
    timestampUrl_->setText(zvdialogs::FromStd(attributes->GetTimestampURL()));
}

QWidget* CPDFSignatureAttributePage::Check(QString& message)
{
    if (!loaded_) {
        return nullptr;
    }
    // The box's edit field, so that the refused text is shown selected.
    if (!CSettingsSheet::CheckLength(reason_->lineEdit(), kMaximumLength, message)) {
        return reason_->lineEdit();
    }
    if (!CSettingsSheet::CheckLength(location_, kMaximumLength, message)) {
        return location_;
    }
    // The contact is shown, not edited: it goes back as it was stored and
    // is not checked, since the operator could not correct it.
    if (!CSettingsSheet::CheckLength(timestampUrl_, kMaximumLength, message)) {
        return timestampUrl_;
    }
    return nullptr;
}

void CPDFSignatureAttributePage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignatureAttributePage::OnOK()");
    auto* attributes = Config().GetPDFSignatureAttributes();
    if (!loaded_ || attributes == nullptr) {
        return;
    }
    attributes->SetReason(reason_->currentText().toStdString());
    attributes->SetLocation(location_->text().toStdString());
    attributes->SetContact(contact_->text().toStdString());
    attributes->SetTimestampURL(timestampUrl_->text().toStdString());
}
