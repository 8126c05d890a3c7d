/*
 * Checks the application's configuration object: its defaults, its XML file, damaged files,
 * copying, and the ownership of its parts. Building a CConfiguration from the context reads
 * settings/config2.xml if it is there; otherwise it takes the defaults and writes them to that
 * file. Tests therefore prepare, cut or remove the file and the environment first and construct
 * the object afterwards. The fixture keeps all of this in a scratch folder. Whole objects are
 * compared through their listing of names and values, and secrets separately, because the listing
 * does not show them.
 */
#include "zorvalis/config/CConfiguration.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/ConfigurationListing.h"
#include "zorvalis/config/InstallationSettings.h"

#include "config_test_util.h"
#include "test_util.h"

#include <zvplatform/base64.h>
#include <zvplatform/protection.h>
#include <zvxml/Reader.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace Zorvalis::Configuration {

// Gives the tests the default-value step and the constructor without arguments, so that both can
// be checked apart from reading and storing a file.
struct ConfigurationTestAccess {
    static void InitializeDefaultValues(CConfiguration& configuration) { configuration.InitializeDefaultValues(); }
    // The object as the constructor builds it before reading or defaulting.
    static std::unique_ptr<CConfiguration> unread() { return std::unique_ptr<CConfiguration>(new CConfiguration()); }
};

