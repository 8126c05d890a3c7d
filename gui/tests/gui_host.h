#pragma once
// The desktop program in the test process: real views on a real core over a
// scratch configuration, XDG folders, user registry and application home,
// with dialogs answered by the test and the test engine as the only engine.

#include "CMainFrame.h"
#include "CZVBaseView.h"
#include "CZorvalisApp.h"
#include "ViewDialogs.h"
#include "elision_check.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include "CoreTestAccess.h"
#include "TestEngine.h"
#include "test_util.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zv::test {

using Zorvalis::Configuration::CConfiguration;

// Answers the views' dialogs: the certificate dialog with the set choice.
class TestDialogs final : public IViewDialogs {
public:
    struct Script {
        bool accept = true;
        bool timestampOnly = true;
        std::optional<ProfileChoice> profile;
        std::vector<std::string> calls;
    };
    explicit TestDialogs(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    CertificateChoice SelectCertificate(QWidget*, ZorvalisCore&) override
    {
        script_->calls.push_back("certificate");
        CertificateChoice choice;
        choice.accepted = script_->accept;
        choice.timestampOnly = script_->timestampOnly;
        return choice;
    }
    SessionConstraintChoice SelectSessionConstraint(QWidget*) override
    {
        script_->calls.push_back("constraint");
        return {};
    }
    std::optional<ProfileChoice> SelectProfile(const std::vector<const Zorvalis::Configuration::ProfileSection*>&) override
    {
        script_->calls.push_back("profile");
        return script_->profile;
    }
    void ShowAbout(QWidget*, bool) override { script_->calls.push_back("about"); }
    void ShowStatistics(QWidget*, ZorvalisCore&) override { script_->calls.push_back("statistics"); }
    void ShowEventDetail(QWidget*, const std::array<QString, 5>& texts) override
    {
        script_->calls.push_back("detail " + texts[4].toStdString());
    }
    void OpenSettings(QWidget*, ZorvalisCore&, int sheet) override
    {
        script_->calls.push_back("settings " + std::to_string(sheet));
    }

private:
    std::shared_ptr<Script> script_;
};

// Closes every modal message box that shows up, keeping what it said.
class BoxWatcher {
public:
    BoxWatcher()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back(box->objectName().toStdString() + ": " + box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    std::vector<std::string> seen;

private:
    QTimer timer_;
};

struct GuiHost {
    // `configure` changes the configuration file before the program starts.
    explicit GuiHost(std::function<void(CConfiguration&)> configure = {}, bool translations = true)
    {
        namespace fs = std::filesystem;
        appHome = dir.path() / "app";
        fs::create_directories(appHome / "xml");
        fs::create_directories(appHome / "translations");
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "resources/xml/ERRORCODES-DE.xml", appHome / "xml/ERRORCODES-DE.xml");
        if (translations) {
            for (const char* name : {"ZorvalisGUI_ENU.qm", "ZorvalisGUI_DEU.qm"}) {
                fs::copy_file(fs::path(ZV_BINARY_DIR) / "share/zorvalis/translations" / name,
                              appHome / "translations" / name);
            }
        }
        ::setenv("ZV_APP_HOME", appHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "xdg-config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "xdg-data").c_str(), 1);
        ::setenv("ZV_USER_REGISTRY", Registry().c_str(), 1);
        ::setenv("PELTOAPI_STORE", (dir.path() / "store").c_str(), 1);
        ::unsetenv("PELTOAPI_CONF");
        settingsHome = dir.path() / "xdg-config/halvorn/zorvalis";
        fs::create_directories(settingsHome);
        // The software store and a time-stamp server that is never reached
        // (the test engine signs nothing), so that sessions can start.
        ApplicationContext context("Zorvalis", "test", appHome.string(), settingsHome.string());
        CConfiguration configuration(&context);
        configuration.SetCSPMode(Zorvalis::Configuration::kCspStore);
        configuration.GetPDFSignatureAttributes()->SetTimestampURL("http://127.0.0.1:9/tsa");
        if (configure) {
            configure(configuration);
        }
        configuration.Store();
    }
    ~GuiHost() { Stop(); }

    std::filesystem::path Registry() const { return dir.path() / "registry.ini"; }

    void Start(const std::vector<std::string>& arguments = {})
    {
        std::unique_ptr<IViewDialogs> dialogs;
        if (realDialogs) {
            dialogs = std::make_unique<InterimDialogs>();
        } else {
            dialogs = std::make_unique<TestDialogs>(script);
        }
        app = std::make_unique<CZorvalisApp>(std::move(dialogs));
        app->SetCorePreparation([journal = journal, testEngine = testEngine](ZorvalisCore& core) {
            CoreTestAccess::SetRemoteFactory(core, [] { return nullptr; });
            if (testEngine) {
                CoreTestAccess::SetEngineFactory(core,
                                                 [journal](int) { return std::make_unique<TestEngine>(journal); });
            }
        });
        ASSERT_TRUE(app->InitInstance(arguments));
    }
    void Stop() { app.reset(); }

    CZVBaseView& View() const { return *app->GetView(); }
    ZorvalisCore& Core() const { return *app->GetCore(); }
    CMainFrame& Frame() const { return *app->GetMainFrame(); }
    std::string Title() const { return Frame().windowTitle().toStdString(); }
    void Trigger(const char* action) const { View().Action(action)->trigger(); }
    // The file as the program would read it at its next start.
    std::unique_ptr<CConfiguration> ReadConfiguration() const
    {
        ApplicationContext context("Zorvalis", "test", appHome.string(), settingsHome.string());
        return std::make_unique<CConfiguration>(&context);
    }

    TempDir dir;
    std::filesystem::path appHome;
    std::filesystem::path settingsHome;
    std::shared_ptr<TestDialogs::Script> script = std::make_shared<TestDialogs::Script>();
    std::shared_ptr<EngineJournal> journal = std::make_shared<EngineJournal>();
    std::unique_ptr<CZorvalisApp> app;
    // Set before Start: the program's own engines in place of the test
    // engine, and its own dialogs in place of the scripted answers.
    bool testEngine = true;
    bool realDialogs = false;
};

// Runs the GUI thread's events until `done` holds or `timeout` passed.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline std::string Msg(unsigned int id) { return CMsg(id); }

// Where the screenshots of the desktop program go (artefacts/gui/PLATFORM
// in the build folder), made if missing.
inline std::filesystem::path ScreenshotFolder()
{
    const std::filesystem::path folder = std::filesystem::path(ZV_BINARY_DIR) / "artefacts/gui" /
                                         QGuiApplication::platformName().toStdString();
    std::filesystem::create_directories(folder);
    return folder;
}

// A picture of `widget` as it shows now, into the PNG `file`, after the
// check that it shows no text cut (but in the cells `openEnded` names).
inline void SavePicture(QWidget& widget, const std::filesystem::path& file, const elision::OpenEnded& openEnded = {})
{
    // A changed text asks its layouts for room one level at a time.
    for (int level = 0; level < 8; ++level) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
    EXPECT_EQ(CutTexts(widget, openEnded), std::vector<std::string>{}) << file.filename();
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull()) << file;
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
}

} // namespace zv::test
