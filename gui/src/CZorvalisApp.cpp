/*
 * Builds, connects and takes down the parts of the desktop program. InitInstance settles the
 * directories, tracing, profile and file names, installs the library hooks, then creates the core,
 * the document, the frame and the view of the presentation mode, in that order. ExitInstance
 * detaches the view's requests first and then releases the parts, the core before the widgets and
 * the context last. The hooks and the app share a BoxRoute, through which message boxes find the
 * view's requests once they exist.
 */
#include "CZorvalisApp.h"

#include "CMainFrame.h"
#include "CZVBaseView.h"
#include "CZorvalisGuiDoc.h"
#include "GuiRequests.h"
#include "ViewDialogs.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/reader/CProfilesParser.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/Cmdline.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/util/FileUtility.h"
#include "zorvalis/util/tools.h"

#include <zvplatform/layout.h>
#include <zvplatform/message.h>
#include <zvplatform/syslog.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QUrl>

#include <zvtrace/trace.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace {

const char* DefaultConfigName() { return CSetup::APPLICATION_MODE == 2 ? "cfglite.xml" : "config2.xml"; }

// Runs its box directly instead of through the message box hook, so it also works before
// InstallHooks. It blocks until the box is dismissed.
void ShowWarning(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(CZorvalisApp::kAppname), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("languageBox"));
    box.exec();
}

QMessageBox::Icon QtIcon(tools::BoxIcon icon)
{
    switch (icon) {
    case tools::BoxIcon::Warning:
        return QMessageBox::Warning;
    case tools::BoxIcon::Error:
        return QMessageBox::Critical;
    case tools::BoxIcon::Question:
        return QMessageBox::Question;
    case tools::BoxIcon::Information:
        break;
    }
    // Reached by Information through its break, and by a value outside the enumeration.
    return QMessageBox::Information;
}

// What a box that cannot be shown leaves behind: the platform layer's own
// default, stderr and syslog.
void WriteUnshownBox(const std::string& caption, const std::string& text, tools::BoxIcon icon)
{
    const std::string line = caption + ": " + text;
    std::cerr << line << std::endl;
    // Only errors and warnings keep their rank; a question is logged as Info like plain
    // information.
    const auto severity = icon == tools::BoxIcon::Error     ? zv::platform::SyslogSeverity::Error
                          : icon == tools::BoxIcon::Warning ? zv::platform::SyslogSeverity::Warning
                                                            : zv::platform::SyslogSeverity::Info;
    zv::platform::SyslogSender("Zorvalis").send(severity, line);
}

} // namespace

// Held by shared_ptr in the hook closures as well as in the app, so a closure still in use does
// not depend on the app object. The mutex is needed because the GUI thread swaps the requests
// while a library may raise a box on another thread.
struct CZorvalisApp::BoxRoute {
    std::mutex mutex;
    std::shared_ptr<GuiRequests> requests;

    // Returns a copy of the pointer, so the requests stay alive for the caller after the lock is
    // released.
    std::shared_ptr<GuiRequests> Requests()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    void SetRequests(std::shared_ptr<GuiRequests> value)
    {
        std::lock_guard lock(mutex);
        requests = std::move(value);
    }
};

QLocale CZorvalisApp::LanguageLocale(int language)
{
    // Every value other than 1, including 0, gives the German locale.
    return language == 1 ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                         : QLocale(QLocale::German, QLocale::Germany);
}

CZorvalisApp::CZorvalisApp(std::unique_ptr<IViewDialogs> dialogs) : dialogs_(std::move(dialogs))
{
    // InitInstance and SelectProfile dereference dialogs_ without a test, so a null argument is
    // replaced here.
    if (!dialogs_) {
        dialogs_ = std::make_unique<InterimDialogs>();
    }
}

// Harmless after an explicit ExitInstance: by then the pointers are null, the translator list is
// empty and the hook flag is cleared.
CZorvalisApp::~CZorvalisApp() { ExitInstance(); }

CZVBaseView* CZorvalisApp::GetView() const { return document_ ? document_->GetView() : nullptr; }

