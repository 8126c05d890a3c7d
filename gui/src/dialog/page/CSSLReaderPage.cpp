/*
 * Runs the tab that switches between certificate store and smart-card module, picks a card reader
 * and sets up the module's logging. The constructor creates the signature provider and the reader
 * list that works on it; Load copies the configuration into the widgets, and Save writes them back
 * to the configuration copy, the user's settings and the module descriptor. The chosen reader
 * lives in readerId_ and readerName_, not in the table, so it survives a rebuild of the rows.
 * While filling_ is set, selection signals from the table are ignored.
 */
#include "dialog/page/CSSLReaderPage.h"

#include "controls/CListCtrlStyled.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/SSLReaderCertDlg.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/ReaderConfig.h"

#include <peltoapiext/SignatureProvider.h>

#include <zvplatform/registry.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <filesystem>
#include <system_error>

using Zorvalis::Configuration::ReaderConfig;
using zvdialogs::FromStd;
using zvdialogs::Msg;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger =
        zv::trace::getLogger("Zorvalis.Dialogs.SmartCardModuleSettingspage");
    return logger;
}

// Used by OnChooseLogFile when no picker has been put in place. An empty result means cancelled,
// which the caller must tell apart from a chosen path.
std::optional<QString> AskForLogFile(QWidget* parent, const QString& current)
{
    QFileDialog dialog(parent, QString(), QString(), CSSLReaderPage::tr("Logdateien (*.log)"));
    dialog.setObjectName(QStringLiteral("logFileDialog"));
    // The open kind, yet a name that does not exist yet is taken: the module
    // creates its log file.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets this one, so "module" comes back as "module.log".
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (!current.isEmpty()) {
        dialog.selectFile(current);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

// One picker shared by all instances of the page. An empty function is the normal state and means
// that the file dialog is used.
CSSLReaderPage::LogFilePicker& Picker()
{
    static CSSLReaderPage::LogFilePicker picker;
    return picker;
}

} // namespace

CSSLReaderPage::LogFilePicker CSSLReaderPage::SetLogFilePicker(LogFilePicker picker)
{
    // The moved-from function is left in an unspecified state, so the next line must assign it
    // before anything reads it.
    LogFilePicker before = std::move(Picker());
    Picker() = std::move(picker);
    return before;
}

// True only for an absolute path with a file name whose parent is a directory and which is not a
// directory itself. With an existing folder /data/log, "/data/log/sc.log" passes, while "sc.log",
// "/data/log/" and "/data/log" do not. The file itself may be missing.
bool CSSLReaderPage::LogFolderExists(const QString& path)
{
    const std::filesystem::path file(path.toStdString());
    if (!file.is_absolute() || !file.has_filename()) {
        return false;
    }
    // With the error code, a path that cannot be examined gives false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory(file.parent_path(), error) && !std::filesystem::is_directory(file, error);
}

CSSLReaderPage::CSSLReaderPage(CSettingsSheet& sheet)
    : CSettingsPage(sheet), provider_(std::make_unique<peltoapi::core::CSignatureProvider>())
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::CSSLReaderPage()");
    setObjectName(QStringLiteral("sslReaderPage"));
    // The user's values win over the machine's.
    if (auto* settings = Config().GetConfigSC()) {
        // Both reads change the configuration copy while the page is being built, so Load only has
        // to show the result. They must keep this order, because the later read is the one that
        // wins.
        settings->readLMConfigSC();
        settings->readLUConfigSC();
    }
    const auto* context = Config().GetAppContext();
    // The reader list receives a plain pointer to provider_, which stays owned by this page and so
    // has to exist first. Without an application context the location of the list file is empty.
    readers_ = std::make_unique<ReaderConfig>(provider_.get(),
                                              context != nullptr ? context->GetReaderConfigLocation() : std::string());

    auto* module = new QGroupBox(tr("Smartcard-Modul"));
    auto* explanation = new QLabel(tr("Der Pelto Zorvalis enthält eine kryptographisches Servicemodul, mit dem "
                                      "Signaturerstellungseinheiten ohne zusätzliche Software des Herstellers "
                                      "angesprochen werden können."));
    explanation->setWordWrap(true);
    mode_ = new QComboBox;
    mode_->setObjectName(QStringLiteral("cspMode"));
    // The position is the meaning: index 0 is the certificate store, index 1 the smart-card
    // module. Load, Save, OnModeChanged and ApplyEnabling all rely on this order.
    mode_->addItem(tr("Verwendung des Windows-Zertifikatsspeichers (CSP erforderlich)"));
    mode_->addItem(tr("Verwendung des Halvorn Smartcard-Moduls"));
    readerLabel_ = new QLabel(tr("Kartenlesegerät:"));
    readerLabel_->setObjectName(QStringLiteral("readerLabel"));
    readerList_ = new CListCtrlStyled;
    readerList_->setObjectName(QStringLiteral("readerList"));
    readerList_->setShowGrid(true);
    readerList_->InsertColumn(0, Msg(10330), 30);
    readerList_->InsertColumn(1, Msg(10331), 310);
    readerList_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    readerList_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    readerList_->horizontalHeader()->setStretchLastSection(true);
    detect_ = new QPushButton(tr("Kartenleser erkennen"));
    detect_->setObjectName(QStringLiteral("detectReaders"));
    showCertificates_ = new QPushButton(tr("Zertifikate anzeigen"));
    showCertificates_->setObjectName(QStringLiteral("showReaderCertificates"));
    auto* readerButtons = new QHBoxLayout;
    readerButtons->addStretch(1);
    readerButtons->addWidget(detect_);
    readerButtons->addWidget(showCertificates_);
    auto* moduleLayout = new QVBoxLayout(module);
    moduleLayout->addWidget(explanation);
    moduleLayout->addWidget(new QLabel(tr("Wählen Sie  die Art der Smartcard-Steuerung aus:")));
    moduleLayout->addWidget(mode_);
    moduleLayout->addWidget(readerLabel_);
    moduleLayout->addWidget(readerList_, 1);
    moduleLayout->addLayout(readerButtons);

    auto* logging = new QGroupBox(tr("Logging"));
    level_ = new QComboBox;
    level_->setObjectName(QStringLiteral("logLevel"));
    // Item index and log level are the same number, so Load and Save convert nothing. Another
    // first item would shift every stored level.
    for (int level = 0; level <= 9; ++level) {
        level_->addItem(QString::number(level));
    }
    logFile_ = new QLineEdit;
    logFile_->setObjectName(QStringLiteral("logFile"));
    browse_ = new QPushButton(QStringLiteral("..."));
    browse_->setObjectName(QStringLiteral("browseLogFile"));
    browse_->setMaximumWidth(32);
    advanced_ = new QCheckBox(tr("Fortgeschrittener Modus aktiviert:"));
    advanced_->setObjectName(QStringLiteral("advancedMode"));
    advanced_->setLayoutDirection(Qt::RightToLeft);
    auto* loggingLayout = new QGridLayout(logging);
    loggingLayout->addWidget(new QLabel(tr("Wählen Sie den Detaillevel:")), 0, 0);
    loggingLayout->addWidget(level_, 0, 1, 1, 2);
    loggingLayout->addWidget(new QLabel(tr("Legen Sie die Logdatei fest:")), 1, 0);
    loggingLayout->addWidget(logFile_, 1, 1);
    loggingLayout->addWidget(browse_, 1, 2);
    loggingLayout->addWidget(advanced_, 2, 0, Qt::AlignLeft);
    loggingLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(module, 1);
    layout->addWidget(logging);

    // The signals are connected only after the lists are filled: the first item added to an empty
    // combo box makes it current and would already call OnModeChanged.
    connect(mode_, &QComboBox::currentIndexChanged, this, &CSSLReaderPage::OnModeChanged);
    connect(readerList_, &QTableWidget::itemSelectionChanged, this, &CSSLReaderPage::OnReaderSelection);
    connect(detect_, &QPushButton::clicked, this, &CSSLReaderPage::OnDetectReaders);
    connect(showCertificates_, &QPushButton::clicked, this, &CSSLReaderPage::OnShowCertificates);
    connect(browse_, &QPushButton::clicked, this, &CSSLReaderPage::OnChooseLogFile);
}

