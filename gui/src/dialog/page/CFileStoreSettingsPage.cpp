/*
 * Builds a settings page with two independent groups: the random review of documents before
 * signing, and the limits of the search run. The constructor binds the controls to the scanner's
 * properties, ties the review controls to the review switch and then lays out both groups.
 * Afterwards binding_ does the work: Load, Check and Save forward to it and add only trace output.
 * The document types are reached through a button instead of a field on the page.
 */
#include "dialog/page/CFileStoreSettingsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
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
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.FilestoreSettingsPage");
    return logger;
}

constexpr auto kScanner = &CConfiguration::GetFilestoreProperties;

// Wraps the long explanations, which would otherwise force the page to the width of one unbroken
// line. The label has no parent yet; the layout it is added to gives it one.
QLabel* WrappedText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

CFileStoreSettingsPage::CFileStoreSettingsPage(CSettingsSheet& sheet) : CSettingsPage(sheet), binding_(*this, sheet)
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreSettingsPage::CFileStoreSettingsPage()");
    setObjectName(QStringLiteral("fileStoreSettingsPage"));
    auto* review = binding_.Check("reviewEnabled", tr("Stichprobenprüfung aktivieren"),
                                  Field<bool>(kScanner, &CFilestoreProperties::IsReviewEnabled,
                                              &CFilestoreProperties::SetReviewEnabled));
    auto* openTypes = binding_.Check("openDocuments", tr("Automatisches Öffnen konfigurierter Dokumententypen zulassen."),
                                     Field<bool>(kScanner, &CFilestoreProperties::IsOpenDocuments,
                                                 &CFilestoreProperties::SetOpenDocuments));
    // A percentage, hence 0 to 100 and the % label beside it. With 25, each document has a chance
    // of one in four of being selected for the review.
    auto* probability = binding_.Number("probability", 0, 100,
                                        Field<int>(kScanner, &CFilestoreProperties::GetProbability,
                                                   &CFilestoreProperties::SetProbability));
    // The lower limit of 1 rules out a search run with a maximum of no documents.
    auto* batchsize = binding_.Number("batchsize", 1, 20000,
                                      Field<int>(kScanner, &CFilestoreProperties::GetBatchsize,
                                                 &CFilestoreProperties::SetBatchsize));
    // The stored priority is the slider called period here, and it is laid out in the search
    // group, not with the review.
    const auto period = binding_.Slider("priority", 10230,
                                        Field<int>(kScanner, &CFilestoreProperties::GetPriority,
                                                   &CFilestoreProperties::SetPriority));
    // The button is given the way to the list, built from kScanner, and not the list itself.
    auto* doctypes = binding_.DoctypesButton("docTypes", tr("Dokumententypen konfigurieren"),
                                             zvbinding::Doctypes(kScanner));

    auto* scheme = WrappedText(tr("Der Zorvalis verwendet ein gleichverteiltes Auswahlschema, jedes Dokument wird mit "
                                  "der konfigurierten Wahrscheinlichkeit für einen Test ausgewählt."));
    auto* probabilityLabel = new QLabel(tr("Auswahlwahrscheinlichkeit"));
    auto* percent = new QLabel(QStringLiteral("%"));
    // Texts and the percent sign are listed too, so that the whole review block changes state
    // together. period and batchsize are left out, because the search limits apply with or without
    // the review.
    binding_.Enable({review}, {openTypes, doctypes, scheme, probabilityLabel, probability, percent});

    auto* reviewGroup = new QGroupBox(tr("Überprüfung zu signierender Dokumente"));
    auto* reviewLayout = new QVBoxLayout(reviewGroup);
    reviewLayout->addWidget(WrappedText(tr("Diese Option erlaubt die zufällige Auswahl und Überprüfung zu "
                                           "signierender Dokumente. Der Signaturvorgang kann erst nach Bestätigung "
                                           "durch den Operator fortgesetzt werden.")));
    reviewLayout->addWidget(review);
    reviewLayout->addWidget(openTypes);
    // The row with a stretch keeps the button at its natural width; added directly to the vertical
    // layout it would span the whole group.
    auto* doctypesRow = new QHBoxLayout;
    doctypesRow->addWidget(doctypes);
    doctypesRow->addStretch();
    reviewLayout->addLayout(doctypesRow);
    reviewLayout->addWidget(scheme);
    auto* probabilityRow = new QHBoxLayout;
    probabilityRow->addWidget(probabilityLabel);
    probabilityRow->addWidget(probability);
    probabilityRow->addWidget(percent);
    probabilityRow->addStretch();
    reviewLayout->addLayout(probabilityRow);

    auto* searchGroup = new QGroupBox(tr("Vorgaben für den Suchprozeß"));
    auto* searchLayout = new QVBoxLayout(searchGroup);
    searchLayout->addWidget(period.row);
    searchLayout->addWidget(new QLabel(tr("Anzahl Dokumente je Suchlauf")));
    auto* batchRow = new QHBoxLayout;
    batchRow->addWidget(new QLabel(tr("max.")));
    batchRow->addWidget(batchsize);
    batchRow->addWidget(new QLabel(tr("Dokumente")));
    batchRow->addStretch();
    searchLayout->addLayout(batchRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reviewGroup);
    layout->addWidget(searchGroup);
    // Takes up the spare height, so both groups stay at the top of the page.
    layout->addStretch();
}

CFileStoreSettingsPage::~CFileStoreSettingsPage()
{
    ZV_TRACE_DEBUG(Logger(), "CFileStoreSettingsPage::~CFileStoreSettingsPage()");
}

void CFileStoreSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreSettingsPage::OnInitDialog().");
    binding_.Load();
}

// Passes on the binding's verdict as it is; the number ranges were given to the binding in the
// constructor.
QWidget* CFileStoreSettingsPage::Check(QString& message) { return binding_.Check(message); }

void CFileStoreSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CFileStoreSettingsPage::OnOK().");
    binding_.Save();
}
