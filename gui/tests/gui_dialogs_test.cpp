// Event detail, statistics, profile choice and about boxes on a real core.

#include "controls/CListCtrlStyled.h"
#include "dialog/CAboutDlg.h"
#include "dialog/CEvtDetailDlg.h"
#include "dialog/CStatisticDialog.h"
#include "dialog/ProfileSelectionDialog.h"

#include "gui_host.h"
#include "test_pki.h"

#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/config/reader/CProfilesParser.h"

#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureProvider.h>
#include <zvplatform/registry.h>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

using namespace zv::test;
namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty text, so a search in it fails and prints nothing
// useful but the empty string.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The labels of a statistics list, without the blank of ordinary rows.
std::vector<std::string> Labels(const CListCtrlStyled& list)
{
    std::vector<std::string> labels;
    for (int row = 0; row < list.rowCount(); ++row) {
        // Ordinary rows begin with a blank and section rows don't; trimming makes both comparable
        // with the plain message texts.
        labels.push_back(list.item(row, 0)->text().trimmed().toStdString());
    }
    return labels;
}

std::string Value(const CListCtrlStyled& list, unsigned int label)
{
    for (int row = 0; row < list.rowCount(); ++row) {
        // The leading blank is part of the comparison, so a section title with the same words is
        // not taken for a value row. The text returned when nothing matches differs from an empty
        // value.
        if (list.item(row, 0)->text() == QStringLiteral(" ") + QString::fromStdString(Msg(label))) {
            return list.item(row, 1)->text().toStdString();
        }
    }
    return "<no row>";
}

// The labels between the session section and the statistics section.
std::vector<std::string> SessionSection(const CListCtrlStyled& list)
{
    const auto labels = Labels(list);
    const auto begin = std::find(labels.begin(), labels.end(), Msg(10352));
    const auto end = std::find(labels.begin(), labels.end(), Msg(10357));
    // A missing section title gives a marker instead of an empty list, because an empty section is
    // a valid result, as for limit mode 4.
    if (begin == labels.end() || end == labels.end()) {
        return {"<no sections>"};
    }
    // Both titles are left out: the range starts behind the first and stops before the second.
    return {begin + 1, end};
}

// Starts the program with its own dialogs and engines (no test engine).
void StartReal(GuiHost& host, const std::vector<std::string>& arguments = {})
{
    // The preparation has to be set before InitInstance, which brings up the core; it gives the
    // core a remote factory that yields nothing. A failed start leaves only this function, so
    // callers check the state themselves where they depend on it.
    host.app = std::make_unique<CZorvalisApp>();
    host.app->SetCorePreparation(
        [](ZorvalisCore& core) { CoreTestAccess::SetRemoteFactory(core, [] { return nullptr; }); });
    ASSERT_TRUE(host.app->InitInstance(arguments));
}

} // namespace

