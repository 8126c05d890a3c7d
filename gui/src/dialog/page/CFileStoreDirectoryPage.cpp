/*
 * Builds a settings page whose controls are each tied to a getter and setter pair of the scanner's
 * properties. The constructor first creates the controls through binding_, then ties the backup
 * folder to its switch, and last arranges everything in two groups. The page keeps no values of
 * its own: Load, Check and Save pass the call on to binding_. A new setting therefore needs a
 * bound control and a place in the layout, but no change in those three methods.
 */
#include "dialog/page/CFileStoreDirectoryPage.h"

#include <QCheckBox>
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

// The logger is looked up on first use and kept from then on; C++ makes the initialisation of a
// local static thread-safe.
zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.FilestoreDirPage");
    return logger;
}

// The first step of each Field: it leads from the configuration to the scanner's properties, on
// which the getter and setter then work. auto can deduce the type only while
// GetFilestoreProperties has a single overload.
constexpr auto kScanner = &CConfiguration::GetFilestoreProperties;

} // namespace

CFileStoreDirectoryPage::CFileStoreDirectoryPage(CSettingsSheet& sheet) : CSettingsPage(sheet), binding_(*this, sheet)
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreDirectoryPage::CFileStoreDirectoryPage()");
    setObjectName(QStringLiteral("fileStoreDirectoryPage"));
    // Folder returns several widgets in one result: row goes into the layout, while edit and
    // browse can be addressed separately, as the backup folder needs below.
    const auto input = binding_.Folder("inputDir", tr("Eingangsverzeichnis für Dokumente"), 10273,
                                       Field<std::string>(kScanner, &CFilestoreProperties::GetInputdir,
                                                          &CFilestoreProperties::SetInputdir));
    const auto output = binding_.Folder("outputDir", tr("Ausgabeverzeichnis für erfolgreich signierte Dokumente"), 10275,
                                        Field<std::string>(kScanner, &CFilestoreProperties::GetOutputdir,
                                                           &CFilestoreProperties::SetOutputdir));
    const auto error = binding_.Folder("errorDir", tr("Ausgabeverzeichnis für fehlerhaft signierte Dokumente"), 10272,
                                       Field<std::string>(kScanner, &CFilestoreProperties::GetErrordir,
                                                          &CFilestoreProperties::SetErrordir));
    const auto backup =
        binding_.Folder("backupDir", tr("Verzeichnis für Sicherungskopien der Eingangsdokumente"), 10271,
                        Field<std::string>(kScanner, &CFilestoreProperties::GetBackupdir,
                                           &CFilestoreProperties::SetBackupdir));
    auto* makeBackups = binding_.Check("backupDocuments", tr("Sicherungskopien erzeugen"),
                                       Field<bool>(kScanner, &CFilestoreProperties::IsBackupDocuments,
                                                   &CFilestoreProperties::SetBackupDocuments));
    auto* recursive = binding_.Check("recursiveSearch", tr("Unterverzeichnisse durchsuchen"),
                                     Field<bool>(kScanner, &CFilestoreProperties::IsRecursiveSearch,
                                                 &CFilestoreProperties::SetRecursiveSearch));
    // The extensions are bound without a caption, so their labels are placed beside them in the
    // grid further down.
    auto* detached = binding_.Text("detachedExt", Field<std::string>(kScanner, &CFilestoreProperties::GetPKCS7DetachedExt,
                                                                      &CFilestoreProperties::SetPKCS7DetachedExt));
    auto* embedded = binding_.Text("embeddedExt", Field<std::string>(kScanner, &CFilestoreProperties::GetPKCS7EmbeddedExt,
                                                                      &CFilestoreProperties::SetPKCS7EmbeddedExt));
    // The timestamp extension lives in the applied configuration only; the
    // configuration file does not keep it.
    auto* timestamp = binding_.Text("timestampExt",
                                    Field<std::string>(kScanner, &CFilestoreProperties::GetPKCS7TimestampExt,
                                                       &CFilestoreProperties::SetPKCS7TimestampExt));
    // Only the backup folder depends on a switch; the input, output and error folders are not tied
    // to any. The check box must be created before this call.
    binding_.Enable({makeBackups}, {backup.edit, backup.browse});

    auto* folders = new QGroupBox(tr("Verzeichnisse"));
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->addWidget(input.row);
    folderLayout->addWidget(output.row);
    folderLayout->addWidget(error.row);
    folderLayout->addWidget(makeBackups);
    folderLayout->addWidget(backup.row);
    folderLayout->addWidget(recursive);

    auto* options = new QGroupBox(tr("Erweiterte Optionen"));
    auto* optionLayout = new QGridLayout(options);
    optionLayout->addWidget(new QLabel(tr("Dateierweiterung bei PKCS#7-Signaturen")), 0, 0, 1, 2);
    optionLayout->addWidget(new QLabel(tr("externe Signaturen:")), 1, 0);
    optionLayout->addWidget(detached, 1, 1);
    optionLayout->addWidget(new QLabel(tr("eingebettete Signaturen:")), 2, 0);
    optionLayout->addWidget(embedded, 2, 1);
    optionLayout->addWidget(new QLabel(tr("externe Zeitstempel:")), 3, 0);
    optionLayout->addWidget(timestamp, 3, 1);
    // Column 2 holds no widget and takes the spare width, which keeps the short extension edits
    // from growing with the page.
    optionLayout->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folders);
    layout->addWidget(options);
    layout->addStretch();
}

CFileStoreDirectoryPage::~CFileStoreDirectoryPage()
{
    ZV_TRACE_DEBUG(Logger(), "CFileStoreDirectoryPage::~CFileStoreDirectoryPage()");
}

// Appears in the trace under the name OnInitDialog, as Save does under OnOK.
void CFileStoreDirectoryPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreDirectoryPage::OnInitDialog().");
    binding_.Load();
}

// Hands back the binding's widget and message unchanged; the page adds no check of its own, for
// example across the four folders.
QWidget* CFileStoreDirectoryPage::Check(QString& message) { return binding_.Check(message); }

void CFileStoreDirectoryPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreDirectoryPage::OnOK().");
    binding_.Save();
}
