// The log targets against their real peers: files in a scratch folder, a
// datagram socket in place of the system log, SQLite's and PostgreSQL's
// ODBC drivers read back with sqlite3 and psql, and aiosmtpd on loopback.

#include "core_host.h"
#include "odbc_peers.h"
#include "SmtpPeers.h"
#include "test_util.h"

#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/logging/CDatabaseLogger.h"
#include "zorvalis/logging/CEmailLogger.h"
#include "zorvalis/logging/CLogTargetFactory.h"
#include "zorvalis/logging/CRollingFileLogger.h"
#include "zorvalis/logging/CmdProcessorLogger.h"
#include "zorvalis/logging/EventLogLogger.h"
#include "zorvalis/smtp/SMTPConnection.h"

#include "core/MessageText.h"

#include <zvplatform/encoding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <typeinfo>
#include <unistd.h>

namespace {

using namespace zv::test;
using Zorvalis::Configuration::CEmailAccountDescriptor;
using Zorvalis::MsgText;
using Zorvalis::Configuration::CLogDSN;

// 2023-11-14 22:13:20 UTC.
constexpr std::time_t kEvening = 1'700'000'000;

// TZ=UTC for the life of the object; the zone is read again after TZ is
// restored.
class UtcZone {
    struct Reread {
        ~Reread() { ::tzset(); }
    };
    Reread reread_;
    ScopedEnv env_{"TZ", std::string("UTC")};

public:
    UtcZone() { ::tzset(); }
};

// A core whose configuration is loaded, on the manual clock at kEvening.
struct LoggingHost : CoreHost {
    explicit LoggingHost(std::function<void(CConfiguration&)> configure = {}) : CoreHost(std::move(configure))
    {
        clock.SetWall(kEvening);
        core->LoadConfig();
    }
};

TEST(LogTargetFactory, GivesTheTargetOfEachKindAndNullForAnyOther)
{
    struct Case {
        int kind;
        const std::type_info* type;
    };
    const Case cases[] = {{1, &typeid(CRollingFileLogger)}, {2, &typeid(CEmailLogger)},
                          {3, &typeid(CDatabaseLogger)},    {4, &typeid(EventLogLogger)},
                          {0, nullptr},                     {5, nullptr},
                          {-1, nullptr}};
    for (const Case& c : cases) {
        const auto target = CLogTargetFactory::GetLogger(c.kind);
        if (c.type == nullptr) {
            EXPECT_EQ(target, nullptr) << c.kind;
        } else {
            ASSERT_NE(target, nullptr) << c.kind;
            EXPECT_EQ(typeid(*target), *c.type) << c.kind;
        }
    }
}

// --- rolling file ----------------------------------------------------------------------

TEST(RollingFile, RecordsAndBannersByteForByteAcrossMidnight)
{
    UtcZone zone;
    LoggingHost host;
    const auto folder = host.dir / "data/log";
    host.core->GetConfig()->SetLogLocation(folder.string());
    const std::string id = host.context->GetInstanceId();
    const auto first = folder / (id + "-2023-11-14.log");
    const auto second = folder / (id + "-2023-11-15.log");
    {
        CRollingFileLogger target;
        target.Initialize(host.core.get());
        ASSERT_TRUE(target.IsOpen());
        target.LogEvent(2, 1, "", "Don't stop: 100% \\ done");
        host.clock.Advance(std::chrono::seconds(3));
        // A file name and message with line ends cannot forge a record.
        target.LogEvent(9, 12, "/in/a\r\nMessage: forged.pdf", "two\nlines");
        host.clock.SetWall(kEvening + 6405); // 2023-11-15 00:00:05
        target.LogEvent(0, 20, "/in/b.pdf", "after midnight");
        host.clock.Advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(readText(first),
              "--\r\n--\r\n----------------- Logfile created / reopened on 14.11.2023 22:13:20 --------------------\r\n"
              "14.11.2023 22:13:20 [WARNING] [" + Msg(10154) + "]\r\n"
              "Message: Don't stop: 100% \\\\ done\r\n\r\n"
              "14.11.2023 22:13:23 [UNKNOWN] [UNKNOWN]\r\n"
              "File: /in/a\\r\\nMessage: forged.pdf\r\n"
              "Message: two\\nlines\r\n\r\n"
              "\r\n---- Switching logfile, next message on " + second.string() + " ----\r\n");
    EXPECT_EQ(readText(second),
              "--------------- Logfile created / reopened on 15.11.2023 00:00:05 --------------------\r\n"
              "15.11.2023 00:00:05 [SUCCESS] [" + Msg(11027) + "]\r\n"
              "File: /in/b.pdf\r\n"
              "Message: after midnight\r\n\r\n"
              "--\r\n--------------------- Logfile closed on 15.11.2023 00:00:06 ----------------------------\r\n");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(host.dir / "data"), 0700u);
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_EQ(modeOf(second), 0600u);
}

TEST(RollingFile, AnExistingFileIsAppendedToAndItsFolderKeepsItsMode)
{
    UtcZone zone;
    LoggingHost host;
    const auto folder = host.dir / "shared";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0750));
    host.core->GetConfig()->SetLogLocation(folder.string());
    const auto file = folder / (host.context->GetInstanceId() + "-2023-11-14.log");
    writeText(file, "earlier\r\n");
    {
        CRollingFileLogger target;
        target.Initialize(host.core.get());
    }
    EXPECT_EQ(readText(file).rfind("earlier\r\n--\r\n--\r\n-", 0), 0u) << readText(file);
    EXPECT_EQ(modeOf(folder), 0750u);
}