namespace {

using zv::test::listFolder;
using zv::test::readText;
using zv::test::ScopedEnv;
using zv::test::TempDir;
using zv::test::writeText;

// A missing name records a failure and returns an empty text, so the test runs on and reports its
// other mismatches too. The first entry with the name is taken.
std::string value(const SettingsListing& listing, const std::string& name)
{
    for (const auto& [n, v] : listing) {
        if (n == name) {
            return v;
        }
    }
    ADD_FAILURE() << "no setting " << name;
    return {};
}

// A scratch installation: application and settings homes, data and state
// folders, the user's key folder, no installation settings and no console
// password.
class ConfigurationTest : public ::testing::Test {
protected:
    // Has to stay the first member, since the overrides and the context below build their paths
    // from it.
    TempDir dir;
    ScopedEnv configEnv{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv stateEnv{"XDG_STATE_HOME", (dir / "state").string()};
    ScopedEnv passwordEnv{"ZORVALIS_CONSOLE_PASSWORD", std::nullopt};
    ScopedEnv installationEnv{"ZV_INSTALLATION_CONF", (dir / "zorvalis.conf").string()};
    ScopedEnv machineKeyEnv{"ZV_MACHINE_KEY", (dir / "machine.key").string()};
    // Declared after the overrides, so they are in force when it is built. Configurations keep a
    // pointer to it and do not copy it, so it has to outlive them; as a fixture member it outlives
    // the locals of a test.
    ApplicationContext context{"Zorvalis", "2.1.48", (dir / "app").string(), (dir / "settings").string()};
};

TEST_F(ConfigurationTest, ANewInstanceHasTheDefaultValues)
{
    // Hides the fixture's unset value. It has to be in place before the constructor runs, because
    // the default account takes its password at that moment.
    ScopedEnv consolePassword("ZORVALIS_CONSOLE_PASSWORD", "from-the-installation");
    const CConfiguration configuration(&context);
    const SettingsListing listing = ListConfiguration(configuration);
    const std::string data = (dir / "data/halvorn/zorvalis").string();

    EXPECT_EQ(configuration.GetAppContext(), &context);
    EXPECT_EQ(value(listing, "Appname"), "Zorvalis");
    EXPECT_EQ(value(listing, "ConfigFileName"), (dir / "settings/config2.xml").string());
    EXPECT_EQ(value(listing, "MinimizeToTray"), "true");
    EXPECT_EQ(value(listing, "CSPMode"), "1");
    EXPECT_EQ(value(listing, "LogLocation"), data + "/log");
    EXPECT_EQ(value(listing, "FilestoreProperties.Inputdir"), data + "/in");
    EXPECT_EQ(value(listing, "FilestoreProperties.Outputdir"), data + "/out");
    EXPECT_EQ(value(listing, "FilestoreProperties.Errordir"), data + "/error");
    EXPECT_EQ(value(listing, "FilestoreProperties.Backupdir"), data + "/backup");
    EXPECT_EQ(value(listing, "Positions[0].Definition"), (dir / "app/zvlogo.xml").string());
    EXPECT_EQ(value(listing, "ConfigSC.LogFileName"), (dir / "state/halvorn/md.log").string());

    const auto& users = configuration.GetRemoteConnDescriptor()->GetUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->getName(), "administrator");
    EXPECT_EQ(users[0]->getPassword(), "from-the-installation");
    // The listing masks the password, which is why the real one is read from the account itself
    // above.
    EXPECT_EQ(value(listing, "RemoteConnDescriptor.Users[0].Password"), "********");
}

TEST_F(ConfigurationTest, UnreadConfigurationStartsWithThresholdsAndAutostartSet)
{
    // These are the values before the default step has run. MinimizeToTray, for example, is false
    // here but true in an instance built from the context.
    const auto unread = ConfigurationTestAccess::unread();
    EXPECT_FALSE(unread->IsAutostartHint());
    EXPECT_EQ(unread->GetEvtViewThreshold(), 0);
    EXPECT_EQ(unread->GetEmailThreshold(), 3);
    EXPECT_FALSE(unread->IsAutostart());
    EXPECT_EQ(unread->GetDigestAlgo(), 1);
    EXPECT_TRUE(unread->IsShowSplash());
    EXPECT_FALSE(unread->IsMinimizeToTray());
    EXPECT_EQ(unread->GetLoggerTypeId(), 1);

    // A copy of nothing has every descriptor, at its defaults.
    const CConfiguration empty(static_cast<const CConfiguration*>(nullptr));
    EXPECT_EQ(empty.GetAppContext(), nullptr);
    EXPECT_EQ(empty.GetSignatureSessionConstraint()->GetMode(), kSessionUnlimited);
    EXPECT_EQ(empty.GetRemoteConnDescriptor()->GetPort(), 7890);
    // The default position and the administrator come from the default step, which a copy of null
    // does not run, so both lists are empty.
    EXPECT_EQ(value(ListConfiguration(empty), "Positions.Count"), "0");
    EXPECT_EQ(value(ListConfiguration(empty), "RemoteConnDescriptor.Users.Count"), "0");
}

TEST_F(ConfigurationTest, ConsolePasswordComesFromTheInstallation)
{
    const std::string key = zv::platform::base64Encode(std::string(32, '\x5a'));
    // The key file has to exist before anything is protected, because the values made below must
    // open again with this same key.
    writeText(dir / "machine.key", key + "\n");
    const auto protectedValue = zv::platform::DataProtector::forMachine().protect("protected-secret");
    ASSERT_TRUE(protectedValue);
    // Bound to the setting, as zvtool protect --machine --element
    // ConsolePassword makes it; bound to another element it does not open.
    const auto boundValue =
        zv::platform::DataProtector::forMachine().protect("bound-secret", std::string_view("ConsolePassword"));
    // Protected with the same machine key but bound to a different element, so that only the
    // binding can make it fail.
    const auto elsewhereValue =
        zv::platform::DataProtector::forMachine().protect("moved-secret", std::string_view("core/logging/logger/passwd"));
    ASSERT_TRUE(boundValue && elsewhereValue);

    // An environment without a value means the variable is unset, which differs from set but
    // empty. An expected value of nullopt means that no password is found.
    struct Case {
        std::optional<std::string> environment;
        std::optional<std::string> file; // content of the installation settings
        std::optional<std::string> expected;
    };
    // The rows show the order of choice. The environment wins over the file, but an empty variable
    // counts as unset. Blanks around the name and the value in the file are dropped. An entry
    // below a section header, an empty value, a damaged line and a value bound elsewhere all give
    // no password.
    const std::vector<Case> cases = {
        {"from-env", "ConsolePassword=from-file\n", "from-env"},
        {"", "ConsolePassword = from-file \n", "from-file"},
        {std::nullopt, "ConsolePassword=" + *protectedValue + "\n", "protected-secret"},
        {std::nullopt, "ConsolePassword=" + *boundValue + "\n", "bound-secret"},
        {std::nullopt, "ConsolePassword=" + *elsewhereValue + "\n", std::nullopt},
        {std::nullopt, "[Other]\nConsolePassword=in-a-section\n", std::nullopt},
        {std::nullopt, "ConsolePassword=\n", std::nullopt},
        {std::nullopt, "damaged line\n", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScopedEnv environment("ZORVALIS_CONSOLE_PASSWORD", c.environment);
        std::filesystem::remove(dir / "zorvalis.conf");
        // Each case is a fresh instance: the file of the case before would
        // be read instead of the defaults.
        std::filesystem::remove(dir / "settings/config2.xml");
        if (c.file) {
            writeText(dir / "zorvalis.conf", *c.file);
        }
        const std::string name = c.file.value_or("(no file)");
        EXPECT_EQ(DefaultConsolePassword(), c.expected) << name;
        const CConfiguration configuration(&context);
        const RemoteConnUser& administrator = *configuration.GetRemoteConnDescriptor()->GetUsers().at(0);
        // The account exists even without a password, but it is then unusable: its password reads
        // as empty, and offering an empty one is still refused. Otherwise a missing setting would
        // open the console to anyone.
        EXPECT_EQ(administrator.hasUsablePassword(), c.expected.has_value()) << name;
        EXPECT_EQ(administrator.getPassword(), c.expected.value_or("")) << name;
        EXPECT_FALSE(administrator.acceptsPassword("")) << name;
        if (c.expected) {
            EXPECT_TRUE(administrator.acceptsPassword(*c.expected)) << name;
        }
    }

    // A protected value whose key is gone is not taken as the password.
    std::filesystem::remove(dir / "machine.key");
    // The same protected value opened in the third case above; only the key file is different now.
    writeText(dir / "zorvalis.conf", "ConsolePassword=" + *protectedValue + "\n");
    EXPECT_EQ(DefaultConsolePassword(), std::nullopt);
}

TEST_F(ConfigurationTest, DefaultsOverAReadConfigurationAddNoSecondEntry)
{
    // A fresh instance already has one account, one position and one document type. The first
    // three changes rename those entries, the last three change plain fields.
    CConfiguration configuration(&context);
    configuration.GetRemoteConnDescriptor()->GetUsers()[0]->setName("operator");
    configuration.GetPositions()->at(0)->setName("custom");
    configuration.GetFilestoreProperties()->GetDoctypes()[0]->SetExtension("tif");
    configuration.SetOperationMode(kModeKodak);
    configuration.SetEmailThreshold(1);
    configuration.SetShowSplash(false);

    // Lists are filled only when they are empty, so the renamed entries stay and each count
    // remains 1.
    ConfigurationTestAccess::InitializeDefaultValues(configuration);
    ASSERT_EQ(configuration.GetRemoteConnDescriptor()->GetUsers().size(), 1u);
    EXPECT_EQ(configuration.GetRemoteConnDescriptor()->GetUsers()[0]->getName(), "operator");
    ASSERT_EQ(configuration.GetPositions()->size(), 1u);
    EXPECT_EQ(configuration.GetPositions()->at(0)->getName(), "custom");
    ASSERT_EQ(configuration.GetFilestoreProperties()->GetDoctypes().size(), 1u);
    EXPECT_EQ(configuration.GetFilestoreProperties()->GetDoctypes()[0]->GetExtension(), "tif");
    // Plain fields with a default get it again; those without keep theirs.
    EXPECT_EQ(configuration.GetOperationMode(), kModeFilestore);
    EXPECT_EQ(configuration.GetEmailThreshold(), 3);
    EXPECT_FALSE(configuration.IsShowSplash());

    // Empty lists get their one entry back.
    configuration.GetRemoteConnDescriptor()->GetUsers().clear();
    // The three lists are emptied by hand, as a file without such entries might leave them; the
    // next run must put one default entry into each.
    configuration.GetPositions()->clear();
    configuration.GetFilestoreProperties()->GetDoctypes().clear();
    ConfigurationTestAccess::InitializeDefaultValues(configuration);
    EXPECT_EQ(configuration.GetRemoteConnDescriptor()->GetUsers().at(0)->getName(), "administrator");
    EXPECT_EQ(configuration.GetPositions()->at(0)->getName(), "Signiert mit Zorvalis");
    EXPECT_EQ(configuration.GetFilestoreProperties()->GetDoctypes().at(0)->GetName(), "PDF Documents");
}

// The copies "config2.xml.damaged-YYYYMMDDhhmmss" beside the file.
std::vector<std::filesystem::path> damagedCopies(const std::filesystem::path& folder)
{
    static const std::regex kName(R"(config2\.xml\.damaged-[0-9]{14})");
    std::vector<std::filesystem::path> copies;
    for (const auto& name : listFolder(folder)) {
        // The prefix is looser than the pattern on purpose: a copy with a malformed time stamp is
        // reported and still counted, instead of being overlooked.
        if (name.rfind("config2.xml.damaged", 0) == 0) {
            EXPECT_TRUE(std::regex_match(name, kName)) << name;
            copies.push_back(folder / name);
        }
    }
    return copies;
}

TEST_F(ConfigurationTest, AFileThatCannotBeParsedIsKeptBesideTheDefaults)
{
    // Set before either instance is built, so the administrator made from the defaults later has a
    // password that can be recognised.
    ScopedEnv consolePassword("ZORVALIS_CONSOLE_PASSWORD", "admin-secret");
    const std::filesystem::path file = dir / "settings/config2.xml";
    {
        CConfiguration stored(&context);
        // Name and mode are moved away from the defaults, so anything taken over from the cut file
        // would show in the checks below.
        stored.GetRemoteConnDescriptor()->GetUsers()[0]->setName("operator");
        stored.SetOperationMode(kModeKodak);
        ASSERT_TRUE(stored.Store());
    }
    // Cut in the middle: the core section, with its account and operation
    // mode, is whole, the rest is missing.
    const std::string full = readText(file);
    // The tag itself has 17 characters, so the cut falls 13 characters behind it. The parser has
    // read the complete core section by then and fails only at the end of the text, which is the
    // case where half-read values could remain.
    const std::string truncated = full.substr(0, full.find("<filestoreengine>") + 30);
    writeText(file, truncated);

    // Has to start before the constructor, which is where the damage is found and logged.
    test::LogCapture capture("Zorvalis.Configuration");
    const CConfiguration configuration(&context);

    const auto copies = damagedCopies(dir / "settings");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readText(copies[0]), truncated);
    // The copy holds the same account data as the file, so only its owner may read or write it.
    EXPECT_EQ(zv::test::modeOf(copies[0]), 0600u);
    bool told = false;
    for (const auto& [level, line] : capture.lines()) {
        // One fatal line with the full path of the copy is enough; other lines do not matter.
        told = told || (level == log4cxx::Level::FATAL_INT && line.find(copies[0].string()) != std::string::npos);
    }
    EXPECT_TRUE(told) << capture.all();

    // The defaults alone, nothing of the cut file, in memory and on disk.
    const auto& users = configuration.GetRemoteConnDescriptor()->GetUsers();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]->getName(), "administrator");
    EXPECT_EQ(users[0]->getPassword(), "admin-secret");
    EXPECT_EQ(configuration.GetOperationMode(), kModeFilestore);
    // Reads the file that the first instance wrote. An equal listing and no second damaged copy
    // show that the defaults on disk parse again.
    const CConfiguration reread(&context);
    EXPECT_EQ(ListConfiguration(reread), ListConfiguration(configuration));
    EXPECT_EQ(damagedCopies(dir / "settings").size(), 1u);
}

