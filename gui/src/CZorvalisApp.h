#pragma once
// The application object: settles homes, command line, configuration file,
// card-reader list and instance id, creates the core, switches the language,
// creates document, main window and view, and composes the window title.
// It owns context, core and widgets for the life of the program; shutdown
// detaches the adapters first, then destroys the core, then the widgets.

#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ApplicationContext;
class CMainFrame;
class CZVBaseView;
class CZorvalisGuiDoc;
class GuiRequests;
class IViewDialogs;
class QTranslator;
class ZorvalisCore;

class CZorvalisApp {
public:
    static constexpr const char* kAppname = "Zorvalis";
    static constexpr const char* kVersion = "2.1.48";

    // `dialogs`: the dialogs of the views; the interim forms when null.
    explicit CZorvalisApp(std::unique_ptr<IViewDialogs> dialogs = nullptr);
    CZorvalisApp(const CZorvalisApp&) = delete;
    CZorvalisApp& operator=(const CZorvalisApp&) = delete;
    ~CZorvalisApp();

    // The start-up, on the GUI thread, with the program's arguments after its
    // name. The presentation mode (CSetup::APPLICATION_MODE) is fixed before.
    // False ends the program.
    bool InitInstance(const std::vector<std::string>& arguments);
    // Runs on the new core before anything else reaches it (tests give it
    // their engines here).
    void SetCorePreparation(std::function<void(ZorvalisCore&)> prepare) { prepare_ = std::move(prepare); }
    // The shutdown; also run by the destructor.
    void ExitInstance();

    ApplicationContext* GetAppContext() const { return context_.get(); }
    ZorvalisCore* GetCore() const { return core_.get(); }
    std::string GetInstanceId() const { return instanceId_; }
    bool IsMinimizeToTray() const { return minimizeToTray_; }
    std::string GetReaderConfigLocation() const { return readerFile_; }
    std::string GetConfigFile() const { return configFile_; }
    std::string GetProfileName() const { return profileName_; }
    // The read-only application home (resources, translations, halvdbg.cfg).
    std::string GetApplicationDirectory() const { return applicationDirectory_; }
    CMainFrame* GetMainFrame() const { return frame_.get(); }
    CZVBaseView* GetView() const;
    IViewDialogs& Dialogs() const { return *dialogs_; }

    // "Zorvalis - " [id " - "] [profile " - "] text, as the main window's title.
    void SetAppTitle(const std::string& text);
    static std::string ComposeTitle(const std::string& instanceId, const std::string& profile,
                                    const std::string& text);
    // 0 German (the program's own texts), 1 English, any other German from
    // its language file; German also loads Qt's own German texts. A missing
    // file is reported in a message box and the start goes on.
    void SetLanguage(int language);
    // The locale of a language choice: German for 0 and any unknown value,
    // British English for 1 (day before month, as in German).
    static QLocale LanguageLocale(int language);
    // The folder of Qt's own translations (qtbase_de.qm); Qt's installed
    // folder unless set before the start.
    void SetQtTranslationsFolder(const std::string& folder) { qtTranslations_ = folder; }
    // True when a chosen profile settled the configuration file; false
    // (the normal choice follows) when the profiles file cannot be read or
    // no profile was chosen.
    bool SelectProfile();
    // Tracing off, with an appender in place, unless tracing is set up
    // already: whatever logs before the command line is read then finds a
    // configured root. The program calls it before anything else.
    static void PrepareTracing();

private:
    void ConfigureTracing(bool extended);
    void InstallHooks();
    void RemoveHooks();
    bool LoadTranslation(const QString& file, const QString& folder);

    std::unique_ptr<IViewDialogs> dialogs_;
    std::unique_ptr<ApplicationContext> context_;
    std::string applicationDirectory_;
    std::string settingsDirectory_;
    std::string configFile_;
    std::string readerFile_;
    std::string profilesFile_;
    std::string instanceId_;
    bool minimizeToTray_ = true;
    std::string profileName_ = "STANDARD";
    std::vector<std::unique_ptr<QTranslator>> translators_;
    std::unique_ptr<ZorvalisCore> core_;
    std::unique_ptr<CZorvalisGuiDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    bool hooksInstalled_ = false;
    // The requests of the view, through which message boxes of other threads
    // reach the GUI thread; shared with the installed hook.
    struct BoxRoute;
    std::shared_ptr<BoxRoute> boxRoute_;
    std::string qtTranslations_;
    std::function<void(ZorvalisCore&)> prepare_;
};