bool CZorvalisApp::InitInstance(const std::vector<std::string>& arguments)
{
    // The application home: the read-only resources beside the program.
    static const int marker = 0;
    // An empty result falls back to Qt's directory of the executable. Translations and the trace
    // configuration are later looked up under this path.
    auto home = zv::platform::applicationHome(&marker);
    applicationDirectory_ = home.empty() ? QCoreApplication::applicationDirPath().toStdString() : home.string();
    settingsDirectory_ = zv::platform::settingsHome().string();
    context_ = std::make_unique<ApplicationContext>(kAppname, kVersion, applicationDirectory_, settingsDirectory_);
    const std::string settings = FileUtility::AppendBackSlash(settingsDirectory_);
    configFile_ = settings + "config2.xml";

    PrepareTracing();
    const Zorvalis::Cmdline::CCmdLine commandLine(arguments, std::string());
    // Before the first step that traces: the profile choice and the core.
    ConfigureTracing(commandLine.IsExtendedLogging());
    profilesFile_ = commandLine.GetProfile();
    bool profileChosen = false;
    if (!profilesFile_.empty()) {
        // May also fill readerFile_, which is why the reader list is settled only afterwards.
        profileChosen = SelectProfile();
    }
    if (!profileChosen) {
        // Without a chosen profile, a file named on the command line wins over the default name in
        // the settings folder.
        configFile_ = !commandLine.getConfigFilename().empty() ? commandLine.getConfigFilename()
                                                               : settings + DefaultConfigName();
    }
    // A reader list set by the profile outranks the one from the command line; readers.xml in the
    // settings folder is the last resort.
    if (readerFile_.empty()) {
        readerFile_ = !commandLine.getReaderList().empty() ? commandLine.getReaderList() : settings + "readers.xml";
    }
    instanceId_ = commandLine.GetAppId();
    // The context must hold the final paths before the core is created from it, as LoadConfig
    // follows soon after.
    context_->SetConfigfile(configFile_);
    context_->SetReaderConfigLocation(readerFile_);
    context_->SetInstanceId(instanceId_);

    // Before the core: its boxes show from its first step on.
    InstallHooks();
    // The core receives a plain pointer, so context_ has to outlive it; ExitInstance keeps to that
    // order.
    core_ = std::make_unique<ZorvalisCore>(context_.get());
    // An optional callback that sees the new core before its configuration is loaded.
    if (prepare_) {
        prepare_(*core_);
    }
    core_->LoadConfig();
    // With no configuration, minimizeToTray_ keeps the value it had.
    if (const auto configuration = core_->GetConfigShared()) {
        minimizeToTray_ = configuration->IsMinimizeToTray();
    }

    document_ = std::make_unique<CZorvalisGuiDoc>(this);
    frame_ = std::make_unique<CMainFrame>();
    frame_->SetCore(core_.get());
    CZVBaseView* view = nullptr;
    if (CSetup::APPLICATION_MODE == 2) {
        view = new CZorvalisLiteView(document_.get(), *dialogs_);
    } else {
        view = new CZorvalisView(document_.get(), *dialogs_);
    }
    document_->SetView(view);
    // From here on library boxes go through the view's requests. Until now they ran directly on
    // the GUI thread, or were written out when raised on another one.
    boxRoute_->SetRequests(view->Requests());
    view->BuildCommands(frame_.get());
    frame_->SetView(view);
    const auto configuration = core_->GetConfigShared();
    // The frame gets its tray and splash settings here, so the configuration must be loaded by
    // now. A missing configuration counts as splash wanted.
    frame_->OnCreate({minimizeToTray_, CSetup::APPLICATION_MODE == 2, !configuration || configuration->IsShowSplash(),
                      QString::fromStdString(instanceId_)});
    // Wide enough for every column at its default width.
    frame_->resize(std::max(900, view->PreferredListWidth()), 560);
    // May already start the core, so the status is read only after this call.
    view->OnInitialUpdate();

    frame_->show();
    // A session that the automatic start began keeps its own title.
    const int status = core_->GetStatus();
    if (status != kCoreRunning && status != kCorePaused) {
        SetAppTitle(CMsg(10115));
    }
    return true;
}

void CZorvalisApp::ExitInstance()
{
    // The core may still call its adapters while it stops: they must find the
    // requests detached, so that no call reaches a widget and none waits.
    if (auto* view = GetView()) {
        view->Detach();
    }
    // Destroyed while the view, document and context still exist, because its adapters hold plain
    // pointers to the view and it was built on the context.
    core_.reset();
    frame_.reset();
    document_.reset();
    // Removed only after the core, so that a box raised while it stops still meets the hook and
    // its fallback to stderr and syslog.
    RemoveHooks();
    for (auto& translator : translators_) {
        QCoreApplication::removeTranslator(translator.get());
    }
    translators_.clear();
    context_.reset();
}

