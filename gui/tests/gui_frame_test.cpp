// The main window: close rule, smallest size, placement across restarts,
// the tray (with and without a tray host), the splash, and the screenshots
// of the windows of this program in both languages.

#include "controls/CPathDialog.h"
#include "controls/CSplashScreenEx.h"
#include "dialog/CAboutDlg.h"
#include "dialog/CEvtDetailDlg.h"
#include "dialog/CStatisticDialog.h"
#include "dialog/ProfileSelectionDialog.h"

#include "gui_host.h"

#include "zorvalis/config/reader/CProfilesParser.h"

#include <zvplatform/registry.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fstream>

using namespace zv::test;
namespace fs = std::filesystem;

// Each way of closing gets a host of its own and is tried three times: with the session running,
// paused and stopped. The first two must raise one box and leave the window up; after the stop the
// same call closes it silently.
TEST(GuiMainFrame, CloseRuleWhileASessionIsOpen)
{
    struct Way {
        const char* name;
        std::function<void(GuiHost&)> close;
    };
    const Way ways[] = {
        {"window close", [](GuiHost& host) { host.Frame().close(); }},
        {"tray exit", [](GuiHost& host) { host.Frame().OnTrayExit(); }},
        {"exit command", [](GuiHost& host) { host.Trigger("actionExit"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        GuiHost host;
        host.Start();
        host.Trigger("actionStart");
        ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
        // The strings only label the pass. The session starts out running, and the actionPause
        // trigger at the end of the first pass brings about the state that the second one names.
        for (const char* state : {"running", "paused"}) {
            SCOPED_TRACE(state);
            // Made anew for each close, so seen holds the boxes of that one call. It has to exist
            // beforehand, because the box comes up inside the close and the check follows without
            // pumping events.
            BoxWatcher boxes;
            way.close(host);
            EXPECT_EQ(boxes.seen, std::vector<std::string>{"sessionActiveBox: " + Msg(11030)});
            EXPECT_TRUE(host.Frame().isVisible());
            host.Trigger("actionPause");
        }
        host.Trigger("actionStop");
        // Hides no earlier result: the outer scope has no watcher, and this one must stay empty,
        // as a stopped session needs no question.
        BoxWatcher boxes;
        way.close(host);
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_FALSE(host.Frame().isVisible()) << "closes after the stop";
    }
}

TEST(GuiMainFrame, SmallestSizeAndPlacementAcrossARestart)
{
    GuiHost host;
    host.Start();
    // Both sides lie below the minimum of 800 x 500, so the window has to refuse this size.
    host.Frame().resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(host.Frame().width(), CMainFrame::kMinWidth);
    EXPECT_GE(host.Frame().height(), CMainFrame::kMinHeight);
    EXPECT_EQ(host.Frame().minimumSize(), QSize(800, 500));

    // The normal rectangle is set before maximising because it is what must survive: the registry
    // is to keep these numbers, not those of the maximised window.
    host.Frame().setGeometry(50, 60, 1000, 700);
    QApplication::processEvents();
    host.Frame().showMaximized();
    // The window state changes through events, so it is awaited; a stop before that could store
    // the window as not maximised.
    ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMaximized(); }));
    host.Stop();
    {
        // Read only after Stop, by which time the placement must be written. The values are edges,
        // not sizes: RIGHT is 50 + 1000 = 1050 and BOTTOM is 60 + 700 = 760.
        const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User,
                                                         "Software\\Halvorn\\ZorvalisGUI\\CMainFrame");
        EXPECT_EQ(key.getNumber("LEFT"), 50u);
        EXPECT_EQ(key.getNumber("TOP"), 60u);
        EXPECT_EQ(key.getNumber("RIGHT"), 1050u);
        EXPECT_EQ(key.getNumber("BOTTOM"), 760u);
        EXPECT_EQ(key.getNumber("SHOWCMD"), 3u);
    }
    // The same host starts a second time and must come up maximised without being told. Only
    // showNormal then reveals whether the stored rectangle came back with it.
    host.Start();
    ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMaximized(); }));
    host.Frame().showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !host.Frame().isMaximized(); }));
    EXPECT_EQ(host.Frame().geometry(), QRect(50, 60, 1000, 700)) << "the stored normal rectangle";
    // Second round with a window that is not maximised. The rectangle differs from the first in
    // all four numbers, so values left over from the first stop cannot pass the check.
    host.Frame().setGeometry(70, 80, 900, 600);
    QApplication::processEvents();
    host.Stop();
    host.Start();
    QApplication::processEvents();
    EXPECT_FALSE(host.Frame().isMaximized());
    EXPECT_EQ(host.Frame().geometry(), QRect(70, 80, 900, 600));
}

