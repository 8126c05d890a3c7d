/*
 * Shows one of twelve settings sheets as tabs and carries the edited values back through its
 * pages. Table maps a sheet number to a title and page makers; the constructor builds the pages
 * from it, and pages_, shown_ and the tabs share one index. A page is loaded when its tab is first
 * opened, checked when the user leaves it, and checked again on OK together with the other opened
 * pages, which are saved only after that. current_ is the tab whose values must pass before
 * another takes its place. CheckRange and CheckLength test a single field and word the refusal.
 */
#include "dialog/SettingsSheet.h"

#include "dialog/page/CAppModeConfigPage.h"
#include "dialog/page/CAutostartPage.h"
#include "dialog/page/CCapturePages.h"
#include "dialog/page/CFileStoreDirectoryPage.h"
#include "dialog/page/CFileStoreMetaPage.h"
#include "dialog/page/CFileStoreSettingsPage.h"
#include "dialog/page/CLogSettingsPage.h"
#include "dialog/page/CLogSettingsPageLite.h"
#include "dialog/page/CNetworkConnSettingsPage.h"
#include "dialog/page/CPDFSignatureAttributePage.h"
#include "dialog/page/CPDFSignaturePositionPage.h"
#include "dialog/page/CSOAPSettingsPage.h"
#include "dialog/page/CSSLReaderPage.h"
#include "dialog/page/CSessionConstraintPage.h"
#include "dialog/page/CSigModeCfgPageLite.h"
#include "dialog/page/CSignatureModeConfigPage.h"
#include "dialog/page/CZvproSettingsPage.h"
#include "dialog/page/RemoteConnSettingsPage.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <array>
#include <functional>

using Zorvalis::Configuration::CConfiguration;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSettingsSheet");
    return logger;
}

using PageMaker = std::function<CSettingsPage*(CSettingsSheet&)>;

struct PageEntry {
    const char* caption; // German; translated in the context "CSettingsSheet"
    PageMaker make;
};

struct SheetEntry {
    int id;
    unsigned int title;
    std::vector<PageEntry> pages;
};

// Turns a page class into a maker that needs only the sheet, so the table can hold different
// classes under one type. Each call creates a new page, so an entry used by two sheets never
// shares a widget between them.
template <typename Page>
PageMaker Make()
{
    return [](CSettingsSheet& sheet) { return new Page(sheet); };
}