TEST_F(ConfigurationTest, WithoutACopyOfTheDamagedFileNothingIsWritten)
{
    // No instance has been built yet, so the folder has to be made by hand.
    std::filesystem::create_directories(dir / "settings");
    const std::filesystem::path file = dir / "settings/config2.xml";
    // The unclosed elements make the parse fail, and the 4000 blanks push the file well over the
    // 1000 byte limit set below.
    const std::string damaged = "<?xml version=\"1.0\"?>\r\n<configuration>" + std::string(4000, ' ') + "<core>";
    writeText(file, damaged);
    {
        // No file larger than this can be written now, so neither the
        // copy nor the defaults can.
        const zv::test::ScopedFileSizeLimit limit(1000);
        // Construction must succeed although nothing can be written: the object then works from
        // the defaults in memory.
        const CConfiguration configuration(&context);
        EXPECT_EQ(configuration.GetRemoteConnDescriptor()->GetUsers().at(0)->getName(), "administrator");
        EXPECT_EQ(configuration.GetSignatureMode()->GetPDFMode(), kSignaturePdf);
    }
    // Had the defaults replaced the file without a copy, its content would be lost. The limit has
    // ended with the block above.
    EXPECT_EQ(readText(file), damaged);
    // A copy broken off by the limit must not stay behind either.
    EXPECT_EQ(listFolder(dir / "settings"), std::vector<std::string>{"config2.xml"});
}