TEST(GuiEventDetail, LongMessageWrapsAndGrowsAndThePlacementIsKept)
{
    GuiHost host;
    // The word and its blank are 15 characters, times 40 gives 600.
    const QString message = QString(QStringLiteral("Signaturfehler ")).repeated(40);
    ASSERT_EQ(message.size(), 600);
    const std::array<QString, 5> texts = {QStringLiteral("Fehler"), QStringLiteral("Signatur"),
                                          QStringLiteral("17.12.2026 10:00:00"), QStringLiteral("/in/a.pdf"), message};
    {
        CEvtDetailDlg dialog(texts);
        dialog.show();
        ASSERT_TRUE(PumpUntil([&] { return dialog.isVisible(); }));
        auto* field = dialog.MessageField();
        EXPECT_EQ(field->toPlainText(), message);
        EXPECT_TRUE(field->isReadOnly());
        QApplication::processEvents();
        // The layout of a plain text edit measures its height in lines, not in pixels, so this
        // asks for more than three wrapped lines.
        EXPECT_GT(field->document()->documentLayout()->documentSize().height(), 3) << "wrapped into lines";
        EXPECT_EQ(field->horizontalScrollBar()->maximum(), 0) << "no line wider than the field";
        const QSize before = field->size();
        const QSize fileBefore = dialog.FileField()->size();
        // The extra height goes to the message field alone, while the extra width goes to the file
        // field as well.
        dialog.resize(dialog.size() + QSize(200, 100));
        ASSERT_TRUE(PumpUntil([&] { return field->size() != before; }));
        EXPECT_EQ(field->size(), before + QSize(200, 100));
        EXPECT_EQ(dialog.FileField()->size(), fileBefore + QSize(200, 0));
        dialog.resize(100, 100);
        QApplication::processEvents();
        EXPECT_GE(dialog.width(), 460) << "no smaller than made";

        // The dialog is closed in the maximised state, so that the stored placement and the next
        // dialog can be checked for it.
        dialog.showMaximized();
        ASSERT_TRUE(PumpUntil([&] { return dialog.isMaximized(); }));
        dialog.accept();
    }
    const auto text = ReadText(host.Registry());
    EXPECT_NE(text.find("[Software/Halvorn/ZorvalisGUI/CEvtDetailDlg]"), std::string::npos) << text;
    EXPECT_NE(text.find("SHOWCMD=dword:00000003"), std::string::npos) << text;
    {
        // A new object has only the stored placement to go by, so opening maximised shows that it
        // was read back.
        CEvtDetailDlg other({QStringLiteral("Information"), {}, {}, {}, QStringLiteral("kurz")});
        other.show();
        ASSERT_TRUE(PumpUntil([&] { return other.isVisible(); }));
        EXPECT_TRUE(other.isMaximized()) << "opens maximised again";
        // The maximised state has to be left first, as the rectangle set next is meant to be the
        // normal one.
        other.showNormal();
        ASSERT_TRUE(PumpUntil([&] { return !other.isMaximized(); }));
        other.setGeometry(30, 40, 600, 420);
        QApplication::processEvents();
        other.reject();
    }
    const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User,
                                                     "Software\\Halvorn\\ZorvalisGUI\\CEvtDetailDlg");
    EXPECT_EQ(key.getNumber("SHOWCMD"), 1u);
    EXPECT_EQ(key.getNumber("LEFT"), 30u);
    EXPECT_EQ(key.getNumber("TOP"), 40u);
    // RIGHT and BOTTOM are the edges just past the window: 30 + 600 = 630 and 40 + 420 = 460.
    // QRect::right() would give 629.
    EXPECT_EQ(key.getNumber("RIGHT"), 630u);
    EXPECT_EQ(key.getNumber("BOTTOM"), 460u);
    // Reads the placement left by the second dialog, which was closed with reject, so cancelling
    // stores it as well as accepting does.
    CEvtDetailDlg third({QString(), {}, {}, {}, {}});
    third.show();
    ASSERT_TRUE(PumpUntil([&] { return third.isVisible(); }));
    EXPECT_FALSE(third.isMaximized());
    EXPECT_EQ(third.geometry(), QRect(30, 40, 600, 420)) << "the stored normal rectangle";
    third.reject();
}

TEST(GuiStatistics, SpanFormatterAndModeNames)
{
    // One day, two hours, five minutes and 59 seconds; the seconds are cut off, not rounded, so
    // the text ends with 05 min.
    const long long span = 86400 + 2 * 3600 + 5 * 60 + 59;
    // In CMsg 0 gives the English texts and 1 the German ones. The value is static and outlives
    // the test, which leaves it at 1.
    CMsg::m_iLanguage = 0;
    EXPECT_EQ(CStatisticDialog::FormatTimeSpan(span).toStdString(), "1 Days 02 h 05 min");
    EXPECT_EQ(CStatisticDialog::OperationModeName(7).toStdString(), "Capture XML Connector");
    CMsg::m_iLanguage = 1;
    EXPECT_EQ(CStatisticDialog::FormatTimeSpan(span).toStdString(), "1 Tage 02 h 05 min");
    EXPECT_EQ(CStatisticDialog::FormatTimeSpan(0).toStdString(), "0 Tage 00 h 00 min");
    // The days are not carried into a larger unit, so 40 stays 40.
    EXPECT_EQ(CStatisticDialog::FormatTimeSpan(40 * 86400 + 23 * 3600 + 59 * 60).toStdString(), "40 Tage 23 h 59 min");
    EXPECT_EQ(CStatisticDialog::OperationModeName(0).toStdString(), "Verzeichnisablage");
    // 8 is the first number past the named modes; it and a negative one get the fallback text
    // instead of reading outside the names.
    EXPECT_EQ(CStatisticDialog::OperationModeName(8).toStdString(), "<unknown>");
    EXPECT_EQ(CStatisticDialog::OperationModeName(-1).toStdString(), "<unknown>");
}

