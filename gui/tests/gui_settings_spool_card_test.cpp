// The smart-card sheet over SoftHSM2 tokens as card readers, and the spool
// database sheets over SQLite's ODBC driver: opened through the factory on a
// real core, driven by object name, judged by the stored configuration file,
// the user's registry file and the card-reader list file.

#include "dialog/CDataSourceChooser.h"
#include "dialog/SettingsSheet.h"
#include "dialog/page/CSSLReaderPage.h"
#include "dialogs/SSLReaderCertDlg.h"

#include "zorvalis/config/ReaderConfig.h"

#include "odbc_peers.h"
#include "settings_host.h"
#include "softhsm_tokens.h"

#include <peltoapiext/SignatureProvider.h>

#include <zvplatform/registry.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace zv::test;
namespace fs = std::filesystem;
using Zorvalis::Configuration::ReaderConfig;

namespace {

// Runs settings sheets inside a started host and compares what OK, Cancel or a button left in
// storage with an expected state struct. TwoCards supplies the readers and CardHost the matching
// stored settings for the smart-card cases, while Databases() and SetSpool() do the same for the
// spool cases. A case opens a sheet by number, drives its widgets by object name, closes it, and
// then reads everything back through StoredCard() or StoredSpool(). Environment variables, the
// ODBC folder, the picker and chooser hooks and the message language are shared by the whole
// process, so a case that changes a hook puts the old one back.
constexpr const char* kPin = "4711";
constexpr const char* kMinidriver = "Software\\Halvorn\\Minidriver";

// Two SoftHSM2 tokens as card readers for the life of the object: "Karte A"
// with one certificate, "Karte B" with two. The slots' order is SoftHSM2's,
// so the readers are told apart by their number of certificates.
class TwoCards {
public:
    // Builds the tokens, points the reader side at the module and then looks for the token with
    // two certificates. An early return leaves ready false, and the card tests then skip. Members
    // are destroyed in reverse order, so the tokens go before the SOFTHSM2_CONF guard and the
    // scratch folder they were built in.
    TwoCards() : hsmConf_("SOFTHSM2_CONF", std::nullopt)
    {
        const auto module = zvtest::SoftHsmTokens::module();
        if (module.empty()) {
            return;
        }
        const auto& pki = ProgramPki::get();
        tokens_ = std::make_unique<zvtest::SoftHsmTokens>(scratch_.path() / "hsm");
        // The chain stops at the first step that fails, and each token has to be added before its
        // signers. Karte B gets a second signer under another id, which is the only difference the
        // reader loop below goes by.
        if (!tokens_->addToken("Karte A", kPin) || !tokens_->addSigner("Karte A", kPin, pki.dir, "digsig", "02") ||
            !tokens_->addToken("Karte B", kPin) || !tokens_->addSigner("Karte B", kPin, pki.dir, "digsig", "02") ||
            !tokens_->addSigner("Karte B", kPin, pki.dir, "qualified", "03")) {
            return;
        }
        p11_.emplace("PELTOAPI_PKCS11_MODULE", module.string());
        using peltoapi::core::CSignatureProvider;
        // A wrong count is recorded as a failure, unlike a missing module, which only leads to a
        // skip. The return also protects names, which has room for exactly two readers.
        if (CSignatureProvider::getNumReaders() != 2) {
            ADD_FAILURE() << "two tokens, " << CSignatureProvider::getNumReaders() << " readers";
            return;
        }
        for (int reader = 0; reader < 2; ++reader) {
            names[static_cast<std::size_t>(reader)] = CSignatureProvider::getReaderName(reader);
            // If the slots come as Karte B, Karte A, reader 0 reports two certificates and cardB
            // becomes 0; in the other order it becomes 1. Tests therefore use names[0], names[1]
            // and cardB and do not assume which token is first.
            if (CSignatureProvider::getNumCertSSL(reader) == 2) {
                cardB = reader;
            }
        }
        // cardB is still -1 when neither reader reported two certificates, so the object then
        // counts as not ready.
        ready = cardB >= 0;
    }
    ~TwoCards()
    {
        // The variable has to be reset by hand here: members are destroyed only after this body,
        // and the call below must already run without the module setting.
        p11_.reset();
        // The reader side reads its module again, without the tokens.
        peltoapi::core::CSignatureProvider::getNumReaders();
    }
    TwoCards(const TwoCards&) = delete;
    TwoCards& operator=(const TwoCards&) = delete;

    // Has to be checked before names or cardB are used; until the constructor has run to its end
    // the names may be empty and cardB may be -1.
    bool ready = false;
    int cardB = -1;
    std::array<std::string, 2> names;

private:
    TempDir scratch_;
    ScopedEnv hsmConf_;
    std::unique_ptr<zvtest::SoftHsmTokens> tokens_;
    std::optional<ScopedEnv> p11_;
};

zv::platform::RegistryKey Minidriver(const GuiHost& host)
{
    return zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, host.Registry(), kMinidriver);
}

// The module's settings in the user's registry file before the program
// starts.
void WriteMinidriver(const GuiHost& host, int level, const std::string& logFile, bool keyboardPin)
{
    // CardHost calls this after the host has started but before a sheet is opened, so the sheet
    // finds these values when it loads.
    auto key = Minidriver(host);
    key.setNumber("Logging", static_cast<std::uint32_t>(level));
    key.setText("Logfile", logFile);
    key.setNumber("KeyboardPIN", keyboardPin ? 1 : 0);
    std::string error;
    // Nothing counts as written until the commit succeeds. In a helper ASSERT_TRUE leaves only the
    // helper, so the caller carries on after a failure; the fixture comparison at the start of the
    // round trip test would then show it.
    ASSERT_TRUE(key.commit(&error)) << error;
}

std::string ReaderFile(const GuiHost& host) { return host.app->GetReaderConfigLocation(); }

