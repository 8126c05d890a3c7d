/*
 * Builds the settings pages of three capture connectors from three shared templates: index
 * folders, document folders, and review with priorities. A traits type for each descriptor
 * supplies the accessors and texts that differ, and compile-time branches add or drop the controls
 * only some connectors have. Each page class is a thin constructor that names itself and runs one
 * builder, which creates its controls through the page's binding. From then on the common base
 * class handles loading, checking and saving by passing the call to that binding, so a new setting
 * needs only a line in a builder.
 */
#include "dialog/page/CCapturePages.h"

#include "zorvalis/config/CConfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <initializer_list>
#include <type_traits>

using Zorvalis::Configuration::CConfiguration;
using Zorvalis::Configuration::CKodakEngineDescriptor;
using Zorvalis::Configuration::CKofaxEngineDescriptor;
using Zorvalis::Configuration::CKofaxXmlEngineDescriptor;
using zvbinding::Field;

namespace {

// The pages share one translation context: the builder writes their texts.
QString Tr(const char* source) { return QCoreApplication::translate("CCapturePages", source); }

// What sets the connectors apart, by descriptor type. The index folders and
// the two polling intervals are those of the Kofax text-index connector,
// which Capture XML shares; Kodak names its document folders differently
// and has one interval.
template <class Descriptor>
struct Connector;

// The Kofax text-index connector. Its index accessors are not listed here because Capture XML has
// them under the same names, so the index builder takes them straight from the descriptor type.
template <>
struct Connector<CKofaxEngineDescriptor> {
    // A pointer to the getter rather than a descriptor: a nested sheet's OK replaces the
    // descriptors, so each use has to fetch the current one.
    static constexpr auto fetch = &CConfiguration::GetKofaxEngineDescriptor;
    // Decides at compile time whether the builders add the XPath fields, the first and last
    // document checks, the internal viewer and the session group.
    static constexpr bool capture = false;
    // The macro only marks the text for the translation tools and leaves the literal unchanged; Tr
    // translates it when a page is built. Both must name the same context, or the lookup would not
    // find the text.
    static constexpr const char* places = QT_TRANSLATE_NOOP("CCapturePages", "Ablageorte für Kofax Textplus");
    static constexpr const char* indexInput =
        QT_TRANSLATE_NOOP("CCapturePages", "Eingangsverzeichnis Kofax-Indexdateien");
    static constexpr const char* priorities = QT_TRANSLATE_NOOP("CCapturePages", "Prioritätsvorgaben für Kofax-Modul");
    // Accessor pairs under neutral names let one document builder serve connectors whose methods
    // are named differently. Getter and setter of a pair must belong to the same folder, since a
    // page loads with one and saves with the other.
    static constexpr auto docIn = &CKofaxEngineDescriptor::GetDocSrcDir;
    static constexpr auto setDocIn = &CKofaxEngineDescriptor::SetDocSrcDir;
    static constexpr auto docOut = &CKofaxEngineDescriptor::GetDocOutDir;
    static constexpr auto setDocOut = &CKofaxEngineDescriptor::SetDocOutDir;
    static constexpr auto docErr = &CKofaxEngineDescriptor::GetDocErrDir;
    static constexpr auto setDocErr = &CKofaxEngineDescriptor::SetDocErrDir;
    static constexpr auto docBkup = &CKofaxEngineDescriptor::GetDocBkupDir;
    static constexpr auto setDocBkup = &CKofaxEngineDescriptor::SetDocBkupDir;
};

// Capture XML repeats the Kofax accessor names, but a pointer to member is tied to its class, so
// the pairs have to be listed again for this descriptor.
template <>
struct Connector<CKofaxXmlEngineDescriptor> {
    static constexpr auto fetch = &CConfiguration::GetKofaxXmlEngineDescriptor;
    // Switches on the extra controls in the index and settings builders; the document builder does
    // not look at it.
    static constexpr bool capture = true;
    static constexpr const char* places = QT_TRANSLATE_NOOP("CCapturePages", "Ablageorte für Capture XML");
    static constexpr const char* indexInput = QT_TRANSLATE_NOOP("CCapturePages", "Eingangsverzeichnis XML-Indexdateien");
    static constexpr const char* priorities =
        QT_TRANSLATE_NOOP("CCapturePages", "Prioritätsvorgaben für Capture-XML-Modul");
    static constexpr auto docIn = &CKofaxXmlEngineDescriptor::GetDocSrcDir;
    static constexpr auto setDocIn = &CKofaxXmlEngineDescriptor::SetDocSrcDir;
    static constexpr auto docOut = &CKofaxXmlEngineDescriptor::GetDocOutDir;
    static constexpr auto setDocOut = &CKofaxXmlEngineDescriptor::SetDocOutDir;
    static constexpr auto docErr = &CKofaxXmlEngineDescriptor::GetDocErrDir;
    static constexpr auto setDocErr = &CKofaxXmlEngineDescriptor::SetDocErrDir;
    static constexpr auto docBkup = &CKofaxXmlEngineDescriptor::GetDocBkupDir;
    static constexpr auto setDocBkup = &CKofaxXmlEngineDescriptor::SetDocBkupDir;
};

// There is no indexInput text here, so BuildIndexPage does not compile for this descriptor. The
// document and settings builders do not use it.
template <>
struct Connector<CKodakEngineDescriptor> {
    static constexpr auto fetch = &CConfiguration::GetKodakEngineDescriptor;
    static constexpr bool capture = false;
    static constexpr const char* places = QT_TRANSLATE_NOOP("CCapturePages", "Ablageorte für Kodak Capture Pro");
    static constexpr const char* priorities = QT_TRANSLATE_NOOP("CCapturePages", "Prioritätsvorgaben für Kodak-Modul");
    // The input, error and backup folders have other method names than in the Kofax types; only
    // the pairs listed here hide that from the document builder.
    static constexpr auto docIn = &CKodakEngineDescriptor::GetDocInDir;
    static constexpr auto setDocIn = &CKodakEngineDescriptor::SetDocInDir;
    static constexpr auto docOut = &CKodakEngineDescriptor::GetDocOutDir;
    static constexpr auto setDocOut = &CKodakEngineDescriptor::SetDocOutDir;
    static constexpr auto docErr = &CKodakEngineDescriptor::GetDocErrorDir;
    static constexpr auto setDocErr = &CKodakEngineDescriptor::SetDocErrorDir;
    static constexpr auto docBkup = &CKodakEngineDescriptor::GetDocBackupDir;
    static constexpr auto setDocBkup = &CKodakEngineDescriptor::SetDocBackupDir;
};

// Used as a condition of if constexpr, where the branch not taken is dropped for that descriptor.
// This is how Kodak gets by without index and document priorities, and the others without a single
// priority.
template <class Descriptor>
constexpr bool kKodak = std::is_same_v<Descriptor, CKodakEngineDescriptor>;

QLabel* WrappedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Comes last in a builder that has one group. It installs the page's own layout, which also makes
// the group a child of the page; a widget takes only one layout, so a page may go through here
// once.
void Finish(CCapturePage& page, QGroupBox* group)
{
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(group);
    layout->addStretch();
}

// Index folders, error strategy, index backup (and for Capture XML the two
// XPath expressions, taken as typed).
template <class Descriptor>
void BuildIndexPage(CCapturePage& page)
{
    using C = Connector<Descriptor>;
    using D = Descriptor;
    // The page's Load, Check and Save go through this binding alone. A control that holds a
    // setting must therefore be created by it, while plain labels and groups need not be.
    auto& binding = page.Binding();
    auto* group = new QGroupBox(Tr(C::places));
    auto* layout = new QVBoxLayout(group);
    // Each folder entry joins an object name, a label, a number and a field made of the fetch
    // pointer with its getter and setter. Only the finished row goes into the layout here.
    layout->addWidget(binding
                          .Folder("idxSrcDir", Tr(C::indexInput), 10268,
                                  Field<std::string>(C::fetch, &D::GetIdxSrcDir, &D::SetIdxSrcDir))
                          .row);
    layout->addWidget(binding
                          .Folder("idxSpoolDir", Tr("Verzeichnis für Zwischenspeicherung offener Stapel"), 10270,
                                  Field<std::string>(C::fetch, &D::GetIdxSpoolDir, &D::SetIdxSpoolDir))
                          .row);
    layout->addWidget(binding
                          .Folder("idxOutDir", Tr("Ablageverzeichnis für erfolgreich verarbeitete Indexdateien"),
                                  10269, Field<std::string>(C::fetch, &D::GetIdxOutDir, &D::SetIdxOutDir))
                          .row);
    layout->addWidget(binding
                          .Folder("idxErrDir", Tr("Ablageverzeichnis für fehlerhaft verarbeitete Indexdateien"),
                                  10267, Field<std::string>(C::fetch, &D::GetIdxErrDir, &D::SetIdxErrDir))
                          .row);

    // The file knows these two codes only and writes any other as the whole
    // batch, so another code shows as that item.
    auto* strategy = binding.Choice("errorStrategy",
                                    {{Tr("Gesamten Stapel aussortieren"), 0},
                                     {Tr("Nur das betroffene Dokument aussortieren."), 1}},
                                    Field<int>(C::fetch, &D::GetErrorStrategy, &D::SetErrorStrategy), 0);
    auto* strategyRow = new QHBoxLayout;
    strategyRow->addWidget(new QLabel(Tr("Beim Auftreten von Signaturfehlern:")));
    strategyRow->addWidget(strategy, 1);
    layout->addLayout(strategyRow);

    auto* backup = binding.Check("backupIndex", Tr("Sicherungskopie der Indexdateien in folgendem Verzeichnis anlegen"),
                                 Field<bool>(C::fetch, &D::IsBackupIndex, &D::SetBackupIndex));
    // The label is empty because the check box above already names the folder.
    const auto backupFolder = binding.Folder("idxBkupDir", QString(), 10266,
                                             Field<std::string>(C::fetch, &D::GetIdxBkupDir, &D::SetIdxBkupDir));
    layout->addWidget(backup);
    layout->addWidget(backupFolder.row);
    // The folder can be edited only while the backup is switched on. The label is left out, unlike
    // on the document page, because it has no text here.
    binding.Enable({backup}, {backupFolder.edit, backupFolder.browse});

    // Dropped at compile time for the Kofax text-index connector, whose descriptor therefore needs
    // no XPath accessors.
    if constexpr (C::capture) {
        layout->addWidget(new QLabel(Tr("X-Path der Batch-Id")));
        layout->addWidget(binding.Text("xpathBatch", Field<std::string>(C::fetch, &D::GetXpathBatch, &D::SetXpathBatch)));
        layout->addWidget(new QLabel(Tr("X-Path der Dokumenten-Id")));
        layout->addWidget(binding.Text("xpathDoc", Field<std::string>(C::fetch, &D::GetXpathDoc, &D::SetXpathDoc)));
    }
    Finish(page, group);
}

// Document folders and the document backup.
template <class Descriptor>
void BuildDocumentPage(CCapturePage& page)
{
    using C = Connector<Descriptor>;
    // Serves all three connectors, since the folder accessors come from the traits and not from
    // the descriptor's own names.
    auto& binding = page.Binding();
    auto* group = new QGroupBox(Tr(C::places));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(binding
                          .Folder("docSrcDir", Tr("Eingangsverzeichnis Scan-Dokumente"), 10264,
                                  Field<std::string>(C::fetch, C::docIn, C::setDocIn))
                          .row);
    layout->addWidget(binding
                          .Folder("docOutDir", Tr("Ablageverzeichnis für erfolgreich signierte Dokumente"), 10265,
                                  Field<std::string>(C::fetch, C::docOut, C::setDocOut))
                          .row);
    layout->addWidget(binding
                          .Folder("docErrDir", Tr("Ablageverzeichnis für fehlerhaft signierte Dokumente"), 10263,
                                  Field<std::string>(C::fetch, C::docErr, C::setDocErr))
                          .row);
    // The backup switch has the same method names in all three descriptors, so it is taken from
    // the type directly and needs no entry in the traits.
    auto* backup = binding.Check("backupDocuments", Tr("Sicherungskopie vor Anbringen der Signatur erzeugen."),
                                 Field<bool>(C::fetch, &Descriptor::IsBackupEnabled, &Descriptor::SetEnableBackup));
    const auto backupFolder = binding.Folder("docBkupDir", Tr("Ablageverzeichnis für Sicherungskopie"), 10262,
                                             Field<std::string>(C::fetch, C::docBkup, C::setDocBkup));
    layout->addWidget(backup);
    layout->addWidget(backupFolder.row);
    // Here the label has a text of its own, so it is greyed out together with the field and the
    // button.
    binding.Enable({backup}, {backupFolder.label, backupFolder.edit, backupFolder.browse});
    Finish(page, group);
}

// Sample review, the document types, and the polling intervals.
template <class Descriptor>
void BuildSettingsPage(CCapturePage& page)
{
    using C = Connector<Descriptor>;
    using D = Descriptor;
    auto& binding = page.Binding();

    auto* review = binding.Check("review", Tr("Stichprobenprüfung der gescannten Dokumente aktivieren"),
                                 Field<bool>(C::fetch, &D::IsReviewEnabled, &D::SetReviewEnabled));
    auto* description = WrappedLabel(
        Tr("Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit der konfigurierten "
           "Wahrscheinlichkeit für eine Überprüfung durch den Operator ausgewählt."));
    auto* atLeast = new QLabel(Tr("Mindestens"));
    // The value is a percentage, so the field accepts 0 to 100.
    auto* probability =
        binding.Number("probability", 0, 100, Field<int>(C::fetch, &D::GetProbability, &D::SetProbability));
    auto* probabilityRow = new QHBoxLayout;
    probabilityRow->addWidget(atLeast);
    probabilityRow->addWidget(probability);
    probabilityRow->addWidget(new QLabel(Tr("% der gescannten Dokumente prüfen.")));
    probabilityRow->addStretch();
    // Only the wording depends on the connector. The same flag is stored, but for Kodak it stands
    // for the first and the last document, for the others for at least one document per batch.
    auto* everyBatch =
        binding.Check("checkEveryBatch",
                      kKodak<D> ? Tr("Das erste und das letzte Dokument des Stapels überprüfen.")
                                : Tr("Mindestens ein Dokument jedes Stapels überprüfen."),
                      Field<bool>(C::fetch, &D::IsCheckEveryBatch, &D::SetCheckEveryBatch));

    auto* group = new QGroupBox(Tr("Überprüfung zu signierender Dokumente"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(review);
    layout->addWidget(description);
    layout->addLayout(probabilityRow);
    layout->addWidget(everyBatch);
    // Collects what makes sense only while the review is on. The list grows along with the
    // optional controls below, so a new dependent control has to be added before the Enable call.
    std::vector<QWidget*> dependents{description, atLeast, probability, everyBatch};
    if constexpr (C::capture) {
        auto* first = binding.Check("reviewFirst", Tr("Das erste Dokument jedes Stapels überprüfen."),
                                    Field<bool>(C::fetch, &D::IsReviewFirstDocEnabled, &D::SetReviewFirstEnabled));
        auto* last = binding.Check("reviewLast", Tr("Das letzte Dokument jedes Stapels überprüfen."),
                                   Field<bool>(C::fetch, &D::IsReviewLastDocEnabled, &D::SetReviewLastEnabled));
        layout->addWidget(first);
        layout->addWidget(last);
        // These two exist only in this branch, so they join the list here, while their pointers
        // are in scope.
        dependents.insert(dependents.end(), {first, last});
    }
    auto* open = binding.Check("openDocuments", Tr("Automatisches Öffnen konfigurierter Dokumententypen zulassen."),
                               Field<bool>(C::fetch, &D::IsOpenDocuments, &D::SetOpenDocuments));
    // The shared list dialog over this connector's own list (without a
    // descriptor the button opens nothing).
    auto* doctypes =
        binding.DoctypesButton("doctypes", Tr("Dokumententypen konfigurieren"), zvbinding::Doctypes(C::fetch));
    auto* doctypesRow = new QHBoxLayout;
    doctypesRow->addWidget(doctypes);
    doctypesRow->addStretch();
    layout->addWidget(open);
    layout->addLayout(doctypesRow);
    // Opening documents belongs to the review as well, so its check box and the button for the
    // document types follow the same switch.
    dependents.insert(dependents.end(), {open, doctypes});
    if constexpr (C::capture) {
        auto* viewer = binding.Check("internalViewer", Tr("Für PDF-Dokumente den internen Betrachter verwenden."),
                                     Field<bool>(C::fetch, &D::IsUseInternalPDFViewer, &D::SetUseInternalPDFViewer));
        layout->addWidget(viewer);
        dependents.push_back(viewer);
    }
    // These controls are created directly and not through the binding, so loading and saving pass
    // them by and no setting stands behind them.
    if constexpr (kKodak<D>) {
        // The connector offers no TIFF check: the controls show that it is
        // off and cannot be switched on.
        auto* tiffCheck = new QCheckBox(Tr("Nach der Batcherstellung, das Vorhandensein zugehöriger Tiffs überprüfen."));
        tiffCheck->setObjectName(QStringLiteral("tiffCheck"));
        auto* tiffAbort = new QLineEdit;
        tiffAbort->setObjectName(QStringLiteral("tiffCheckAbort"));
        tiffAbort->setMaximumWidth(90);
        auto* tiffRow = new QHBoxLayout;
        auto* after = new QLabel(Tr("Nach"));
        auto* failed = new QLabel(Tr("erfolglosen Tiff Datei Überprüfungen Bearbeitung abbrechen."));
        tiffRow->addWidget(after);
        tiffRow->addWidget(tiffAbort);
        tiffRow->addWidget(failed);
        tiffRow->addStretch();
        // The element type is spelled out because a check box, a line edit and labels have
        // different pointer types, from which no common type would be deduced.
        for (QWidget* widget : std::initializer_list<QWidget*>{tiffCheck, tiffAbort, after, failed}) {
            widget->setEnabled(false);
            widget->setToolTip(Tr("Diese Prüfung bietet der Konnektor nicht an."));
        }
        layout->addWidget(tiffCheck);
        layout->addLayout(tiffRow);
    }
    // Must follow the last addition to the list. By then it holds six controls for Kofax and Kodak
    // and nine for Capture XML, which adds the first, last and viewer check boxes.
    binding.Enable({review}, dependents);

    // The priorities are not among the dependents, so they stay usable with the review switched
    // off.
    auto* priorities = new QGroupBox(Tr(C::priorities));
    auto* slidersRow = new QHBoxLayout(priorities);
    // Kodak has one value, the others one for index files and one for documents. The names in each
    // branch exist only in the matching descriptors, so an ordinary if would not compile.
    if constexpr (kKodak<D>) {
        slidersRow->addWidget(binding.Slider("priority", 10999, Field<int>(C::fetch, &D::GetPriority, &D::SetPriority)).row);
    } else {
        slidersRow->addWidget(
            binding.Slider("idxPriority", 10187, Field<int>(C::fetch, &D::GetIdxPriority, &D::SetIdxPriority)).row);
        slidersRow->addWidget(
            binding.Slider("docPriority", 10181, Field<int>(C::fetch, &D::GetDocPriority, &D::SetDocPriority)).row);
    }

    // Finish is not used here because it takes a single group, while this page has two, or three
    // with the session group of Capture XML.
    auto* pageLayout = new QVBoxLayout(&page);
    pageLayout->addWidget(group);
    pageLayout->addWidget(priorities);
    // Kept outside the review group and its dependents, so ending the session after an index file
    // can be set whether or not documents are reviewed.
    if constexpr (C::capture) {
        auto* session = new QGroupBox(Tr("Signatursitzung"));
        auto* sessionLayout = new QVBoxLayout(session);
        sessionLayout->addWidget(
            binding.Check("stopAfterIndex", Tr("Signatursitzung nach verarbeiteter Indexdatei beenden."),
                          Field<bool>(C::fetch, &D::IsStopAfterIndex, &D::SetStopAfterIndex)));
        pageLayout->addWidget(session);
    }
    pageLayout->addStretch();
}

} // namespace

// Runs before the constructor body of the derived page, so the binding is ready when the builder
// asks for it. The two names let the shared methods log as the concrete page.
CCapturePage::CCapturePage(CSettingsSheet& sheet, const char* className, const char* loggerName)
    : CSettingsPage(sheet), binding_(*this, sheet), className_(className), loggerName_(loggerName)
{
    // The logger is looked up by name because one base class serves pages that each have their
    // own; a static logger would stay with the first page.
    ZV_TRACE_DEBUG(zv::trace::getLogger(loggerName_), "entering " << className_ << "::ctor");
}

void CCapturePage::Load()
{
    ZV_TRACE_DEBUG(zv::trace::getLogger(loggerName_), "entering " << className_ << "::OnInitDialog().");
    binding_.Load();
}

// Passes on the binding's result: null lets the sheet continue, a widget is the field it shows
// with the message.
QWidget* CCapturePage::Check(QString& message) { return binding_.Check(message); }

void CCapturePage::Save()
{
    ZV_TRACE_DEBUG(zv::trace::getLogger(loggerName_), "entering " << className_ << "::OnOK()");
    binding_.Save();
}

// Index page without the XPath fields. The constructors below follow this pattern: names to the
// base class, an object name, then the builder for the descriptor type, which alone decides the
// connector.
CKofaxDirPage::CKofaxDirPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxDirPage", "Zorvalis.Dialogs.KofaxDirPage")
{
    setObjectName(QStringLiteral("kofaxDirPage"));
    BuildIndexPage<CKofaxEngineDescriptor>(*this);
}

// Reads and writes the document folders through the accessor pairs of the Kofax traits.
CKofaxDocumentDirPage::CKofaxDocumentDirPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxDocumentDirPage", "Zorvalis.Dialogs.KofaxDocdirPage")
{
    setObjectName(QStringLiteral("kofaxDocumentDirPage"));
    BuildDocumentPage<CKofaxEngineDescriptor>(*this);
}

// Has two priority sliders and neither the viewer nor the session controls.
CKofaxSettingsPage::CKofaxSettingsPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxSettingsPage", "Zorvalis.Dialogs.KofaxSettingsPage")
{
    setObjectName(QStringLiteral("kofaxSettingsPage"));
    BuildSettingsPage<CKofaxEngineDescriptor>(*this);
}

// The same builder as for Kofax, with the two XPath fields added at the end of the group.
CKofaxXmlDirPage::CKofaxXmlDirPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxXmlDirPage", "Zorvalis.Dialogs.KofaxXmlDirPage")
{
    setObjectName(QStringLiteral("kofaxXmlDirPage"));
    BuildIndexPage<CKofaxXmlEngineDescriptor>(*this);
}

CKofaxXmlDocumentDirPage::CKofaxXmlDocumentDirPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxXmlDocumentDirPage", "Zorvalis.Dialogs.KofaxXmlDocdirPage")
{
    setObjectName(QStringLiteral("kofaxXmlDocumentDirPage"));
    BuildDocumentPage<CKofaxXmlEngineDescriptor>(*this);
}

// The fullest variant: every capture branch of the settings builder applies, and the Kodak
// branches drop out.
CKofaxXmlSettingsPage::CKofaxXmlSettingsPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKofaxXmlSettingsPage", "Zorvalis.Dialogs.KofaxXmlSettingsPage")
{
    setObjectName(QStringLiteral("kofaxXmlSettingsPage"));
    BuildSettingsPage<CKofaxXmlEngineDescriptor>(*this);
}

// Uses the same folder keys and labels as the other connectors; only the accessors and the group
// title differ.
CKodakDocumentDirPage::CKodakDocumentDirPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKodakDocumentDirPage", "Zorvalis.Dialogs.KodakDocdirPage")
{
    setObjectName(QStringLiteral("kodakDocumentDirPage"));
    BuildDocumentPage<CKodakEngineDescriptor>(*this);
}

// Ends up with one priority slider and the switched-off TIFF controls, and has no session group.
CKodakSettingsPage::CKodakSettingsPage(CSettingsSheet& sheet)
    : CCapturePage(sheet, "CKodakSettingsPage", "Zorvalis.Dialogs.KodakSettingsPage")
{
    setObjectName(QStringLiteral("kodakSettingsPage"));
    BuildSettingsPage<CKodakEngineDescriptor>(*this);
}
