// What the desktop program installs for the libraries and for itself at
// start-up: Qt's German texts, extended tracing, the open-file hook, the
// message boxes of the libraries, and the views' entry traces.

#include "gui_host.h"

#include "EventRowsDump.h"

#include "zorvalis/util/tools.h"

#include "log_capture.h"

#include <zvplatform/message.h>

#include <QDesktopServices>
#include <QTableView>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QThread>
#include <QUrl>

#include <zvtrace/trace.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

using namespace zv::test;
namespace fs = std::filesystem;

namespace {

// Receives the URLs that QDesktopServices would hand to the desktop.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    // The thread is noted at the moment of the call, because it can no longer be found out when
    // the test looks at the list.
    struct Opened {
        QUrl url;
        bool onGuiThread;
    };
    std::vector<Opened> opened;

public slots:
    // Called by name through Qt's meta-object system, which is why the class needs Q_OBJECT and
    // this file includes its own moc output at the end.
    void open(const QUrl& url) { opened.push_back({url, QThread::currentThread() == qApp->thread()}); }
};

// Every modal message box that shows up: name, text and icon, answered Ok.
class BoxAnswers {
public:
    // Polls every 20 ms. A modal box blocks the code that raised it but runs an event loop of its
    // own, so the timer still fires and can answer it. An entry reads name|title|text|icon, with
    // the icon as a number.
    BoxAnswers()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // With no modal widget, or one that is not a message box, the cast gives null and the
            // tick does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back(box->objectName().toStdString() + "|" + box->windowTitle().toStdString() + "|" +
                               box->text().toStdString() + "|" + std::to_string(box->icon()));
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    std::vector<std::string> seen;

private:
    // Declared after seen and therefore destroyed before it, so no tick can reach the list once it
    // is gone.
    QTimer timer_;
};

// A file that cannot be opened gives an empty string and no error. The tracing test relies on this
// when no trace file was written.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test program's own tracing comes back after a test that let the
// program configure its tracing.
struct RestoreTestTracing {
    // A destructor, so that it also runs when a failed ASSERT leaves the test early. The reset
    // comes first, to drop the program's configuration before the test's own is loaded.
    ~RestoreTestTracing()
    {
        zv::trace::resetConfiguration();
        zv::trace::configure(ZV_TEST_LOG_CONFIG);
    }
};

} // namespace

TEST(GuiStartUp, QtsGermanTextsAndTheirMissingFile)
{
    // A missing Qt file matters only for language 2: there it raises a box, while language 0
    // starts without one although the file is missing as well.
    struct Case {
        const char* name;
        int language;
        bool qtFilePresent;
        bool box;
    };
    const Case cases[] = {
        {"German from the language file", 2, true, false},
        {"German from the language file, Qt's file missing", 2, false, true},
        {"the program's own German, Qt's file missing", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMsg::m_iLanguage = 1;
        GuiHost host([&](CConfiguration& configuration) { configuration.SetLanguage(c.language); });
        const fs::path qtFolder = host.dir.path() / "qt-translations";
        // Each case has a translations folder of its own, so the test decides whether the file is
        // there and not the Qt installation; the real file is copied in when wanted.
        fs::create_directories(qtFolder);
        if (c.qtFilePresent) {
            fs::copy_file(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() + "/qtbase_de.qm",
                          qtFolder / "qtbase_de.qm");
        }
        // The program is built by hand here instead of through Start, because the translations
        // folder and the core's preparation must be set before InitInstance runs.
        host.app = std::make_unique<CZorvalisApp>(std::make_unique<TestDialogs>(host.script));
        host.app->SetQtTranslationsFolder(qtFolder.string());
        // The core gets no remote part and a test engine, so the start does not depend on a real
        // one. The journal is captured by copy for engines made later.
        host.app->SetCorePreparation([journal = host.journal](ZorvalisCore& core) {
            CoreTestAccess::SetRemoteFactory(core, [] { return nullptr; });
            CoreTestAccess::SetEngineFactory(core, [journal](int) { return std::make_unique<TestEngine>(journal); });
        });
        // Must be there before InitInstance, which raises the box while it runs.
        BoxWatcher boxes;
        ASSERT_TRUE(host.app->InitInstance({}));
        if (c.box) {
            EXPECT_EQ(boxes.seen, std::vector<std::string>{"languageBox: Failed to load Qt language file! (" +
                                                           (qtFolder / "qtbase_de.qm").string() + ")"});
        } else {
            // The streamed front() is evaluated only when the expectation fails, and then the list
            // has an entry.
            EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
        }
        // Expected in all three cases: the program's own texts do not depend on Qt's file, so its
        // absence must not turn them into English.
        EXPECT_EQ(host.Title(), "Zorvalis - STANDARD - Bereit") << "messages stay German";
        EXPECT_EQ(host.Frame().menuBar()->actions().front()->text().toStdString(), "&Steuerung");
        // A text that belongs to Qt, so it shows whether Qt's file was loaded. Without a
        // translation, translate returns the source text "Cancel".
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(),
                  c.qtFilePresent ? "Abbrechen" : "Cancel");
        host.Stop();
    }
}