TEST(GuiStatistics, BeforeAnySessionOnlyTheLimitRow)
{
    struct Case {
        int limitMode;
        std::vector<std::string> session;
    };
    // Every limit mode but 4 shows its limit row before a session has run; with 4 the section is
    // empty.
    const Case cases[] = {
        {1, {Msg(10349)}}, {2, {Msg(10349)}}, {3, {Msg(10349)}}, {4, {}}, {5, {Msg(10349)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limitMode);
        GuiHost host([&](CConfiguration& configuration) {
            configuration.GetSignatureSessionConstraint()->SetMode(c.limitMode);
            configuration.SetOperationMode(Zorvalis::Configuration::kModeKofax);
        });
        host.Start();
        // The dialog is never shown: the list is already filled when the constructor returns.
        CStatisticDialog dialog(host.Core());
        const auto& list = *dialog.List();
        EXPECT_EQ(SessionSection(list), c.session);
        EXPECT_EQ(Value(list, 10346), "2.1.48");
        EXPECT_EQ(Value(list, 10345), "Pelto Zorvalis");
        EXPECT_EQ(Value(list, 10344), Msg(10190));
        EXPECT_EQ(Value(list, 10360), "0");
        // Section rows bold, the others not.
        for (int row = 0; row < list.rowCount(); ++row) {
            // Relies on the same convention as Value(): a label without a leading blank is a
            // section title.
            const bool section = !list.item(row, 0)->text().startsWith(QLatin1Char(' '));
            EXPECT_EQ(list.RowFont(row).bold(), section) << row;
        }
    }
}

TEST(GuiStatistics, ScannerSessionCountersMatchTheFiles)
{
    const fs::path& pki = ProgramPki::get().dir;
    std::string serial =
        commandOutput("openssl x509 -noout -serial -in '" + (pki / "signers/digsig.crt").string() + "'");
    // Keeps what follows '=' in openssl's "serial=1A2B", and the next line drops the line end, so
    // the text can serve as the autostart certificate.
    serial = serial.substr(serial.find('=') + 1);
    serial.erase(serial.find_last_not_of('\n') + 1);
    // Filled inside the configuration callback and used after it, which is why the paths are
    // declared outside the host.
    fs::path in, out, error;
    GuiHost host([&](CConfiguration& c) {
        // The host's root folder is found from the environment, since the host object is still
        // being constructed while this callback runs.
        const fs::path root = fs::path(::getenv("XDG_CONFIG_HOME")).parent_path();
        in = root / "in";
        out = root / "out";
        error = root / "error";
        for (const auto& folder : {in, out, error}) {
            fs::create_directories(folder);
        }
        c.SetOperationMode(Zorvalis::Configuration::kModeFilestore);
        c.GetSignatureMode()->SetPDFMode(Zorvalis::Configuration::kSignaturePdf);
        auto* scanner = c.GetFilestoreProperties();
        scanner->SetInputdir(in.string());
        scanner->SetOutputdir(out.string());
        scanner->SetErrordir(error.string());
        scanner->SetBackupdir((root / "backup").string());
        // The backup folder is named but backups are off, and the folder isn't among those created
        // above.
        scanner->SetBackupDocuments(false);
        scanner->SetPriority(1);
        c.GetSignatureSessionConstraint()->SetMode(1);
        // With autostart and no hint the session comes up during the start itself, so the core is
        // expected to be running as soon as StartReal returns.
        c.SetAutostart(true);
        c.SetAutostartHint(false);
        c.SetAutostartCertificate(serial);
    });
    ::setenv("PELTOAPI_STORE", (pki / "store").c_str(), 1);
    ::setenv("PELTOAPI_TRUST", (pki / "trust").c_str(), 1);
    // The callback has already made the input folder by now. Both files are in place before the
    // program starts, so the scanner finds them together.
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf/one-page.pdf", in / "good.pdf");
    // The name passes as a PDF but the content doesn't, which gives the run one failure beside its
    // one success.
    std::ofstream(in / "broken.pdf") << "this is no PDF\n";
    StartReal(host);
    ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
    // A signed result takes its final name with the others of its batch,
    // after the counters moved.
    ASSERT_TRUE(PumpUntil([&] { return host.Core().GetTotalProcessed() == 2 && fs::exists(out / "good.pdf"); },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(error / "broken.pdf"));

    CStatisticDialog dialog(host.Core());
    const auto& list = *dialog.List();
    // Two documents processed, and the two rows after it split them into one signed and one
    // failed.
    EXPECT_EQ(Value(list, 10360), "2");
    EXPECT_EQ(Value(list, 10359), "1");
    EXPECT_EQ(Value(list, 10358), "1");
    EXPECT_EQ(Value(list, 10344), Msg(10167));
    // The expected serial number is read from the core's own certificate, so its notation matches
    // the one shown.
    EXPECT_EQ(Value(list, 10355), host.Core().GetCertificate()->getSerialNumber());
    EXPECT_FALSE(Value(list, 10356).empty());
    // The minutes are left open, as they depend on how long the run took.
    EXPECT_EQ(Value(list, 10350).find("0 Tage 00 h"), 0u) << Value(list, 10350);
    // The time of the start can't be predicted, so only its length is compared: date, blank and
    // time without seconds, 16 characters.
    EXPECT_EQ(Value(list, 10351).size(), std::string("17.12.2026 10:00").size());
    EXPECT_EQ(SessionSection(list).size(), 9u) << "certificate rows, session start, span and limit";
    // The values are the ones of the opening: a stop afterwards changes nothing shown.
    host.Trigger("actionStop");
    EXPECT_EQ(Value(list, 10360), "2");
}

TEST(GuiProfiles, SectionsAreBoldAndChooseNothing)
{
    TempDir dir;
    // One section with two profiles and one without any. The second profile has an empty
    // description, so the missing text has to show as an empty column and not shift anything.
    std::ofstream(dir.path() / "profiles.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profiles>"
           "<section><name>Finanzen</name>"
           "<config><name>Buchhaltung</name><description>Belege</description><location></location><homepath>/h</homepath></config>"
           "<config><name>Kasse</name><description></description><location></location><homepath></homepath></config>"
           "</section><section><name>Leer</name></section></profiles>\n";
    // The vector and the dialog get plain pointers into the parser's sections, so the parser has
    // to live as long as they do.
    const Zorvalis::Configuration::CProfilesParser parser((dir.path() / "profiles.xml").string());
    ASSERT_TRUE(parser.WasSuccesful());
    std::vector<const Zorvalis::Configuration::ProfileSection*> sections;
    for (const auto& section : *parser.GetProfiles()) {
        sections.push_back(section.get());
    }
    ProfileSelectionDialog dialog(sections);
    auto& list = *dialog.List();
    // Two section rows and two profile rows: Finanzen is row 0, its profiles are 1 and 2, and the
    // empty section is row 3. All row numbers below follow from this.
    ASSERT_EQ(list.rowCount(), 4);
    EXPECT_EQ(list.item(0, 0)->text().toStdString(), "Finanzen");
    EXPECT_EQ(list.item(1, 0)->text().toStdString(), "  Buchhaltung");
    EXPECT_EQ(list.item(1, 1)->text().toStdString(), "Belege");
    EXPECT_EQ(list.item(2, 1)->text().toStdString(), "") << "an empty description, an empty column";
    const bool bold[] = {true, false, false, true};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list.RowFont(row).bold(), bold[row]) << row;
    }
    dialog.show();
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    list.selectRow(0);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.GetSelectedProfile(), nullptr);
    // The signal is emitted directly instead of sending mouse events, so row and column are exact
    // and the selection stays as it was.
    emit list.cellDoubleClicked(0, 0);
    EXPECT_TRUE(dialog.isVisible()) << "a double click on a section does nothing";
    list.selectRow(2);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    ASSERT_NE(dialog.GetSelectedProfile(), nullptr);
    EXPECT_EQ(dialog.GetSelectedProfile()->GetName(), "Kasse");
    // Moving from a profile back to a section has to take the OK button away again.
    list.selectRow(3);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    list.selectRow(1);
    // A double click on a profile accepts the dialog by itself, and the choice can still be read
    // afterwards.
    emit list.cellDoubleClicked(1, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSelectedProfile()->GetHomePath(), "/h");
}

