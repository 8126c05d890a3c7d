/*
 * Lets the operator choose one of eight operation modes, read its description and open that mode's
 * settings sheet, and set three certificate and timestamp options. The list position is the mode
 * number itself, so it picks the description, tells the factory which sheet to open and is the
 * value stored. Load and Save move the values between the controls and the sheet's configuration
 * copy. The settings button joins the two: shown pages are saved, the nested sheet runs, and the
 * pages load again if it reports a change.
 */
#include "dialog/page/CAppModeConfigPage.h"

#include "dialog/CSettingsDialogFactory.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <array>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CAppModeConfigPage");
    return logger;
}

// List position = operation mode.
constexpr std::array<unsigned int, 8> kDescriptions{10068, 10069, 10072, 10071, 10067, 10070, 10996, 11021};

} // namespace

// Zero can mark "outside" because no table entry is zero; Load relies on this to recognise a
// stored mode that the list does not have. Position 2 gives 10072, while -1 (no selection) and 8
// give 0.
unsigned int CAppModeConfigPage::DescriptionOf(int position)
{
    return position >= 0 && position < static_cast<int>(kDescriptions.size())
               ? kDescriptions[static_cast<std::size_t>(position)]
               : 0;
}

CAppModeConfigPage::CAppModeConfigPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("appModePage"));
    auto* group = new QGroupBox(tr("Betriebsmodus"));
    auto* prompt = new QLabel(tr("Bitte wählen Sie eine Schnittstelle für die Übernahme zu signierender  Dokumente aus:"));
    prompt->setWordWrap(true);
    modes_ = new QComboBox;
    modes_->setObjectName(QStringLiteral("operationMode"));
    // The order must stay that of kDescriptions and of the mode numbers, because the position is
    // stored as the mode.
    modes_->addItems({tr("Verzeichnisüberwachung"), tr("Kofax Textplus Konnector"), tr("Webservice Konnektor"),
                      tr("SMTP Konnektor"), tr("ZorvalisPro Knoten"), tr("Netzwerk Konnektor"),
                      tr("Kodak Capture Pro Konnektor"), tr("Capture XML Konnektor")});
    description_ = new QPlainTextEdit;
    description_->setObjectName(QStringLiteral("modeDescription"));
    description_->setReadOnly(true);
    settings_ = new QPushButton(tr("Einstellungen"));
    settings_->setObjectName(QStringLiteral("modeSettings"));
    auto* row = new QHBoxLayout;
    row->addWidget(modes_, 1);
    row->addWidget(settings_);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(prompt);
    groupLayout->addLayout(row);
    groupLayout->addWidget(new QLabel(tr("Schnittstellenbeschreibung:")));
    groupLayout->addWidget(description_);

    qualifiedOnly_ = new QCheckBox(tr("Nur qualifizierte Zertifikate zur Auswahl anbieten."));
    qualifiedOnly_->setObjectName(QStringLiteral("qualifiedOnly"));
    timestamp_ = new QCheckBox(tr("Zeitstempelfunktion erlauben."));
    timestamp_->setObjectName(QStringLiteral("timestampFunction"));
    autoSelect_ = new QCheckBox(tr("Zertifikat automatisch auswählen, wenn nur eins zur Auswahl steht."));
    autoSelect_->setObjectName(QStringLiteral("autoSelectSingle"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(qualifiedOnly_);
    layout->addWidget(timestamp_);
    layout->addWidget(autoSelect_);
    layout->addStretch();

    connect(modes_, &QComboBox::currentIndexChanged, this, &CAppModeConfigPage::ShowDescription);
    connect(settings_, &QPushButton::clicked, this, &CAppModeConfigPage::OnBnClickedSettings);
}

void CAppModeConfigPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAppModeConfigPage::OnInitDialog()");
    const int mode = Config().GetOperationMode();
    // A mode without a description, such as 9, is shown as position 0. The position is kept for
    // the comparison in Save.
    loadedPosition_ = DescriptionOf(mode) != 0 ? mode : 0;
    modes_->setCurrentIndex(loadedPosition_);
    qualifiedOnly_->setChecked(Config().IsDisplayQualifiedCertsOnly());
    timestamp_->setChecked(Config().IsEnableTimestampFunction());
    autoSelect_->setChecked(Config().IsAutoSelectSingleCert());
    // Called directly because setCurrentIndex sends no signal when the index stays the same: the
    // filled list already stands at 0, so mode 0 would leave the description empty.
    ShowDescription();
}

void CAppModeConfigPage::ShowDescription()
{
    const unsigned int message = DescriptionOf(modes_->currentIndex());
    description_->setPlainText(message != 0 ? zvdialogs::Msg(message) : QString());
}

void CAppModeConfigPage::OnBnClickedSettings()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAppModeConfigPage::OnBnClickedSettings()");
    // Taken before the reload below can move the list. No selection counts as mode 0, as in Save.
    const int mode = modes_->currentIndex() < 0 ? 0 : modes_->currentIndex();
    // The mode's sheet starts from what the operator sees on every tab and
    // replaces every descriptor of the copy on its OK.
    if (!Sheet().SaveShownPages()) {
        return;
    }
    if (CSettingsDialogFactory().EditModuleSettings(&Sheet(), mode, &Config())) {
        Sheet().ReloadShownPages();
    }
    // The reload sets the list from the copy, so the mode whose button was pressed is selected
    // again.
    modes_->setCurrentIndex(mode);
}

void CAppModeConfigPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CAppModeConfigPage::OnOK()");
    // A stored mode outside the list stays unless the operator picks one.
    const int position = modes_->currentIndex() < 0 ? 0 : modes_->currentIndex();
    // With a stored mode of 9, Load shows and remembers position 0; an untouched list then
    // compares 0 with 0 and the 9 stays. Picking position 3 stores 3.
    if (position != loadedPosition_) {
        Config().SetOperationMode(position);
    }
    Config().SetDisplayQualifiedCertsOnly(qualifiedOnly_->isChecked());
    Config().SetEnableTimestampFunction(timestamp_->isChecked());
    Config().SetAutoSelectSingleCert(autoSelect_->isChecked());
}