TEST(GuiStartUp, ExtendedLoggingFromThePropertyFile)
{
    // The loop restores the tracing after each case, but a failed ASSERT would skip that; this
    // object covers the early way out.
    RestoreTestTracing restore;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool propertyFile;
        bool traced;
        const char* output; // on stdout
    };
    // Tracing needs both the argument and the property file. Key and value are matched in any
    // letter case, but "yes" does not count as true, and a missing file is reported on stdout only
    // when tracing was asked for.
    const Case cases[] = {
        {"LOGGING=true", {"/LOGGING=true"}, true, true, ""},
        {"any letter case", {"/logging=TRUE"}, true, true, ""},
        {"no LOGGING: tracing off", {}, true, false, ""},
        {"another value", {"/LOGGING=yes"}, true, false, ""},
        {"property file missing", {"/LOGGING=true"}, false, false, "Initialization of log4cxx-framework failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiHost host;
        // Lies in the folder of this round's host, so a case cannot read the lines of the one
        // before it.
        const fs::path trace = host.dir.path() / "trace.log";
        if (c.propertyFile) {
            // Written before Start, since the file is read while the program starts. The pattern
            // ends in file and line, which the check of the source names below needs.
            std::ofstream(host.appHome / "halvdbg.cfg")
                << "log4j.rootLogger=DEBUG, file\n"
                   "log4j.appender.file=org.apache.log4j.FileAppender\n"
                   "log4j.appender.file.File="
                << trace.string()
                << "\n"
                   "log4j.appender.file.layout=org.apache.log4j.PatternLayout\n"
                   "log4j.appender.file.layout.ConversionPattern=%-5p %c - %m (%F:%L)%n\n";
        }
        ::testing::internal::CaptureStdout();
        host.Start(c.arguments);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
        // Yields the ClearEventLog line; the Stop after it yields the view's destructor line. The
        // trace is therefore read only once both are done.
        host.Trigger("actionClearEvents");
        host.Stop();
        const std::string text = ReadAll(trace);
        if (c.traced) {
            // Level, logger, message, and where it was written.
            const std::pair<const char*, const char*> lines[] = {
                {"DEBUG Zorvalis.CZorvalisView - entering CZorvalisView::CZorvalisView() (", "CZVBaseView.cpp:"},
                {"DEBUG Zorvalis.CZVBaseView - entering CZVBaseView::OnInitialUpdate() (", "CZVBaseView.cpp:"},
                {"DEBUG CZorvalisGuiDoc - entering CZorvalisGuiDoc::StartApp() (", "CZorvalisGuiDoc.cpp:"},
                {"DEBUG Zorvalis.CZVBaseView - entering CZVBaseView::ClearEventLog() (", "CZVBaseView.cpp:"},
                {"DEBUG Zorvalis.CZorvalisView - entering CZorvalisView::~CZorvalisView() (", "CZVBaseView.cpp:"},
            };
            for (const auto& [line, source] : lines) {
                const auto at = text.find(line);
                ASSERT_NE(at, std::string::npos) << line << "\n" << text;
                // Cuts out the rest of the matching line, so the source name has to stand on the
                // same line as the message and not just somewhere in the file. The line number
                // after the colon is left open.
                const std::string rest = text.substr(at, text.find('\n', at) - at);
                EXPECT_NE(rest.find(source), std::string::npos) << rest;
            }
        } else {
            // Holds too when no trace file exists, as the text is then empty.
            EXPECT_EQ(text.find("entering"), std::string::npos) << text;
        }
        // The next case starts from the test's own tracing again.
        zv::trace::resetConfiguration();
        zv::trace::configure(ZV_TEST_LOG_CONFIG);
    }
}