CSSLReaderPage::~CSSLReaderPage()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::~CSSLReaderPage()");
    // The reader list goes first because it was given a pointer to the provider.
    readers_.reset();
    provider_.reset();
}

void CSSLReaderPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnInitDialog()");
    if (const auto* module = Config().GetCSPModuleDescriptor()) {
        // Id and name must be known before FillReaderList, which selects the row whose id equals
        // readerId_.
        readerId_ = module->GetReaderId();
        readerName_ = FromStd(module->GetName());
        FillReaderList();
    }
    if (const auto* settings = Config().GetConfigSC()) {
        const int level = settings->getLogLevel();
        // A level outside 0 to 9 leaves the box without a selection. A stored 12, for example,
        // gives index -1, and Save then does not touch the level.
        level_->setCurrentIndex(level >= 0 && level < level_->count() ? level : -1);
        advanced_->setChecked(settings->isKeyboardPIN());
        // Kept so that Check can tell a path the operator changed from one that was merely loaded.
        loadedLogFile_ = FromStd(settings->getLogFileName());
        logFile_->setText(loadedLogFile_);
    }
    // Keeps OnModeChanged from running, so showing the stored mode does not call the provider; the
    // enabling it would have done is therefore called directly below. Any stored mode other than 0
    // is shown as the smart-card module.
    const QSignalBlocker blocker(mode_);
    mode_->setCurrentIndex(Config().GetCSPMode() != 0 ? 1 : 0);
    ApplyEnabling();
}

