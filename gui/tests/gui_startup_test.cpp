// Start-up, title, language, main view commands, toggles and the event
// list's column widths of the desktop program, on the offscreen platform.

#include "gui_host.h"

#include <zvplatform/registry.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableView>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace zv::test;
namespace fs = std::filesystem;

namespace {

// Gives the menu titles from left to right as the actions hold them, with the "&" that marks the
// shortcut letter still inside.
std::vector<std::string> TopMenus(const CMainFrame& frame)
{
    std::vector<std::string> titles;
    for (auto* action : frame.menuBar()->actions()) {
        titles.push_back(action->text().toStdString());
    }
    return titles;
}

// Gives the x position just behind the last column, in the coordinates of the table's viewport. It
// equals the viewport's width when the columns fill the list exactly, with neither a gap nor a
// need to scroll.
int LastColumnEnd(const QTableView& table)
{
    const int last = table.model()->columnCount() - 1;
    return table.horizontalHeader()->sectionViewportPosition(last) + table.columnWidth(last);
}

// Drags the divider at the right edge of `column` by `by` pixels, as the
// operator's mouse does.
void DragDivider(QTableView& table, int column, int by)
{
    // The header is a scroll area and takes its mouse events through its viewport, so both the
    // events and the coordinates have to refer to that widget.
    QWidget* header = table.horizontalHeader()->viewport();
    // The column's last pixel. Start and width add up to the first pixel of the next column, hence
    // the 1 less, which stays within the zone where the header grips the divider.
    const int x = table.horizontalHeader()->sectionViewportPosition(column) + table.columnWidth(column) - 1;
    const QPoint from(x, header->height() / 2);
    const QPoint to(x + by, from.y());
    QMouseEvent press(QEvent::MouseButtonPress, from, header->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(header, &press);
    // While the mouse moves, no button causes the event but the left one is still held, so
    // `button` is none and `buttons` is left. The release below is the other way round. The header
    // resizes only while it sees the button held.
    QMouseEvent move(QEvent::MouseMove, to, header->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, header->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(header, &release);
}

// The rows below the `fresh` newest ones are the start-up's: their paths
// name the test's scratch folder and their messages are of any length, so
// their file and message cells may run to the edge.
elision::OpenEnded StartUpRows(int fresh)
{
    // Row 0 is the newest event. With `fresh` at 5, the rows from index 5 on are exempt in columns
    // 3 and 4, the file and the message, but not in the columns before them. The number is
    // captured by value, so the returned function stays valid after this call.
    return [fresh](const QAbstractItemView&, const QModelIndex& index) {
        return index.row() >= fresh && index.column() >= 3;
    };
}

// Reads the whole registry file into one text, so that a test can compare it before and after an
// action. A file that cannot be opened gives an empty text.
std::string RegistryText(const GuiHost& host)
{
    std::ifstream file(host.Registry());
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

} // namespace

// Starts the program once per row with its own presentation, language and arguments, and compares
// the chosen files, the title, the first menu and any box shown.
TEST(GuiStartUp, ChoosesFilesTitleAndLanguage)
{
    struct Case {
        const char* name;
        // An "@" in an argument stands for the settings home, which is not known until the host of
        // the pass exists.
        std::vector<std::string> arguments;
        int presentation;
        int language;
        bool translations;
        const char* configName; // below the settings home; empty: `configFile`
        std::string configFile;
        const char* title;
        const char* firstMenu;
        const char* box; // expected box text, empty for none
    };
    const std::vector<Case> cases = {
        {"defaults", {}, 1, 0, true, "config2.xml", "", "Zorvalis - STANDARD - Bereit", "&Steuerung", ""},
        {"instance id", {"/ID=2"}, 1, 0, true, "config2.xml", "", "Zorvalis - 2 - STANDARD - Bereit", "&Steuerung", ""},
        {"reduced", {}, 2, 0, true, "cfglite.xml", "", "Zorvalis - STANDARD - Bereit", "&Steuerung", ""},
        {"English", {}, 1, 1, true, "config2.xml", "", "Zorvalis - STANDARD - Ready", "&Control", ""},
        {"English without its file", {}, 1, 1, false, "config2.xml", "", "Zorvalis - STANDARD - Ready", "&Steuerung",
         "languageBox: The selected language version could not be initialized."},
        // An unreadable profiles file leaves the normal choice.
        {"unreadable profiles", {"/PROFILES=/nonexistent/profiles.xml", "/CONFIGFILE=@/x.xml"}, 1, 0, true, "", "x.xml",
         "Zorvalis - STANDARD - Bereit", "&Steuerung", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are static and read by the program, so they are set before the host is built
        // and put back at the end of the pass.
        CSetup::APPLICATION_MODE = c.presentation;
        CMsg::m_iLanguage = 1;
        GuiHost host([&](CConfiguration& configuration) { configuration.SetLanguage(c.language); }, c.translations);
        auto arguments = c.arguments;
        for (auto& argument : arguments) {
            if (const auto at = argument.find('@'); at != std::string::npos) {
                argument.replace(at, 1, host.settingsHome.string());
            }
        }
        if (!c.configFile.empty()) {
            // Puts a copy of the prepared configuration where /CONFIGFILE points. This has to
            // happen before Start, so that the program finds it there.
            fs::copy_file(host.settingsHome / "config2.xml", host.settingsHome / c.configFile);
        }
        // Has to exist before Start, because the expected box about the language appears during
        // start-up.
        BoxWatcher boxes;
        host.Start(arguments);
        const fs::path expected = c.configFile.empty() ? host.settingsHome / c.configName
                                                       : host.settingsHome / c.configFile;
        EXPECT_EQ(host.app->GetConfigFile(), expected.string());
        // The reader file stays in the settings home in every row, whatever the presentation, the
        // instance id or the configuration file.
        EXPECT_EQ(host.app->GetReaderConfigLocation(), (host.settingsHome / "readers.xml").string());
        EXPECT_EQ(host.Title(), c.title);
        EXPECT_EQ(TopMenus(host.Frame()).front(), c.firstMenu);
        if (c.box[0] != '\0') {
            // Compares the whole list, so a second box would fail as well as a missing one.
            EXPECT_EQ(boxes.seen, std::vector<std::string>{c.box});
        } else {
            EXPECT_TRUE(boxes.seen.empty());
        }
        if (c.language == 0) {
            // Qt's own German texts for standard buttons.
            EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");
        }
        host.Stop();
        CSetup::APPLICATION_MODE = 1;
        CMsg::m_iLanguage = 1;
    }
}

// Names a readable profiles file, so start-up asks for a profile, and the script answers in place
// of the dialog. The answer then decides the configuration file, the reader file and the name in
// the title.
TEST(GuiStartUp, ProfileChoice)
{
    struct Case {
        const char* name;
        // An empty value means the dialog was cancelled, and /CONFIGFILE then applies as usual.
        std::optional<ProfileChoice> chosen; // "@" in paths: the scratch folder
        const char* configFile;               // below the scratch folder
        const char* readers;
        const char* title;
    };
    // A home folder alone supplies both config2.xml and readers.xml. A location replaces the
    // configuration file only, while the readers still come from the home folder. One home path
    // ends with a slash and the other does not, and both must give a path with a single one.
    const std::vector<Case> cases = {
        {"cancelled: the normal choice", std::nullopt, "given.xml", "xdg-config/halvorn/zorvalis/readers.xml",
         "Zorvalis - STANDARD - Bereit"},
        {"home folder only", ProfileChoice{"Buchhaltung", "", "@/p"}, "p/config2.xml", "p/readers.xml",
         "Zorvalis - Buchhaltung - Bereit"},
        {"location and home folder", ProfileChoice{"Archiv", "@/own.xml", "@/p/"}, "own.xml", "p/readers.xml",
         "Zorvalis - Archiv - Bereit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiHost host;
        const std::string root = host.dir.path().string();
        const auto expand = [&](std::string text) {
            if (const auto at = text.find('@'); at != std::string::npos) {
                text.replace(at, 1, root);
            }
            return text;
        };
        if (c.chosen) {
            host.script->profile =
                ProfileChoice{c.chosen->name, expand(c.chosen->location), expand(c.chosen->homePath)};
        }
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Start reads it. The names in the expected titles come from the scripted answer,
        // not from the profile "P" written here.
        std::ofstream(host.dir / "profiles.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profiles><section><name>S</name><config>"
               "<name>P</name><description></description><location></location><homepath></homepath></config>"
               "</section></profiles>\n";
        host.Start({"/PROFILES=" + (host.dir / "profiles.xml").string(), "/CONFIGFILE=" + root + "/given.xml"});
        // Exactly one dialog was asked for, the one for the profile.
        EXPECT_EQ(host.script->calls, std::vector<std::string>{"profile"});
        EXPECT_EQ(host.app->GetConfigFile(), root + "/" + c.configFile);
        EXPECT_EQ(host.app->GetReaderConfigLocation(), root + "/" + c.readers);
        EXPECT_EQ(host.Title(), c.title);
    }
}

// With autostart set and every document kind on time stamps, the session is already running when
// Start returns. The title must then show the running session and not the "Bereit" of a program
// that waits.
TEST(GuiStartUp, AnAutomaticStartKeepsTheSessionsTitle)
{
    GuiHost host([](CConfiguration& c) {
        using Zorvalis::Configuration::kSignatureTimestamp;
        c.GetSignatureMode()->SetPDFMode(kSignatureTimestamp);
        c.GetSignatureMode()->SetImageMode(kSignatureTimestamp);
        c.GetSignatureMode()->SetXMLMode(kSignatureTimestamp);
        c.GetSignatureMode()->SetBinaryMode(kSignatureTimestamp);
        c.SetAutostart(true);
    });
    host.Start();
    ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
    EXPECT_EQ(host.Title(), "Zorvalis - STANDARD - " + Msg(10390));
    EXPECT_FALSE(host.View().Action("actionStart")->isEnabled());
}

// Checks both ends of the list: the order of the start-up's events, and what is left after
// clearing.
TEST(GuiEventList, StartEventsComeFirstNewestOnTopAndClearingLeavesOneRow)
{
    GuiHost host;
    host.Start();
    auto& model = *host.View().Model();
    ASSERT_GE(model.rowCount(), 3);
    // New events go to the top, so the last row is the first event of the start-up. In the row
    // texts, column 0 is the severity, column 1 the module and column 4 the message.
    const int last = model.rowCount() - 1;
    EXPECT_EQ(model.RowTexts(last)[4].toStdString(), Msg(10074));
    EXPECT_EQ(model.RowTexts(last)[0].toStdString(), Msg(10157));
    EXPECT_EQ(model.RowTexts(last)[1].toStdString(), Msg(10147));
    QString profile = QString::fromStdString(Msg(10371));
    // The message text contains a "%s" for the profile name, which is filled in here in the way
    // the program is expected to do it.
    profile.replace("%s", "STANDARD");
    EXPECT_EQ(model.RowTexts(last - 1)[4], profile) << "the second start event";

    host.Trigger("actionClearEvents");
    // Clearing is itself recorded: the one remaining row is the event that reports it.
    ASSERT_EQ(model.rowCount(), 1);
    const auto row = model.RowTexts(0);
    EXPECT_EQ(row[0].toStdString(), Msg(11023));
    EXPECT_EQ(row[1].toStdString(), Msg(10147));
    EXPECT_EQ(row[4].toStdString(), Msg(10161));
    EXPECT_EQ(model.IconIndex(0), 1);
}

// Uses the model alone, without a host, so no start-up rows disturb the counts.
TEST(GuiEventList, TrimsToTheNewestRowsAndNamesUnknownValues)
{
    EventListModel model;
    // The texts run from 0 to 2002. The event with i = 2001 fills the list to 2002 rows, and the
    // next one pushes out "0", which leaves "2002" at the top and "1" at the bottom.
    for (int i = 0; i < 2003; ++i) {
        model.AddEvent(0, 1, {}, QString::number(i));
        if (i == 1024) {
            EXPECT_EQ(model.rowCount(), 1025) << "nothing trimmed up to 1024 rows";
        }
        if (i == 2001) {
            EXPECT_EQ(model.rowCount(), 2002) << "nothing trimmed below 2002 rows";
        }
    }
    ASSERT_EQ(model.rowCount(), 2002);
    EXPECT_EQ(model.RowTexts(0)[4].toStdString(), "2002");
    EXPECT_EQ(model.RowTexts(2001)[4].toStdString(), "1") << "the oldest row left at the bottom";

    // `beep` is the value AddEvent returns and `icon` the one IconIndex gives for the new row.
    struct Case {
        int severity, module;
        const char* severityText;
        const char* moduleText;
        int icon, beep;
    };
    // Severity 5 and the modules 7 and 12 have no name and must appear as "<unknown>", without
    // affecting the other column of the row.
    const Case cases[] = {
        {5, 7, "<unknown>", "<unknown>", 0, 0},
        {3, 12, "Fehler", "<unknown>", 2, 3},
        {4, 20, "Ausnahmefehler", "Capture XML Modul", 3, 4},
        {2, 16, "Warnung", "Zeitstempelsitzung", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(model.AddEvent(c.severity, c.module, "f", "m"), c.beep);
        EXPECT_EQ(model.RowTexts(0)[0].toStdString(), c.severityText);
        EXPECT_EQ(model.RowTexts(0)[1].toStdString(), c.moduleText);
        EXPECT_EQ(model.IconIndex(0), c.icon);
        // The list is full by now, so every further event removes one old row and the count does
        // not move.
        EXPECT_EQ(model.rowCount(), 2002);
    }
}

// Checks the commands twice: first with status numbers handed straight to the view, then with the
// real core moved from state to state by the commands themselves.
TEST(GuiCommands, EnablingFollowsTheStatus)
{
    GuiHost host;
    host.Start();
    // start, pause, stop, settings and languages
    struct Row {
        int status;
        bool start, pause, stop, settings;
    };
    // Settings and languages are locked in the states 1 and 2 and open in 3, 4 and 5, where no
    // session would be disturbed by a changed configuration.
    const Row table[] = {
        {1, false, true, true, false}, {2, true, false, true, false}, {3, true, false, false, true},
        {4, true, false, false, true}, {5, true, false, false, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.status);
        // Passes the number without touching the core, so states can be tested that the core is
        // not in.
        host.View().UpdateCommandStates(row.status);
        EXPECT_EQ(host.View().Action("actionStart")->isEnabled(), row.start);
        EXPECT_EQ(host.View().Action("actionPause")->isEnabled(), row.pause);
        EXPECT_EQ(host.View().Action("actionStop")->isEnabled(), row.stop);
        for (const char* name : {"actionSettingGeneral", "actionSettingSignature", "actionSettingFilestore",
                                 "actionSettingSSLReader", "actionGerman", "actionEnglish"}) {
            ASSERT_NE(host.View().Action(name), nullptr) << name;
            EXPECT_EQ(host.View().Action(name)->isEnabled(), row.settings) << name;
        }
        for (const char* name : {"actionClearEvents", "actionStatistics", "actionAbout", "actionToolBar"}) {
            EXPECT_TRUE(host.View().Action(name)->isEnabled()) << name;
        }
    }
    // The same on the real core's transitions, through the commands.
    host.View().UpdateCommands();
    EXPECT_TRUE(host.View().Action("actionStart")->isEnabled());
    host.Trigger("actionStart");
    ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
    EXPECT_FALSE(host.View().Action("actionStart")->isEnabled());
    EXPECT_FALSE(host.View().Action("actionSettingGeneral")->isEnabled());
    {
        BoxWatcher boxes;
        // QWidget::close() returns false when the window refuses the close event, and the window
        // is still there for the commands that follow.
        EXPECT_FALSE(host.Frame().close()) << "the window stays while a session runs";
    }
    host.Trigger("actionPause");
    ASSERT_EQ(host.Core().GetStatus(), kCorePaused);
    EXPECT_TRUE(host.View().Action("actionStart")->isEnabled());
    EXPECT_FALSE(host.View().Action("actionPause")->isEnabled());
    // Start while paused resumes without the certificate dialog.
    host.Trigger("actionStart");
    EXPECT_EQ(host.Core().GetStatus(), kCoreRunning);
    // Start was triggered twice, but the certificate was asked for once, so resuming did not open
    // the dialog again.
    EXPECT_EQ(host.script->calls, std::vector<std::string>{"certificate"});
    // The outside stop request stops like the command, also once more.
    host.View().OnStopRequest();
    EXPECT_EQ(host.Core().GetStatus(), kCoreStopped);
    // A request that arrives when the session has already stopped must leave the status as it is.
    host.View().OnStopRequest();
    EXPECT_EQ(host.Core().GetStatus(), kCoreStopped);
    EXPECT_TRUE(host.View().Action("actionSettingGeneral")->isEnabled());
}

// The limit is asked for at the start in one case of the table. Each of the others changes one
// condition, or for capture XML two that belong together, and the question must then be left out.
TEST(GuiCommands, StartAsksForTheSessionLimitOnlyWhereItIsChosenAtStart)
{
    struct Case {
        const char* name;
        int presentation;
        // 5 is the value the settings sheet stores for radioAsk, and 2 the one for radioCount.
        int limitMode;
        int operationMode;
        bool stopAfterIndex;
        bool timestampOnly;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"chosen at start", 1, 5, 0, false, false, {"certificate", "constraint"}},
        {"configured limit", 1, 2, 0, false, false, {"certificate"}},
        {"reduced presentation", 2, 5, 0, false, false, {"certificate"}},
        {"capture XML, stop after index", 1, 5, 7, true, false, {"certificate"}},
        {"timestamp only", 1, 5, 0, false, true, {"certificate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSetup::APPLICATION_MODE = c.presentation;
        GuiHost host([&](CConfiguration& configuration) {
            configuration.GetSignatureSessionConstraint()->SetMode(c.limitMode);
            configuration.SetOperationMode(c.operationMode);
            // The descriptor is used only where the configuration has one, since the pointer may
            // be null.
            if (auto* captureXml = configuration.GetKofaxXmlEngineDescriptor()) {
                captureXml->SetStopAfterIndex(c.stopAfterIndex);
            }
        });
        host.script->timestampOnly = c.timestampOnly;
        host.Start();
        host.Trigger("actionStart");
        EXPECT_EQ(host.script->calls, c.calls);
        if (c.operationMode == 7) {
            // The session runs with constraint mode 1 although the configuration says 5, so here
            // the question is not merely skipped: the limit itself is replaced for the session.
            EXPECT_EQ(host.Core().GetSessionConstraintMode(), 1);
        }
        // Stops the program before the static presentation is put back, so it does not change
        // under a running window.
        host.Stop();
        CSetup::APPLICATION_MODE = 1;
    }
    // Cancel in the certificate dialog: no core call at all.
    GuiHost host;
    host.script->accept = false;
    host.Start();
    host.Trigger("actionStart");
    // The status is still the one start-up left, so the cancelled dialog did not reach the core.
    EXPECT_EQ(host.Core().GetStatus(), kCoreInitialised);
}

// The rows are selected from the bottom up, row 1 before row 0. The dialog must still show
// "newer", so "first" means the topmost row and not the one selected first.
TEST(GuiEventList, DoubleClickShowsTheFirstSelectedRow)
{
    GuiHost host;
    host.Start();
    auto* table = host.View().EventView();
    host.View().OnEventDoubleClick();
    EXPECT_TRUE(host.script->calls.empty()) << "nothing selected, nothing shown";
    host.View().LogEvent(0, 1, "a", "older");
    host.View().LogEvent(0, 1, "b", "newer");
    // Select adds to the selection without clearing it, and Rows extends it to the whole row, so
    // both rows are selected when the double click is handled.
    table->selectionModel()->select(host.View().Model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(host.View().Model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    host.View().OnEventDoubleClick();
    EXPECT_EQ(host.script->calls, std::vector<std::string>{"detail newer"});
}

// Toggles the toolbar, restarts the program on the same settings and looks for the toggle there.
// The second half covers the language commands, for the current language and for another one.
TEST(GuiCommands, ToolbarToggleIsStoredAndSurvivesARestart)
{
    GuiHost host;
    host.Start();
    auto* bar = host.Frame().findChild<QToolBar*>("toolBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    host.Trigger("actionToolBar");
    EXPECT_FALSE(bar->isVisible());
    // Read back before Stop, so the toggle is stored at once and not when the program ends.
    EXPECT_FALSE(host.ReadConfiguration()->IsShowToolBar());
    host.Stop();

    host.Start();
    // The frame of the first run is gone, and its toolbar with it, so the pointer has to be
    // fetched again.
    bar = host.Frame().findChild<QToolBar*>("toolBar");
    EXPECT_FALSE(bar->isVisible());
    host.View().UpdateCommands();
    EXPECT_FALSE(host.View().Action("actionToolBar")->isChecked());
    EXPECT_TRUE(host.View().Action("actionGerman")->isChecked());

    // The current language: no notice, no change of the file.
    BoxWatcher boxes;
    // The time of the last write also reveals a file that was rewritten with the same content,
    // which a comparison of the text would miss.
    const auto written = fs::last_write_time(host.settingsHome / "config2.xml");
    host.Trigger("actionGerman");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(fs::last_write_time(host.settingsHome / "config2.xml"), written);
    // Another one: stored, and the notice says when it applies.
    host.Trigger("actionEnglish");
    EXPECT_EQ(boxes.seen, std::vector<std::string>{"restartNotice: " + Msg(10196)});
    EXPECT_EQ(host.ReadConfiguration()->GetLanguage(), 1);
}

// A session for time stamps only runs with signature modes of its own. They must stay in the
// session: a configuration stored during or after it still has the modes the operator configured.
TEST(GuiCommands, TimestampOnlySessionLeavesTheConfiguredModesInTheFile)
{
    GuiHost host([](CConfiguration& c) {
        c.GetSignatureMode()->SetPDFMode(Zorvalis::Configuration::kSignaturePdf);
        c.GetSignatureMode()->SetBinaryMode(Zorvalis::Configuration::kSignaturePkcs7Detached);
    });
    host.Start();
    host.script->timestampOnly = true;
    host.Trigger("actionStart");
    ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
    EXPECT_EQ(host.Core().GetSessionSignatureMode().GetPDFMode(), Zorvalis::Configuration::kSignatureTimestamp);
    // Toggling the status bar gives the program a reason to store its configuration, once while
    // the session runs and once after it has stopped. The two toggles cancel out, so the bar
    // counts as shown at the end.
    host.Trigger("actionStatusBar");
    host.Trigger("actionStop");
    host.Trigger("actionStatusBar");
    const auto file = host.ReadConfiguration();
    EXPECT_EQ(file->GetSignatureMode()->GetPDFMode(), Zorvalis::Configuration::kSignaturePdf);
    EXPECT_EQ(file->GetSignatureMode()->GetBinaryMode(), Zorvalis::Configuration::kSignaturePkcs7Detached);
    EXPECT_TRUE(file->IsShowStatusBar());
}

// Widths are kept separately for the normal and the maximized window. The test prepares two of
// them before the start, switches between the states and reads the registry afterwards.
TEST(GuiEventList, ColumnWidthsPerWindowStateInTheUserRegistry)
{
    GuiHost host;
    {
        auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, CZVBaseView::kWidthKey);
        // The value names are part of the stored format, including the spelling "WITH". A
        // different spelling would no longer find the widths already saved.
        key.setNumber("NORMAL.COLUMN.0.WITH", 0);
        key.setNumber("NORMAL.COLUMN.1.WITH", 140);
        // The values reach the registry with commit(), and the block ends before Start, so the
        // program reads finished data.
        ASSERT_TRUE(key.commit());
    }
    host.Start();
    auto* table = host.View().EventView();
    EXPECT_EQ(table->columnWidth(0), CZVBaseView::kMinimumWidth) << "a stored 0 is applied as 20";
    EXPECT_EQ(table->columnWidth(1), 140);
    EXPECT_GE(table->columnWidth(2), 120) << "no stored value keeps the default width";
    EXPECT_EQ(LastColumnEnd(*table), table->viewport()->width()) << "the message column takes the rest";

    host.Frame().showMaximized();
    // The window system applies a change of state later, so the events are pumped until the frame
    // reports it. Widths read earlier could still belong to the old state.
    ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMaximized(); }));
    table->setColumnWidth(1, 222);
    // Stores the widths for the state the window is in now, here the maximized one. The width was
    // set from code and not by dragging, so the test asks for it to be stored.
    host.View().StoreColumnWidths();
    host.Frame().showNormal();
    ASSERT_TRUE(PumpUntil([&] { return !host.Frame().isMaximized(); }));
    QApplication::processEvents();
    EXPECT_EQ(table->columnWidth(1), 140) << "the normal width comes back";
    host.Frame().showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMaximized(); }));
    QApplication::processEvents();
    EXPECT_EQ(table->columnWidth(1), 222);

    const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, CZVBaseView::kWidthKey);
    EXPECT_EQ(key.getNumber("MAXIMIZED.COLUMN.1.WITH"), 222u);
    // The 222 of the maximized window has not overwritten the width of the normal one.
    EXPECT_EQ(key.getNumber("NORMAL.COLUMN.1.WITH"), 140u);
    std::ifstream file(host.Registry());
    std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("[Software/Halvorn/ZorvalisGUI/CBaseView]"), std::string::npos) << text;
}

// Widths that earlier versions wrote by themselves are the list's layout
// widths; they count as unset, so the columns show a whole date and every
// status word. Only the operator's own resizing is written.
TEST(GuiEventList, DefaultWidthsFitTheContentAndOnlyTheOperatorsAreStored)
{
    // The labels have other lengths in each language, so the fitted widths are tested in both.
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        CMsg::m_iLanguage = 1;
        GuiHost host([language](CConfiguration& c) { c.SetLanguage(language); });
        {
            auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, CZVBaseView::kWidthKey);
            for (int column = 0; column < EventListModel::kColumns; ++column) {
                // Fills every column with exactly the layout width, the value that must count as
                // unset.
                key.setNumber("NORMAL.COLUMN." + std::to_string(column) + ".WITH",
                              static_cast<std::uint32_t>(EventListModel::InitialWidth(column)));
            }
            ASSERT_TRUE(key.commit());
        }
        // Taken before Start, so a width written during start-up would show up in the later
        // comparison.
        const std::string before = RegistryText(host);
        host.Start();
        // One event for each of the five severities, which makes every status word visible and
        // gives the five fresh rows that StartUpRows(5) excepts from its tolerance.
        for (const int severity : {0, 1, 2, 3, 4}) {
            host.Core().LogEvent(severity, kModuleSession, "/in/a.pdf", "text");
        }
        QApplication::processEvents();
        auto* table = host.View().EventView();
        for (int column = 0; column < 3; ++column) {
            // Strictly greater: a column at its layout width would mean the stored number had been
            // taken as a choice.
            EXPECT_GT(table->columnWidth(column), EventListModel::InitialWidth(column)) << column;
        }
        EXPECT_EQ(LastColumnEnd(*table), table->viewport()->width());
        EXPECT_EQ(CutTexts(*table, StartUpRows(5)), std::vector<std::string>{});

        // Window sizes and states change the widths the program applies,
        // never the stored ones.
        host.Frame().resize(1100, 700);
        host.Frame().showMaximized();
        ASSERT_TRUE(PumpUntil([&] { return host.Frame().isMaximized(); }));
        host.Frame().showNormal();
        ASSERT_TRUE(PumpUntil([&] { return !host.Frame().isMaximized(); }));
        QApplication::processEvents();
        EXPECT_EQ(RegistryText(host), before);

        // A double click on a divider fits the column to its rows: the
        // operator's choice, stored.
        QWidget* header = table->horizontalHeader()->viewport();
        // Column 0 begins at the left edge of the header, so its width less 1 is the last pixel
        // before the divider.
        const QPoint divider(table->columnWidth(0) - 1, header->height() / 2);
        QMouseEvent click(QEvent::MouseButtonDblClick, divider, header->mapToGlobal(divider), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &click);
        QMouseEvent up(QEvent::MouseButtonRelease, divider, header->mapToGlobal(divider), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &up);
        EXPECT_NE(RegistryText(host), before);
        EXPECT_EQ(zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, CZVBaseView::kWidthKey)
                      .getNumber("NORMAL.COLUMN.0.WITH"),
                  static_cast<std::uint32_t>(table->columnWidth(0)));