TEST(GuiHooks, OpenFileReachesTheDesktopOnTheGuiThread)
{
    GuiHost host;
    // Moves the runtime folder into the host's scratch folder. Declared after the host, it ends
    // before the host does.
    ScopedEnv runtime("XDG_RUNTIME_DIR", (host.dir.path() / "run").string());
    UrlReceiver receiver;
    // From here on Qt passes file URLs to the receiver and starts no viewer. The receiver is a
    // local object, so the handler is removed again at the end of the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &receiver, "open");
    const unsigned char der[] = {0x30, 0x03, 0x02, 0x01, 0x00};
    host.Start();

    // The GUI thread hands it over at once.
    ASSERT_TRUE(tools::DisplayCert(der, sizeof der));
    // No events are pumped in between, so the URL must have been passed on within the call itself.
    ASSERT_EQ(receiver.opened.size(), 1u);
    EXPECT_TRUE(receiver.opened[0].onGuiThread);
    const fs::path first = receiver.opened[0].url.toLocalFile().toStdString();
    EXPECT_EQ(first.parent_path(), fs::path(tools::GetDefaultPathForCertSavings()));
    EXPECT_EQ(first.extension(), ".cer");
    EXPECT_TRUE(fs::exists(first));

    // Another thread queues it for the GUI thread and goes on.
    bool handedOver = false;
    // The GUI thread sits in join and handles no events meanwhile. A call that waited for the GUI
    // thread would hang here, so coming back at all proves that it only queues. The join also
    // makes the plain bool readable without an atomic.
    std::thread worker([&] { handedOver = tools::DisplayCert(der, sizeof der); });
    worker.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(receiver.opened.size(), 1u) << "nothing opened before the GUI thread runs";
    ASSERT_TRUE(PumpUntil([&] { return receiver.opened.size() == 2; }));
    EXPECT_TRUE(receiver.opened[1].onGuiThread);
    // Same certificate, different URL: a second call must not reuse the file that the first viewer
    // may still have open.
    EXPECT_NE(receiver.opened[1].url, receiver.opened[0].url);

    // Without the program nothing is opened.
    host.Stop();
    // After Stop the hook is gone, and the caller learns from the result that nothing was opened.
    // The count at the end confirms that no third URL arrived.
    EXPECT_FALSE(tools::DisplayCert(der, sizeof der));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(receiver.opened.size(), 2u);
}