// Rebuilds the table so that row n shows element n of the reader list; OnReaderSelection uses the
// row as an index and depends on that. The reader in readerId_ is selected again if the list has
// it.
void CSSLReaderPage::FillReaderList()
{
    // Clearing the rows and selecting one change the selection. Without the flag, the handler
    // could take the emptied table for a deselection and set readerId_ to -1 before the loop
    // compares against it.
    filling_ = true;
    readerList_->DeleteAllItems();
    int row = 0;
    int chosen = -1;
    for (const auto& entry : *readers_->getReaderList()) {
        const QString id = QString::number(entry->getId());
        const QString alias = FromStd(entry->getAlias());
        readerList_->InsertItem(row, id);
        readerList_->SetItemText(row, 1, alias);
        readerList_->item(row, 0)->setTextAlignment(Qt::AlignCenter);
        readerList_->item(row, 0)->setToolTip(id);
        readerList_->item(row, 1)->setToolTip(alias);
        // If two entries share the id, the first one is selected.
        if (entry->getId() == readerId_ && chosen < 0) {
            chosen = row;
        }
        ++row;
    }
    // When no entry matches, no row is selected, but readerId_ keeps its value, so a reader absent
    // from the list is still written back by Save.
    if (chosen >= 0) {
        readerList_->selectRow(chosen);
        readerList_->setCurrentCell(chosen, 0);
    }
    filling_ = false;
}

void CSSLReaderPage::OnReaderSelection()
{
    if (filling_) {
        return;
    }
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnLvnItemchangedReaderlist()");
    const int row = readerList_->FirstSelectedRow();
    if (row < 0) {
        // The name stays: it is the last reader the operator chose.
        readerId_ = -1;
        return;
    }
    const auto& list = *readers_->getReaderList();
    // Guards the index in case the table has more rows than the list; id and name then stay as
    // they were.
    if (static_cast<std::size_t>(row) < list.size()) {
        readerId_ = list[static_cast<std::size_t>(row)]->getId();
        readerName_ = FromStd(list[static_cast<std::size_t>(row)]->getAlias());
    }
}

void CSSLReaderPage::OnModeChanged(int index)
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnCbnSelchangeCspmode()");
    // Passes the mode to the provider at once, without waiting for OK; the configuration copy gets
    // it only in Save.
    provider_->setSSLActive(index != 0);
    ApplyEnabling();
}

// Everything that concerns a card reader can be used only with the smart-card module, index 1. The
// logging fields stay enabled in both modes.
void CSSLReaderPage::ApplyEnabling()
{
    const bool reader = mode_->currentIndex() == 1;
    for (QWidget* widget : std::initializer_list<QWidget*>{readerLabel_, readerList_, detect_, showCertificates_}) {
        widget->setEnabled(reader);
    }
}