// The peak resident memory of this process in KiB. Each test runs in a
// process of its own, so that the growth over a test is its own.
long peakMemoryKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is in KiB and a high-water mark: it does not fall when memory is freed. The
    // difference of two readings is therefore the growth beyond the earlier peak.
    return usage.ru_maxrss;
}

// Files that would make the reader produce far more text than they hold,
// or one value beyond any real one: each fails to parse at once, in little
// memory, and is kept beside the defaults like any damaged file.
TEST_F(ConfigurationTest, AmplifyingOrOversizedFilesAreRefusedAndKept)
{
    const std::filesystem::path file = dir / "settings/config2.xml";
    std::string stored;
    {
        // Building the instance writes the defaults, and that text is the well-formed base into
        // which both cases insert their trouble.
        CConfiguration defaults(&context);
        stored = readText(file);
    }
    // Searched without the closing bracket, so that attributes on the root element do not matter.
    const std::size_t root = stored.find("<configuration");
    const std::size_t core = stored.find("<core>");
    ASSERT_NE(root, std::string::npos);
    ASSERT_NE(core, std::string::npos);
    // One internal entity of 256 KiB referenced a thousand times would
    // hand the handler a quarter of a gigabyte from a file of 265 KB.
    std::string references;
    for (int i = 0; i < 1000; ++i) references += "&big;";
    // The declaration has to stand before the root element, so the text is split there. The new
    // core tag takes the place of the stored one, whose six characters are skipped by core + 6.
    const std::string amplifying = stored.substr(0, root) + "<!DOCTYPE configuration [<!ENTITY big \"" +
                                   std::string(256 * 1024, 'a') + "\">]>\r\n" + stored.substr(root, core - root) +
                                   "<core><signcertinfofile>" + references + "</signcertinfofile>" +
                                   stored.substr(core + 6);
    // One character over the reader's bound, so the check sits right at the limit.
    const std::string oversized = stored.substr(0, core) + "<core><signcertinfofile>" +
                                  std::string(zv::xml::kMaxElementText + 1, 'a') + "</signcertinfofile>" +
                                  stored.substr(core + 6);
    // The last field is a part of the parser's log line. It proves that the file was refused for
    // the intended reason and not for a slip in how the text was put together.
    struct Case {
        const char* name;
        std::string text;
        const char* told;
    };
    const Case cases[] = {
        {"an internal entity referenced a thousand times", amplifying, "entity declarations are not accepted"},
        {"a value longer than the bound", oversized, "is longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy left by the case before, so that the count of 1 below belongs to this
        // case.
        for (const auto& copy : damagedCopies(dir / "settings")) std::filesystem::remove(copy);
        writeText(file, c.text);
        test::LogCapture capture("Zorvalis.ConfigurationParser");
        // Taken after the large texts are built, so their own memory is already in the peak.
        const long before = peakMemoryKiB();
        const CConfiguration configuration(&context);
        // The limit is 64 MiB. Expanding the entity would take 1000 times 256 KiB, about 250 MiB,
        // and exceed it clearly.
        EXPECT_LT(peakMemoryKiB() - before, 64 * 1024);

        EXPECT_NE(capture.all().find(c.told), std::string::npos) << capture.all();
        const auto copies = damagedCopies(dir / "settings");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readText(copies[0]), c.text);
        // The refused file has been replaced by the defaults, with the same text as the first run
        // wrote.
        EXPECT_EQ(readText(file), stored);
        EXPECT_EQ(configuration.GetSignCertInfoFile(), CConfiguration(&context).GetSignCertInfoFile());
    }
}