void WriteReaderFile(const GuiHost& host, int id, const std::string& alias)
{
    // The stream is a temporary, so the file is closed at the end of this statement and a sheet
    // opened next reads the full content. An earlier list is replaced. The alias is written
    // unescaped, so it must not contain XML markup characters.
    std::ofstream(ReaderFile(host)) << "<readers><reader><id>" << id << "</id><alias>" << alias << "</alias><name>"
                                    << alias << "</name></reader></readers>";
}

std::vector<std::pair<std::string, std::string>> ReaderRows(CSettingsSheet& sheet)
{
    std::vector<std::pair<std::string, std::string>> rows;
    auto* list = Child<QTableWidget>(sheet, "readerList");
    // A missing table gives no rows, so the comparison in the test fails instead of crashing. Both
    // cells of each row must hold an item, since they are read without a check.
    for (int row = 0; list != nullptr && row < list->rowCount(); ++row) {
        rows.emplace_back(list->item(row, 0)->text().toStdString(), list->item(row, 1)->text().toStdString());
    }
    return rows;
}

void SelectReader(CSettingsSheet& sheet, int row)
{
    auto* list = Child<QTableWidget>(sheet, "readerList");
    // A negative row stands for no choice at all, which the sheet is expected to store as reader
    // -1.
    if (row < 0) {
        list->clearSelection();
    } else {
        list->selectRow(row);
    }
}

// What the smart-card sheet stores: in the configuration file and in the
// user's registry file.
struct CardState {
    int cspMode = 0;
    int readerId = 0;
    std::string readerName;
    int logdetail = 0;
    std::string logfile;
    // The registry values are optional so that a value that is absent differs from one stored as 0
    // or as an empty text.
    std::optional<std::uint32_t> logging;
    std::optional<std::string> registryLogfile;
    std::optional<std::uint32_t> keyboardPin;

    // Compares all fields, so each check also proves that the settings a case did not touch kept
    // their values.
    bool operator==(const CardState&) const = default;
};

// Lets a failed comparison print both states in readable form. An absent number appears as 999 and
// an absent registry log file as '-'; the comparison itself does not use these substitutes.
std::ostream& operator<<(std::ostream& out, const CardState& s)
{
    return out << "csp " << s.cspMode << ", reader " << s.readerId << " '" << s.readerName << "', detail "
               << s.logdetail << ", file '" << s.logfile << "', Logging " << s.logging.value_or(999) << ", Logfile '"
               << s.registryLogfile.value_or("-") << "', KeyboardPIN " << s.keyboardPin.value_or(999);
}

CardState StoredCard(const GuiHost& host)
{
    const auto stored = host.ReadConfiguration();
    const auto* module = stored->GetCSPModuleDescriptor();
    const auto key = Minidriver(host);
    // The values are matched to the fields of CardState by position alone, so a change to the
    // order in the struct has to be repeated here and in the fixture of CardHost.
    return {stored->GetCSPMode(),        module->GetReaderId(),    module->GetName(),
            module->GetLogdetail(),      module->GetLogfile(),     key.getNumber("Logging"),
            key.getText("Logfile"),      key.getNumber("KeyboardPIN")};
}

// A host whose reader settings name the first token, in store mode, with
// level 9 and a log file in an existing folder in both places.
struct CardHost {
    // Settings are applied in two steps. Mode, reader and level go in before the start, but the
    // log file lies in the host's own folder, whose path is known only once the host member
    // exists, so it is added afterwards through a copy of the running configuration.
    explicit CardHost(const TwoCards& cards)
        : host([&](CConfiguration& c) {
              c.SetCSPMode(Zorvalis::Configuration::kCspStore);
              auto* module = c.GetCSPModuleDescriptor();
              module->SetReaderId(0);
              module->SetName(cards.names[0]);
              module->SetLogdetail(9);
          })
    {
        oldLog = (host.dir.path() / "old-logs" / "md.log").string();
        // The folder has to exist, because the sheet writes a log file back only while its folder
        // is there.
        fs::create_directories(host.dir.path() / "old-logs");
        host.Start();
        auto copy = std::make_unique<CConfiguration>(host.Core().GetConfig());
        copy->GetCSPModuleDescriptor()->SetLogfile(oldLog);
        host.Core().UpdateConfig(std::move(copy), true);
        WriteMinidriver(host, 9, oldLog, false);
        // Mirrors the values written above, in the field order of CardState: store mode 0, reader
        // 0 with its name, level 9 and the log file, then level, log file and keyboard PIN as the
        // registry file holds them.
        fixture = {0, 0, cards.names[0], 9, oldLog, 9, oldLog, 0};
    }
    GuiHost host;
    std::string oldLog;
    CardState fixture;
};

} // namespace