const std::vector<SheetEntry>& Table()
{
    // Built on the first call and kept until the program ends, which lets Find hand out pointers
    // into it. The captions are stored untranslated and looked up when a sheet is made, so the
    // table does not fix the language.
    static const std::vector<SheetEntry> table = [] {
        const PageEntry fileStoreDirectory{QT_TRANSLATE_NOOP("CSettingsSheet", "Allgemein"),
                                           Make<CFileStoreDirectoryPage>()};
        const char* const signatureMode = QT_TRANSLATE_NOOP("CSettingsSheet", "Signaturerstellung");
        const char* const pdfAttributes = QT_TRANSLATE_NOOP("CSettingsSheet", "PDF-Signatur");
        const char* const positions = QT_TRANSLATE_NOOP("CSettingsSheet", "Darstellung");
        const char* const kofaxIndex = QT_TRANSLATE_NOOP("CSettingsSheet", "Indexverzeichnisse");
        const char* const documents = QT_TRANSLATE_NOOP("CSettingsSheet", "Dokumentenverzeichnisse");
        const char* const control = QT_TRANSLATE_NOOP("CSettingsSheet", "Steuerung");
        const PageEntry soap{QT_TRANSLATE_NOOP("CSettingsSheet", "Verbindung"), Make<CSOAPSettingsPage>()};
        // The order of the pages is the order of the tabs. The order of the sheets has no effect,
        // as Find compares the id; 5 and 6 differ in nothing but that id.
        return std::vector<SheetEntry>{
            {0,
             10283,
             {{QT_TRANSLATE_NOOP("CSettingsSheet", "Allgemein"), Make<CAppModeConfigPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Autostart"), Make<CAutostartPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Signatursitzung"), Make<CSessionConstraintPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Protokollierung"), Make<CLogSettingsPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Remote-Connector"), Make<RemoteConnSettingsPage>()}}},
            {1,
             10286,
             {{signatureMode, Make<CSignatureModeConfigPage>()},
              {pdfAttributes, Make<CPDFSignatureAttributePage>()},
              {positions, Make<CPDFSignaturePositionPage>()}}},
            {2, 10288, {{QT_TRANSLATE_NOOP("CSettingsSheet", "Smartcard-Steuerung"), Make<CSSLReaderPage>()}}},
            {3,
             10282,
             {fileStoreDirectory,
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Steuerung"), Make<CFileStoreSettingsPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Metadaten"), Make<CFileStoreMetaPage>()}}},
            {4,
             10284,
             {{kofaxIndex, Make<CKofaxDirPage>()},
              {documents, Make<CKofaxDocumentDirPage>()},
              {control, Make<CKofaxSettingsPage>()}}},
            {5, 10287, {soap}},
            {6, 10287, {soap}},
            {7, 10281, {{QT_TRANSLATE_NOOP("CSettingsSheet", "ZorvalisPro-Standort"), Make<CZvproSettingsPage>()}}},
            {8, 10285, {{QT_TRANSLATE_NOOP("CSettingsSheet", "Allgemein"), Make<CNetworkConnSettingsPage>()}}},
            {9, 10997, {{documents, Make<CKodakDocumentDirPage>()}, {control, Make<CKodakSettingsPage>()}}},
            {10,
             11029,
             {{kofaxIndex, Make<CKofaxXmlDirPage>()},
              {documents, Make<CKofaxXmlDocumentDirPage>()},
              {control, Make<CKofaxXmlSettingsPage>()}}},
            {11,
             10283,
             {fileStoreDirectory,
              {signatureMode, Make<CSigModeCfgPageLite>()},
              {pdfAttributes, Make<CPDFSignatureAttributePage>()},
              {positions, Make<CPDFSignaturePositionPage>()},
              {QT_TRANSLATE_NOOP("CSettingsSheet", "Protokollierung"), Make<CLogSettingsPageLite>()}}},
        };
    }();
    return table;
}

const SheetEntry* Find(int sheetId)
{
    for (const auto& entry : Table()) {
        if (entry.id == sheetId) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

CSettingsPage::CSettingsPage(CSettingsSheet& sheet) : sheet_(sheet) {}

// Null means that there is nothing to object to, so a page without rules of its own need not
// override this.
QWidget* CSettingsPage::Check(QString&) { return nullptr; }

CConfiguration& CSettingsPage::Config() const { return sheet_.Configuration(); }

bool CSettingsSheet::Exists(int sheetId) { return Find(sheetId) != nullptr; }

// An unknown sheet number is no error here: the sheet then has an empty title and no tabs, and OK
// closes it with nothing to save. Exists answers the question beforehand.
CSettingsSheet::CSettingsSheet(int sheetId, CConfiguration& configuration, QWidget* parent)
    : QDialog(parent), configuration_(configuration)
{
    ZV_TRACE_DEBUG(Logger(), "entering CSettingsSheet::CSettingsSheet()");
    setObjectName(QStringLiteral("settingsSheet%1").arg(sheetId));
    const auto* entry = Find(sheetId);
    // The sheet's message is the window title; the application name is the
    // caption of the sheet's message boxes.
    setProperty("caption", zvdialogs::FromStd(configuration.GetAppname()));
    setWindowTitle(entry != nullptr ? zvdialogs::Msg(entry->title) : QString());

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    // Every tab shows its whole caption: the tab bar sets the sheet's
    // smallest width instead of hiding tabs behind scroll arrows.
    tabs_->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    if (entry != nullptr) {
        for (const auto& page : entry->pages) {
            // The page receives a sheet that is still being built: the configuration is set, but
            // the later pages do not exist yet, so a page's constructor must not look for them.
            // addTab below makes the tab widget the owner.
            CSettingsPage* widget = page.make(*this);
            pages_.push_back(widget);
            tabs_->addTab(widget, QCoreApplication::translate("CSettingsSheet", page.caption));
        }
    }
    // One mark per page, set when its tab is first opened.
    shown_.assign(pages_.size(), false);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsSheet::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);

    zvdialogs::FitFieldsToText(*this);
    if (!pages_.empty()) {
        current_ = 0;
        LoadIfFirstShown(0);
    }
    // Connected last because adding the first tab already emits currentChanged, which would reach
    // OnCurrentChanged before shown_ has its size. That is why the first page is loaded by hand
    // above.
    connect(tabs_, &QTabWidget::currentChanged, this, &CSettingsSheet::OnCurrentChanged);
}

CSettingsPage* CSettingsSheet::Page(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < pages_.size() ? pages_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

// The mark set here is what lets SaveShownPages include the page. Loading only on the first visit
// keeps the user's edits when he comes back to a tab.
void CSettingsSheet::LoadIfFirstShown(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size() || shown_[static_cast<std::size_t>(index)]) {
        return;
    }
    shown_[static_cast<std::size_t>(index)] = true;
    pages_[static_cast<std::size_t>(index)]->Load();
}

// The index must be valid, as it is not tested here. On a refusal the page comes to the front
// before the box opens, so that the user sees the field the message is about.
bool CSettingsSheet::CheckPage(int index)
{
    QString message;
    QWidget* field = pages_[static_cast<std::size_t>(index)]->Check(message);
    if (field == nullptr) {
        return true;
    }
    // setCurrentIndex emits currentChanged at once if the tab differs. Without the flag,
    // OnCurrentChanged would check the page being left in the middle of this refusal.
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
    current_ = index;
    QMessageBox box(QMessageBox::Warning, property("caption").toString(), message, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("sheetCheckBox"));
    box.exec();
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->selectAll();
    }
    return false;
}