void CSSLReaderPage::OnDetectReaders()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnBnClickedDetectReaders()");
    // The old rows vanish before the search starts. The flag keeps readerId_ intact meanwhile, so
    // FillReaderList can select the same reader in the new list.
    filling_ = true;
    readerList_->DeleteAllItems();
    filling_ = false;
    // Override cursors are stacked, so this call needs exactly one restore, made before the error
    // box can open.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    readers_->refresh();
    // The result is only remembered here: the readers found are shown even if the list file could
    // not be written, and the message follows.
    const bool written = readers_->storeCfgFile();
    QApplication::restoreOverrideCursor();
    FillReaderList();
    if (!written) {
        const auto* context = Config().GetAppContext();
        ShowError(tr("Die Liste der Kartenleser konnte nicht in %1 gespeichert werden.")
                      .arg(context != nullptr ? FromStd(context->GetReaderConfigLocation()) : QString()));
    }
}

void CSSLReaderPage::OnShowCertificates()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnBnClickedShowCertificates()");
    // Takes the reader from the members, not from the table, so it may be a stored one that the
    // list does not show.
    CSSLReaderCertDlg dialog(readerId_, readerName_, this);
    dialog.exec();
}

void CSSLReaderPage::OnChooseLogFile()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnBnClickedLogfile()");
    const auto& picker = Picker();
    const auto chosen = picker ? picker(this, logFile_->text()) : AskForLogFile(this, logFile_->text());
    // A cancelled choice leaves the field as it is. A chosen path is not tested here; Check does
    // that.
    if (chosen) {
        logFile_->setText(*chosen);
    }
}

// Returns the field at fault with the reason in message, or null if the page may be saved.
// Clearing a loaded path counts as a change, and the empty path is refused because it is not
// absolute.
QWidget* CSSLReaderPage::Check(QString& message)
{
    // A path the operator left alone is not his to mend here; a new one
    // must lie in a folder the module can write to.
    if (logFile_->text() != loadedLogFile_ && !LogFolderExists(logFile_->text())) {
        message = tr("Der Ordner der Logdatei ist nicht vorhanden. Bitte legen Sie die Logdatei in einem "
                     "vorhandenen Ordner fest.");
        return logFile_;
    }
    return nullptr;
}

void CSSLReaderPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSSLReaderPage::OnOK()");
    Config().SetCSPMode(mode_->currentIndex() == 0 ? 0 : 1);
    const QString logFile = logFile_->text();
    // Determined once, so that the module settings and the descriptor below both take the log file
    // or both keep their old one.
    const bool folder = LogFolderExists(logFile);
    // A stored level the list cannot show stays as it is.
    const int level = level_->currentIndex();
    const bool advanced = advanced_->isChecked();
    if (auto* settings = Config().GetConfigSC()) {
        if (folder) {
            settings->setLogFileName(logFile.toStdString());
        }
        if (level >= 0) {
            settings->setLogLevel(level);
            // Level 0 switches logging off; 1 to 9 switch it on with that detail.
            settings->setLogEnabled(level != 0);
        }
        settings->setKeyboardPIN(advanced);
        // A failed write is reported but does not stop Save: the configuration copy still takes
        // the remaining values.
        if (!settings->writeLUConfigSC()) {
            ShowError(tr("Die Einstellungen des Smartcard-Moduls konnten nicht in %1 gespeichert werden.")
                          .arg(QString::fromStdString(
                              zv::platform::registryFile(zv::platform::RegistryHive::User).string())));
        }
        Config().SetAdvancedMode(advanced);
    }
    // The descriptor holds its own log file and level, so both are written a second time under the
    // same conditions as above.
    if (auto* module = Config().GetCSPModuleDescriptor()) {
        if (folder) {
            module->SetLogfile(logFile.toStdString());
        }
        if (level >= 0) {
            module->SetLogdetail(level);
        }
        // Written unconditionally: after a deselection the id is -1, while the name is still that
        // of the last reader.
        module->SetReaderId(readerId_);
        module->SetName(readerName_.toStdString());
    }
}

void CSSLReaderPage::ShowError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, FromStd(Config().GetAppname()), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("sslReaderBox"));
    box.exec();
}