// Changes one field per opening of the sheet and compares the whole stored state each time. The
// host is never reset between cases, so the changes pile up and the order of the table matters.
TEST(GuiSettingsCard, EveryFieldRoundTrips)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;
    // Checks the starting point first; without it a faulty setup would look like a fault of the
    // first field.
    ASSERT_EQ(StoredCard(host), card.fixture);
    const std::string newLog = (host.dir.path() / "new-logs" / "zv.log").string();
    fs::create_directories(host.dir.path() / "new-logs");

    // Each field to a value unlike the fixture's; every other value stays.
    struct Case {
        const char* field;
        std::function<void(CSettingsSheet&)> set;
        std::function<void(CardState&)> expect;
    };
    const std::vector<Case> cases{
        {"mode", [](CSettingsSheet& sheet) { Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1); },
         [](CardState& s) { s.cspMode = 1; }},
        {"reader",
         [](CSettingsSheet& sheet) {
             EXPECT_EQ(Child<QTableWidget>(sheet, "readerList")->currentRow(), 0);
             SelectReader(sheet, 1);
         },
         [&](CardState& s) {
             s.readerId = 1;
             s.readerName = cards.names[1];
         }},
        {"level", [](CSettingsSheet& sheet) { Child<QComboBox>(sheet, "logLevel")->setCurrentIndex(0); },
         [](CardState& s) {
             // One choice in the sheet has to reach two places, the configuration file and the
             // Logging value of the registry file.
             s.logdetail = 0;
             s.logging = 0;
         }},
        {"log file",
         [&](CSettingsSheet& sheet) {
             EXPECT_EQ(Child<QLineEdit>(sheet, "logFile")->text().toStdString(), card.oldLog);
             // Through the picker, which offers a file that does not exist
             // yet.
             auto before = CSSLReaderPage::SetLogFilePicker([&](QWidget*, const QString& current) {
                 EXPECT_EQ(current.toStdString(), card.oldLog);
                 return std::optional<QString>(QString::fromStdString(newLog));
             });
             Click(sheet, "browseLogFile");
             CSSLReaderPage::SetLogFilePicker(before);
         },
         [&](CardState& s) {
             s.logfile = newLog;
             s.registryLogfile = newLog;
         }},
        {"advanced", [](CSettingsSheet& sheet) { Child<QCheckBox>(sheet, "advancedMode")->click(); },
         [](CardState& s) { s.keyboardPin = 1; }},
    };
    // Kept outside the loop on purpose: after the mode and reader cases it holds mode 1 and reader
    // 1, and the level case then changes only logdetail and Logging to 0 and still expects the
    // earlier two values.
    CardState expected = card.fixture;
    // The rows of the list file, which the program wrote from the tokens.
    const std::vector<std::pair<std::string, std::string>> rows{{"0", cards.names[0]}, {"1", cards.names[1]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Open(host, 2, [&](CSettingsSheet& sheet) {
            EXPECT_EQ(ReaderRows(sheet), rows);
            c.set(sheet);
            Click(sheet, "okButton");
        });
        c.expect(expected);
        EXPECT_EQ(StoredCard(host), expected);
    }
    // The advanced mode is the running configuration's only.
    EXPECT_TRUE(host.Core().GetConfig()->GetAdvancedMode());
}

// Follows the reader id through three openings of the sheet on one host: 0 becomes 1 in store
// mode, then -1 without a selection, then 5 set from outside. The expected state is carried along,
// so each step builds on the one before.
TEST(GuiSettingsCard, ReaderChoiceInStoreModeAndWithoutSelection)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;

    // The store mode disables the reader controls, and OK stores the reader
    // all the same.
    Open(host, 2, [](CSettingsSheet& sheet) {
        for (const char* name : {"readerList", "readerLabel", "detectReaders", "showReaderCertificates"}) {
            EXPECT_FALSE(Child<QWidget>(sheet, name)->isEnabled()) << name;
        }
        EXPECT_TRUE(Child<QWidget>(sheet, "logLevel")->isEnabled());
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1);
        EXPECT_TRUE(Child<QWidget>(sheet, "readerList")->isEnabled());
        SelectReader(sheet, 1);
        // Going back to store mode after the selection disables the controls again but must not
        // drop the row just chosen, which OK is then expected to store.
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(0);
        EXPECT_FALSE(Child<QWidget>(sheet, "showReaderCertificates")->isEnabled());
        Click(sheet, "okButton");
    });
    CardState expected = card.fixture;
    expected.readerId = 1;
    expected.readerName = cards.names[1];
    EXPECT_EQ(StoredCard(host), expected);

    // No row selected: -1, and the name of the last chosen reader stays.
    Open(host, 2, [](CSettingsSheet& sheet) {
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1);
        SelectReader(sheet, -1);
        Click(sheet, "okButton");
    });
    expected.cspMode = 1;
    // Only mode and id change here. The expected name remains names[1] from the previous step,
    // although no row is selected.
    expected.readerId = -1;
    EXPECT_EQ(StoredCard(host), expected);

    // A stored reader the list does not hold selects no row and stays.
    auto copy = std::make_unique<CConfiguration>(host.Core().GetConfig());
    // The list holds the ids 0 and 1, so 5 matches no row. The next OK must neither turn it into
    // -1 nor pick a listed reader.
    copy->GetCSPModuleDescriptor()->SetReaderId(5);
    host.Core().UpdateConfig(std::move(copy), true);
    Open(host, 2, [](CSettingsSheet& sheet) {
        EXPECT_TRUE(Child<QTableWidget>(sheet, "readerList")->selectedItems().isEmpty());
        Click(sheet, "okButton");
    });
    expected.readerId = 5;
    EXPECT_EQ(StoredCard(host), expected);
}

// Separates the two kinds of effect the sheet has: detecting readers rewrites the list file
// immediately, while mode and level wait for OK and are lost on Cancel.
TEST(GuiSettingsCard, DetectedReadersAreWrittenAtOnceAndCancelKeepsTheRest)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;
    // Replaces the list the program wrote at its start, so that the sheet shows a reader that no
    // token provides and detection has something to replace.
    WriteReaderFile(host, 7, "Alter Leser");
    // The full bytes are kept, not parsed values, so that even a rewrite with the same settings
    // but another layout would be noticed.
    const std::string configuration = Bytes(ConfigFile(host));
    const std::string registry = Bytes(host.Registry());

    Open(host, 2, [&](CSettingsSheet& sheet) {
        EXPECT_EQ(ReaderRows(sheet), (std::vector<std::pair<std::string, std::string>>{{"7", "Alter Leser"}}));
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1);
        Click(sheet, "detectReaders");
        EXPECT_EQ(ReaderRows(sheet), (std::vector<std::pair<std::string, std::string>>{{"0", cards.names[0]},
                                                                                     {"1", cards.names[1]}}));
        // The stored reader 0 is listed again and stays chosen.
        EXPECT_EQ(Child<QTableWidget>(sheet, "readerList")->currentRow(), 0);
        // A pending change beside the mode, so that Cancel has something to throw away.
        Child<QComboBox>(sheet, "logLevel")->setCurrentIndex(3);
        Click(sheet, "cancelButton");
    });
    // Reads the file with the program's own list class, which checks the stored format as well as
    // the ids and names. The count is asserted first because the loop below follows the returned
    // readers without a null check.
    ReaderConfig written(nullptr, ReaderFile(host));
    ASSERT_EQ(written.getReaderCount(), 2);
    for (int index = 0; index < 2; ++index) {
        EXPECT_EQ(written.getReaderForIdx(index)->getId(), index);
        EXPECT_EQ(written.getReaderForIdx(index)->getAlias(), cards.names[static_cast<std::size_t>(index)]);
    }
    EXPECT_EQ(Bytes(ConfigFile(host)), configuration);
    EXPECT_EQ(Bytes(host.Registry()), registry);
}