// Every field of the configuration set away from its default, lists with
// several elements, secrets set.
void fill(CConfiguration& c)
{
    c.SetMinimizeToTray(false);
    c.SetShowSplash(false);
    c.SetShowToolBar(false);
    c.SetShowStatusBar(false);
    c.SetOperationMode(kModeKofaxXml);
    c.SetCSPMode(kCspStore);
    c.SetDigestAlgo(3);
    c.SetLanguage(2);
    c.SetAdvancedMode(true);
    c.SetEvtViewThreshold(2);
    c.SetEmailThreshold(4);
    c.GetEmailAccount()->SetRecipient("ops@example.invalid");
    c.GetEmailAccount()->SetPasswd("mail-secret");
    c.SetLogLocation("/var/log/zv");
    c.SetLoggerTypeId(kLoggerDatabase);
    c.GetLogDSN()->SetDSN("events");
    c.GetLogDSN()->SetPassword("db-secret");
    c.SetAutostart(true);
    c.SetAutostartHint(true);
    c.SetAutostartCertificate("0A1B");
    c.GetSignatureSessionConstraint()->SetMode(kSessionTimeSpan);
    c.GetSignatureSessionConstraint()->SetLimit(90);
    c.GetSignatureMode()->SetCheckSignature(false);
    c.GetSignatureMode()->SetBinaryMode(kSignatureCopy);
    c.GetPDFSignatureAttributes()->SetReason("approved");
    c.GetPDFSignatureAttributes()->SetTimestampURL("http://127.0.0.1:3180/tsa");
    // These join the position that a fresh instance already has, which makes four. Numbers differ
    // between fields and entries so that a mix-up shows, and only the second is the default, hence
    // "position 1" in the copy test.
    for (int i = 0; i < 3; ++i) {
        auto position = std::make_unique<CSignaturePosition>();
        position->setName("position " + std::to_string(i));
        position->setDefinition("/app/logo" + std::to_string(i) + ".xml");
        position->setAnchor(i + 1);
        position->setXPosition(10 * i);
        position->setYPosition(20 * i);
        position->setDefault(i == 1);
        position->setPage(i + 4);
        position->setPagePosition(kPageNumbered);
        c.AddPosition(std::move(position));
    }
    c.GetFilestoreProperties()->SetMetaFileOutdir("/meta");
    c.GetFilestoreProperties()->SetBatchsize(12);
    auto doctype = std::make_unique<CDocTypeDscr>();
    doctype->SetExtension("tif");
    // Added behind the default document type, so the copy has to carry a list of more than one.
    c.GetFilestoreProperties()->AddDoctype(std::move(doctype));
    c.GetSOAPDescriptor()->SetEngineId(4);
    c.GetSOAPDescriptor()->SetPassword("soap-secret");
    c.GetZVProDescriptor()->SetSiteId(5);
    c.GetZVProDescriptor()->SetPassword("zvpro-secret");
    c.GetKofaxEngineDescriptor()->SetIdxSpoolDir("/spool");
    c.GetKofaxEngineDescriptor()->AddDoctype(std::make_unique<CDocTypeDscr>());
    c.GetKofaxXmlEngineDescriptor()->SetStopAfterIndex(true);
    c.GetKofaxXmlEngineDescriptor()->SetXpathDoc("/r/d");
    c.GetNetworkConnectorEngineProperties()->SetInputdir("/net/in");
    c.GetKodakEngineDescriptor()->SetDocInDir("/kodak/in");
    c.GetKodakEngineDescriptor()->AddDoctype(std::make_unique<CDocTypeDscr>());
    c.GetCSPModuleDescriptor()->SetAdvancedPin("123456");
    c.GetCSPModuleDescriptor()->SetReaderId(3);
    c.GetRemoteConnDescriptor()->SetPort(7999);
    auto user = std::make_unique<RemoteConnUser>();
    user->setName("second");
    user->setPassword("console-secret");
    // Stands beside the administrator, so two console passwords have to be copied.
    c.GetRemoteConnDescriptor()->AddUser(std::move(user));
    c.GetConfigSC()->setKeyboardPIN(true);
    c.GetConfigSC()->setBlockSize(128);
    c.SetSignCertInfoFile("/out/signer.txt");
    c.SetDisplayQualifiedCertsOnly(true);
    c.SetEnableTimestampFunction(true);
    c.SetAutoSelectSingleCert(true);
}

