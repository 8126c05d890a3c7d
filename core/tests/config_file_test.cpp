// The XML configuration file: its writer, its reader, the round trip and
// the protection of its secrets, judged by xmllint and by reading back.

#include "config/writer/XMLConfigWriter.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/ConfigurationListing.h"
#include "zorvalis/config/writer/ConfigSerializers.h"

#include "config_test_util.h"
#include "test_util.h"

#include <zvplatform/base64.h>
#include <zvplatform/protection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace Zorvalis::Configuration {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::maskProtected;
using test::setting;
using zv::test::listFolder;
using zv::test::modeOf;
using zv::test::readText;
using zv::test::ScopedEnv;
using zv::test::ScopedFileSizeLimit;
using zv::test::TempDir;
using zv::test::writeText;

// Asks the external xmllint whether the file is well-formed; it exits with 0 when it could parse
// it. No schema is given, so element names and their order are not judged here. Where the tool is
// not installed the shell returns another code and the calling test fails rather than being
// skipped.
bool xmllintAccepts(const fs::path& file)
{
    // The quotes make the shell pass a path with blanks as one argument, so the path itself must
    // hold no single quote. The option --nonet keeps the tool from fetching anything over the
    // network.
    const std::string command = "xmllint --noout --nonet '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
}

// The lines of a file, without their CR LF.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    // Index just past the last CR LF found. For a CR LF b CR LF, six characters, it moves from 0
    // to 3 to 6 and yields a and b. It equals the size at the end only if the text closes with CR
    // LF; a bare LF does not end a line.
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Not fatal: an unterminated rest is reported here but is missing from the returned lines.
    EXPECT_EQ(start, text.size()) << "the file does not end with CR LF";
    return lines;
}