// Uses the token with two certificates, because a single row could show neither the numbering nor
// that the rows belong to different certificates.
TEST(GuiSettingsCard, ReaderCertificatesAreListedFromZero)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;
    std::vector<std::string> numbers;
    std::vector<std::string> holders;
    std::string reader;
    Open(host, 2, [&](CSettingsSheet& sheet) {
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1);
        SelectReader(sheet, cards.cardB);
        // The timer has to be running before the click, since the dialog is served from within it.
        // Every 20 ms the handler looks through the top-level windows for the certificate dialog,
        // collects its content and closes it.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CSSLReaderCertDlg*>(widget);
                // Waits for both rows and not just for the window, as the dialog may be visible
                // before its list is filled. If two rows never appear, nothing is collected and
                // the dialog is not closed from here.
                if (dialog == nullptr || !dialog->isVisible() || dialog->List()->topLevelItemCount() < 2) {
                    continue;
                }
                // Stopped before the rows are read, so a later tick cannot collect them twice.
                poll.stop();
                reader = dialog->findChild<QLabel*>(QStringLiteral("readerName"))->text().toStdString();
                for (int row = 0; row < dialog->List()->topLevelItemCount(); ++row) {
                    numbers.push_back(dialog->List()->topLevelItem(row)->text(0).toStdString());
                    holders.push_back(dialog->List()->topLevelItem(row)->text(1).toStdString());
                }
                dialog->reject();
            }
        });
        poll.start();
        Click(sheet, "showReaderCertificates");
        Click(sheet, "cancelButton");
    });
    EXPECT_EQ(reader, cards.names[static_cast<std::size_t>(cards.cardB)]);
    // The signers were added under the ids 02 and 03, yet the expected numbers are 0 and 1: the
    // column counts the certificates and does not show their ids.
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1"}));
    // Asserted because the next lines index both entries; with an EXPECT the test would go on and
    // read past the end.
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_FALSE(holders[0].empty());
    EXPECT_NE(holders[0], holders[1]);
}

// Covers both sides of the folder rule: a path typed by the operator is refused when its folder
// does not qualify, while an unchanged stored path never stands in the way of OK.
TEST(GuiSettingsCard, ALogFileOutsideAnExistingFolderKeepsTheSheetOpen)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;
    const std::string configuration = Bytes(ConfigFile(host));
    const std::string registry = Bytes(host.Registry());
    // In turn: a folder that does not exist, a bare file name, a relative path, an existing folder
    // given in place of a file, and no path at all. All five must give the same message.
    const std::vector<std::string> refused{
        (host.dir.path() / "missing" / "md.log").string(),
        "md.log",
        "logs/md.log",
        (host.dir.path() / "old-logs").string(),
        "",
    };
    BoxWatcher boxes;
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        boxes.seen.clear();
        Open(host, 2, [&](CSettingsSheet& sheet) {
            auto* logFile = Child<QLineEdit>(sheet, "logFile");
            logFile->setText(QString::fromStdString(path));
            // A second change that would be valid on its own. The byte comparison after the loop
            // proves that a refused OK does not store it either.
            Child<QCheckBox>(sheet, "advancedMode")->click();
            Click(sheet, "okButton");
            EXPECT_TRUE(sheet.isVisible());
            // After the refusal the cursor has to be back in the field that needs correcting.
            EXPECT_EQ(sheet.focusWidget(), logFile);
            Click(sheet, "cancelButton");
        });
        ASSERT_EQ(boxes.seen.size(), 1u);
        // A search from position 0 that returns 0 means the text starts with this prefix; what
        // follows the first sentence is left open.
        EXPECT_EQ(boxes.seen[0].rfind("sheetCheckBox: Der Ordner der Logdatei ist nicht vorhanden.", 0), 0u)
            << boxes.seen[0];
    }
    EXPECT_EQ(Bytes(ConfigFile(host)), configuration);
    EXPECT_EQ(Bytes(host.Registry()), registry);

    // The stored log file left alone is no reason to refuse, even when its
    // folder is gone: it is written back only while the folder exists.
    fs::remove_all(host.dir.path() / "old-logs");
    boxes.seen.clear();
    Open(host, 2, [](CSettingsSheet& sheet) {
        Child<QComboBox>(sheet, "logLevel")->setCurrentIndex(4);
        Click(sheet, "okButton");
    });
    EXPECT_TRUE(boxes.seen.empty());
    // Only the level moves, from 9 to 4 in both places. The path into the removed folder is still
    // expected in the configuration and in the registry file.
    CardState expected = card.fixture;
    expected.logdetail = 4;
    expected.logging = 4;
    EXPECT_EQ(StoredCard(host), expected);
}