TEST(GuiProfiles, TheChosenProfileSettlesTheStart)
{
    GuiHost host;
    const fs::path home = host.dir.path() / "buchhaltung";
    fs::create_directories(home);
    // The profile's home path points to a folder that exists but has no configuration yet; the
    // start is expected to create config2.xml there.
    std::ofstream(host.dir / "profiles.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profiles><section><name>Finanzen</name>"
           "<config><name>Buchhaltung</name><description>Belege</description><location></location><homepath>"
        << home.string() << "</homepath></config></section></profiles>\n";
    std::vector<std::string> seen;
    QTimer chooser;
    chooser.setInterval(20);
    // The profile dialog opens inside the start and blocks it, so it is answered by a timer that
    // was running before.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<ProfileSelectionDialog*>(QApplication::activeModalWidget())) {
            seen.push_back(dialog->windowTitle().toStdString());
            // The state of the button is noted before a row is selected, which shows that nothing
            // is chosen in advance.
            seen.push_back(dialog->OkButton()->isEnabled() ? "enabled" : "disabled");
            // Row 0 is the section title, so the only profile is row 1.
            dialog->List()->selectRow(1);
            dialog->OkButton()->click();
        }
    });
    chooser.start();
    StartReal(host, {"/PROFILES=" + (host.dir / "profiles.xml").string()});
    // Exactly one title and one button state means the dialog came up once.
    EXPECT_EQ(seen, (std::vector<std::string>{"Anwendungsprofil auswählen", "disabled"}));
    EXPECT_EQ(host.app->GetConfigFile(), (home / "config2.xml").string());
    EXPECT_TRUE(fs::exists(home / "config2.xml"));
    // The profile's name becomes part of the window title.
    EXPECT_EQ(host.Title(), "Zorvalis - Buchhaltung - Bereit");
}