// The text of the first element `name` with a "protected" attribute.
std::string protectedText(const std::string& file, const std::string& name)
{
    // The capture runs up to the next opening bracket, so it suits elements that hold text and no
    // children. A missing element, or one without the attribute, gives an empty string. The name
    // goes into the pattern as it is and must hold no regular-expression characters.
    const std::regex pattern("<" + name + R"re( protected="[^"]*">([^<]*)<)re");
    std::smatch match;
    return std::regex_search(file, match, pattern) ? match[1].str() : std::string{};
}

// Gets the attribute itself, from the first element of that name that carries it: "true" for a
// value under the account's own key, "machine" for one under the machine key. It is empty when no
// such element has the attribute, so a clear password and a missing one look alike.
std::string protectionMark(const std::string& file, const std::string& name)
{
    const std::regex pattern("<" + name + R"re( protected="([^"]*)">)re");
    std::smatch match;
    return std::regex_search(file, match, pattern) ? match[1].str() : std::string{};
}

// A scratch installation whose settings home is the user's own one.
class ConfigFileTest : public ::testing::Test {
protected:
    // Must stay the first member. Members are built in declaration order, and the environment
    // settings, the home path and the context below all take their paths from it; it is also
    // destroyed last.
    TempDir dir;
    ScopedEnv configEnv{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", (dir / "data").string()};
    ScopedEnv stateEnv{"XDG_STATE_HOME", (dir / "state").string()};
    // Becomes the password of the console user that a configuration gets by default; tests expect
    // to read admin-secret back from user 0.
    ScopedEnv passwordEnv{"ZORVALIS_CONSOLE_PASSWORD", "admin-secret"};
    ScopedEnv installationEnv{"ZV_INSTALLATION_CONF", (dir / "zorvalis.conf").string()};
    // Only names a path. No file stands there until a test calls makeMachineKey, so by default
    // secrets are protected under the account's own key.
    ScopedEnv machineKeyEnv{"ZV_MACHINE_KEY", (dir / "machine.key").string()};
    ScopedEnv machineRegistryEnv{"ZV_MACHINE_REGISTRY", (dir / "machine-registry.ini").string()};
    // Lies below the XDG_CONFIG_HOME set above, which makes the settings the account's own and not
    // shared ones. The file stored in it is config2.xml.
    const fs::path home = dir / "config/halvorn/zorvalis";
    ApplicationContext context{"Zorvalis", "2.1.48", (dir / "app").string(), home.string()};

    fs::path file() const { return context.GetConfigfile(); }

    // Puts a key at the path that ZV_MACHINE_KEY names: 32 equal bytes, 44 characters in Base64,
    // and a newline. The fixed value lets a second simulated account find the very same key.
    void makeMachineKey() const
    {
        writeText(dir / "machine.key", zv::platform::base64Encode(std::string(32, '\x33')) + "\n");
    }
};

// A configuration without context or file, as the reader sees it before
// its first value.
std::unique_ptr<CConfiguration> unread()
{
    // The cast chooses the constructor that copies another configuration. The class can also be
    // built from a context pointer, and a bare null pointer would fit both.
    return std::make_unique<CConfiguration>(static_cast<const CConfiguration*>(nullptr));
}

// Runs one parse of any path, without the constructor that opens the context's file and may write
// defaults. Returns the reader's verdict and leaves its message in status. The reader is used
// without a null check, so the XML kind must exist in the factory.
bool readInto(CConfiguration& configuration, const fs::path& path, std::string& status)
{
    const auto reader = CConfigReaderFactory::GetReader(kXmlConfigFile);
    reader->SetSource(path.string());
    return reader->Read(&configuration, status);
}

TEST(ConfigFileLines, BuildersEscapeIndentAndEncode)
{
    using W = XMLConfigWriter;
    struct Case {
        // Computed while the table is being filled, so an exception from a builder ends the test
        // before the first comparison.
        std::string built;
        std::string expected;
    };
    // The last argument is the depth at four blanks a level: 4 gives 16 blanks, and -2 counts as
    // 0. Input is UTF-8, output ISO-8859-1: C3 BC shrinks to the byte FC, while the euro sign has
    // no place there and becomes &#8364;. A CR in text is written as a reference because XML
    // parsers turn a raw one into a line feed. Attributes also escape quotes, tabs and line feeds,
    // since parsers normalise raw white space there to blanks.
    const std::vector<Case> cases = {
        {W::BuildElement("replyto", "", 4), "                <replyto/>\r\n"},
        {W::BuildElement("in", "a&b<c>d\"e", 0), "<in>a&amp;b&lt;c&gt;d\"e</in>\r\n"},
        {W::BuildElement("in", "x", -2), "<in>x</in>\r\n"},
        {W::BuildElement("name", "M\xC3\xBCller", 1), "    <name>M\xFCller</name>\r\n"},
        {W::BuildElement("name", "\xE2\x82\xAC 5", 1), "    <name>&#8364; 5</name>\r\n"},
        {W::BuildElement("name", "a\r\nb\tc", 1), "    <name>a&#13;\nb\tc</name>\r\n"},
        {W::BuildIntElement("limit", -7, 1), "    <limit>-7</limit>\r\n"},
        {W::BuildBoolElement("active", true, 2), "        <active>true</active>\r\n"},
        {W::BuildBoolElement("active", false, 0), "<active>false</active>\r\n"},
        {W::BuildOpenTag("users", 3), "            <users>\r\n"},
        {W::BuildCloseTag("users", 3), "            </users>\r\n"},
        {W::EncodeAttribute("a\"b\tc\n<&"), "a&quot;b&#9;c&#10;&lt;&amp;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.expected);
    }
    // Texts that XML cannot carry are refused, never written unreadable.
    EXPECT_THROW(W::BuildElement("in", std::string("a\x01", 2), 1), UnwritableText);
    // These bytes are U+FFFF: correct UTF-8, but not a character XML 1.0 allows. A numeric
    // reference, which rescues the euro sign, would be just as invalid, so throwing is the only
    // way out.
    EXPECT_THROW(W::BuildElement("in", "\xEF\xBF\xBF", 1), UnwritableText);
}

TEST(ConfigFileFactories, OnlyTheXmlKindExists)
{
    // An unknown kind yields a null pointer and no exception, so callers with a kind from outside
    // have to test the result.
    for (const int kind : {0, 2, -1}) {
        EXPECT_EQ(CConfigReaderFactory::GetReader(kind), nullptr);
        EXPECT_EQ(CConfigWriterFactory::GetWriter(kind), nullptr);
    }
    // Each call must give an object of its own. A reader keeps the path given to SetSource, so a
    // shared one would let one caller change the source of another.
    const auto reader1 = CConfigReaderFactory::GetReader(1);
    const auto reader2 = CConfigReaderFactory::GetReader(1);
    const auto writer1 = CConfigWriterFactory::GetWriter(1);
    const auto writer2 = CConfigWriterFactory::GetWriter(1);
    ASSERT_NE(reader1, nullptr);
    ASSERT_NE(writer1, nullptr);
    EXPECT_NE(reader1, reader2);
    EXPECT_NE(writer1, writer2);
}

TEST_F(ConfigFileTest, WriterSpellsValuesAsTheFormatSays)
{
    // No file exists yet, so this starts from the defaults. Some numbers set below have a word of
    // their own, such as language 2 for POLISH and threshold 2 for CRITICAL. Others show the
    // fallback: mode 9 and anchor 5 are written as UNKNOWN, digest 7 as SHA-1.
    CConfiguration c(&context);
    c.GetRemoteConnDescriptor()->GetUsers().clear();
    c.SetEmailThreshold(2);
    c.SetLanguage(2);
    c.SetOperationMode(9);
    c.GetSignatureSessionConstraint()->SetMode(0);
    c.SetDigestAlgo(7);
    c.GetFilestoreProperties()->GetDoctypes()[0]->SetOpenMode(0);
    c.GetKodakEngineDescriptor()->SetErrorStrategy(1);
    // Needs the defaults to hold at least one position, as they do for a configuration opened
    // through a context. One built by unread() has none, and at(0) would throw.
    c.GetPositions()->at(0)->setAnchor(5);
    ASSERT_TRUE(c.Store());

    const auto lines = linesOf(readText(file()));
    // Fatal, because the checks that follow take the first, second and last line without looking.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines.front(), R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>)");
    EXPECT_EQ(lines[1], R"(<configuration product="Zorvalis" version="2.1.48">)");
    EXPECT_EQ(lines.back(), "</configuration>");
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Whole lines are compared, indentation included, so an element at the wrong depth counts as
    // missing. Its parent is not checked. The tag enbaletimestampfunction is spelled this way in
    // the format; writer and reader have to agree on it, so it cannot be corrected on one side
    // alone.
    for (const char* expected : {"                <email>CRITICAL</email>", "        <language>POLISH</language>",
                                 "        <operationmode>UNKNOWN</operationmode>", "                <mode>NONE</mode>",
                                 "        <digestalgo>SHA-1</digestalgo>", "                    <mode>DISABLED</mode>",
                                 "            <errorstrategy>REJECT_DOCUMENT</errorstrategy>",
                                 "                            <anchor>UNKNOWN</anchor>",
                                 "                <pdf>PDF_SIG</pdf>", "                <replyto/>",
                                 "            <enbaletimestampfunction>false</enbaletimestampfunction>"}) {
        EXPECT_TRUE(has(expected)) << expected;
    }
    // An empty list is still written as an opening and a closing tag, unlike an empty value such
    // as replyto, which becomes a single empty tag. Looking at the next line is valid because the
    // file ends with the closing root.
    const auto users = std::find(lines.begin(), lines.end(), "            <users>");
    ASSERT_NE(users, lines.end());
    EXPECT_EQ(*(users + 1), "            </users>");

    // The logger holds what its type needs, and nothing else.
    struct LoggerCase {
        int type;
        std::vector<std::string> children;
    };
    const std::vector<LoggerCase> loggers = {
        {1, {"<type>ROLLINGFILE</type>", "<location>/var/log/zv</location>"}},
        {2, {"<type>EMAIL</type>"}},
        {3, {"<type>DATABASE</type>", "<dsn>events</dsn>", "<user>zv</user>", "<passwd/>"}},
        {4, {"<type>EVENTLOG</type>"}},
        {0, {"<type>UNKNOWN</type>"}},
    };
    // Set once and left in place for all rows, so the rows show what the writer leaves out: the
    // folder appears for type 1 only, the database source and user for type 3 only. No password is
    // set, hence the plain empty passwd element there.
    c.SetLogLocation("/var/log/zv");
    c.GetLogDSN()->SetDSN("events");
    c.GetLogDSN()->SetUser("zv");
    for (const auto& l : loggers) {
        c.SetLoggerTypeId(l.type);
        ASSERT_TRUE(c.Store());
        const auto written = linesOf(readText(file()));
        auto at = std::find(written.begin(), written.end(), "            <logger>");
        ASSERT_NE(at, written.end());
        std::vector<std::string> children;
        // Collects the lines between the two logger tags. They stand at depth 4, so 16 blanks are
        // cut off; a shorter line would make substr throw.
        for (++at; at != written.end() && *at != "            </logger>"; ++at) {
            children.push_back(at->substr(16));
        }
        EXPECT_EQ(children, l.children) << "type " << l.type;
    }
}

// Every value of the file set away from its default, with texts that need
// escaping or lie outside ISO-8859-1, and every secret set.
void fillEverything(CConfiguration& c)
{
    // One text for three paths of the writer: the umlauts fit into ISO-8859-1 as single bytes, the
    // euro sign needs a numeric reference, and the ampersand and angle brackets need entities. In
    // memory it is UTF-8. A setting newly added to the file belongs in this function too, or the
    // round trip compares only its default with itself.
    const std::string odd = "M\xC3\xBCller & S\xC3\xB6hne <\xE2\x82\xAC>"; // Müller & Söhne <€>
    c.SetMinimizeToTray(false);
    c.SetShowSplash(false);
    c.SetShowToolBar(false);
    c.SetShowStatusBar(false);
    c.SetOperationMode(kModeKofaxXml);
    c.SetCSPMode(kCspStore);
    c.SetDigestAlgo(4);
    c.SetLanguage(2);
    c.SetEvtViewThreshold(2);
    c.SetEmailThreshold(4);
    c.SetSignCertInfoFile("/out/" + odd + "/signer.txt");
    c.GetRemoteConnDescriptor()->SetPort(7999);
    c.GetRemoteConnDescriptor()->SetActivated(false);
    // Joins the default user as the second account, so the order of the list is tested as well.
    // The move hands ownership to the descriptor, and user must not be touched afterwards.
    auto user = std::make_unique<RemoteConnUser>();
    user->setName("second");
    user->setPassword("console <&> secret \xC3\xA4");
    c.GetRemoteConnDescriptor()->AddUser(std::move(user));
    auto* email = c.GetEmailAccount();
    email->SetRecipient("ops@example.invalid");
    email->SetReplyto("noreply@example.invalid");
    email->SetServer("127.0.0.1");
    email->SetUser("mailer");
    email->SetPasswd("mail-secret");
    // A database logger keeps no log folder in the file.
    c.SetLoggerTypeId(kLoggerDatabase);
    c.SetLogLocation("");
    c.GetLogDSN()->SetDSN("events");
    c.GetLogDSN()->SetUser("zv");
    c.GetLogDSN()->SetPassword("db-secret");
    c.SetAutostart(true);
    c.SetAutostartHint(true);
    c.SetAutostartCertificate("0A1B");
    c.GetSignatureSessionConstraint()->SetMode(kSessionTimeSpan);
    c.GetSignatureSessionConstraint()->SetLimit(90);
    c.GetSignatureMode()->SetCheckSignature(false);
    c.GetSignatureMode()->SetPDFMode(kSignaturePdfVisibleTimestamp);
    c.GetSignatureMode()->SetImageMode(kSignatureTiffTimestamp);
    c.GetSignatureMode()->SetXMLMode(kSignatureXmlEnveloping);
    c.GetSignatureMode()->SetBinaryMode(kSignatureCopy);
    auto* pdf = c.GetPDFSignatureAttributes();
    pdf->SetReason(odd);
    pdf->SetLocation("Köln");
    pdf->SetContact("a@b");
    pdf->SetTimestampURL("http://127.0.0.1:3180/tsa?a=1&b=2");
    // Gives anchors 2, 3, 4, x origins 0, -10, -20 and pages 4, 5, 6, with only the middle
    // position as default. The anchor must stay below 5, which would be written as UNKNOWN and
    // could not come back as the same number.
    for (int i = 0; i < 3; ++i) {
        auto position = std::make_unique<CSignaturePosition>();
        position->setName("position " + std::to_string(i));
        position->setDefinition("/app/" + odd + std::to_string(i) + ".xml");
        position->setAnchor(i + 2);
        position->setXPosition(-10 * i);
        position->setYPosition(20 * i);
        position->setDefault(i == 1);
        position->setPage(i + 4);
        position->setPagePosition(i);
        c.AddPosition(std::move(position));
    }
    c.SetDisplayQualifiedCertsOnly(true);
    c.SetEnableTimestampFunction(true);
    c.SetAutoSelectSingleCert(true);

    auto* f = c.GetFilestoreProperties();
    f->SetInputdir("/data/" + odd + "/in");
    f->SetOutputdir("/data/out");
    f->SetBackupdir("/data/backup");
    f->SetErrordir("/data/error");
    f->SetPKCS7DetachedExt("sig");
    f->SetPKCS7EmbeddedExt("env");
    f->SetBackupDocuments(false);
    f->SetRecursiveSearch(true);
    f->SetReviewEnabled(true);
    f->SetOpenDocuments(true);
    f->SetProbability(33);
    auto doctype = std::make_unique<CDocTypeDscr>();
    doctype->SetName("Bilder & Scans");
    doctype->SetExtension("tif");
    doctype->SetOpenMode(kDocTypeDisabled);
    f->AddDoctype(std::move(doctype));
    f->SetPriority(4);
    f->SetBatchsize(12);
    f->SetUseMetafile(true);
    f->SetMetaFileExt("meta");
    f->SetMetaFileFormat(2);
    f->SetMetaFileOutdir("/meta");
    f->SetUseMailer(true);

    auto* k = c.GetKofaxEngineDescriptor();
    k->SetIdxSrcDir("/k/idx/in");
    k->SetIdxOutDir("/k/idx/out");
    k->SetIdxErrDir("/k/idx/err");
    k->SetIdxSpoolDir("/k/spool");
    k->SetIdxBkupDir("/k/idx/bak");
    k->SetDocSrcDir("/k/doc/in");
    k->SetDocOutDir("/k/doc/out");
    k->SetDocErrDir("/k/doc/err");
    k->SetDocBkupDir("/k/doc/bak");
    k->SetErrorStrategy(1);
    k->SetEnableBackup(false);
    k->SetBackupIndex(false);
    k->SetIdxPriority(3);
    k->SetDocPriority(4);
    k->SetReviewEnabled(true);
    k->SetOpenDocuments(true);
    k->SetProbability(9);
    k->SetCheckEveryBatch(false);
    // An entry with nothing set on it: it has to survive as an entry, so that the number of
    // document types stays the same.
    k->AddDoctype(std::make_unique<CDocTypeDscr>());

    auto* x = c.GetKofaxXmlEngineDescriptor();
    x->SetIdxSrcDir("/x/idx/in");
    x->SetDocOutDir("/x/doc/out");
    x->SetXpathBatch("/r/@id");
    x->SetXpathDoc("/r/d[@n='1']");
    x->SetStopAfterIndex(true);
    x->SetReviewFirstEnabled(false);
    x->SetReviewLastEnabled(false);
    x->SetUseInternalPDFViewer(true);
    x->SetErrorStrategy(1);
    auto xmlDoctype = std::make_unique<CDocTypeDscr>();
    xmlDoctype->SetName("xml");
    xmlDoctype->SetOpenMode(kDocTypeOpen);
    x->AddDoctype(std::move(xmlDoctype));

    auto* d = c.GetKodakEngineDescriptor();
    d->SetDocInDir("/kodak/in");
    d->SetDocOutDir("/kodak/out");
    d->SetDocErrorDir("/kodak/err");
    d->SetDocBackupDir("/kodak/bak");
    d->SetErrorStrategy(1);
    d->SetEnableBackup(false);
    d->SetPriority(8);
    d->SetReviewEnabled(true);
    d->SetOpenDocuments(true);
    d->SetProbability(7);
    d->SetCheckEveryBatch(false);
    // Two untouched entries in a row, which must not be merged into one when read back.
    d->AddDoctype(std::make_unique<CDocTypeDscr>());
    d->AddDoctype(std::make_unique<CDocTypeDscr>());

    auto* n = c.GetNetworkConnectorEngineProperties();
    n->SetInputdir("/net/" + odd);
    n->SetBackupdir("/net/bak");
    n->SetBackupDocuments(true);

    c.GetSOAPDescriptor()->SetEngineId(4);
    c.GetSOAPDescriptor()->SetDSN("soap");
    c.GetSOAPDescriptor()->SetUser("soapuser");
    c.GetSOAPDescriptor()->SetPassword("soap-secret");
    c.GetZVProDescriptor()->SetSiteId(5);
    c.GetZVProDescriptor()->SetNodeId(6);
    c.GetZVProDescriptor()->SetDSN("zvpro");
    c.GetZVProDescriptor()->SetUser("prouser");
    c.GetZVProDescriptor()->SetPassword("zvpro-secret");

    auto* card = c.GetCSPModuleDescriptor();
    card->SetReaderId(3);
    // The typographic quotes U+201C and U+201D are outside ISO-8859-1. The round trip looks for
    // them in the file as &#8220; and &#8221;.
    card->SetName("Reader \xE2\x80\x9Cone\xE2\x80\x9D");
    card->SetSlotId(1);
    card->SetCertId(2);
    card->SetAdvancedPin("123456");
    card->SetAdvancedPinAutoRestart(30);
    card->SetLogfile("/var/log/card.log");
    card->SetLogdetail(5);
}

// Lists the secrets in a fixed order: five single ones, then one for each console user, so two
// lists compare place by place. This is needed beside ListConfiguration, which shows a set
// password as asterisks and cannot tell a wrong one from the right one. A new secret has to be
// added here to be covered.
std::vector<std::string> secrets(const CConfiguration& c)
{
    std::vector<std::string> result = {c.GetEmailAccount()->GetPasswd(), c.GetLogDSN()->GetPassword(),
                                       c.GetSOAPDescriptor()->GetPassword(), c.GetZVProDescriptor()->GetPassword(),
                                       c.GetCSPModuleDescriptor()->GetAdvancedPin()};
    for (const auto& user : c.GetRemoteConnDescriptor()->GetUsers()) {
        result.push_back(user->getPassword());
    }
    return result;
}

TEST_F(ConfigFileTest, RoundTripKeepsEveryValueAndSecret)
{
    CConfiguration original(&context);
    fillEverything(original);
    ASSERT_TRUE(original.Store());
    const std::string first = readText(file());
    EXPECT_TRUE(xmllintAccepts(file()));
    // Read and write for the owner alone, since the file holds the protected secrets.
    EXPECT_EQ(modeOf(file()), 0600u);
    // Every secret must be non-empty here, because find succeeds at once for an empty string.
    // fillEverything and the default user's password see to that.
    for (const auto& secret : secrets(original)) {
        EXPECT_EQ(first.find(secret), std::string::npos) << secret;
    }
    // ISO-8859-1 bytes for umlauts, references for what lies outside.
    EXPECT_NE(first.find("<in>/data/M\xFCller &amp; S\xF6hne &lt;&#8364;&gt;/in</in>"), std::string::npos);
    EXPECT_NE(first.find("<name>Reader &#8220;one&#8221;</name>"), std::string::npos);

    // Two writes of the same configuration differ in their nonces only.
    ASSERT_TRUE(original.Store());
    const std::string second = readText(file());
    EXPECT_NE(second, first);
    EXPECT_EQ(maskProtected(second), maskProtected(first));

    // Opens the stored file through the same context and account, so the same key applies. The
    // listing covers the ordinary settings and secrets() the values the listing masks.
    const CConfiguration read(&context);
    EXPECT_EQ(ListConfiguration(read), ListConfiguration(original));
    EXPECT_EQ(secrets(read), secrets(original));
    // Stores a copy of the configuration just read. The copy must carry over every value and also
    // the context, without which Store would not reach the same file.
    CConfiguration again(&read);
    ASSERT_TRUE(again.Store());
    EXPECT_EQ(maskProtected(readText(file())), maskProtected(first));
}

TEST_F(ConfigFileTest, DefaultsReadBackAsWritten)
{
    // Constructing is enough to create the file: when none exists, the defaults are written at
    // once, as the next check expects.
    const CConfiguration defaults(&context);
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_TRUE(xmllintAccepts(file()));
    const std::string written = readText(file());
    EXPECT_EQ(written.find("admin-secret"), std::string::npos);
    EXPECT_EQ(protectionMark(written, "password"), "true");

    // The second opening finds a file and must leave it alone. Comparing raw bytes proves it,
    // because protected values change with every write and even a rewrite with equal settings
    // would differ.
    CConfiguration read(&context);
    EXPECT_EQ(readText(file()), written) << "reading wrote the file";
    EXPECT_EQ(ListConfiguration(read), ListConfiguration(defaults));
    EXPECT_EQ(read.GetRemoteConnDescriptor()->GetUsers().at(0)->getPassword(), "admin-secret");
    ASSERT_TRUE(read.Store());
    // A real store protects the password afresh, so from here on only the masked texts can be
    // equal.
    EXPECT_EQ(maskProtected(readText(file())), maskProtected(written));
}

// The crafted files: a root, optionally a document type declaration, and a
// body. Each row names the settings it expects; a row without any expects
// the configuration as it was before the read.
struct CraftedCase {
    const char* what;
    std::string text;
    bool ok;
    // Names in the dotted form of the settings listing, with their values as text. They are
    // checked after failed reads as well, since a file can bring some settings before the parse
    // breaks off.
    std::vector<std::pair<std::string, std::string>> expected;
};

// Leaves the root element open, so a row can break off wherever it likes; wrapped() adds the end.
// Product x and version 0 differ from those of the fixture's context, and rows built this way
// still read successfully.
std::string opened(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<configuration product=\"x\" version=\"0\">\r\n" +
           body;
}

std::string wrapped(const std::string& body)
{
    return opened(body) + "\r\n</configuration>\r\n";
}

TEST_F(ConfigFileTest, CraftedFilesReadByTheContextRules)
{
    // Rules worth tracing: " -12abc" reads as -12, "abc" as 0, and +9999999999 is capped at
    // 2147483647, the largest 32-bit integer. A boolean is true only for the word true in any
    // letter case, so 1 and " true" with its blank are false. An empty element changes nothing:
    // the port stays at 7890.
    const std::vector<CraftedCase> cases = {
        {"declaration and empty root", wrapped(""), true, {}},
        {"another root and other attributes",
         "<?xml version=\"1.0\"?><settings product=\"other\"><core><operationmode>KODAK</operationmode></core>"
         "</settings>",
         true,
         {{"OperationMode", "6"}}},
        {"keywords in any letter case, unknown words",
         wrapped("<core><operationmode>kodak</operationmode><cspmode>halvorn_csp</cspmode>"
                 "<digestalgo>sha-512</digestalgo><language>POLISH</language><logging><threshold>"
                 "<email>CRITICAL</email><eventview>nonsense</eventview></threshold><logger><type>SYSLOG</type>"
                 "</logger></logging><session><constraint><mode>forever</mode></constraint></session>"
                 "<signature><mapping><pdf>pdf_visible_sig</pdf><image>PAINT</image></mapping></signature></core>"
                 "<kofax><behaviour><errorstrategy>reject_document</errorstrategy></behaviour></kofax>"),
         true,
         {{"OperationMode", "6"},
          {"CSPMode", "1"},
          {"DigestAlgo", "3"},
          {"Language", "2"},
          {"EmailThreshold", "2"},
          {"EvtViewThreshold", "0"},
          {"LoggerTypeId", "1"},
          {"SignatureSessionConstraint.Mode", "1"},
          {"SignatureMode.PDFMode", "22"},
          {"SignatureMode.ImageMode", "0"},
          {"KofaxEngineDescriptor.ErrorStrategy", "1"}}},
        {"every language written reads back",
         wrapped("<core><language>english</language></core>"),
         true,
         {{"Language", "1"}}},
        {"booleans and integers",
         wrapped("<core><showsplash>True</showsplash><showtoolbar>1</showtoolbar>"
                 "<minimizetotray> true</minimizetotray><remoteconnector><port> -12abc</port>"
                 "<activated>TRUE</activated></remoteconnector></core><filestoreengine><review>"
                 "<probability>abc</probability></review><batchsize>+9999999999</batchsize></filestoreengine>"),
         true,
         {{"ShowSplash", "true"},
          {"ShowToolBar", "false"},
          {"MinimizeToTray", "false"},
          {"RemoteConnDescriptor.Port", "-12"},
          {"RemoteConnDescriptor.Activated", "true"},
          {"FilestoreProperties.Probability", "0"},
          {"FilestoreProperties.Batchsize", "2147483647"}}},
        {"anchors, pages and document-type modes",
         wrapped("<core><signature><properties><pdfsignature><appearances><signaturefield><name>a</name>"
                 "<anchor>MIDDLE</anchor><pageposition>last_page</pageposition><coordinates>"
                 "<x-origin>-5</x-origin></coordinates></signaturefield></appearances></pdfsignature>"
                 "</properties></signature></core><filestoreengine><review><doctypes><filetype><mode>open</mode>"
                 "</filetype><filetype><mode>ENABLED</mode></filetype></doctypes></review></filestoreengine>"),
         true,
         {{"Positions.Count", "1"},
          {"Positions[0].Anchor", "4"},
          {"Positions[0].PagePosition", "1"},
          {"Positions[0].XPosition", "-5"},
          {"FilestoreProperties.Doctypes.Count", "2"},
          {"FilestoreProperties.Doctypes[0].OpenMode", "1"},
          {"FilestoreProperties.Doctypes[1].OpenMode", "2"}}},
        {"empty values keep what was there",
         wrapped("<core><remoteconnector><port/><activated></activated></remoteconnector>"
                 "<signcertinfofile/></core><filestoreengine><priority/></filestoreengine>"),
         true,
         {{"RemoteConnDescriptor.Port", "7890"},
          {"RemoteConnDescriptor.Activated", "false"},
          {"SignCertInfoFile", ""},
          {"FilestoreProperties.Priority", "2"}}},
        {"a value in pieces arrives whole",
         wrapped("<core><signcertinfofile>a &amp; b &lt;c&gt; &#8364; M&#252;ller \xE4</signcertinfofile></core>"),
         true,
         {{"SignCertInfoFile", "a & b <c> \xE2\x82\xAC M\xC3\xBCller \xC3\xA4"}}},
        {"a section twice: the second replaces the first, lists included",
         wrapped("<filestoreengine><priority>9</priority><review><doctypes><filetype><name>a</name></filetype>"
                 "<filetype><name>b</name></filetype></doctypes></review></filestoreengine>"
                 "<filestoreengine><batchsize>7</batchsize><review><doctypes><filetype><name>c</name>"
                 "</filetype></doctypes></review></filestoreengine>"),
         true,
         {{"FilestoreProperties.Priority", "2"},
          {"FilestoreProperties.Batchsize", "7"},
          {"FilestoreProperties.Doctypes.Count", "1"},
          {"FilestoreProperties.Doctypes[0].Name", "c"}}},
        {"accounts in file order, a clear password of an older file",
         wrapped("<core><remoteconnector><users><user-account><name>first</name><password>clear-one</password>"
                 "</user-account><user-account><name>second</name></user-account></users></remoteconnector>"
                 "</core>"),
         true,
         {{"RemoteConnDescriptor.Users.Count", "2"},
          {"RemoteConnDescriptor.Users[0].Name", "first"},
          {"RemoteConnDescriptor.Users[0].Password", "********"},
          {"RemoteConnDescriptor.Users[1].Name", "second"},
          {"RemoteConnDescriptor.Users[1].Password", ""}}},
        {"a port after the end of its container",
         wrapped("<core><remoteconnector><port>1</port></remoteconnector><port>2</port></core>"),
         true,
         {{"RemoteConnDescriptor.Port", "1"}}},
        {"e-mail settings after the logger",
         wrapped("<core><logging><logger><type>DATABASE</type><dsn>d</dsn></logger><emailsettings>"
                 "<server>s</server><user>u</user></emailsettings></logging></core>"),
         true,
         {{"LoggerTypeId", "3"}, {"LogDSN.DSN", "d"}, {"LogDSN.User", ""}, {"EmailAccount.Server", ""},
          {"EmailAccount.User", ""}}},
        {"misplaced elements",
         wrapped("<operationmode>KOFAX</operationmode><unknown><language>ENGLISH</language></unknown>"
                 "<filestoreengine><in>/x</in><folders><reason>r</reason></folders></filestoreengine>"
                 "<core><signaturefield><name>n</name></signaturefield><reason>r</reason>"
                 "<session><limit>5</limit></session><signature><checksignatures>false</checksignatures>"
                 "</signature><checksignatures>true</checksignatures></core>"),
         true,
         {{"OperationMode", "0"},
          {"Language", "0"},
          {"FilestoreProperties.Inputdir", ""},
          {"Positions.Count", "0"},
          {"PDFSignatureAttributes.Reason", ""},
          {"SignatureSessionConstraint.Limit", "0"},
          {"SignatureMode.CheckSignature", "false"}}},
        {"a file that ends inside kodak",
         opened("<filestoreengine><batchsize>7</batchsize></filestoreengine><kodak><documents><in>/k</in>"),
         false,
         {{"FilestoreProperties.Batchsize", "7"}, {"KodakEngineDescriptor.DocInDir", ""}}},
        {"an external entity is refused",
         "<?xml version=\"1.0\"?><!DOCTYPE configuration [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<configuration><core><signcertinfofile>&x;</signcertinfofile></core></configuration>",
         false,
         {{"SignCertInfoFile", ""}}},
        {"an external DTD is not loaded",
         "<?xml version=\"1.0\"?><!DOCTYPE configuration SYSTEM \"http://127.0.0.1:9/config.dtd\">"
         "<configuration><core><digestalgo>SHA-384</digestalgo></core></configuration>",
         true,
         {{"DigestAlgo", "2"}}},
        {"entity expansion is bounded",
         "<?xml version=\"1.0\"?><!DOCTYPE configuration [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
         "<configuration><core><signcertinfofile>&e;</signcertinfofile></core></configuration>",
         false,
         {{"SignCertInfoFile", ""}}},
    };
    // The state before any read, kept once as the yardstick for rows that expect no change.
    const SettingsListing before = ListConfiguration(*unread());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dir / "crafted.xml", c.text);
        // A new configuration for each row, so that no row sees settings of the one before. It
        // starts without the values a context would bring, hence a position count of 0 in the row
        // on misplaced elements.
        const auto configuration = unread();
        std::string status;
        // A section counts once it is closed. In the file that ends inside kodak, the finished
        // filestoreengine section keeps its batch size of 7, while the folder from the open kodak
        // section is not taken over although its own element was complete.
        EXPECT_EQ(readInto(*configuration, dir / "crafted.xml", status), c.ok);
        // One message covers every failed parse: the broken-off file, the external entity and the
        // excessive expansion. In that last row each level repeats the one below ten times, from
        // 10 characters for a to 100000 for e.
        EXPECT_EQ(status, c.ok ? "Initialization OK" : "XML parse error");
        const SettingsListing listing = ListConfiguration(*configuration);
        if (c.expected.empty()) {
            EXPECT_EQ(listing, before);
        }
        // In the row with a section given twice, the second one starts again from the initial
        // values: the priority of 9 falls back to 2, and the document types a and b give way to c
        // alone.
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(setting(listing, name), value) << name;
        }
    }

    // A missing file fails too, but with a message of its own, so callers can tell it from a
    // damaged one.
    const auto configuration = unread();
    std::string status;
    EXPECT_FALSE(readInto(*configuration, dir / "missing.xml", status));
    EXPECT_EQ(status, "File does not exist");
    // A name is a name, never a pattern.
    writeText(dir / "[a].xml", wrapped("<core><language>ENGLISH</language></core>"));
    // This is the file that [a].xml would match if taken as a pattern. It sets no language, so a
    // language of 1 after the read proves that the literal name was opened.
    writeText(dir / "a.xml", wrapped(""));
    EXPECT_TRUE(readInto(*configuration, dir / "[a].xml", status));
    EXPECT_EQ(configuration->GetLanguage(), 1);
}

// An operation mode the station has not is never read as another one: the
// word is kept, and written back as the operator wrote it. Known words
// match in any letter case.
TEST_F(ConfigFileTest, AnUnknownOperationModeIsKeptAsWritten)
{
    struct Case {
        const char* word;
        int mode;
        const char* unknown;
    };
    // The whole text is compared without trimming: NETWORK with a leading blank is unknown and
    // kept with that blank. For a known word the kept text is empty.
    const std::vector<Case> cases = {
        {"NETWORKS", kModeUnknown, "NETWORKS"},
        {" NETWORK", kModeUnknown, " NETWORK"},
        {"network", kModeNetworkConnector, ""},
        {"Kofax_Xml", kModeKofaxXml, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        writeText(dir / "mode.xml", wrapped(std::string("<core><operationmode>") + c.word + "</operationmode></core>"));
        const auto configuration = unread();
        std::string status;
        ASSERT_TRUE(readInto(*configuration, dir / "mode.xml", status));
        EXPECT_EQ(configuration->GetOperationMode(), c.mode);
        EXPECT_EQ(configuration->GetUnknownOperationMode(), c.unknown);
    }

    fs::create_directories(file().parent_path());
    writeText(file(), wrapped("<core><operationmode>NETWORKS</operationmode></core>"));
    // Opened through the context this time, so that it can be stored. The number alone would be
    // written as UNKNOWN, as for mode 9 in the writer's test; only the kept word lets NETWORKS
    // come back.
    CConfiguration c(&context);
    ASSERT_EQ(c.GetOperationMode(), kModeUnknown);
    ASSERT_TRUE(c.Store());
    const auto lines = linesOf(readText(file()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "        <operationmode>NETWORKS</operationmode>"), lines.end());
    // A mode chosen later replaces the word.
    c.SetOperationMode(kModeKodak);
    // A stale word left here would be written at the next store in place of the mode just chosen.
    EXPECT_EQ(c.GetUnknownOperationMode(), "");
}

// Opened read-only, a missing or damaged file is only reported: nothing is
// created, copied or replaced.
TEST_F(ConfigFileTest, ReadOnlyOpeningNeverWrites)
{
    {
        const CConfiguration c(&context, CConfiguration::Opening::ReadOnly);
        EXPECT_EQ(c.GetFileState(), CConfiguration::FileState::Missing);
        EXPECT_FALSE(c.IsDefaultsWritten());
        EXPECT_FALSE(fs::exists(file()));
        // Even the folder must not appear, so a read-only opening leaves no trace in a fresh
        // account.
        EXPECT_FALSE(fs::exists(file().parent_path()));
    }
    fs::create_directories(file().parent_path());
    // Breaks off inside core, after a complete language element. The language is still expected to
    // be 0 below, because the section around it was never closed.
    const std::string damaged = "<?xml version=\"1.0\"?>\r\n<configuration><core><language>ENGLISH</language>";
    writeText(file(), damaged);
    {
        const CConfiguration c(&context, CConfiguration::Opening::ReadOnly);
        EXPECT_EQ(c.GetFileState(), CConfiguration::FileState::Damaged);
        EXPECT_EQ(c.GetDamagedCopy(), "");
        EXPECT_EQ(c.GetLanguage(), 0);
    }
    EXPECT_EQ(readText(file()), damaged);
    // Counts everything in the folder. One entry means the damaged file alone, with neither a
    // safety copy nor a temporary file beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    {
        // Opened as the station opens it: kept, then replaced, and said so.
        const CConfiguration c(&context);
        // The state tells what was found on opening, so it stays Damaged even though the file has
        // been replaced by the defaults by now. Whether that happened is told by
        // IsDefaultsWritten.
        EXPECT_EQ(c.GetFileState(), CConfiguration::FileState::Damaged);
        EXPECT_NE(c.GetDamagedCopy(), "");
        EXPECT_TRUE(c.IsDefaultsWritten());
    }
}

// A FIFO in place of the configuration file fails the read at once (in a
// child that an alarm ends, so that a regression cannot hang the suite).
TEST_F(ConfigFileTest, FifoInPlaceOfTheFileFailsAtOnce)
{
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and none
    // does here. A reader that just opened the path would wait for ever.
    const fs::path fifo = dir / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The outcome leaves the child as its exit code: 0 if the read failed with the parse-error
    // message, 1 for anything else. The FIFO does exist, so the message for a missing file would
    // be wrong.
    const auto code = zv::test::exitCodeWithin(20, [&] {
        const auto configuration = unread();
        std::string status;
        return !readInto(*configuration, fifo, status) && status == "XML parse error" ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << (code ? "the FIFO was read as a configuration" : "the read blocked on the FIFO");
}

TEST_F(ConfigFileTest, EveryParseRefreshesTheSmartCardSettings)
{
    const fs::path registry = dir / "config/halvorn/registry.ini";
    fs::create_directories(registry.parent_path());
    // The values after dword are hexadecimal, so 00000080 is the block size of 128 expected below.
    // The file lies under the fixture's XDG_CONFIG_HOME and is the account's own registry.
    writeText(registry, "[Software/Halvorn/Minidriver]\nKeyboardPIN=dword:00000001\nBlocksize=dword:00000080\n");
    // The second text breaks off at once. The settings must be refreshed after a failed parse as
    // well, which is why the result of readInto is not looked at.
    for (const std::string& text : {wrapped(""), std::string("<configuration><core>")}) {
        writeText(dir / "file.xml", text);
        const auto configuration = unread();
        std::string status;
        readInto(*configuration, dir / "file.xml", status);
        EXPECT_TRUE(configuration->GetAdvancedMode()) << status;
        EXPECT_EQ(configuration->GetConfigSC()->getBlockSize(), 128) << status;
    }
    // A missing file is not a parse: nothing is refreshed.
    const auto configuration = unread();
    std::string status;
    readInto(*configuration, dir / "missing.xml", status);
    EXPECT_FALSE(configuration->GetAdvancedMode());
}

TEST_F(ConfigFileTest, SharedFilesUseTheMachineKeyWhenThereIsOne)
{
    struct Case {
        bool machineKey;
        fs::path settingsHome;
        const char* mark;
    };
    // Only the last row gives "machine": it takes both a machine key and a settings home outside
    // the account's own. The key alone does not change how private settings are protected, and a
    // shared home without a key falls back to the account's key.
    const std::vector<Case> cases = {
        {false, home, "true"},
        {true, home, "true"},
        {false, dir / "shared", "true"},
        {true, dir / "shared", "machine"},
    };
    for (const auto& c : cases) {
        // Every row starts without a key, whatever the row before it left behind.
        fs::remove(dir / "machine.key");
        if (c.machineKey) {
            makeMachineKey();
        }
        ApplicationContext where("Zorvalis", "2.1.48", (dir / "app").string(), c.settingsHome.string());
        // The constructor writes defaults only when it finds no file, so one left by an earlier
        // row with the same home would be read and its old mark compared.
        fs::remove(where.GetConfigfile());
        const CConfiguration written(&where);
        const std::string text = readText(where.GetConfigfile());
        EXPECT_EQ(protectionMark(text, "password"), c.mark) << c.settingsHome << " " << c.machineKey;
    }

    // Another account with the machine key reads the shared secrets.
    ScopedEnv otherAccount("XDG_CONFIG_HOME", (dir / "other-account").string());
    ApplicationContext shared("Zorvalis", "2.1.48", (dir / "app").string(), (dir / "shared").string());
    const CConfiguration read(&shared);
    EXPECT_EQ(read.GetRemoteConnDescriptor()->GetUsers().at(0)->getPassword(), "admin-secret");
}

// Short values and characters beyond ASCII take the transcoder's paths that
// grow its buffer; every shape reads back exactly, clear or protected.
TEST_F(ConfigFileTest, SecretsOfEveryShapeReadBackExactly)
{
    struct Case {
        std::string inFile; // as an older file holds it in clear (ISO-8859-1)
        std::string value;  // UTF-8
    };
    // 119070 is U+1D11E, four bytes in UTF-8 and a pair of units in UTF-16, so it lies beyond what
    // one 16-bit unit can hold. The last row joins three entities with 300 letters, which mixes
    // characters that grow when escaped with a long plain run.
    const std::vector<Case> cases = {
        {"a", "a"},
        {"abc", "abc"},
        {"abcd", "abcd"},
        {"\xE4", "\xC3\xA4"},
        {"&#8364;&#8364;", "\xE2\x82\xAC\xE2\x82\xAC"},
        {"&#119070;x", "\xF0\x9D\x84\x9Ex"},
        {"&lt;&amp;&gt;" + std::string(300, 'p'), "<&>" + std::string(300, 'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inFile);
        // The same text goes into the console password and the card PIN, both in clear and without
        // the attribute, so one read covers two elements.
        writeText(dir / "clear.xml",
                  wrapped("<core><remoteconnector><users><user-account><name>u</name><password>" + c.inFile +
                          "</password></user-account></users></remoteconnector></core><smartcardsupport><reader>"
                          "<advancedpin>" + c.inFile + "</advancedpin></reader></smartcardsupport>"));
        const auto clear = unread();
        std::string status;
        ASSERT_TRUE(readInto(*clear, dir / "clear.xml", status));
        const RemoteConnUser& user = *clear->GetRemoteConnDescriptor()->GetUsers().at(0);
        EXPECT_EQ(user.getPassword(), c.value);
        EXPECT_TRUE(user.acceptsPassword(c.value));
        EXPECT_EQ(clear->GetCSPModuleDescriptor()->GetAdvancedPin(), c.value);

        // The second half takes the value through the writer and its protection. From the second
        // row on this opens the file of the row before, which does no harm as both secrets are set
        // again before the store.
        CConfiguration stored(&context);
        stored.GetCSPModuleDescriptor()->SetAdvancedPin(c.value);
        stored.GetRemoteConnDescriptor()->GetUsers().at(0)->setPassword(c.value);
        ASSERT_TRUE(stored.Store());
        const CConfiguration read(&context);
        EXPECT_EQ(read.GetCSPModuleDescriptor()->GetAdvancedPin(), c.value);
        EXPECT_TRUE(read.GetRemoteConnDescriptor()->GetUsers().at(0)->acceptsPassword(c.value));
    }
}

TEST_F(ConfigFileTest, ASecretThatCannotBeDecryptedIsKeptAsStored)
{
    {
        CConfiguration c(&context);
        c.GetEmailAccount()->SetPasswd("mail-secret");
        c.GetCSPModuleDescriptor()->SetAdvancedPin("123456");
        c.SetLoggerTypeId(kLoggerDatabase);
        c.GetLogDSN()->SetPassword("db-secret");
        ASSERT_TRUE(c.Store());
    }
    // A damaged text and an unknown protection are as undecryptable as
    // another account's key.
    std::string stored = readText(file());
    // The first passwd in the file is that of the e-mail account, which stands before the
    // logger's. Dropping its first four characters leaves text that no longer opens.
    const std::string damaged = protectedText(stored, "passwd");
    stored = std::regex_replace(stored, std::regex("<passwd protected=\"true\">[^<]*</passwd>"),
                                "<passwd protected=\"true\">" + damaged.substr(4) + "</passwd>",
                                std::regex_constants::format_first_only);
    // An unset password is a plain empty element. Giving the first of these a protection the
    // reader does not know makes it the fifth secret that cannot be opened.
    stored = std::regex_replace(stored, std::regex("<password/>"), "<password protected=\"vault\">abc</password>",
                                std::regex_constants::format_first_only);
    writeText(file(), stored);

    // From here the account's key is another one. The context was built with an explicit home, so
    // it still names the same file.
    ScopedEnv otherAccount("XDG_CONFIG_HOME", (dir / "other-account").string());
    LogCapture capture("Zorvalis.ConfigurationParser");
    CConfiguration read(&context);
    EXPECT_EQ(read.GetEmailAccount()->GetPasswd(), "");
    EXPECT_EQ(read.GetCSPModuleDescriptor()->GetAdvancedPin(), "");
    EXPECT_EQ(read.GetLogDSN()->GetPassword(), "");
    EXPECT_EQ(read.GetRemoteConnDescriptor()->GetUsers().at(0)->getPassword(), "");
    // An empty password here means unreadable and not "no password needed": the account reports
    // that it has none it could use.
    EXPECT_FALSE(read.GetRemoteConnDescriptor()->GetUsers().at(0)->hasUsablePassword());
    EXPECT_EQ(read.GetSOAPDescriptor()->GetPassword(), "");
    int warnings = 0;
    for (const auto& [level, line] : capture.lines()) {
        if (level == log4cxx::Level::WARN_INT) {
            ++warnings;
            // The stored text must not get into the log either, even though it could not be
            // opened.
            EXPECT_EQ(line.find(damaged.substr(4)), std::string::npos) << line;
        }
    }
    // The e-mail password, card PIN, log database password and console password, and the one
    // marked vault.
    EXPECT_EQ(warnings, 5) << capture.all();

    // Stores, also of a settings copy, write every one back unchanged.
    CConfiguration copy(&read);
    ASSERT_TRUE(copy.Store());
    // Raw bytes can be compared without masking: every secret goes back as it was read, so nothing
    // is protected afresh and no new nonce appears.
    EXPECT_EQ(readText(file()), stored);
    ASSERT_TRUE(read.Store());
    EXPECT_EQ(readText(file()), stored);
    // The secret already reads as empty, so this is no change and the stored text stays. Taking it
    // for one would erase a password that the right account could still open.
    read.GetEmailAccount()->SetPasswd("");
    ASSERT_TRUE(read.Store());
    EXPECT_EQ(readText(file()), stored);

    // Set anew, a secret is protected for this account.
    read.GetEmailAccount()->SetPasswd("new-secret");
    ASSERT_TRUE(read.Store());
    const std::string rewritten = readText(file());
    EXPECT_NE(protectedText(rewritten, "passwd"), damaged.substr(4));
    // A new value for one secret leaves the others as they stood, still readable for the account
    // that wrote them.
    EXPECT_EQ(protectedText(rewritten, "advancedpin"), protectedText(stored, "advancedpin"));
    // The other account is still in effect, so success shows that the new value was protected
    // under its key.
    const CConfiguration reread(&context);
    EXPECT_EQ(reread.GetEmailAccount()->GetPasswd(), "new-secret");
}

// A protected value opens only in the element it was written for: pasted
// into another, it stays empty (the setting's default) with a warning that
// names the element. A value of the older, unbound form still opens and is
// written bound at the next store.
TEST_F(ConfigFileTest, SecretsAreBoundToTheirElementAndOldOnesAreRewritten)
{
    // A value is bound to the path of its element below the root, without the name of the root
    // itself. The same path appears in the warning.
    const std::string console = "core/remoteconnector/users/user-account/password";
    const std::string pin = "smartcardsupport/reader/advancedpin";
    // Changes a copy of the text, and there only the first element of that name marked "true". The
    // value becomes part of a replacement format, in which a dollar sign has a meaning, so it must
    // not contain one.
    const auto replaceText = [](std::string text, const std::string& name, const std::string& value) {
        return std::regex_replace(text, std::regex("<" + name + " protected=\"true\">[^<]*</" + name + ">"),
                                  "<" + name + " protected=\"true\">" + value + "</" + name + ">",
                                  std::regex_constants::format_first_only);
    };
    // Protecting without naming an element gives the older, unbound form. The result is
    // dereferenced unchecked, so the account's key must be available.
    const auto oldForm = [](const std::string& clear) { return *zv::platform::DataProtector::forUser().protect(clear); };
    struct Case {
        const char* name;
        // The change to the stored file.
        std::function<std::string(const std::string&)> change;
        // What the read configuration holds: console password, log database
        // password, e-mail password, card PIN.
        std::vector<std::string> values;
        const char* warnedElement; // empty: no warning
    };
    // The first two rows copy a protected text and leave its source in place. That is why the
    // console password still reads admin-secret while the e-mail password, now holding a text
    // bound to the console element, comes out empty.
    const std::vector<Case> cases = {
        {"console password moved into the e-mail account's",
         [&](const std::string& f) { return replaceText(f, "passwd", protectedText(f, "password")); },
         {"admin-secret", "db-secret", "", "123456"}, "core/logging/emailsettings/passwd"},
        {"log database password moved into the card PIN",
         [&](const std::string& f) {
             std::smatch m;
             // The class [\s\S] also matches line ends, which a dot would not, and the lazy repeat
             // stops at the first protected passwd after the logger tag. Searching for passwd
             // alone would find that of the e-mail account, which comes earlier.
             std::regex_search(f, m, std::regex("<logger>[\\s\\S]*?<passwd protected=\"true\">([^<]*)<"));
             return replaceText(f, "advancedpin", m[1].str());
         },
         {"admin-secret", "db-secret", "mail-secret", ""}, "smartcardsupport/reader/advancedpin"},
        {"old-form console password and card PIN",
         [&](const std::string& f) {
             return replaceText(replaceText(f, "password", oldForm("old-admin")), "advancedpin", oldForm("654321"));
         },
         {"old-admin", "db-secret", "mail-secret", "654321"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh file from the defaults; otherwise the constructor would read what
        // the row before had changed and stored.
        fs::remove(file());
        {
            CConfiguration written(&context);
            written.GetEmailAccount()->SetPasswd("mail-secret");
            written.GetCSPModuleDescriptor()->SetAdvancedPin("123456");
            written.SetLoggerTypeId(kLoggerDatabase);
            written.GetLogDSN()->SetPassword("db-secret");
            ASSERT_TRUE(written.Store());
        }
        const std::string changed = c.change(readText(file()));
        writeText(file(), changed);

        // Started only after the file was written and changed, so that it collects the messages of
        // this one reading.
        LogCapture capture("Zorvalis.ConfigurationParser");
        CConfiguration read(&context);
        const RemoteConnUser& account = *read.GetRemoteConnDescriptor()->GetUsers().at(0);
        EXPECT_EQ(account.getPassword(), c.values[0]);
        EXPECT_EQ(account.hasUsablePassword(), !c.values[0].empty());
        EXPECT_EQ(read.GetLogDSN()->GetPassword(), c.values[1]);
        EXPECT_EQ(read.GetEmailAccount()->GetPasswd(), c.values[2]);
        EXPECT_EQ(read.GetCSPModuleDescriptor()->GetAdvancedPin(), c.values[3]);
        std::string warnings;
        for (const auto& [level, line] : capture.lines()) {
            if (level == log4cxx::Level::WARN_INT) {
                warnings += line + "\n";
            }
        }
        // The old form opens without any warning; the later store turns it into the bound form
        // without a word.
        if (c.warnedElement[0] == '\0') {
            EXPECT_EQ(warnings, "");
        } else {
            EXPECT_NE(warnings.find(c.warnedElement), std::string::npos) << warnings;
            EXPECT_NE(warnings.find("another element"), std::string::npos) << warnings;
        }

        // The next store writes every value that opened bound to its own
        // element; the one that did not stays as it stood.
        ASSERT_TRUE(read.Store());
        const std::string stored = readText(file());
        // Asks the protector directly, without the configuration reader. The flag starts as true,
        // so a text passes only if it opens for the given element and the call also reports it as
        // bound.
        const auto opens = [](const std::string& text, const std::string& element) {
            bool unbound = true;
            return zv::platform::DataProtector::forUser().unprotect(text, element, nullptr, &unbound).has_value() &&
                   !unbound;
        };
        // The second half lets a row pass where the value was refused: with the card PIN empty in
        // the second row, the text kept there is bound to the logger's element and cannot open for
        // the PIN.
        EXPECT_TRUE(opens(protectedText(stored, "password"), console) || c.values[0].empty());
        EXPECT_TRUE(opens(protectedText(stored, "advancedpin"), pin) || c.values[3].empty());
        const CConfiguration reread(&context);
        EXPECT_EQ(reread.GetRemoteConnDescriptor()->GetUsers().at(0)->getPassword(), c.values[0]);
        EXPECT_EQ(reread.GetCSPModuleDescriptor()->GetAdvancedPin(), c.values[3]);
        EXPECT_EQ(reread.GetLogDSN()->GetPassword(), c.values[1]);
    }
}

TEST_F(ConfigFileTest, AFailedStoreLeavesTheOldFile)
{
    // Constructing writes the defaults, which gives the old file that every failed store below has
    // to leave as it is.
    CConfiguration c(&context);
    const std::string old = readText(file());
    c.GetPDFSignatureAttributes()->SetReason("changed");

    {
        // A write that fails half-way.
        const ScopedFileSizeLimit limit(1000);
        EXPECT_FALSE(c.Store());
    }
    EXPECT_EQ(readText(file()), old);
    // Nothing but the configuration file may remain, so a partly written temporary file has to be
    // removed on failure.
    EXPECT_EQ(listFolder(home), std::vector<std::string>{"config2.xml"});

    // A text that XML cannot carry.
    c.GetPDFSignatureAttributes()->SetReason(std::string("bell\x07", 5));
    // The control character 07 cannot be written in XML 1.0, not even as a reference, so the store
    // is refused as a whole. The configuration in memory keeps the text, as the last check of this
    // block shows.
    EXPECT_FALSE(c.Store());
    EXPECT_EQ(readText(file()), old);
    EXPECT_EQ(c.GetPDFSignatureAttributes()->GetReason(), std::string("bell\x07", 5));

    // A folder that cannot be made: its parent is a regular file.
    writeText(dir / "plain", "a file");
    ApplicationContext blocked("Zorvalis", "2.1.48", (dir / "app").string(), (dir / "plain/sub").string());
    // The constructor already tries to write the defaults here and must get over the failure. The
    // object stays usable with its default account, as the last line checks.
    CConfiguration elsewhere(&blocked);
    EXPECT_FALSE(elsewhere.Store());
    EXPECT_EQ(readText(dir / "plain"), "a file");
    EXPECT_EQ(elsewhere.GetRemoteConnDescriptor()->GetUsers().at(0)->getName(), "administrator");
}

TEST_F(ConfigFileTest, MissingFoldersAreMadeAndLinksKept)
{
    ApplicationContext deep("Zorvalis", "2.1.48", (dir / "app").string(), (dir / "a/b/c").string());
    // Only the first folder exists beforehand. The two below it have to be made by the
    // configuration, and their modes are checked.
    fs::create_directories(dir / "a");
    {
        // With this mask an ordinary mkdir gives 0755. Finding 0700 therefore shows that the mode
        // is set on purpose and not inherited from the caller's mask.
        const zv::test::ScopedUmask umask(022);
        const CConfiguration created(&deep);
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "a/b/c/config2.xml"));
    // The folders made for the file that holds the secrets are the owner's.
    EXPECT_EQ(modeOf(dir / "a/b"), 0700u);
    EXPECT_EQ(modeOf(dir / "a/b/c"), 0700u);

    // A configuration file that is a link stays a link to its file.
    fs::create_directories(home);
    writeText(dir / "real.xml", wrapped(""));
    // Renaming a new file over the path would replace the link itself, so Store has to write to
    // the file the link points to. That target holds an empty but valid configuration, so opening
    // it succeeds.
    fs::create_symlink(dir / "real.xml", file());
    CConfiguration linked(&context);
    linked.SetLanguage(1);
    ASSERT_TRUE(linked.Store());
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_NE(readText(dir / "real.xml").find("<language>ENGLISH</language>"), std::string::npos);
}

} // namespace
} // namespace Zorvalis::Configuration