TEST(GuiMainFrame, ToolbarAndStatusPanes)
{
    GuiHost host;
    host.Start();
    auto* toolbar = host.Frame().findChild<QToolBar*>("toolBar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->iconSize(), QSize(24, 24));
    for (const char* name : {"actionStart", "actionPause", "actionStop", "actionClearEvents", "actionAbout"}) {
        // An icon without pictures would give empty images that compare equal, so the null check
        // comes first and ends the test with the action's name.
        const QIcon icon = host.View().Action(name)->icon();
        ASSERT_FALSE(icon.isNull()) << name;
        const QImage normal = icon.pixmap(24, 24, QIcon::Normal).toImage();
        // Qt falls back to the normal picture when an icon has none for the active mode, so two
        // different images show that a hot picture was supplied.
        EXPECT_NE(normal, icon.pixmap(24, 24, QIcon::Active).toImage()) << name << ": a hot form of its own";
        EXPECT_NE(normal, icon.pixmap(24, 24, QIcon::Disabled).toImage()) << name << ": a disabled form of its own";
    }
    // The panes are looked up by object name and as QLabel; a pane renamed or built from another
    // widget class is reported as missing.
    for (const char* pane : {"paneCaps", "paneNum", "paneScroll"}) {
        EXPECT_NE(host.Frame().findChild<QLabel*>(pane), nullptr) << pane;
    }
}

// The file and message cells of the event list: the start-up's rows name
// the scratch folder and have messages of any length, so they may run to
// the edge.
namespace {

// Gives the picture check a rule for cells whose text may be cut off. Columns count from 0, so in
// eventList column 2 is still held to its width while column 3 and those after it are exempt;
// other views get no exemption.
elision::OpenEnded StartUpCells()
{
    return [](const QAbstractItemView& view, const QModelIndex& index) {
        return view.objectName() == QLatin1String("eventList") && index.column() >= 3;
    };
}

} // namespace

// Hovering a menu entry without a prompt, and closing the menu, clear the
// message pane; the idle text comes back each time.
TEST(GuiMainFrame, TheIdleTextIsBackAfterAMenuCloses)
{
    // The first number goes into the configuration as the language: 0 must give the German idle
    // text, 1 the English one.
    for (const auto& [language, idle] : {std::pair{0, "Bereit"}, std::pair{1, "Ready"}}) {
        SCOPED_TRACE(language);
        // The language is a static that outlives a host. Both rounds begin from 1, so the second
        // does not inherit what the first selected; the configuration then decides.
        CMsg::m_iLanguage = 1;
        // The init capture makes a copy because a lambda cannot capture a structured binding by
        // name before C++20.
        GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
        host.Start();
        QStatusBar* bar = host.Frame().statusBar();
        EXPECT_EQ(host.Frame().IdleText().toStdString(), idle);
        EXPECT_EQ(bar->currentMessage().toStdString(), idle);
        for (QAction* top : host.Frame().menuBar()->actions()) {
            QMenu* menu = top->menu();
            ASSERT_NE(menu, nullptr);
            menu->popup(host.Frame().mapToGlobal(QPoint(10, 10)));
            // popup returns at once, so the menu is awaited before its entries are made active.
            ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }));
            for (QAction* entry : menu->actions()) {
                if (!entry->isSeparator()) {
                    // Stands in for the mouse: making an entry active sends its status tip, or an
                    // empty one, to the window. Separators are passed over as they carry no
                    // prompt.
                    menu->setActiveAction(entry);
                    QApplication::processEvents();
                }
            }
            menu->hide();
            QApplication::processEvents();
            // Checked after each top menu rather than once at the end, so a failure names the menu
            // that left the pane blank.
            EXPECT_EQ(bar->currentMessage().toStdString(), idle) << top->text().toStdString();
        }
        SavePicture(host.Frame(),
                    ScreenshotFolder() / (std::string("main-after-menus-") + (language == 1 ? "ENU" : "DEU") + ".png"),
                    StartUpCells());
        // A prompt replaces the idle text while it is up.
        QStatusTipEvent prompt(QStringLiteral("prompt"));
        QApplication::sendEvent(&host.Frame(), &prompt);
        EXPECT_EQ(bar->currentMessage().toStdString(), "prompt");
        // An empty status tip is how Qt takes a prompt away. The frame must answer it with the
        // idle text, where a plain status bar would be left empty.
        QStatusTipEvent none{QString()};
        QApplication::sendEvent(&host.Frame(), &none);
        EXPECT_EQ(bar->currentMessage().toStdString(), idle);
        host.Stop();
    }
    // Set back for the tests that run after this one in the same process.
    CMsg::m_iLanguage = 1;
}