TEST(GuiAbout, VersionLinesChecksumAndLinks)
{
    CModuleVersion record;
    EXPECT_EQ(record.GetValue("ProductName"), "") << "nothing before the record is read";
    // A foreign library is refused, while the program's own path and an empty name both give the
    // program's record.
    EXPECT_FALSE(record.GetFileVersionInfo("libc.so.6"));
    EXPECT_TRUE(record.GetFileVersionInfo(QCoreApplication::applicationFilePath().toStdString()));
    EXPECT_EQ(record.GetValue("ProductVersion"), "2.1.48.1203");
    EXPECT_EQ(record.GetValue("NoSuchKey"), "");
    EXPECT_TRUE(record.GetFileVersionInfo(""));

    // The library version is asked for at run time, so the expected line follows whatever library
    // is linked.
    const std::string library = peltoapi::core::CSignatureProvider::getVersion();
    // The four parts of the product version are split: 2.1.48 goes in front and 1203 becomes the
    // build number.
    const std::string line = "Version 2.1.48 (Build: 1203, Lib: " + library + ")";
    CAboutDlg full;
    CLiteAboutDlg reduced;
    EXPECT_EQ(full.VersionLine().toStdString(), line);
    EXPECT_EQ(reduced.VersionLine().toStdString(), line);
    // With no version text the three leading parts are empty and only the two dots between them
    // remain.
    EXPECT_EQ(ReducedVersionLine("").toStdString(), "Version .. (Build: , Lib: " + library + ")");

    std::string sum = commandOutput("sha256sum '" + QCoreApplication::applicationFilePath().toStdString() + "'");
    // sha256sum prints the digest, blanks and the file name; only the part before the first blank
    // is kept.
    sum = sum.substr(0, sum.find(' '));
    // The dialog shows the digits in upper case. The parameter is an unsigned char because toupper
    // is undefined for negative values.
    std::transform(sum.begin(), sum.end(), sum.begin(), [](unsigned char c) { return std::toupper(c); });
    // A failed command would leave an empty text; 32 bytes as hex digits are 64 characters.
    ASSERT_EQ(sum.size(), 64u);
    EXPECT_EQ(full.Checksum().toStdString(), sum);

    std::vector<std::string> opened;
    bool succeed = false;
    const auto links = full.findChildren<CStaticLink*>();
    for (auto* link : links) {
        // The opener stands in for the desktop, so no mail program or browser starts. It reads
        // `succeed` by reference, which lets the test change the outcome between two presses.
        link->SetOpener([&](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return succeed;
        });
    }
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(reduced.findChildren<CStaticLink*>().size(), 4) << "with the partner's link";
    CStaticLink* support = nullptr;
    for (auto* link : links) {
        // The support link is the one that shows a mail address, so it is found by its text and
        // not by its position.
        if (link->text().contains(QLatin1Char('@'))) {
            support = link;
        }
    }
    ASSERT_NE(support, nullptr);
    const QColor blue(0, 0, 255);
    const QColor purple(128, 0, 128);
    EXPECT_EQ(support->palette().color(QPalette::WindowText), blue);
    EXPECT_EQ(support->cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), support->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, without the event queue, so the colour can be checked on the
    // next line.
    QApplication::sendEvent(support, &press);
    EXPECT_EQ(support->palette().color(QPalette::WindowText), blue) << "a failed open keeps the colour";
    succeed = true;
    QApplication::sendEvent(support, &press);
    // Only a successful open marks the link as visited.
    EXPECT_EQ(support->palette().color(QPalette::WindowText), purple);
    // The failed attempt counts too, as the opener notes the address before it gives its result.
    ASSERT_EQ(opened.size(), 2u);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(opened[0].rfind("mailto:support@", 0), 0u) << opened[0];
}