// The secrets, which the listing leaves out.
std::vector<std::string> secrets(const CConfiguration& c)
{
    // The order is fixed, with the account passwords last in list order, so two results can be
    // compared entry by entry.
    std::vector<std::string> result = {c.GetEmailAccount()->GetPasswd(), c.GetLogDSN()->GetPassword(),
                                       c.GetSOAPDescriptor()->GetPassword(), c.GetZVProDescriptor()->GetPassword(),
                                       c.GetCSPModuleDescriptor()->GetAdvancedPin()};
    for (const auto& user : c.GetRemoteConnDescriptor()->GetUsers()) {
        result.push_back(user->getPassword());
    }
    return result;
}

// Under AddressSanitizer: anything the copy shared with its source would be
// read after it was freed.
TEST_F(ConfigurationTest, CopyAndAssignFromShareNothingWithTheSource)
{
    ScopedEnv consolePassword("ZORVALIS_CONSOLE_PASSWORD", "admin-secret");
    // Held by pointer so that it can be destroyed in the middle of the test, before the copies are
    // looked at.
    auto source = std::make_unique<CConfiguration>(&context);
    fill(*source);
    const SettingsListing expected = ListConfiguration(*source);
    const std::vector<std::string> expectedSecrets = secrets(*source);
    // Guards the test itself: if filling changed nothing in the listing, equal listings below
    // would prove nothing.
    ASSERT_NE(expected, ListConfiguration(CConfiguration(&context)));

    const CConfiguration copy(source.get());
    // The target has its own default entries, which the assignment must replace and not add to;
    // the copy above starts from nothing.
    CConfiguration assigned(&context);
    assigned.AssignFrom(source.get());
    EXPECT_NE(copy.GetFilestoreProperties(), source->GetFilestoreProperties());
    EXPECT_NE(copy.GetPositions()->at(0).get(), source->GetPositions()->at(0).get());
    // From here on, the expected values are the ones saved above, since the source is gone.
    source.reset();

    // Both pointers need the same type for the list to be deduced, which is why one of them is
    // cast.
    for (const CConfiguration* c : {&copy, static_cast<const CConfiguration*>(&assigned)}) {
        EXPECT_EQ(ListConfiguration(*c), expected);
        EXPECT_EQ(secrets(*c), expectedSecrets);
        // The context is the exception: the pointer to it is handed on, so it must live longer
        // than the copies too.
        EXPECT_EQ(c->GetAppContext(), &context);
        EXPECT_EQ(c->GetDefaultSignaturePosition()->getName(), "position 1");
    }
}