// Returns true only if the profiles file could be read and a profile was chosen. On false no
// member has been changed, and the caller picks the files itself.
bool CZorvalisApp::SelectProfile()
{
    const Zorvalis::Configuration::CProfilesParser parser(profilesFile_);
    // An unreadable profiles file gets the normal choice (CONFIGFILE or the
    // default of the presentation mode), not a fixed file name.
    if (!parser.WasSuccesful()) {
        return false;
    }
    // The dialog gets plain pointers into the parser's sections, so the parser must live until the
    // choice is made.
    std::vector<const Zorvalis::Configuration::ProfileSection*> sections;
    for (const auto& section : *parser.GetProfiles()) {
        sections.push_back(section.get());
    }
    const auto choice = dialogs_->SelectProfile(sections);
    if (!choice) {
        return false;
    }
    configFile_ = choice->location;
    profileName_ = choice->name;
    const std::string folder = FileUtility::AppendBackSlash(choice->homePath);
    // The reader list always comes from the profile's home folder if there is one, while the
    // configuration does so only if the profile names no location. A profile with a home folder
    // and no location thus uses cfglite.xml from it in mode 2, otherwise config2.xml.
    if (!folder.empty()) {
        readerFile_ = folder + "readers.xml";
        if (configFile_.empty()) {
            configFile_ = folder + DefaultConfigName();
        }
    }
    return true;
}

// Empty parts vanish together with their separator. Instance "A1", profile "Lab" and text "Ready"
// give "Zorvalis - A1 - Lab - Ready"; with the first two empty it is "Zorvalis - Ready".
std::string CZorvalisApp::ComposeTitle(const std::string& instanceId, const std::string& profile,
                                       const std::string& text)
{
    std::string title = "Zorvalis - ";
    if (!instanceId.empty()) {
        title += instanceId + " - ";
    }
    if (!profile.empty()) {
        title += profile + " - ";
    }
    return title + text;
}

void CZorvalisApp::SetAppTitle(const std::string& text)
{
    // Without a frame, before it is created or after shutdown, the call does nothing.
    if (frame_) {
        frame_->setWindowTitle(QString::fromStdString(ComposeTitle(instanceId_, profileName_, text)));
        frame_->repaint();
    }
}

bool CZorvalisApp::LoadTranslation(const QString& file, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // Qt does not take ownership of an installed translator, so it is kept here until ExitInstance
    // removes it.
    translators_.push_back(std::move(translator));
    return true;
}

// Language 1 loads the English program texts only. Language 0 loads no program file and keeps the
// texts built into the code, adding Qt's German ones. Any other value loads both German files. A
// failed load leaves the language otherwise in force.
void CZorvalisApp::SetLanguage(int language)
{
    if (language == 1) {
        // Set before the warning below reads its text through CMsg. Other languages leave the CMsg
        // setting as it is.
        CMsg::m_iLanguage = 0;
    }
    // Dates, times and numbers of every widget follow the program's
    // language, not the system's.
    QLocale::setDefault(LanguageLocale(language));
    const QString folder = QString::fromStdString(applicationDirectory_ + "/translations");
    if (language != 0) {
        const QString file = language == 1 ? QStringLiteral("ZorvalisGUI_ENU.qm") : QStringLiteral("ZorvalisGUI_DEU.qm");
        if (!LoadTranslation(file, folder)) {
            ShowWarning(QString::fromStdString(CMsg(10368)));
        }
    }
    if (language != 1) {
        // Qt's own German texts, so that standard buttons read "Abbrechen".
        const QString qtFolder = qtTranslations_.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                                         : QString::fromStdString(qtTranslations_);
        // The load comes first in the condition, so it is tried for language 0 too; only the
        // warning is left out there.
        if (!LoadTranslation(QStringLiteral("qtbase_de.qm"), qtFolder) && language != 0) {
            ShowWarning(QStringLiteral("Failed to load Qt language file! (%1/qtbase_de.qm)").arg(qtFolder));
        }
    }
}