TEST(GuiAbout, CaptionAndLegalLineFollowTheLanguage)
{
    for (const auto& [language, caption, legal] :
         {std::tuple{0, "Info über Pelto Zorvalis", "Copyright (C) Halvorn GmbH. Alle Rechte vorbehalten."},
          std::tuple{1, "About Pelto Zorvalis", "Copyright (C) Halvorn GmbH. All rights reserved."}}) {
        SCOPED_TRACE(language);
        // Every round starts from the same value, so the language of the boxes has to come from
        // the configuration. The two count differently: the configuration's 1 gives English here,
        // while 1 in CMsg gives German.
        CMsg::m_iLanguage = 1;
        // The binding is copied into a capture of its own, because C++17 lambdas can't capture
        // structured bindings directly.
        GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
        host.Start();
        CAboutDlg full;
        CLiteAboutDlg reduced;
        EXPECT_EQ(full.windowTitle().toStdString(), caption);
        // The two classes are cast to their common base so that one list can hold both.
        for (const QDialog* box : {static_cast<QDialog*>(&full), static_cast<QDialog*>(&reduced)}) {
            const auto* line = box->findChild<QLabel*>("aboutCopyright");
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text().toStdString(), legal);
            // The search for German words makes sense only in the English round; the German one
            // ends with the legal line.
            if (language != 1) {
                continue;
            }
            // No line of the English boxes is German.
            static const QRegularExpression german(
                QStringLiteral("[äöüÄÖÜß]|\\b(Alle|und|für|Rechte|der|die|das)\\b"));
            for (const auto* label : box->findChildren<QLabel*>()) {
                // The words are matched whole and with their case, so a longer English word that
                // merely contains one of them doesn't count.
                EXPECT_FALSE(german.match(label->text()).hasMatch()) << label->text().toStdString();
            }
            for (const auto* button : box->findChildren<QAbstractButton*>()) {
                EXPECT_FALSE(german.match(button->text()).hasMatch()) << button->text().toStdString();
            }
        }
        // The program is stopped before the boxes and the host are destroyed at the end of the
        // round.
        host.Stop();
    }
    // The static language outlives this test, and tests that run later in the same process expect
    // the German texts.
    CMsg::m_iLanguage = 1;
}