// Shows that the two stores are independent: the registry file cannot be written and this is
// reported once, while the configuration file still receives the new mode.
TEST(GuiSettingsCard, AFailedRegistryWriteIsReported)
{
    TwoCards cards;
    if (!cards.ready) {
        GTEST_SKIP() << "SoftHSM2 tokens are not available";
    }
    CardHost card(cards);
    GuiHost& host = card.host;
    // A damaged user file is never rewritten.
    std::ofstream(host.Registry(), std::ios::app) << "a line the file cannot hold\n";
    // Taken after the bad line was appended, so the comparison at the end is against the damaged
    // content, which has to survive byte for byte.
    const std::string registry = Bytes(host.Registry());
    BoxWatcher boxes;
    Open(host, 2, [](CSettingsSheet& sheet) {
        Child<QComboBox>(sheet, "cspMode")->setCurrentIndex(1);
        Child<QCheckBox>(sheet, "advancedMode")->click();
        Click(sheet, "okButton");
    });
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0], "sslReaderBox: Die Einstellungen des Smartcard-Moduls konnten nicht in " +
                                 host.Registry().string() + " gespeichert werden.");
    EXPECT_EQ(Bytes(host.Registry()), registry);
    // The configuration takes the values all the same.
    EXPECT_EQ(host.ReadConfiguration()->GetCSPMode(), 1);
}

namespace {

// The spool databases over SQLite's ODBC driver: "zvsqlite" with the
// server edition's schema (two sites and their nodes), "zvsoap" with the web
// service connector's (connectors whose names are not in id order),
// "zvhalf" with sites but no engines table.
class SpoolDatabases {
public:
    // Appends entries for zvsoap and zvhalf only; the one for zvsqlite has to be in the folder's
    // odbc.ini already. Since it appends, it should run once per folder, which Databases() takes
    // care of. ready becomes true only if all three databases were filled, as the chain stops at
    // the first failure.
    explicit SpoolDatabases(const fs::path& dir)
    {
        std::ofstream(dir / "odbc.ini", std::ios::app)
            << "\n[zvsoap]\nDriver=SQLite3\nDatabase=" << (dir / "soap.db").string()
            << "\nTimeout=5000\n\n[zvhalf]\nDriver=SQLite3\nDatabase=" << (dir / "half.db").string()
            << "\nTimeout=5000\n";
        // The ids are inserted out of order, 3 before 1 and 7 before 5, so a list sorted by id can
        // be told from one in insertion order. The comments include a NULL and an empty text, both
        // of which the sheet shows as empty parentheses.
        ready = Run(dir / "zvsqlite.db", "zvpro-spool.sql",
                    "INSERT INTO sites VALUES (10, 'Nord'), (20, 'Süd');"
                    "INSERT INTO engines (id, siteid, name, comment) VALUES (3, 10, 'n3', 'Drucker'), "
                    "(1, 10, 'n1', NULL), (7, 20, 's7', 'Scanner'), (5, 20, 's5', '');") &&
                Run(dir / "soap.db", "webservice-spool.sql",
                    "INSERT INTO engines (id, name, spooldir) VALUES (7, 'Post', '/s/7'), (2, 'Rechnung', '/s/2'), "
                    "(5, 'Archiv', '/s/5');"
                    // A covering index by name: read without an order, the
                    // rows would come by name.
                    "CREATE INDEX engines_by_name ON engines (name);") &&
                Run(dir / "half.db", "", "CREATE TABLE sites (id INTEGER, name TEXT); INSERT INTO sites VALUES (1, 'A');");
    }
    bool ready = false;

private:
    // Creates the database by feeding the schema file to the sqlite3 program and then passes the
    // rows as an argument in a second call. An empty schema name skips the first call. Error
    // output is merged into the captured text so that a failure message carries the reason.
    static bool Run(const fs::path& db, const std::string& schema, const std::string& rows)
    {
        std::string command = "sqlite3 " + shellQuote(db.string());
        if (!schema.empty()) {
            const auto [status, out] =
                runCommand(command + " < " + shellQuote(std::string(ZV_SOURCE_DIR "/resources/sql/") + schema) + " 2>&1");
            if (status != 0) {
                ADD_FAILURE() << schema << ": " << out;
                return false;
            }
        }
        const auto [status, out] = runCommand(command + " " + shellQuote(rows) + " 2>&1");
        EXPECT_EQ(status, 0) << out;
        return status == 0;
    }
};

struct SpoolState {
    std::string zvproDsn, zvproUser, zvproPassword;
    int site = 0, node = 0;
    std::string soapDsn, soapUser, soapPassword;
    int engine = 0;