TEST_F(ConfigurationTest, AssignFromLeavesExactlyTheSourcePositions)
{
    CConfiguration target(&context);
    fill(target);
    // One default position and the three added ones.
    ASSERT_EQ(target.GetPositions()->size(), 4u);
    CConfiguration source(&context);
    // The source has fewer entries than the target, so a merge or an overwrite by index would
    // leave three old positions behind.
    source.GetPositions()->at(0)->setName("only");
    target.AssignFrom(&source);
    ASSERT_EQ(target.GetPositions()->size(), 1u);
    EXPECT_EQ(target.GetPositions()->at(0)->getName(), "only");
    EXPECT_EQ(ListConfiguration(target), ListConfiguration(source));
}

TEST_F(ConfigurationTest, AssignFromItselfChangesNothing)
{
    CConfiguration configuration(&context);
    fill(configuration);
    const SettingsListing before = ListConfiguration(configuration);
    const std::vector<std::string> secretsBefore = secrets(configuration);
    // Addresses are kept as well as values, because replacing a part with an equal one would go
    // unnoticed in the listing.
    const CFilestoreProperties* filestore = configuration.GetFilestoreProperties();
    const CSignaturePosition* first = configuration.GetPositions()->at(0).get();

    // Clearing the target's lists before reading the source would empty both here, as they are the
    // same object.
    configuration.AssignFrom(&configuration);
    // A null source leaves the object as it is; it does not reset it to the defaults.
    configuration.AssignFrom(nullptr);
    EXPECT_EQ(ListConfiguration(configuration), before);
    EXPECT_EQ(secrets(configuration), secretsBefore);
    EXPECT_EQ(configuration.GetFilestoreProperties(), filestore);
    EXPECT_EQ(configuration.GetPositions()->at(0).get(), first);
}

