/*
 * Builds a settings page around one master switch, useMetafile, to which the other controls are
 * tied. The constructor binds each stored value to a control, creates the labels, sets the two
 * Enable rules and then fills a two-column grid. Load, Check and Save go straight to binding_,
 * which handles the hidden mailer switch along with the visible controls.
 */
#include "dialog/page/CFileStoreMetaPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using zvbinding::Field;
using Zorvalis::Configuration::CConfiguration;
using Zorvalis::Configuration::CFilestoreProperties;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.FilestoreMetaPage");
    return logger;
}

// Shared by the Fields of this page, so their getters and setters all work on the object that
// GetFilestoreProperties yields.
constexpr auto kScanner = &CConfiguration::GetFilestoreProperties;

} // namespace

CFileStoreMetaPage::CFileStoreMetaPage(CSettingsSheet& sheet) : CSettingsPage(sheet), binding_(*this, sheet)
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreMetaPage::CFileStoreMetaPage()");
    setObjectName(QStringLiteral("fileStoreMetaPage"));
    auto* useMetafile = binding_.Check("useMetafile", tr("Auswertung von Meta-Dateien aktivieren"),
                                       Field<bool>(kScanner, &CFilestoreProperties::IsUseMetafile,
                                                   &CFilestoreProperties::SetUseMetafile));
    auto* extension = binding_.Text("metaFileExt", Field<std::string>(kScanner, &CFilestoreProperties::GetMetaFileExt,
                                                                       &CFilestoreProperties::SetMetaFileExt));
    // Bound as plain text and not through Folder, so this path is a bare edit without a browse
    // button beside it.
    auto* folder = binding_.Text("metaFileOutdir", Field<std::string>(kScanner, &CFilestoreProperties::GetMetaFileOutdir,
                                                                       &CFilestoreProperties::SetMetaFileOutdir));
    auto* mailer = binding_.Check("useMailer", tr("automatischen E-Mail-Versand über ZV-Mailer aktivieren"),
                                  Field<bool>(kScanner, &CFilestoreProperties::IsUseMailer,
                                              &CFilestoreProperties::SetUseMailer));
    // A stored format that is neither shows no item and stays as stored
    // unless the operator picks one; the list takes no typed text.
    auto* format = binding_.Choice("metaFileFormat", {{tr("CSV-Format"), 0}, {tr("XML-Format"), 1}},
                                   Field<int>(kScanner, &CFilestoreProperties::GetMetaFileFormat,
                                              &CFilestoreProperties::SetMetaFileFormat));
    auto* mailerSettings = new QPushButton(tr("Einstellungen"));
    mailerSettings->setObjectName(QStringLiteral("mailerSettings"));
    // Hidden explicitly, so Qt does not show the two when the page itself is shown, and their grid
    // rows take no height. The check box remains bound all the same.
    mailer->setVisible(false);
    mailerSettings->setVisible(false);

    auto* extensionLabel = new QLabel(tr("Dateiendung der Steuerdateien:"));
    auto* formatLabel = new QLabel(tr("Format der Steuerdateien:"));
    auto* folderLabel = new QLabel(tr("Ablageverzeichnis Steuerdateien:"));
    // The labels are listed with their fields, so that a field and its caption change state
    // together; they must therefore exist before this call.
    binding_.Enable({useMetafile}, {extension, folder, format, extensionLabel, formatLabel, folderLabel, mailer});
    // The button is tied to two check boxes, and one of them, mailer, is itself tied to
    // useMetafile by the rule above.
    binding_.Enable({useMetafile, mailer}, {mailerSettings});

    auto* group = new QGroupBox(tr("Auswertung von Metadaten"));
    auto* groupLayout = new QGridLayout(group);
    auto* explanation = new QLabel(tr("Diese Option erlaubt Anpassung des Signaturprozesses durch die Verwendung "
                                      "zusätzlicher Steuerungsdateien."));
    // Without wrapping, the whole sentence on one line would set the minimum width of the page.
    explanation->setWordWrap(true);
    groupLayout->addWidget(explanation, 0, 0, 1, 2);
    groupLayout->addWidget(useMetafile, 1, 0, 1, 2);
    groupLayout->addWidget(extensionLabel, 2, 0);
    groupLayout->addWidget(extension, 2, 1);
    groupLayout->addWidget(formatLabel, 3, 0);
    groupLayout->addWidget(format, 3, 1);
    groupLayout->addWidget(folderLabel, 4, 0);
    groupLayout->addWidget(folder, 4, 1);
    groupLayout->addWidget(mailer, 5, 0, 1, 2);
    groupLayout->addWidget(mailerSettings, 6, 0);
    groupLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

CFileStoreMetaPage::~CFileStoreMetaPage() { ZV_TRACE_DEBUG(Logger(), "CFileStoreMetaPage::~CFileStoreMetaPage()"); }

void CFileStoreMetaPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreMetaPage::OnInitDialog().");
    binding_.Load();
}

// The result comes from the binding alone; no rule here links the metafile fields to each other.
QWidget* CFileStoreMetaPage::Check(QString& message) { return binding_.Check(message); }

void CFileStoreMetaPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreMetaPage::OnOK().");
    binding_.Save();
}