TEST(RollingFile, AnOpenThatFailsIsTriedAgainAtTheNextEvent)
{
    UtcZone zone;
    LoggingHost host;
    // A regular file where a folder of the path should be: even root cannot
    // create the log folder below it.
    const auto blocker = host.dir / "blocked";
    writeText(blocker, "not a folder");
    const auto folder = blocker / "log";
    host.core->GetConfig()->SetLogLocation(folder.string());
    const std::string id = host.context->GetInstanceId();

    CRollingFileLogger target;
    target.Initialize(host.core.get());
    EXPECT_FALSE(target.IsOpen());
    target.LogEvent(3, 8, "", "lost while blocked");
    EXPECT_FALSE(target.IsOpen());

    std::filesystem::remove(blocker);
    host.clock.Advance(std::chrono::seconds(1));
    target.LogEvent(1, 8, "", "written once free");
    ASSERT_TRUE(target.IsOpen());
    const auto evening = folder / (id + "-2023-11-14.log");
    EXPECT_EQ(readText(evening),
              "--\r\n--\r\n----------------- Logfile created / reopened on 14.11.2023 22:13:21 --------------------\r\n"
              "14.11.2023 22:13:21 [INFO] [" + Msg(10147) + "]\r\n"
              "Message: written once free\r\n\r\n");

    // The next day's name taken by a folder: the switch fails, the event is
    // lost, and the following one opens the file.
    const auto morning = folder / (id + "-2023-11-15.log");
    std::filesystem::create_directory(morning);
    host.clock.SetWall(kEvening + 7200);
    target.LogEvent(1, 8, "", "lost at the switch");
    EXPECT_FALSE(target.IsOpen());
    std::filesystem::remove(morning);
    host.clock.Advance(std::chrono::seconds(1));
    target.LogEvent(1, 8, "", "written after the switch");
    EXPECT_TRUE(target.IsOpen());
    EXPECT_EQ(readText(morning),
              "--\r\n--\r\n----------------- Logfile created / reopened on 15.11.2023 00:13:21 --------------------\r\n"
              "15.11.2023 00:13:21 [INFO] [" + Msg(10147) + "]\r\n"
              "Message: written after the switch\r\n\r\n");
    EXPECT_NE(readText(evening).find("next message on " + morning.string()), std::string::npos);
}

// A link at the day's name (to a file the station's user may write, as its
// own key) is never followed: nothing reaches its target, the link stays,
// the reason goes once to the system log, and the target opens the file
// as soon as the name is free again.
TEST(RollingFile, ALinkAtTheDaysNameIsNotFollowedAndTheSystemLogTellsWhy)
{
    UtcZone zone;
    LoggingHost host;
    DatagramReceiver receiver(host.dir / "log.sock");
    ScopedEnv socket("ZV_SYSLOG_SOCKET", receiver.path().string());
    const auto folder = host.dir / "log";
    std::filesystem::create_directories(folder);
    host.core->GetConfig()->SetLogLocation(folder.string());
    const auto name = folder / (host.context->GetInstanceId() + "-2023-11-14.log");
    const auto precious = host.dir / "secret.key";
    writeText(precious, "key bytes");
    std::filesystem::create_symlink(precious, name);

    CRollingFileLogger target;
    target.Initialize(host.core.get());
    target.LogEvent(3, 1, "/in/a.pdf", "first");
    target.LogEvent(3, 1, "/in/b.pdf", "second");
    EXPECT_FALSE(target.IsOpen());
    EXPECT_EQ(readText(precious), "key bytes");
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    const auto report = receiver.take();
    ASSERT_TRUE(report);
    EXPECT_NE(report->find(name.string()), std::string::npos) << *report;
    EXPECT_NE(report->find("symbolic link"), std::string::npos) << *report;
    EXPECT_FALSE(receiver.take()) << "reported more than once";

    std::filesystem::remove(name);
    target.LogEvent(1, 8, "", "written once free");
    EXPECT_TRUE(target.IsOpen());
    EXPECT_NE(readText(name).find("Message: written once free"), std::string::npos);
    EXPECT_EQ(readText(precious), "key bytes");
}