TEST(GuiMainFrame, WithoutATrayTheWindowMinimisesNormally)
{
    // A precondition: where a tray exists the frame would get an icon and minimising would take
    // the other path, so the rest would prove nothing.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    // The option is switched on deliberately. The setting stays on, yet no icon is made, and the
    // window must go by the missing icon, not by the setting.
    GuiHost host([](CConfiguration& c) { c.SetMinimizeToTray(true); });
    host.Start();
    EXPECT_TRUE(host.app->IsMinimizeToTray());
    EXPECT_EQ(host.Frame().TrayIcon(), nullptr);
    host.Frame().showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMinimized(); }));
    QApplication::processEvents();
    // Qt counts a minimised window as visible, whereas one sent to the tray is hidden. Hidden
    // without an icon, it would leave the operator no way to bring it back.
    EXPECT_TRUE(host.Frame().isVisible());
    host.Frame().showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !host.Frame().isMinimized(); }));
}

TEST(GuiSplash, TextsInOrderAndNoneWhenTurnedOff)
{
    std::vector<std::string> texts;
    // The observer is static and refers to the local vector, so it has to be taken out before this
    // test returns.
    CSplashScreenEx::SetTextObserver([&](const QString& text) { texts.push_back(text.toStdString()); });
    {
        GuiHost host;
        host.Start();
        // Compared straight after Start, so the four texts must have been shown during it, in this
        // order and without repeats.
        EXPECT_EQ(texts, (std::vector<std::string>{"Zorvalis", "Version 2.1.48", Msg(10341), Msg(10342)}));
    }
    texts.clear();
    {
        // With its waits: without the splash none of them is taken.
        CSplashScreenEx::SetWaitScale(1.0);
        GuiHost host([](CConfiguration& c) { c.SetShowSplash(false); });
        QElapsedTimer clock;
        clock.start();
        host.Start();
        // The time is taken before anything else is checked, so it covers the start alone.
        const auto elapsed = clock.elapsed();
        // The scale is static as well; back at 0, it spares later tests the waits.
        CSplashScreenEx::SetWaitScale(0.0);
        EXPECT_TRUE(texts.empty());
        EXPECT_TRUE(host.Frame().isVisible());
        EXPECT_LT(elapsed, 2800) << "no splash waits";
    }
    // Later splashes would otherwise write into a vector that no longer exists.
    CSplashScreenEx::SetTextObserver({});
}