TEST_F(ConfigurationTest, DescriptorSettersTakeOwnership)
{
    CConfiguration configuration(&context);
    auto modes = std::make_unique<CSignatureModeDescriptor>();
    modes->SetPDFMode(kSignaturePdfVisible);
    // The plain pointer stays comparable after ownership has moved, to show that the same object
    // is kept and not a copy.
    CSignatureModeDescriptor* held = modes.get();
    configuration.SetSignatureMode(std::move(modes));
    EXPECT_EQ(configuration.GetSignatureMode(), held);
    // Checks the number behind kSignaturePdfVisible as well as the setter.
    EXPECT_EQ(configuration.GetSignatureMode()->GetPDFMode(), 22);

    // Null is ignored, so the getter still returns a usable descriptor afterwards.
    configuration.SetSignatureMode(nullptr);
    EXPECT_EQ(configuration.GetSignatureMode(), held);
    // Handing back the held object changes nothing (and frees nothing).
    configuration.SetSignatureMode(std::unique_ptr<CSignatureModeDescriptor>(held));
    EXPECT_EQ(configuration.GetSignatureMode(), held);
    // For a moment two owners point at the same object. The setter has to let go of its argument
    // without deleting it, or this read would touch freed memory.
    EXPECT_EQ(configuration.GetSignatureMode()->GetPDFMode(), 22);

    auto settings = std::make_unique<ConfigSC>();
    settings->setKeyboardPIN(true);
    configuration.SetConfigSC(std::move(settings));
    EXPECT_TRUE(configuration.GetConfigSC()->isKeyboardPIN());
}

TEST_F(ConfigurationTest, DefaultPositionAndSignerInfoFile)
{
    CConfiguration configuration(&context);
    configuration.GetPositions()->clear();
    // An empty list gives null, so callers have to check the result.
    EXPECT_EQ(configuration.GetDefaultSignaturePosition(), nullptr);

    // Two entries are marked as default, b and d. The last one wins, so d is expected below.
    const std::vector<std::pair<const char*, bool>> positions = {
        {"a", false}, {"b", true}, {"c", false}, {"d", true}, {"e", false}};
    for (const auto& [name, isDefault] : positions) {
        auto position = std::make_unique<CSignaturePosition>();
        position->setName(name);
        position->setDefault(isDefault);
        configuration.AddPosition(std::move(position));
    }
    // AddPosition drops a null, while push_back on the list itself stores one. Five named
    // positions and that one null make the size of 6.
    configuration.AddPosition(nullptr);
    configuration.GetPositions()->push_back(nullptr);
    EXPECT_EQ(configuration.GetPositions()->size(), 6u);
    // The null at the end of the list must be skipped by the search.
    ASSERT_NE(configuration.GetDefaultSignaturePosition(), nullptr);
    EXPECT_EQ(configuration.GetDefaultSignaturePosition()->getName(), "d");

    const CConfiguration copy(&configuration);
    // Copying leaves out the null entry, so the five real positions remain.
    EXPECT_EQ(copy.GetPositions()->size(), 5u);

    EXPECT_FALSE(configuration.UseSignCertInfoFile());
    // A single blank already counts as a file name: only an empty one switches the signer file
    // off.
    configuration.SetSignCertInfoFile(" ");
    EXPECT_TRUE(configuration.UseSignCertInfoFile());
}

} // namespace
} // namespace Zorvalis::Configuration