    bool operator==(const SpoolState&) const = default;
};

// Used by the test framework when two states differ, so that one line shows both halves of the
// settings.
std::ostream& operator<<(std::ostream& out, const SpoolState& s)
{
    return out << "zvpro " << s.zvproDsn << "/" << s.zvproUser << "/" << s.zvproPassword << " site " << s.site
               << " node " << s.node << "; soap " << s.soapDsn << "/" << s.soapUser << "/" << s.soapPassword
               << " engine " << s.engine;
}

SpoolState StoredSpool(const GuiHost& host)
{
    const auto stored = host.ReadConfiguration();
    const auto* zvpro = stored->GetZVProDescriptor();
    const auto* soap = stored->GetSOAPDescriptor();
    // Filled by position in the order of SpoolState, first the site half and then the connector
    // half.
    return {zvpro->GetDSN(),  zvpro->GetUser(),     zvpro->GetPassword(), zvpro->GetSiteId(), zvpro->GetNodeId(),
            soap->GetDSN(),   soap->GetUser(),      soap->GetPassword(),  soap->GetEngineId()};
}

// The spool settings of the running program (and its file) set to `state`.
void SetSpool(GuiHost& host, const SpoolState& state)
{
    // Starts from a full copy so that settings outside the spool part are kept. The copy is handed
    // over to UpdateConfig() and must not be used afterwards.
    auto copy = std::make_unique<CConfiguration>(host.Core().GetConfig());
    auto* zvpro = copy->GetZVProDescriptor();
    zvpro->SetDSN(state.zvproDsn);
    zvpro->SetUser(state.zvproUser);
    zvpro->SetPassword(state.zvproPassword);
    zvpro->SetSiteId(state.site);
    zvpro->SetNodeId(state.node);
    auto* soap = copy->GetSOAPDescriptor();
    soap->SetDSN(state.soapDsn);
    soap->SetUser(state.soapUser);
    soap->SetPassword(state.soapPassword);
    soap->SetEngineId(state.engine);
    host.Core().UpdateConfig(std::move(copy), true);
}

std::vector<std::string> Items(CSettingsSheet& sheet, const char* name)
{
    // Returns the texts in display order. A missing box gives an empty list, the same result as a
    // box without items.
    std::vector<std::string> items;
    auto* box = Child<QComboBox>(sheet, name);
    for (int index = 0; box != nullptr && index < box->count(); ++index) {
        items.push_back(box->itemText(index).toStdString());
    }
    return items;
}

// Gives -1 when nothing is selected, which the tests use for stored ids that the database does not
// hold.
int Shown(CSettingsSheet& sheet, const char* name) { return Child<QComboBox>(sheet, name)->currentIndex(); }

// As the operator picks an item.
void Pick(CSettingsSheet& sheet, const char* name, int index)
{
    auto* box = Child<QComboBox>(sheet, name);
    // In Qt, setting the index from code does not emit activated(), which is reserved for a choice
    // by the user, so it is emitted by hand. This also makes it possible to pick the item already
    // shown, where the index does not change.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void Type(CSettingsSheet& sheet, const char* name, const char* text)
{
    Child<QLineEdit>(sheet, name)->setText(QString::fromUtf8(text));
}

// Added once to the program's data sources (OdbcFolder).
const SpoolDatabases& Databases()
{
    // Built at the first call and kept until the process ends, so the entries go into odbc.ini
    // once however many tests ask. A failed setup is remembered too, and each test asserts ready
    // for itself.
    static const SpoolDatabases databases(OdbcFolder());
    return databases;
}

// Open() for sheets whose loading may show boxes: `drive` runs once the
// sheet itself is the modal window, after the boxes of its loading.
void OpenAfterBoxes(GuiHost& host, int sheetId, const std::function<void(CSettingsSheet&)>& drive)
{
    // The timer fires inside the modal loop that OpenSettings() runs. While a message box from the
    // loading is on top, the active modal widget is not a settings sheet, the cast gives null and
    // the handler waits for the next tick.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* sheet = qobject_cast<CSettingsSheet*>(QApplication::activeModalWidget())) {
            // Stopped before the drive, because the drive may raise boxes of its own; a tick
            // during those must not start it a second time.
            poll.stop();
            drive(*sheet);
            // A drive that neither accepts nor cancels would leave the modal call waiting, so the
            // sheet is closed here and the mistake is reported.
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the drive left the sheet open";
                sheet->reject();
            }
        }
    });
    poll.start();
    CSettingsDialogFactory().OpenSettings(&host.View(), host.Core(), sheetId);
    // A timer still running means that the handler never met a sheet and none of the checks in the
    // drive were made.
    EXPECT_FALSE(poll.isActive()) << "no sheet " << sheetId;
}

// Site 10 is the first site but node 3 is the second of its nodes, so a stored node can be told
// from the default first one. Engine 2 is the first connector by id.
const SpoolState kSpoolFixture{"zvsqlite", "alt", "altpw", 10, 3, "zvsoap", "alt", "altpw", 2};

} // namespace