        // Worked out before the drag, because the width read afterwards would already include the
        // 30 pixels.
        const int widened = table->columnWidth(1) + 30;
        DragDivider(*table, 1, 30);
        EXPECT_EQ(table->columnWidth(1), widened);
        const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, CZVBaseView::kWidthKey);
        EXPECT_EQ(key.getNumber("NORMAL.COLUMN.1.WITH"), static_cast<std::uint32_t>(widened));
        // Storing the dragged column must also keep the width chosen for column 0 by the double
        // click.
        EXPECT_EQ(key.getNumber("NORMAL.COLUMN.0.WITH"), static_cast<std::uint32_t>(table->columnWidth(0)));
        host.Stop();
    }
    CMsg::m_iLanguage = 1;
}

// Takes one picture for each pair of presentation and language, four in all, with the same sample
// events in the list.
TEST(GuiScreenshots, MainWindowInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const int presentation : {1, 2}) {
        for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
            SCOPED_TRACE(std::string(suffix) + (presentation == 2 ? " reduced" : " full"));
            CMsg::m_iLanguage = 1;
            CSetup::APPLICATION_MODE = presentation;
            GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
            host.Start();
            // What a signed document leaves in the list, beside the other
            // severities.
            host.Core().LogEvent(kSeverityError, kModuleSignature, "/in/a.pdf", "sample error");
            host.Core().LogEvent(kSeverityWarning, kModulePreprocessing, "/in/b.pdf", "sample warning");
            host.Core().LogEvent(kSeverityFatal, kModuleSession, "", "sample fatal error");
            host.Core().LogEvent(kSeveritySuccess, kModuleVerification, "/srv/zorvalis/in/brief-4711.pdf",
                                 Msg(10221));
            // The message has a "%.2lf" for a number, which is replaced by a sample value so that
            // the picture shows a finished sentence.
            QString signedText = QString::fromStdString(Msg(10302));
            host.Core().LogEvent(kSeveritySuccess, kModuleSignature, "/srv/zorvalis/in/brief-4711.pdf",
                                 signedText.replace(QStringLiteral("%.2lf"), QStringLiteral("412.37")).toStdString());
            ASSERT_TRUE(PumpUntil([&] { return host.View().Model()->rowCount() >= 5; }));
            QApplication::processEvents();
            const char* name = presentation == 2 ? "main-lite-" : "main-";
            // Five events were logged above, so the rows below them belong to the start-up and may
            // have their file and message cut off.
            SavePicture(host.Frame(), folder / (std::string(name) + suffix + ".png"), StartUpRows(5));
            host.Stop();
        }
    }
    // Both statics are put back, since the loop ends with the reduced presentation.
    CSetup::APPLICATION_MODE = 1;
    CMsg::m_iLanguage = 1;
}