// Qt has already switched when this runs, so a refusal has to switch back. Going from tab 0 to tab
// 2 with a bad value on 0, CheckPage(0) returns to tab 0 and shows the box, and page 2 is neither
// loaded nor marked as shown.
void CSettingsSheet::OnCurrentChanged(int index)
{
    if (switching_) {
        return;
    }
    // A tab is left only with allowed values.
    if (current_ >= 0 && current_ != index && !CheckPage(current_)) {
        return;
    }
    current_ = index;
    LoadIfFirstShown(index);
}

bool CSettingsSheet::SaveShownPages()
{
    // All checks come before the first Save: with a bad value on the third page, the first two are
    // not saved either. A page never opened has not been loaded, so saving it would write fields
    // that do not reflect the configuration.
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        if (shown_[index] && !CheckPage(static_cast<int>(index))) {
            return false;
        }
    }
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        if (shown_[index]) {
            pages_[index]->Save();
        }
    }
    return true;
}

// Replaces unsaved edits on the opened pages, so a page's Load can run more than once. The others
// need nothing here, as they load when first opened.
void CSettingsSheet::ReloadShownPages()
{
    for (std::size_t index = 0; index < pages_.size(); ++index) {
        if (shown_[index]) {
            pages_[index]->Load();
        }
    }
}

void CSettingsSheet::accept()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSettingsSheet::OnOK()");
    // After a refusal the sheet stays open on the page at fault.
    if (SaveShownPages()) {
        QDialog::accept();
    }
}

// Both limits are allowed values. With 1 to 100, " 42 " passes as 42, while "101", "4x" and an
// empty field are refused.
bool CSettingsSheet::CheckRange(const QLineEdit* field, long long minimum, long long maximum, QString& message,
                                long long* value)
{
    bool number = false;
    // The flag also stays false for a number too large for 64 bits, so an overflow is refused like
    // any other text that is not a number.
    const long long read = field->text().trimmed().toLongLong(&number);
    if (!number || read < minimum || read > maximum) {
        message = QCoreApplication::translate("CSettingsSheet", "Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.")
                      .arg(minimum)
                      .arg(maximum);
        return false;
    }
    // A caller that wants only the test passes null; after a refusal the target keeps its old
    // value.
    if (value != nullptr) {
        *value = read;
    }
    return true;
}

bool CSettingsSheet::CheckLength(const QLineEdit* field, int maximum, QString& message)
{
    // size counts UTF-16 units of the untrimmed text: spaces at the ends count, and a character
    // outside the basic plane, such as an emoji, counts as two. A text of exactly the maximum
    // passes.
    if (field->text().size() > maximum) {
        message = QCoreApplication::translate("CSettingsSheet", "Bitte geben Sie nicht mehr als %1 Zeichen ein.")
                      .arg(maximum);
        return false;
    }
    return true;
}