// Under a tray host only (the tray test script runs trayer on a virtual
// display).
TEST(GuiTray, MinimiseHidesRestoreBringsBackAndTheMenuFollows)
{
    // The platform name is tested first, so an offscreen run is skipped at once and only a real
    // display spends up to ten seconds waiting for a tray host.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        !PumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10))) {
        GTEST_SKIP() << "no system tray on this display";
    }
    GuiHost host([](CConfiguration& c) { c.SetMinimizeToTray(true); });
    // The tool tip of the icon comes from this argument: /ID=7 must show up as "7".
    host.Start({"/ID=7"});
    auto& frame = host.Frame();
    ASSERT_NE(frame.TrayIcon(), nullptr);
    EXPECT_EQ(frame.TrayIcon()->toolTip().toStdString(), "7");
    auto* menu = frame.TrayMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (auto* action : menu->actions()) {
        // Separators are written as "-", so that one comparison covers the texts, their order and
        // their grouping.
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Minimieren", "Wiederherstellen", "-", "Statistik", "-",
                                               "Über Pelto Zorvalis", "Beenden"}));
    EXPECT_EQ(menu->defaultAction(), menu->actions().front());
    // An action may belong to the menu or to the frame, so the menu is searched first and the
    // frame after it.
    const auto enabled = [&](const char* name) { return menu->findChild<QAction*>(name) != nullptr
                                                     ? menu->findChild<QAction*>(name)->isEnabled()
                                                     : frame.findChild<QAction*>(name)->isEnabled(); };
    // The menu is not opened in this test, so its enabled states are refreshed by hand before they
    // are read. The same call is needed again after the window's state has changed.
    frame.UpdateTrayMenu();
    EXPECT_TRUE(enabled("trayMinimize"));
    EXPECT_FALSE(enabled("trayRestore"));

    frame.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return !frame.isVisible(); })) << "hidden into the tray";
    EXPECT_TRUE(frame.IsInTray());
    frame.UpdateTrayMenu();
    EXPECT_FALSE(enabled("trayMinimize"));
    EXPECT_TRUE(enabled("trayRestore"));
    frame.OnTrayDoubleClick();
    // Lets a show that was merely queued take effect, so that the check below would notice it.
    QApplication::processEvents();
    EXPECT_FALSE(frame.isVisible()) << "a double click in the tray does nothing";

    // Goes through the menu action and so covers its connection too; further down OnTrayRestore is
    // called directly.
    frame.findChild<QAction*>("trayRestore")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return frame.isVisible() && !frame.isMinimized(); }));
    EXPECT_FALSE(frame.IsInTray());
    frame.OnTrayDoubleClick();
    ASSERT_TRUE(PumpUntil([&] { return !frame.isVisible(); })) << "a double click hides a shown window";
    frame.OnTrayRestore();
    ASSERT_TRUE(PumpUntil([&] { return frame.isVisible(); }));
    // Closing after the stop removes the icon.
    frame.OnTrayExit();
    // The icon object outlives the exit and is only hidden, so it can still be asked.
    EXPECT_FALSE(frame.TrayIcon()->isVisible());
}

TEST(GuiScreenshots, DialogsInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
        host.Start();
        // Shows a widget, waits for it, stores the picture and hides it again, so that windows do
        // not pile up. The name and the suffix make the file name: "about" in English becomes
        // about-ENU.png.
        const auto save = [&, suffix = suffix](QWidget& widget, const std::string& name) {
            widget.show();
            PumpUntil([&] { return widget.isVisible(); });
            SavePicture(widget, folder / (name + "-" + suffix + ".png"), StartUpCells());
            widget.hide();
        };
        // The list puts the newest entry first, so this one becomes row 0, which the detail dialog
        // shows below, and it is in the picture of the main window too.
        host.Core().LogEvent(kSeverityError, kModuleSignature, "/in/a.pdf", "sample error");
        // The dialogs go before the window they belong to.
        {
        const auto rows = host.View().Model()->RowTexts(0);
        CEvtDetailDlg detail(rows, &host.Frame());
        save(detail, "event-detail");
        detail.reject();
        CStatisticDialog statistics(host.Core(), &host.Frame());
        save(statistics, "statistics");
        CAboutDlg about(&host.Frame());
        save(about, "about");
        CLiteAboutDlg lite(&host.Frame());
        save(lite, "about-lite");
        // The title is the caller's text in the caller's language.
        CPathDialog path(QString(), language == 0 ? QStringLiteral("Ausgabeordner") : QStringLiteral("Output folder"),
                         QStringLiteral("/tmp"), &host.Frame());
        save(path, "path-dialog");
        // The stream is a temporary that ends with this statement, so the file is closed and
        // complete before the parser opens it.
        std::ofstream(host.dir / "profiles.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profiles><section><name>Finanzen</name>"
               "<config><name>Buchhaltung</name><description>Belege</description><location></location>"
               "<homepath></homepath></config></section></profiles>\n";
        const Zorvalis::Configuration::CProfilesParser parser((host.dir / "profiles.xml").string());
        // These pointers own nothing. The sections come from the parser, which is declared before
        // the dialog and is therefore destroyed after it.
        std::vector<const Zorvalis::Configuration::ProfileSection*> sections;
        for (const auto& section : *parser.GetProfiles()) {
            sections.push_back(section.get());
        }
        ProfileSelectionDialog profiles(sections, &host.Frame());
        save(profiles, "profiles");
        CSplashScreenEx splash;
        splash.SetSplashText(QStringLiteral("Version 2.1.48"));
        save(splash, "splash");
        }
        // Taken last, when the dialogs are already destroyed and only the main window is left.
        save(host.Frame(), "main-toolbar");
        host.Stop();
    }
    CMsg::m_iLanguage = 1;
}