TEST(RollingFile, ThroughTheCoreTheConfiguredKindWritesEveryEvent)
{
    UtcZone zone;
    LoggingHost host([](CConfiguration& c) { c.SetLoggerTypeId(Zorvalis::Configuration::kLoggerFile); });
    host.core->StartApp();
    const std::filesystem::path folder = host.core->GetConfig()->GetLogLocation();
    ASSERT_EQ(folder.string().rfind((host.dir / "xdg-data").string(), 0), 0u) << folder;
    host.core->LogEvent(4, 5, "", "through the fan-out");
    const auto text = readText(folder / (host.context->GetInstanceId() + "-2023-11-14.log"));
    EXPECT_NE(text.find("Message: " + Msg(10074) + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[FATAL] [" + Msg(10152) + "]\r\nMessage: through the fan-out\r\n"), std::string::npos)
        << text;
}

// --- console buffer -------------------------------------------------------------------

TEST(ConsoleBuffer, After501EventsHoldsIds202To501)
{
    LoggingHost host;
    CmdProcessorLogger buffer;
    buffer.LogEvent(1, 1, "", "before Initialize");
    buffer.Initialize(host.core.get());
    EXPECT_EQ(buffer.GetFirstEventId(), -1);
    EXPECT_EQ(buffer.GetLastEventId(), -1);
    for (int i = 1; i <= 501; ++i) {
        buffer.LogEvent(i % 5, 14, "/in/" + std::to_string(i) + ".pdf", "event " + std::to_string(i));
    }
    EXPECT_EQ(buffer.GetFirstEventId(), 202);
    EXPECT_EQ(buffer.GetLastEventId(), 501);
    int expected = 202;
    buffer.ForEachEntry([&](const EventEntry& entry) {
        EXPECT_EQ(entry.GetId(), expected);
        EXPECT_EQ(entry.GetSeverity(), expected % 5);
        EXPECT_EQ(entry.GetModule(), 14);
        EXPECT_EQ(entry.GetTime(), kEvening);
        EXPECT_EQ(entry.GetMessage(), "event " + std::to_string(expected));
        ++expected;
    });
    EXPECT_EQ(expected, 502);
}

TEST(ConsoleBuffer, KeepsEachEntryOneConsoleLine)
{
    LoggingHost host;
    CmdProcessorLogger buffer;
    buffer.Initialize(host.core.get());
    buffer.LogEvent(3, 14, "/in/a|b\r\n.pdf", "x|y\nz");
    // A name with a real backslash reads back apart from an escaped line end.
    buffer.LogEvent(3, 14, "/in/a|b\\r\\n.pdf", "x|y\\nz");
    std::vector<std::pair<std::string, std::string>> entries;
    buffer.ForEachEntry([&](const EventEntry& entry) { entries.emplace_back(entry.GetFile(), entry.GetMessage()); });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "/in/a\\x7cb\\r\\n.pdf");
    EXPECT_EQ(entries[0].second, "x\\x7cy\\nz");
    EXPECT_EQ(entries[1].first, "/in/a\\x7cb\\\\r\\\\n.pdf");
    EXPECT_EQ(entries[1].second, "x\\x7cy\\\\nz");
}

TEST(ConsoleBuffer, IdsStayConsecutiveWhileThreadsWriteAndTheConsoleWalks)
{
    LoggingHost host;
    CmdProcessorLogger buffer;
    buffer.Initialize(host.core.get());
    constexpr int kThreads = 4;
    constexpr int kEach = 400;
    std::atomic<bool> done{false};
    std::atomic<int> gaps{0};
    std::thread walker([&] {
        while (!done) {
            int previous = -1;
            buffer.ForEachEntry([&](const EventEntry& entry) {
                if (previous != -1 && entry.GetId() != previous + 1) ++gaps;
                previous = entry.GetId();
            });
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&buffer] {
            for (int i = 0; i < kEach; ++i) buffer.LogEvent(1, 14, "", "event");
        });
    }
    for (auto& writer : writers) writer.join();
    done = true;
    walker.join();
    EXPECT_EQ(gaps.load(), 0);
    EXPECT_EQ(buffer.GetLastEventId(), kThreads * kEach);
    EXPECT_LE(buffer.GetLastEventId() - buffer.GetFirstEventId() + 1, 500);
}

// --- system log -----------------------------------------------------------------------

TEST(SystemLog, SendsEachEventWithThePriorityOfItsSeverityAndItsTexts)
{
    TempDir dir;
    DatagramReceiver receiver(dir / "log.sock");
    ScopedEnv socket("ZV_SYSLOG_SOCKET", receiver.path().string());
    auto target = CLogTargetFactory::GetLogger(4);
    target->Initialize(nullptr);
    struct Case {
        int severity;
        int module;
        std::string file;
        std::string message;
        int priority; // facility user (1) * 8 + level
        std::string record;
    };
    const Case cases[] = {
        {0, 1, "/in/a.pdf", "signed", 14, "Module: " + Msg(10154) + " | File: /in/a.pdf | Message: signed"},
        {1, 8, "", "started", 14, "Module: " + Msg(10147) + " | Message: started"},
        {2, 4, "", "check it", 12, "Module: " + Msg(10145) + " | Message: check it"},
        {3, 12, "C:\\in\\b.pdf", "failed", 11, "Module: UNKNOWN | File: C:\\\\in\\\\b.pdf | Message: failed"},
        {4, 20, "", "gone", 11, "Module: " + Msg(11027) + " | Message: gone"},
        {4, 21, "", "lost", 11, "Module: UNKNOWN | Message: lost"},
        {9, 2, "", "odd", 14, "Module: " + Msg(10155) + " | Message: odd"},
        // Outside text can neither end the record nor add a field.
        {3, 1, "/in/x | Message: forged\n.pdf", "a\r\nb", 11,
         "Module: " + Msg(10154) + " | File: /in/x \\x7c Message: forged\\n.pdf | Message: a\\r\\nb"},
    };
    const std::string tag = " Zorvalis[" + std::to_string(::getpid()) + "]: ";
    for (const Case& c : cases) {
        target->LogEvent(c.severity, c.module, c.file, c.message);
        const auto datagram = receiver.take();
        ASSERT_TRUE(datagram) << c.message;
        EXPECT_EQ(datagram->rfind("<" + std::to_string(c.priority) + ">", 0), 0u) << *datagram;
        const auto at = datagram->find(tag);
        ASSERT_NE(at, std::string::npos) << *datagram;
        EXPECT_EQ(datagram->substr(at + tag.size()), c.record);
    }
}

TEST(SystemLog, AReportThatCannotBeSentIsToldOnStandardOutput)
{
    TempDir dir;
    ScopedEnv socket("ZV_SYSLOG_SOCKET", (dir / "nobody.sock").string());
    auto target = CLogTargetFactory::GetLogger(4);
    target->Initialize(nullptr);
    testing::internal::CaptureStdout();
    target->LogEvent(3, 1, "", "nobody listens");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out == "Error code " + std::to_string(ENOENT) + "\n" ||
                out == "Error code " + std::to_string(ECONNREFUSED) + "\n")
        << out;
}