TEST(GuiHooks, MessageBoxesOfTheLibrariesAreQtBoxes)
{
    GuiHost host;
    // Set before the program starts; the path is one in the scratch folder that this test does not
    // create.
    ScopedEnv syslog("ZV_SYSLOG_SOCKET", (host.dir.path() / "no-syslog").string());
    host.Start();
    BoxAnswers boxes;
    // BoxAnswers writes the icon as a number, so the expected texts are built from the same enum
    // values.
    const std::string critical = std::to_string(QMessageBox::Critical);
    const std::string warning = std::to_string(QMessageBox::Warning);

    // Raised by the core's code on the GUI thread, and on a worker, which
    // waits until the box is answered.
    tools::ShowMessageBox("Fehler", "vom Kern", tools::BoxIcon::Error);
    // Atomic because the GUI thread reads it while the worker is still running.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        tools::ShowMessageBox("Zorvalis", "vom Arbeiter", tools::BoxIcon::Warning);
        returned = true;
    });
    // Pumps first and joins afterwards. The box needs the GUI thread to appear, so a join at this
    // point would leave both threads waiting for each other.
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    // The program's own platform layer shows its boxes the same way.
    zv::platform::showMessage({"Zorvalis", "vom Programm", zv::platform::MessageIcon::Information});
    EXPECT_EQ(boxes.seen, (std::vector<std::string>{"libraryBox|Fehler|vom Kern|" + critical,
                                                    "libraryBox|Zorvalis|vom Arbeiter|" + warning,
                                                    "libraryBox|Zorvalis|vom Programm|" +
                                                        std::to_string(QMessageBox::Information)}));

    // Once the view is detached nothing waits for the operator: the text goes
    // where it goes without a desktop.
    host.View().Detach();
    ::testing::internal::CaptureStderr();
    // Here the join comes without pumping, in contrast to the worker above. It returns only
    // because a detached view no longer has the caller wait for the GUI thread.
    std::thread late([] { tools::ShowMessageBox("Zorvalis", "nach dem Ende", tools::BoxIcon::Error); });
    late.join();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Zorvalis: nach dem Ende\n");
    host.Stop();
    ::testing::internal::CaptureStderr();
    tools::ShowMessageBox("Zorvalis", "ohne Programm", tools::BoxIcon::Information);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Zorvalis: ohne Programm\n");
    // Still the three boxes from before the detach: the two late messages went to stderr and
    // raised none.
    EXPECT_EQ(boxes.seen.size(), 3u);
}