// Every case starts from the same fixture, so unlike the smart-card round trip the cases do not
// depend on each other. Sheets 5 and 6 both act on the connector half of the settings, and sheet 7
// on the site half.
TEST(GuiSettingsSpool, EveryFieldRoundTrips)
{
    ASSERT_TRUE(Databases().ready);
    GuiHost host;
    host.Start();

    struct Case {
        int sheet;
        const char* field;
        std::function<void(CSettingsSheet&)> set;
        std::function<void(SpoolState&)> expect;
    };
    const std::vector<Case> cases{
        {7, "data source", [](CSettingsSheet& s) { Type(s, "dataSource", "zvanders"); },
         [](SpoolState& e) { e.zvproDsn = "zvanders"; }},
        {7, "user", [](CSettingsSheet& s) { Type(s, "user", "neu"); }, [](SpoolState& e) { e.zvproUser = "neu"; }},
        {7, "password", [](CSettingsSheet& s) { Type(s, "password", "ge;h{e}im="); },
         [](SpoolState& e) { e.zvproPassword = "ge;h{e}im="; }},
        // A site change shows and stores the new site's first node.
        {7, "site", [](CSettingsSheet& s) { Pick(s, "siteList", 1); },
         [](SpoolState& e) {
             e.site = 20;
             e.node = 5;
         }},
        {7, "node", [](CSettingsSheet& s) { Pick(s, "nodeList", 0); }, [](SpoolState& e) { e.node = 1; }},
        {5, "data source", [](CSettingsSheet& s) { Type(s, "dataSource", "zvanders"); },
         [](SpoolState& e) { e.soapDsn = "zvanders"; }},
        {6, "user", [](CSettingsSheet& s) { Type(s, "user", "neu"); }, [](SpoolState& e) { e.soapUser = "neu"; }},
        {5, "password", [](CSettingsSheet& s) { Type(s, "password", "ge;h{e}im="); },
         [](SpoolState& e) { e.soapPassword = "ge;h{e}im="; }},
        {6, "connector", [](CSettingsSheet& s) { Pick(s, "connectorList", 2); },
         [](SpoolState& e) { e.engine = 7; }},
    };
    BoxWatcher boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet) + " " + c.field);
        // Undoes the previous case in the running configuration and in its file before the sheet
        // loads.
        SetSpool(host, kSpoolFixture);
        Open(host, c.sheet, [&](CSettingsSheet& sheet) {
            EXPECT_EQ(Child<QLineEdit>(sheet, "password")->echoMode(), QLineEdit::Password);
            c.set(sheet);
            Click(sheet, "okButton");
        });
        SpoolState expected = kSpoolFixture;
        c.expect(expected);
        EXPECT_EQ(StoredSpool(host), expected);
    }
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // box, so front() is never called on an empty list.
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// Compares what the lists display with what an OK stores, in four situations: nothing chosen yet,
// stored ids that exist, stored ids that are gone, and a new site picked after the old one is
// gone.
TEST(GuiSettingsSpool, ListsShowWhatOkStores)
{
    ASSERT_TRUE(Databases().ready);
    GuiHost host;
    host.Start();
    BoxWatcher boxes;

    // Not chosen yet: the first rows, stored by an untouched OK.
    SpoolState state = kSpoolFixture;
    // With -1 in all three ids no row matches; here the sheets are expected to preselect the first
    // row, unlike with an unknown id such as 99 further down.
    state.site = state.node = state.engine = -1;
    SetSpool(host, state);
    Open(host, 7, [](CSettingsSheet& sheet) {
        EXPECT_EQ(Items(sheet, "siteList"), (std::vector<std::string>{"Nord", "Süd"}));
        EXPECT_EQ(Items(sheet, "nodeList"), (std::vector<std::string>{"n1()", "n3(Drucker)"}));
        EXPECT_EQ(Shown(sheet, "siteList"), 0);
        EXPECT_EQ(Shown(sheet, "nodeList"), 0);
        Click(sheet, "okButton");
    });
    Open(host, 5, [](CSettingsSheet& sheet) {
        // This is the order of the ids 2, 5 and 7. By name Archiv would come first, and in
        // insertion order Post, so only sorting by id passes.
        EXPECT_EQ(Items(sheet, "connectorList"), (std::vector<std::string>{"Rechnung", "Archiv", "Post"}));
        EXPECT_EQ(Shown(sheet, "connectorList"), 0);
        Click(sheet, "okButton");
    });
    state.site = 10;
    state.node = 1;
    state.engine = 2;
    EXPECT_EQ(StoredSpool(host), state);

    // A stored node is shown; a site change shows the new site's first node
    // and a change back the old site's first; picking the site shown changes
    // nothing.
    SetSpool(host, kSpoolFixture);
    Open(host, 7, [](CSettingsSheet& sheet) {
        // Site 10 has the nodes 1 and 3 in this order, so the stored node 3 is at index 1.
        EXPECT_EQ(Shown(sheet, "nodeList"), 1);
        Pick(sheet, "siteList", 1);
        EXPECT_EQ(Items(sheet, "nodeList"), (std::vector<std::string>{"s5()", "s7(Scanner)"}));
        EXPECT_EQ(Shown(sheet, "nodeList"), 0);
        // Moves off the first node so that the next step means something: picking site 20 again
        // must leave index 1 alone, whereas a real change of site goes back to index 0.
        Pick(sheet, "nodeList", 1);
        Pick(sheet, "siteList", 1);
        EXPECT_EQ(Shown(sheet, "nodeList"), 1);
        Pick(sheet, "siteList", 0);
        EXPECT_EQ(Shown(sheet, "nodeList"), 0);
        Click(sheet, "okButton");
    });
    state = kSpoolFixture;
    // Going to the other site and back does not bring back the stored node 3; the first node of
    // site 10 is stored.
    state.node = 1;
    EXPECT_EQ(StoredSpool(host), state);

    // Ids the database no longer holds: nothing selected, and they stay,
    // also after "Aktualisieren".
    state = kSpoolFixture;
    state.site = 99;
    state.node = 42;
    state.engine = 77;
    SetSpool(host, state);
    Open(host, 7, [](CSettingsSheet& sheet) {
        EXPECT_EQ(Shown(sheet, "siteList"), -1);
        // Without a selected site there is nothing to list nodes for, and the stored node 42 has
        // to survive the OK even so.
        EXPECT_TRUE(Items(sheet, "nodeList").empty());
        Click(sheet, "refreshLists");
        EXPECT_EQ(Items(sheet, "siteList").size(), 2u);
        EXPECT_EQ(Shown(sheet, "siteList"), -1);
        Click(sheet, "okButton");
    });
    Open(host, 6, [](CSettingsSheet& sheet) {
        EXPECT_EQ(Items(sheet, "connectorList").size(), 3u);
        EXPECT_EQ(Shown(sheet, "connectorList"), -1);
        Click(sheet, "okButton");
    });
    EXPECT_EQ(StoredSpool(host), state);
    // A node of a site not in the list: picking a site shows that site's
    // first node.
    Open(host, 7, [](CSettingsSheet& sheet) {
        Pick(sheet, "siteList", 1);
        Click(sheet, "okButton");
    });
    // Picking index 1 means site 20, whose lowest node id is 5. The unknown engine 77 is not part
    // of sheet 7 and has to remain.
    state.site = 20;
    state.node = 5;
    EXPECT_EQ(StoredSpool(host), state);
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
}