// --- database -------------------------------------------------------------------------

// Message and file with the characters a statement built from text would
// trip over; the backslash is escaped like in every record.
const std::string kAwkwardFile = "C:\\in\\O'Brien 100%.pdf";
const std::string kAwkwardMessage = "Don't \\ stop at 50% or _";
const std::string kAwkwardFileStored = "C:\\\\in\\\\O'Brien 100%.pdf";
const std::string kAwkwardMessageStored = "Don't \\\\ stop at 50% or _";

// How long a test waits for rows that a target's worker writes.
constexpr auto kRowsLimit = std::chrono::seconds(60);

// Runs `query` until it prints `expected` (or the limit passes); its last
// output. The database may be busy with the target's writes meanwhile.
std::string AwaitOutput(const std::function<std::pair<int, std::string>()>& query, const std::string& expected)
{
    const auto end = std::chrono::steady_clock::now() + kRowsLimit;
    std::string last;
    for (;;) {
        auto [status, out] = query();
        last = status == 0 ? out : "status " + std::to_string(status) + ": " + out;
        if ((status == 0 && out == expected) || std::chrono::steady_clock::now() > end) {
            return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::function<std::pair<int, std::string>()> SqliteQuery(const std::filesystem::path& db, const std::string& sql)
{
    return [=] { return runCommand("sqlite3 -separator '#' " + shellQuote(db.string()) + " " + shellQuote(sql)); };
}

std::function<std::pair<int, std::string>()> PostgresQuery(const PostgresServer& server, const std::string& sql)
{
    return [&server, sql] { return server.psql(sql); };
}

// Installation settings with a [LogDelivery] section, for the life of the
// object.
class DeliverySettings {
public:
    DeliverySettings(const std::filesystem::path& dir, const std::string& section)
        : file_(dir / "zorvalis.conf"), env_("ZV_INSTALLATION_CONF", (dir / "zorvalis.conf").string())
    {
        writeText(file_, "[LogDelivery]\n" + section);
    }

private:
    std::filesystem::path file_;
    ScopedEnv env_;
};

std::function<void(CConfiguration&)> DatabaseSettings(const std::string& dsn, const std::string& user,
                                                      const std::string& password)
{
    return [=](CConfiguration& c) {
        // The software store: no card-reader events among the rows.
        c.SetCSPMode(Zorvalis::Configuration::kCspStore);
        c.SetLoggerTypeId(Zorvalis::Configuration::kLoggerDatabase);
        auto settings = std::make_unique<CLogDSN>();
        settings->SetDSN(dsn);
        settings->SetUser(user);
        settings->SetPassword(password);
        c.SetLogDSN(std::move(settings));
    };
}

std::filesystem::path MakeSqliteEvents(const std::filesystem::path& dir)
{
    const auto db = dir / "events.db";
    const auto [status, out] =
        runCommand("sqlite3 " + shellQuote(db.string()) + " < " ZV_SOURCE_DIR "/resources/sql/events-sqlite.sql 2>&1");
    EXPECT_EQ(status, 0) << out;
    return db;
}

TEST(DatabaseLog, SqliteKeepsApostropheAndPercentAndEscapesOneWay)
{
    UtcZone zone;
    TempDir dir;
    const auto db = MakeSqliteEvents(dir.path());
    OdbcSources sources(dir.path(), db);
    LoggingHost host(DatabaseSettings("zvsqlite", "", ""));
    host.core->StartApp();
    host.core->LogEvent(2, 3, kAwkwardFile, kAwkwardMessage);
    host.core->LogEvent(1, 8, "", "two\r\nlines|kept");
    host.core->LogEvent(1, 8, "", "two\\r\\nlines|kept");
    const std::string expected = "2023.11.14 22:13:20#3#2#" + kAwkwardMessageStored + "#" + kAwkwardFileStored +
                                 "\n2023.11.14 22:13:20#8#1#two\\r\\nlines|kept#"
                                 "\n2023.11.14 22:13:20#8#1#two\\\\r\\\\nlines|kept#\n";
    EXPECT_EQ(AwaitOutput(SqliteQuery(db, "SELECT tstamp, moduleid, severityid, msg, \"file\" FROM events "
                                          "WHERE severityid > 0 ORDER BY id"),
                          expected),
              expected);
}

TEST(DatabaseLog, PostgresKeepsTheTextsAndGetsTheEventsAfterARestart)
{
    UtcZone zone;
    TempDir dir;
    PostgresServer server(dir / "pg");
    ASSERT_TRUE(server.started());
    const auto [created, createOut] = server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql");
    ASSERT_EQ(created, 0) << createOut;
    ASSERT_NE(server.password().find(';'), std::string::npos);
    OdbcSources sources(dir.path(), dir / "unused.db", &server);
    LoggingHost host(DatabaseSettings("zvpostgres", server.user(), server.password()));
    host.core->StartApp();
    host.core->LogEvent(3, 1, kAwkwardFile, kAwkwardMessage);
    const auto select =
        PostgresQuery(server, "SELECT moduleid, severityid, msg, \"file\" FROM events WHERE severityid > 0 ORDER BY id");
    std::string expected = "1|3|" + kAwkwardMessageStored + "|" + kAwkwardFileStored + "\n";
    ASSERT_EQ(AwaitOutput(select, expected), expected);

    // Restarted between two events: the insert that finds the connection
    // gone runs again on a new one.
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.start());
    host.core->LogEvent(2, 4, "", "first after the restart");
    expected += "4|2|first after the restart|\n";
    ASSERT_EQ(AwaitOutput(select, expected), expected);
    // Down while events come: they wait in the queue and arrive, in order,
    // once the server is back.
    ASSERT_TRUE(server.halt());
    host.core->LogEvent(2, 1, "", "while the server is down");
    host.core->LogEvent(2, 1, "", "still down");
    ASSERT_TRUE(server.start());
    host.core->LogEvent(2, 4, "", "after the second restart");
    expected += "1|2|while the server is down|\n1|2|still down|\n4|2|after the second restart|\n";
    EXPECT_EQ(AwaitOutput(select, expected), expected);
}

TEST(DatabaseLog, AServerDownAtTheStartIsReachedLater)
{
    TempDir dir;
    PostgresServer server(dir / "pg");
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first, 0);
    OdbcSources sources(dir.path(), dir / "unused.db", &server);
    ASSERT_TRUE(server.halt());
    LoggingHost host(DatabaseSettings("zvpostgres", server.user(), server.password()));
    CDatabaseLogger target;
    target.Initialize(host.core.get());
    EXPECT_TRUE(target.IsActive());
    target.LogEvent(1, 8, "", "raised while the server is down");
    EXPECT_FALSE(target.WaitIdle(std::chrono::milliseconds(500)));
    EXPECT_FALSE(target.IsConnected());
    ASSERT_TRUE(server.start());
    target.LogEvent(1, 8, "", "once the server is up");
    ASSERT_TRUE(target.WaitIdle(kRowsLimit));
    EXPECT_TRUE(target.IsConnected());
    const auto [status, out] = server.psql("SELECT msg FROM events ORDER BY id");
    EXPECT_EQ(out, "raised while the server is down\nonce the server is up\n");
}

TEST(DatabaseLog, WithoutADataSourceNameNothingIsTried)
{
    LoggingHost host(DatabaseSettings("", "user", "secret"));
    CDatabaseLogger target;
    target.Initialize(host.core.get());
    EXPECT_FALSE(target.IsActive());
    target.LogEvent(1, 8, "", "dropped");
    EXPECT_FALSE(target.IsConnected());
}

// Latin-1 bytes (a file name from a foreign share, a user name typed on a
// Latin-1 console) reach the table as UTF-8; invalid UTF-8 likewise, each
// bad byte taken as its Latin-1 character.
TEST(DatabaseLog, Latin1TextsArriveAsUtf8InSqliteAndPostgres)
{
    UtcZone zone;
    const std::string latin1File = "/in/Pr\xFC" "fbericht M\xE4rz.pdf";
    const std::string latin1User = "J\xFCrgen";
    const std::string mixed = "Gr\xC3\xB6\xC3\x9F" "e \xE9t\xE9 \xC3";
    const std::string sql = "SELECT \"file\", msg FROM events WHERE (moduleid = 14 AND severityid = 0) "
                            "OR moduleid = 1 ORDER BY id";
    for (const bool postgres : {false, true}) {
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        TempDir dir;
        std::unique_ptr<PostgresServer> server;
        if (postgres) {
            server = std::make_unique<PostgresServer>(dir / "pg");
            ASSERT_TRUE(server->started());
            ASSERT_EQ(server->psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first, 0);
        }
        const auto db = postgres ? dir / "unused.db" : MakeSqliteEvents(dir.path());
        OdbcSources sources(dir.path(), db, server.get());
        LoggingHost host(postgres ? DatabaseSettings("zvpostgres", server->user(), server->password())
                                  : DatabaseSettings("zvsqlite", "", ""));
        host.core->StartApp();
        // A dropped Latin-1-named document, a LOGON with a Latin-1 user name,
        // and UTF-8 with Latin-1 bytes amid.
        host.core->LogEvent(0, 1, latin1File, latin1User);
        host.core->RemoteUserLogonSucceeded(latin1User);
        host.core->LogEvent(2, 1, "", mixed);
        const std::string rows = "/in/Prüfbericht März.pdf#Jürgen\n#" + MsgText(10253, {"Jürgen"}) +
                                 "\n#Größe été Ã\n";
        const auto query = postgres ? PostgresQuery(*server, "SELECT \"file\" || '#' || msg" + sql.substr(sql.find(" FROM")))
                                    : SqliteQuery(db, sql);
        const std::string out = AwaitOutput(query, rows);
        EXPECT_EQ(out, rows);
        EXPECT_TRUE(zv::platform::isValidUtf8(out));
    }
}

// The peers of the log targets stall as they do in the field: the database
// server frozen (SIGSTOP of every process of it, so connections hang), a
// mail server that trickles its replies one byte at a time, and one that
// says nothing. Raising events never waits for them; what the peer takes
// later arrives in order with the times the events were raised, and what is
// lost is told in the daily file and the system log.
TEST(LogDelivery, AStalledPeerNeverHoldsUpTheRaisingThread)
{
    struct Stall {
        const char* name;
        // Makes the peer and the configuration that uses it.
        std::function<void(TempDir&, std::function<void(CConfiguration&)>&)> prepare;
        std::function<void()> stall;
        std::function<void()> release;
        // Checks what reached the peer and the daily file after the release
        // and the core's end.
        std::function<void(const std::string& dailyFile)> check;
    };

    std::unique_ptr<PostgresServer> pg;
    std::unique_ptr<OdbcSources> sources;
    std::unique_ptr<ScriptedSmtpServer> smtp;
    std::unique_ptr<AiosmtpdPeer> aiosmtpd;
    const auto pgRows = [&] {
        return AwaitOutput(PostgresQuery(*pg, "SELECT tstamp, msg FROM events WHERE moduleid = 5 ORDER BY id"),
                           "2023.11.14 22:13:21|stalled 1\n2023.11.14 22:13:22|stalled 2\n"
                           "2023.11.14 22:13:23|stalled 3\n");
    };
    const auto trickle = [](ScriptedSmtpServer& server, int pauseMs) {
        ScriptedSmtpServer::Reply reply;
        for (const char c : std::string("220 slow\r\n")) reply.chunks.emplace_back(1, c);
        reply.pauseMs = pauseMs;
        server.setReply("GREETING", reply);
    };
    const auto mailSettings = [](const std::string& server) {
        return [server](CConfiguration& c) {
            c.SetCSPMode(Zorvalis::Configuration::kCspStore);
            c.SetLoggerTypeId(Zorvalis::Configuration::kLoggerSyslog);
            c.SetEmailThreshold(3); // the stalled events, not those of the start
            auto account = std::make_unique<CEmailAccountDescriptor>();
            account->SetServer(server);
            account->SetRecipient("ops@example.org");
            account->SetReplyto("station@example.org");
            c.SetEmailAccount(std::move(account));
        };
    };
    const std::string mailLost = MsgText(11037, {"e-mail"});

    const Stall stalls[] = {
        {"PostgreSQL frozen",
         [&](TempDir& dir, std::function<void(CConfiguration&)>& configure) {
             pg = std::make_unique<PostgresServer>(dir / "pg");
             ASSERT_TRUE(pg->started());
             ASSERT_EQ(pg->psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first, 0);
             sources = std::make_unique<OdbcSources>(dir.path(), dir / "unused.db", pg.get());
             configure = DatabaseSettings("zvpostgres", pg->user(), pg->password());
         },
         [&] { ASSERT_TRUE(pg->freeze()); }, [&] { ASSERT_TRUE(pg->thaw()); },
         [&](const std::string& daily) {
             EXPECT_EQ(pgRows(), "2023.11.14 22:13:21|stalled 1\n2023.11.14 22:13:22|stalled 2\n"
                                 "2023.11.14 22:13:23|stalled 3\n");
             // Nothing was lost: no notice.
             EXPECT_EQ(daily.find("log target"), std::string::npos) << daily;
         }},
        {"SMTP server trickling one byte a second",
         [&](TempDir&, std::function<void(CConfiguration&)>& configure) {
             smtp = std::make_unique<ScriptedSmtpServer>();
             configure = mailSettings("127.0.0.1:" + std::to_string(smtp->port()));
         },
         [&] { trickle(*smtp, 1000); }, [] {},
         [&](const std::string& daily) {
             // Each mail gave up at its deadline; the loss is told at once
             // and counted at the end.
             EXPECT_NE(daily.find(mailLost), std::string::npos) << daily;
             EXPECT_NE(daily.find(MsgText(11038, {3, "e-mail"})), std::string::npos) << daily;
         }},
        {"SMTP server that says nothing",
         [&](TempDir&, std::function<void(CConfiguration&)>& configure) {
             smtp = std::make_unique<ScriptedSmtpServer>();
             configure = mailSettings("127.0.0.1:" + std::to_string(smtp->port()));
         },
         [&] { smtp->setReply("GREETING", ScriptedSmtpServer::Reply{{}, 0, true, false}); }, [] {},
         [&](const std::string& daily) {
             EXPECT_NE(daily.find(mailLost), std::string::npos) << daily;
             EXPECT_NE(daily.find(MsgText(11038, {3, "e-mail"})), std::string::npos) << daily;
         }},
        {"aiosmtpd, for comparison",
         [&](TempDir& dir, std::function<void(CConfiguration&)>& configure) {
             aiosmtpd = std::make_unique<AiosmtpdPeer>(dir / "mail");
             ASSERT_NE(aiosmtpd->port(), 0) << aiosmtpd->error();
             configure = mailSettings(aiosmtpd->server());
         },
         [] {}, [] {},
         [&](const std::string& daily) {
             std::vector<std::string> subjects;
             for (int n = 1; n <= aiosmtpd->count(); ++n) {
                 subjects.push_back(aiosmtpd->mail(n)->header("Subject").at(0));
             }
             EXPECT_GE(subjects.size(), 3u);
             EXPECT_EQ(std::count_if(subjects.begin(), subjects.end(),
                                     [](const std::string& s) { return s.find(": stalled ") != std::string::npos; }),
                       3);
             EXPECT_EQ(daily.find("log target"), std::string::npos) << daily;
         }},
    };

    for (const Stall& stall : stalls) {
        SCOPED_TRACE(stall.name);
        UtcZone zone;
        TempDir dir;
        DatagramReceiver syslog(dir / "log.sock");
        ScopedEnv socket("ZV_SYSLOG_SOCKET", syslog.path().string());
        // A deadline short enough that the trickle cannot finish a mail.
        DeliverySettings settings(dir.path(), "MailTimeout=3\nDrainSeconds=120\n");
        std::function<void(CConfiguration&)> configure;
        stall.prepare(dir, configure);
        if (testing::Test::HasFatalFailure()) return;
        std::string daily;
        {
            auto host = std::make_unique<LoggingHost>(configure);
            host->core->StartApp();
            // Neither target is the daily file: the notices go to the one in
            // the default folder.
            const std::filesystem::path file = std::filesystem::path(CConfiguration::DefaultLogLocation()) /
                                               (host->context->GetInstanceId() + "-2023-11-14.log");
            stall.stall();
            // The events are raised on a thread of their own, each a second
            // later by the core's clock; the test waits until they are all
            // raised while the peer is still stalled.
            std::promise<void> raised;
            auto done = raised.get_future();
            std::thread raiser([&] {
                for (int i = 1; i <= 3; ++i) {
                    host->clock.Advance(std::chrono::seconds(1));
                    host->core->LogEvent(3, 5, "", "stalled " + std::to_string(i));
                }
                raised.set_value();
            });
            const bool free = done.wait_for(kRowsLimit) == std::future_status::ready;
            stall.release();
            raiser.join();
            EXPECT_TRUE(free) << "raising waited for the stalled peer";
            // The core's end lets every target deliver what it holds.
            host->core.reset();
            daily = std::filesystem::exists(file) ? readText(file) : std::string();
        }
        stall.check(daily);
        sources.reset();
        pg.reset();
        smtp.reset();
        aiosmtpd.reset();
    }
}

// A station logging into the events table of a PostgreSQL server of its
// own, with the system log on a socket of the test and the [LogDelivery]
// settings given; frozen once the start's own events are in.
struct FrozenDatabase {
    explicit FrozenDatabase(const std::string& delivery) : settings(dir.path(), delivery) {}

    // Starts the station and freezes the server; false (with a failure) when
    // either does not happen.
    bool Start()
    {
        if (!server.started() ||
            server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first != 0) {
            ADD_FAILURE() << "no PostgreSQL server with the events table";
            return false;
        }
        sources.emplace(dir.path(), dir / "unused.db", &server);
        host.emplace(DatabaseSettings("zvpostgres", server.user(), server.password()));
        host->core->StartApp();
        daily = std::filesystem::path(CConfiguration::DefaultLogLocation()) /
                (host->context->GetInstanceId() + "-2023-11-14.log");
        // The start's own events are in before the database stops.
        if (AwaitOutput([&] { return server.psql("SELECT count(*) > 2 FROM events"); }, "t\n") != "t\n" ||
            !server.freeze()) {
            ADD_FAILURE() << "the start's events did not reach the database, or it did not freeze";
            return false;
        }
        return true;
    }

    UtcZone zone;
    TempDir dir;
    DatagramReceiver syslog{dir / "log.sock"};
    ScopedEnv socket{"ZV_SYSLOG_SOCKET", syslog.path().string()};
    DeliverySettings settings;
    PostgresServer server{dir / "pg"};
    std::optional<OdbcSources> sources;
    std::optional<LoggingHost> host;
    std::filesystem::path daily;
};

// A queue of three in front of a frozen database: the events beyond it are
// counted, the daily file and the system log say so at once, and the count
// when the database is back; the three queued arrive in order.
TEST(LogDelivery, WhatTheQueueCannotHoldIsCountedInTheDailyFileAndTheSystemLog)
{
    FrozenDatabase db("QueueLimit=3\n");
    ASSERT_TRUE(db.Start());
    PostgresServer& server = db.server;
    LoggingHost& host = *db.host;
    DatagramReceiver& syslog = db.syslog;
    const std::filesystem::path& daily = db.daily;
    for (int i = 1; i <= 10; ++i) {
        host.core->LogEvent(2, 6, "", "burst " + std::to_string(i));
    }
    // Told at once, while the database is still frozen.
    const std::string lost = MsgText(11037, {"database"});
    EXPECT_NE(readText(daily).find("[WARNING] [" + Msg(10147) + "]\r\nMessage: " + lost), std::string::npos)
        << readText(daily);
    bool toldSyslog = false;
    while (auto datagram = syslog.take()) {
        toldSyslog = toldSyslog || datagram->find(lost) != std::string::npos;
    }
    EXPECT_TRUE(toldSyslog);
    ASSERT_TRUE(server.thaw());
    const std::string rows = "burst 1\nburst 2\nburst 3\n";
    EXPECT_EQ(AwaitOutput([&] { return server.psql("SELECT msg FROM events WHERE moduleid = 6 ORDER BY id"); }, rows),
              rows);
    // The next event that goes in brings the count.
    host.core->LogEvent(2, 6, "", "after the thaw");
    const std::string count = MsgText(11038, {7, "database"});
    const auto end = std::chrono::steady_clock::now() + kRowsLimit;
    while (readText(daily).find(count) == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(readText(daily).find(count), std::string::npos) << readText(daily);
}

// A database that stays frozen past the drain time: the core's end does not
// wait for it longer, and counts what it could not deliver.
TEST(LogDelivery, AStopGivesUpAfterTheDrainTimeAndCountsWhatIsLeft)
{
    FrozenDatabase db("DrainSeconds=1\n");
    ASSERT_TRUE(db.Start());
    PostgresServer& server = db.server;
    LoggingHost& host = *db.host;
    const std::filesystem::path& daily = db.daily;
    for (int i = 1; i <= 4; ++i) {
        host.core->LogEvent(2, 6, "", "held " + std::to_string(i));
    }
    std::promise<void> ended;
    auto done = ended.get_future();
    std::thread stopper([&] {
        host.core.reset();
        ended.set_value();
    });
    const bool free = done.wait_for(kRowsLimit) == std::future_status::ready;
    ASSERT_TRUE(server.thaw());
    stopper.join();
    EXPECT_TRUE(free) << "the stop waited for the frozen database";
    // The four events and the closing one of the core's end.
    EXPECT_NE(readText(daily).find(MsgText(11038, {5, "database"})), std::string::npos) << readText(daily);
}

// --- e-mail ---------------------------------------------------------------------------

std::function<void(CConfiguration&)> MailSettings(const std::string& server, int loggerKind,
                                                  const std::string& replyTo = "station@example.org")
{
    return [=](CConfiguration& c) {
        // The software store: no card-reader errors among the mails.
        c.SetCSPMode(Zorvalis::Configuration::kCspStore);
        c.SetLoggerTypeId(loggerKind);
        c.SetEmailThreshold(2);
        auto account = std::make_unique<CEmailAccountDescriptor>();
        account->SetServer(server);
        account->SetRecipient("ops@example.org");
        account->SetReplyto(replyTo);
        c.SetEmailAccount(std::move(account));
    };
}

TEST(EmailLog, AWarningAtThresholdTwoIsMailedOnceAndInformationNever)
{
    // The configured kind may be the e-mail target itself: still one mail.
    for (const int kind : {Zorvalis::Configuration::kLoggerEmail, Zorvalis::Configuration::kLoggerFile}) {
        SCOPED_TRACE(kind);
        UtcZone zone;
        TempDir dir;
        AiosmtpdPeer peer(dir / "mail");
        ASSERT_NE(peer.port(), 0) << peer.error();
        LoggingHost host(MailSettings(peer.server(), kind));
        host.core->StartApp();
        host.core->LogEvent(1, 1, "/in/a.pdf", "only information");
        host.core->LogEvent(2, 3, "/in/Bericht für Jürgen.pdf", "Prüfung: Größe\nüberschritten");
        const auto mail = peer.mail(1);
        // Whatever else would arrive is on its way by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(mail);
        EXPECT_EQ(peer.count(), 1) << peer.mail(2)->first("body");
        EXPECT_EQ(mail->first("mail_from"), "station@example.org");
        EXPECT_EQ(mail->all("rcpt_to"), std::vector<std::string>{"ops@example.org"});
        EXPECT_EQ(mail->header("From"), std::vector<std::string>{"station@example.org"});
        EXPECT_EQ(mail->header("To"), std::vector<std::string>{"ops@example.org"});
        EXPECT_EQ(mail->header("Subject"),
                  std::vector<std::string>{host.context->GetInstanceId() + ": Prüfung: Größe\\nüberschritten"});
        EXPECT_EQ(mail->header("Date"), std::vector<std::string>{"Tue, 14 Nov 2023 22:13:20 +0000"});
        EXPECT_EQ(mail->first("body"), "Event: 14.11.2023 22:13:20 [WARNING] [" + Msg(10159) +
                                           "]\r\nFile: /in/Bericht für Jürgen.pdf\r\n"
                                           "Message: Prüfung: Größe\\nüberschritten\r\n\r\n");
    }
}

TEST(EmailLog, AnEventWithoutFileStillHasItsFileLine)
{
    UtcZone zone;
    TempDir dir;
    AiosmtpdPeer peer(dir / "mail");
    ASSERT_NE(peer.port(), 0) << peer.error();
    LoggingHost host(MailSettings(peer.server(), Zorvalis::Configuration::kLoggerFile));
    CEmailLogger target;
    target.Initialize(host.core.get());
    ASSERT_TRUE(target.IsActive());
    target.LogEvent(1, 99, "", "plain");
    const auto mail = peer.mail(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->first("body"), "Event: 14.11.2023 22:13:20 [INFORMATION] [UNKNOWN]\r\nFile: \r\nMessage: plain\r\n\r\n");
}

TEST(EmailLog, AnIncompleteAccountNeverSends)
{
    TempDir dir;
    AiosmtpdPeer peer(dir / "mail");
    ASSERT_NE(peer.port(), 0) << peer.error();
    LoggingHost host(MailSettings(peer.server(), Zorvalis::Configuration::kLoggerFile, ""));
    CEmailLogger target;
    target.Initialize(host.core.get());
    EXPECT_FALSE(target.IsActive());
    target.LogEvent(4, 1, "", "not mailed");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.count(), 0);
}

} // namespace