TEST(GuiHooks, VisibleRowsAreWrittenOnRequest)
{
    GuiHost host;
    const fs::path file = host.dir.path() / "view.rows";
    // Names the target file and must be set before InstallFromEnvironment looks for it.
    ScopedEnv target("ZV_VIEW_ROWS", file.string());
    host.Start();
    host.Frame().resize(900, 600);
    host.Frame().show();
    // More entries than a window of this height can show, so a dump of the whole list would be
    // caught by the row count.
    for (int i = 0; i < 100; ++i) {
        host.View().LogEvent(1, 2, "/in/a.pdf", "Ereignis " + std::to_string(i));
    }
    // Tab and line break separate fields and rows in the dump, so inside a text both must become
    // spaces: "/in/b\tc.pdf" is written as "/in/b c.pdf".
    host.View().LogEvent(0, 1, "/in/b\tc.pdf", "zwei\nZeilen");
    // Has to precede the raise below, because SIGUSR1 without a handler ends the process.
    ASSERT_TRUE(EventRowsDump::InstallFromEnvironment([&host]() -> const CZVBaseView* { return &host.View(); }));
    ::raise(SIGUSR1);
    // The file is read as soon as its name exists, so it must be complete when it appears under
    // that name; the check for a leftover .part file further down belongs to the same rule.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(file); }));

    std::istringstream text(ReadAll(file));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "window 0x" + QString::number(host.Frame().winId(), 16).toStdString() + " 900x600");
    std::vector<std::string> rows;
    while (std::getline(text, line)) {
        rows.push_back(line);
    }
    // Only what the list's visible area holds, newest first.
    const auto* table = host.View().EventView();
    // rowAt counts from 0 and takes the row under the last pixel, even one that is cut off. If
    // that is row 19, 20 rows are expected.
    const int visible = table->rowAt(table->viewport()->height() - 1) + 1;
    ASSERT_GT(visible, 3);
    ASSERT_EQ(static_cast<int>(rows.size()), visible);
    const auto texts = host.View().Model()->RowTexts(0);
    EXPECT_EQ(rows[0], "row\tErfolgreich\tSignatur\t" + texts[2].toStdString() + "\t/in/b c.pdf\tzwei Zeilen");
    // The message is the last field, so it starts after the last tab. Row 0 is the entry with the
    // line break, hence the last one from the loop, number 99, comes next.
    EXPECT_EQ(rows[1].substr(rows[1].rfind('\t') + 1), "Ereignis 99");
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
    // The rows name files and messages, so nobody but the owner may read them.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(GuiTraces, CommandHandlersTraceTheirEntryUnderTheirViewsLogger)
{
    // The presentation goes into APPLICATION_MODE and decides which view the program creates;
    // logger and view are the names expected from it.
    struct Case {
        int presentation;
        const char* logger;
        const char* view;
        std::vector<std::pair<const char*, const char*>> commands; // action, handler
    };
    const Case cases[] = {
        {1,
         "Zorvalis.CZorvalisView",
         "CZorvalisView",
         {{"actionSettingGeneral", "OnMiSettingGeneral"},
          {"actionSettingSignature", "OnMiSettingSignature"},
          {"actionSettingSSLReader", "OnMiSettingSSLReader"},
          {"actionSettingFilestore", "OnMiSettingFilestore"},
          {"actionSettingKofax", "OnMiSettingKofax"},
          {"actionSettingSoap", "OnMiSettingSoap"},
          {"actionSettingSmtp", "OnMiSettingSMTP"},
          {"actionSettingZvpro", "OnMiSettingZvpro"},
          {"actionSettingNwConn", "OnMiSettingNwConn"},
          {"actionSettingKodak", "OnMiSettingKodak"},
          {"actionSettingKofaxXml", "OnMiSettingKofaxXml"},
          {"actionAbout", "ShowAboutBox"}}},
        {2,
         "Zorvalis.CZorvalisLiteView",
         "CZorvalisLiteView",
         {{"actionSettingGeneral", "OnMiSettingGeneral"},
          {"actionSettingSSLReader", "OnMiSettingSSLReader"},
          {"actionAbout", "ShowAboutBox"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        // A static that is read when the program starts, so it is set before the host exists and
        // put back to 1 after each case.
        CSetup::APPLICATION_MODE = c.presentation;
        // Grows along with the triggers: constructor, one line for each command, destructor. It is
        // compared as a whole, so an extra, missing or misplaced line fails.
        std::vector<std::string> expected = {std::string("entering ") + c.view + "::" + c.view + "()"};
        {
            GuiHost host;
            // The captures start before the program, or the constructor's line would be lost. They
            // are declared after the host and so end before it, which is why Stop is called
            // explicitly to catch the destructor's line.
            LogCapture concrete(c.logger, LogCapture::Depth::Debug);
            LogCapture base("Zorvalis.CZVBaseView", LogCapture::Depth::Debug);
            host.Start();
            for (const auto& [action, handler] : c.commands) {
                host.Trigger(action);
                expected.push_back(std::string("entering ") + c.view + "::" + handler + "()");
            }
            // The base view's handlers under the base view's logger.
            for (const char* action : {"actionClearEvents", "actionStatistics", "actionToolBar", "actionStatusBar",
                                       "actionMinimizeToTray", "actionSplash", "actionGerman"}) {
                host.Trigger(action);
            }
            // These two handlers are called directly. OnStopSigning in the list below is not
            // called by name anywhere here; its line has to come from within one of the calls
            // above.
            host.View().OnStopRequest();
            host.View().StoreColumnWidths();
            for (const char* handler :
                 {"ClearEventLog", "ShowStatistics", "OnToggleToolBar", "OnToggleStatusBar", "OnToggleMinimizeToTray",
                  "OnToggleSplash", "OnSelectGerman", "OnStopRequest", "OnStopSigning", "StoreColumnWidths"}) {
                // Only presence is checked for the base logger, not order or number, as the base
                // view writes further entries of its own.
                EXPECT_TRUE(base.has(std::string("entering CZVBaseView::") + handler + "()")) << handler;
            }
            host.Stop();
            expected.push_back(std::string("entering ") + c.view + "::~" + c.view + "()");
            EXPECT_EQ(concrete.messages(), expected);
        }
        CSetup::APPLICATION_MODE = 1;
    }
}

#include "gui_hooks_test.moc"