// Counts the message boxes for each data source, once while the sheet loads and once after a
// refresh, and then checks that an OK after failed reads does not overwrite the stored ids.
TEST(GuiSettingsSpool, EachListThatCannotBeReadIsReported)
{
    ASSERT_TRUE(Databases().ready);
    GuiHost host;
    host.Start();
    const std::string failed = "spoolBox: " + Msg(10111);
    struct Case {
        int sheet;
        const char* dsn;
        std::vector<std::string> opening;
        std::vector<std::string> refresh;
    };
    // Sheet 7 reads two lists, sites and nodes, and sheets 5 and 6 one, so an unknown source gives
    // two boxes on sheet 7 and one on sheet 5. With zvhalf the sites can be read, which leaves a
    // single box for the nodes.
    const std::vector<Case> cases{
        // No such data source: each list fails.
        {7, "zvnirgends", {failed, failed}, {failed, failed}},
        {5, "zvnirgends", {failed}, {failed}},
        // Sites but no engines: the node list fails.
        {7, "zvhalf", {failed}, {failed}},
        {6, "zvhalf", {failed}, {failed}},
        // No data source: nothing read, nothing said.
        {7, "", {}, {}},
        {5, "", {}, {}},
    };
    BoxWatcher boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheet) + " '" + c.dsn + "'");
        SpoolState state = kSpoolFixture;
        state.zvproDsn = state.soapDsn = c.dsn;
        SetSpool(host, state);
        boxes.seen.clear();
        // The plain Open() is not used, since the loading itself can show boxes that have to be
        // gone before the sheet can be driven.
        OpenAfterBoxes(host, c.sheet, [&](CSettingsSheet& sheet) {
            EXPECT_EQ(boxes.seen, c.opening);
            // Cleared so that the boxes of the refresh are counted apart from those of the
            // opening.
            boxes.seen.clear();
            Click(sheet, "refreshLists");
            EXPECT_EQ(boxes.seen, c.refresh);
            Click(sheet, "okButton");
        });
        // The ids stay as stored.
        EXPECT_EQ(StoredSpool(host), state);
    }
}

// Does the same on the site sheet and on the connector sheet: tests two typed sources, then takes
// a chosen one and stores it. Each pass fills its own half of the settings, so both halves are
// checked together after the loop.
TEST(GuiSettingsSpool, ConnectionTestAndDataSourceChoice)
{
    ASSERT_TRUE(Databases().ready);
    GuiHost host;
    host.Start();
    SetSpool(host, kSpoolFixture);
    BoxWatcher boxes;
    for (const int sheetId : {7, 5}) {
        SCOPED_TRACE(sheetId);
        boxes.seen.clear();
        Open(host, sheetId, [&](CSettingsSheet& sheet) {
            // The fields as they are now, not as loaded.
            Type(sheet, "dataSource", "zvnirgends");
            Click(sheet, "testConnection");
            Type(sheet, "dataSource", "zvhalf");
            // zvhalf has no engines table but can be connected to, so the second test gives a
            // different message from the first: only the connection is tried, not the lists.
            Click(sheet, "testConnection");
            EXPECT_EQ(Child<QLineEdit>(sheet, "dataSource")->text().toStdString(), "zvhalf");

            // "..." takes data source, user and password from the chosen
            // source's connect string and reads no list.
            const std::size_t items = Items(sheet, sheetId == 7 ? "siteList" : "connectorList").size();
            auto previous = CDataSourceChooser::SetHook([](QWidget*) -> std::optional<std::string> {
                // The password is in ODBC braces because it contains a semicolon. Inside them a
                // doubled closing brace stands for one, so {p;w=}}} yields p;w=}. The Database
                // part belongs to no field of the sheet.
                return std::string("DSN=zvsqlite;UID=gewählt;PWD={p;w=}}};Database=/x.db");
            });
            Click(sheet, "chooseDataSource");
            // An empty result stands for a chooser closed without a choice. The second click must
            // leave the three fields filled by the first, as the stored values after the loop
            // show.
            CDataSourceChooser::SetHook([](QWidget*) -> std::optional<std::string> { return std::nullopt; });
            Click(sheet, "chooseDataSource");
            CDataSourceChooser::SetHook(previous);
            EXPECT_EQ(Items(sheet, sheetId == 7 ? "siteList" : "connectorList").size(), items);
            Click(sheet, "okButton");
        });
        // Exactly two boxes, in the order of the two connection tests; choosing a source and
        // pressing OK add none.
        EXPECT_EQ(boxes.seen,
                  (std::vector<std::string>{"spoolBox: " + Msg(10111), "spoolBox: " + Msg(10109)}));
    }
    const auto stored = StoredSpool(host);
    EXPECT_EQ(stored.zvproDsn, "zvsqlite");
    EXPECT_EQ(stored.zvproUser, "gewählt");
    EXPECT_EQ(stored.zvproPassword, "p;w=}");
    EXPECT_EQ(stored.soapDsn, "zvsqlite");
    EXPECT_EQ(stored.soapUser, "gewählt");
    EXPECT_EQ(stored.soapPassword, "p;w=}");
}

// Saves a picture of three sheets in each language. It does not skip when the tokens are
// unavailable, so the card sheet is then shown without them.
TEST(GuiScreenshots, SmartCardAndSpoolSheetsInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    ASSERT_TRUE(Databases().ready);
    TwoCards cards;
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        // Set before each host is built, so the second pass does not start with a language left by
        // the first; it is set once more at the end for the tests that follow.
        CMsg::m_iLanguage = 1;
        // The init capture stores a copy of the value in the lambda instead of referring to the
        // structured binding.
        GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
        host.Start();
        SetSpool(host, kSpoolFixture);
        for (const int id : {2, 5, 7}) {
            // The sheet works on this copy, which is declared first and so outlives it. A rejected
            // sheet therefore leaves the running configuration as it was.
            CConfiguration copy(host.Core().GetConfig());
            CSettingsSheet sheet(id, copy, &host.Frame());
            if (language == 1) {
                EXPECT_EQ(TabCaptions(sheet).front(), id == 2 ? "Smart card control" : id == 5 ? "Connection" : "ZorvalisPro site");
            }
            sheet.show();
            // Showing a window takes effect through the event loop, so the picture waits until the
            // sheet is visible.
            PumpUntil([&] { return sheet.isVisible(); });
            SavePicture(sheet, folder / TabPictureName(id, 0, suffix));
            sheet.reject();
        }
        // The host is stopped before the next pass builds another one in the same process.
        host.Stop();
    }
    CMsg::m_iLanguage = 1;
}