void CZorvalisApp::PrepareTracing()
{
    // Tracing that already has an appender is left alone, which also makes repeated calls
    // harmless.
    if (!zv::trace::rootHasAppenders()) {
        zv::trace::configureBasic();
        zv::trace::setRootLevel(zv::trace::Level::Off);
    }
}

void CZorvalisApp::ConfigureTracing(bool extended)
{
    PrepareTracing();
    // Switches tracing off even where appenders existed before, so without the extended option
    // nothing is traced.
    zv::trace::setRootLevel(zv::trace::Level::Off);
    if (!extended) {
        return;
    }
    const std::string file = applicationDirectory_ + "/halvdbg.cfg";
    // The exceptions thrown here serve only to reach the handler below: a missing file, a failed
    // load and an error from the file system all end in the same message, and the program starts
    // regardless.
    try {
        if (!std::filesystem::is_regular_file(file)) {
            throw std::runtime_error("missing");
        }
        if (!zv::trace::configure(file)) {
            throw std::runtime_error("tracing cannot be loaded");
        }
    } catch (...) {
        std::cout << "Initialization of log4cxx-framework failed" << std::endl;
    }
}

void CZorvalisApp::InstallHooks()
{
    tools::SetOpenFileHook([](const std::string& path) {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        // On the GUI thread the caller learns whether the file could be opened. From another
        // thread the opening is queued and true means only that it was handed over.
        if (GuiRequests::OnGuiThread()) {
            return QDesktopServices::openUrl(url);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
        return true;
    });
    // Only the GUI thread has window messages to pump.
    tools::SetMessagePumpHook([] {
        if (GuiRequests::OnGuiThread()) {
            QCoreApplication::processEvents();
        }
    });
    // Message boxes of the libraries are Qt boxes on the GUI thread. Once the
    // view exists they are requests of the view: the caller waits, a stop
    // or the shutdown ends the wait, and a box that cannot be shown then
    // goes where it would without a desktop.
    boxRoute_ = std::make_shared<BoxRoute>();
    // The closure holds the route, not the requests, so the same hook serves before the view
    // exists, while it runs and after it is detached.
    auto showBox = [route = boxRoute_](const std::string& caption, const std::string& text, tools::BoxIcon icon) {
        const auto requests = route->Requests();
        // By value: after a cancel the caller may be gone while it runs.
        const auto show = [caption, text, icon, requests] {
            QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::Ok);
            box.setObjectName(QStringLiteral("libraryBox"));
            if (!requests) {
                box.exec();
                return true;
            }
            // Rejected without a button: refused, or closed by a stop unread.
            return RunRequestDialog(*requests, box) != QDialog::Rejected || box.clickedButton() != nullptr;
        };
        // Stays false when the request is refused or cancelled, or when there are no requests and
        // the caller is not on the GUI thread; the text is then written out.
        bool shown = false;
        if (requests) {
            shown = requests->Ask<bool>(show, false);
        } else if (GuiRequests::OnGuiThread()) {
            shown = show();
        }
        if (!shown) {
            WriteUnshownBox(caption, text, icon);
        }
    };
    tools::SetMessageBoxHook(showBox);
    // Messages of the platform layer take the same path as those of the tools; an icon not listed
    // becomes Information.
    zv::platform::setMessageHook([showBox](const zv::platform::Message& message) {
        const auto icon = message.icon == zv::platform::MessageIcon::Error     ? tools::BoxIcon::Error
                          : message.icon == zv::platform::MessageIcon::Warning ? tools::BoxIcon::Warning
                          : message.icon == zv::platform::MessageIcon::Question ? tools::BoxIcon::Question
                                                                                : tools::BoxIcon::Information;
        showBox(message.caption, message.text, icon);
    });
    hooksInstalled_ = true;
}

void CZorvalisApp::RemoveHooks()
{
    // The flag also guards boxRoute_, which is null until InstallHooks has run.
    if (hooksInstalled_) {
        tools::SetOpenFileHook({});
        tools::SetMessagePumpHook({});
        tools::SetMessageBoxHook({});
        zv::platform::setMessageHook({});
        // A hook copy still held elsewhere finds no requests any more, and the route no longer
        // keeps them alive.
        boxRoute_->SetRequests(nullptr);
        hooksInstalled_ = false;
    }
}
