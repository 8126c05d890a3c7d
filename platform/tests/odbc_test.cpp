// The ODBC wrapper through unixODBC with SQLite's and PostgreSQL's drivers;
// what arrived is read back with sqlite3 and psql.

#include <zvplatform/odbc.h>

#include "detail.h"

#include "odbc_peers.h"
#include "test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace odbc = zv::platform::odbc;
using zv::test::runCommand;
using zv::test::shellQuote;

namespace {

// The five placeholders are filled in this order by insertAll and checkTransactions; the values
// are bound and do not become part of the SQL text.
const std::string kInsert =
    "INSERT INTO events (tstamp, moduleid, severityid, msg, \"file\") VALUES (?, ?, ?, ?, ?)";

// Texts a statement built from them would break or change.
const std::vector<std::string> kTexts = {
    "it's the signer's certificate",
    R"(C:\Temp\new\table.pdf)",
    "100% done_ %s %d",
    "Grüße aus Köln",
    "two\r\nlines; DROP TABLE events; --",
    "",
};

// Hex keeps line breaks and non-ASCII bytes from upsetting the comparison of one line per row. The
// digits are upper case to match SQLite's hex() and the upper(encode(...)) of the PostgreSQL
// query.
std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative, and without the cast the shift
        // would give an index before the array. With it the byte gives 12 and 3, so "C3".
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

// One line per row: "tstamp|moduleid|severityid|HEX(msg)|HEX(file)".
std::string expectedRows(std::size_t first = 0)
{
    std::string rows;
    for (std::size_t i = first; i < kTexts.size(); ++i) {
        // For i = 0 this gives "2024.03.05 14:07:00|1|0|", the hex of the first text, "|" and
        // nothing more, as the last text is empty. The formulas must stay the same as in
        // insertAll. The single digit for the seconds allows at most ten texts.
        rows += "2024.03.05 14:07:0" + std::to_string(i) + "|" + std::to_string(i + 1) + "|" +
                std::to_string(i % 5) + "|" + hexOf(kTexts[i]) + "|" + hexOf(kTexts[kTexts.size() - 1 - i]) + "\n";
    }
    return rows;
}

// Inserts the rows that expectedRows describes for the same `first`. A failed ASSERT leaves only
// this function; the caller goes on, and its comparison of the rows then fails as well.
void insertAll(odbc::Connection& connection, std::size_t first = 0)
{
    for (std::size_t i = first; i < kTexts.size(); ++i) {
        // The severity is bound as text and the module number as an integer, so the insert also
        // shows that a text is accepted for a number column.
        const auto result = connection.execute(
            kInsert, {std::string("2024.03.05 14:07:0" + std::to_string(i)), static_cast<std::int64_t>(i + 1),
                      std::to_string(i % 5), kTexts[i], kTexts[kTexts.size() - 1 - i]});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.rowCount, 1);
    }
}

// Returns the error text in place of the count when the query fails, so a comparison with a number
// fails and shows the reason.
std::string countOf(odbc::Connection& connection)
{
    const auto counted = connection.execute("SELECT count(*) FROM events");
    return counted.ok && !counted.rows.empty() ? counted.rows.front().front().value_or("") : counted.error;
}

// With autocommit off a change is seen by another connection only once
// committed; one rolled back, or left open by a connection that closes, is
// never seen; with autocommit on again each statement commits alone.
void checkTransactions(const char* dsn, const std::string& user, const std::string& password, const char* system)
{
    // Two connections are needed, because a writer sees its own uncommitted changes; only the
    // reader can tell what has been committed.
    odbc::Connection writer;
    odbc::Connection reader;
    std::string error;
    ASSERT_TRUE(writer.open(dsn, user, password, &error)) << error;
    ASSERT_TRUE(reader.open(dsn, user, password, &error)) << error;
    EXPECT_EQ(writer.databaseSystem(), system);
    auto insert = [&](const std::string& text) {
        const auto result = writer.execute(kInsert, {std::string("2024.03.05 14:07:00"), std::int64_t{1},
                                                     std::int64_t{1}, text, std::string()});
        EXPECT_TRUE(result.ok) << result.error;
    };

    ASSERT_TRUE(writer.setAutocommit(false).ok);
    insert("rolled back");
    // The reader must get an answer while the writer's transaction is open: a query that was
    // blocked and failed would give an error text here instead of "0".
    EXPECT_EQ(countOf(reader), "0");
    ASSERT_TRUE(writer.rollback().ok);
    insert("committed");
    EXPECT_EQ(countOf(reader), "0");
    ASSERT_TRUE(writer.commit().ok);
    EXPECT_EQ(countOf(reader), "1");
    insert("left open");
    // The connection closes with an insert pending. The count has to stay at 1, so closing must
    // not commit.
    writer.close();
    EXPECT_EQ(countOf(reader), "1");

    // Autocommit was off when this object was closed, yet the next insert is visible without a
    // commit: opening again starts with autocommit on.
    ASSERT_TRUE(writer.open(dsn, user, password, &error)) << error;
    insert("autocommit");
    EXPECT_EQ(countOf(reader), "2");
    ASSERT_TRUE(writer.setAutocommit(false).ok);
    // Switching off and on again with nothing in between must leave no transaction open, or the
    // next insert would stay invisible and the count at 2.
    ASSERT_TRUE(writer.setAutocommit(true).ok);
    insert("autocommit again");
    EXPECT_EQ(countOf(reader), "3");

    writer.close();
    // On a closed connection a commit reports failure, and the name of the database system is
    // empty again.
    EXPECT_FALSE(writer.commit().ok);
    EXPECT_EQ(writer.databaseSystem(), "");
}

// A fresh SQLite event database at `database`, made from the shipped script.
void MakeEventsDatabase(const std::filesystem::path& database)
{
    // The redirection adds the tool's error messages to the captured output, which the assertion
    // prints. As that assertion ends only this function, tests call it within
    // ASSERT_NO_FATAL_FAILURE.
    const auto created = runCommand("sqlite3 -batch " + shellQuote(database.string()) + " < " ZV_SOURCE_DIR
                                    "/resources/sql/events-sqlite.sql 2>&1");
    ASSERT_EQ(created.first, 0) << created.second;
}

// Runs `steps` in a process of its own that has not touched ODBC yet (the
// test program started again for this test alone), whatever ran before in
// this one; expects what they print to contain `expected`.
void inProcessOfItsOwn(const std::function<std::string()>& steps, const std::string& expected)
{
    // The "fast" style only forks, and the child would inherit the libraries this process has
    // already mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The steps report through stderr, as that is the output a death test compares. It takes
    // `expected` as a regular expression to be found there, so special characters in it count as
    // such.
    EXPECT_EXIT(
        {
            std::string said;
            {
                said = steps();
            }
            std::fputs(said.c_str(), stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), expected);
}

} // namespace

// A program that links the platform maps the driver manager (and the
// libraries it brings) only when it first opens a database.
TEST(OdbcDriverManager, IsLoadedByTheFirstOpen)
{
    inProcessOfItsOwn(
        [] {
            // Looked up before anything else, so that neither the database tool nor the data
            // source setup can have an influence on the first answer.
            std::string said = std::string("at start: ") + (zv::test::libraryMapped("/libodbc.so") ? "loaded" : "not loaded");
            zv::test::TempDir dir;
            const auto database = dir / "events.db";
            MakeEventsDatabase(database);
            zv::test::OdbcSources sources(dir.path(), database);
            odbc::Connection connection;
            // A statement on a connection that was never opened is refused without loading the
            // driver manager, which the lookup after it confirms.
            said += std::string(", unopened: ") + (connection.execute("SELECT 1").ok ? "ran" : "refused");
            said += std::string(", before the open: ") + (zv::test::libraryMapped("/libodbc.so") ? "loaded" : "not loaded");
            std::string error;
            said += std::string(", open: ") + (connection.open("zvsqlite", "", "", &error) ? "ok" : error);
            said += std::string(", after it: ") + (zv::test::libraryMapped("/libodbc.so") ? "loaded" : "not loaded");
            // The count of 0 comes from the empty table the script made, so the library is not
            // just mapped but serves queries.
            said += ", count: " + countOf(connection);
            return said;
        },
        "at start: not loaded, unopened: refused, before the open: not loaded, open: ok, after it: loaded, count: 0");
}

// A driver manager that cannot be loaded, or lacks a function the wrapper
// calls, makes every call that needs it fail with the reason, and the
// process goes on.
TEST(OdbcDriverManager, OneThatCannotServeFailsTheOpenWithTheReason)
{
    // A library without the driver manager's functions: libcrypto, which
    // the process has loaded anyway.
    Dl_info crypto{};
    // dladdr fills in the path of the library that holds the function. The check also protects the
    // table below, which builds a std::string from that path and could not do so from a null
    // pointer.
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&EVP_sha256), &crypto), 0);
    struct Case {
        std::string file;
        std::string error;
    };
    // The errors are patterns, as they become part of the regular expression. [^,]* covers the
    // loader's own wording but stops at the comma that separates two steps, and [^ ]* allows for
    // any folder and version suffix around the library's name.
    const Case cases[] = {
        {"/nonexistent/libodbc.so.2",
         "the ODBC driver manager cannot be loaded from /nonexistent/libodbc.so.2: [^,]*No such file or directory"},
        {crypto.dli_fname, "the ODBC driver manager at [^ ]*libcrypto[^ ]* has no function SQLAllocHandle"},
    };
    // Each case needs a process of its own, since the outcome of the first load holds for the
    // whole process.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        inProcessOfItsOwn(
            [&c] {
                // Has to come before the open, which would otherwise load the regular driver
                // manager first and fix that outcome.
                std::string said = "load: " + zv::platform::detail::loadOdbc(c.file);
                zv::test::TempDir dir;
                zv::test::OdbcSources sources(dir.path(), dir / "events.db");
                odbc::Connection connection;
                std::string error;
                said += ", open: " + std::string(connection.open("zvsqlite", "", "", &error) ? "ok" : error);
                said += std::string(", open: ") + (connection.isOpen() ? "open" : "closed");
                // Emptied so that the reason printed after the number of sources comes from
                // listDataSources and not from the failed open.
                error.clear();
                said += ", listed: " + std::to_string(odbc::listDataSources(&error).size()) + " " + error;
                said += ", completed: " +
                        odbc::completeConnectString("DSN=zvsqlite", &error).value_or("none") + " " + error;
                // Loaded once per process: the first outcome stays.
                said += ", later load: " + zv::platform::detail::loadOdbc("/nonexistent/other/libodbc.so.2");
                return said;
            },
            "load: " + c.error + ", open: " + c.error + ", open: closed, listed: 0 " + c.error +
                ", completed: none " + c.error + ", later load: " + c.error);
    }
}

TEST(OdbcSqlite, TransactionsCommitOnlyWhenCommitted)
{
    zv::test::TempDir dir;
    const auto database = dir / "events.db";
    ASSERT_NO_FATAL_FAILURE(MakeEventsDatabase(database));
    zv::test::OdbcSources sources(dir.path(), database);
    checkTransactions("zvsqlite", "", "", "SQLite");
}

TEST(OdbcSqlite, BoundTextsArriveUnchanged)
{
    zv::test::TempDir dir;
    const auto database = dir / "events.db";
    ASSERT_NO_FATAL_FAILURE(MakeEventsDatabase(database));
    zv::test::OdbcSources sources(dir.path(), database);

    odbc::Connection connection;
    std::string error;
    ASSERT_TRUE(connection.open("zvsqlite", "", "", &error)) << error;
    insertAll(connection);

    // Read with the database's own tool, so a mistake the wrapper made both in writing and in
    // reading could not cancel itself out. Its "|" between columns is the separator expectedRows
    // uses.
    const auto read = runCommand("sqlite3 -batch " + shellQuote(database.string()) +
                                 " \"SELECT tstamp, moduleid, severityid, hex(msg), hex(file) FROM events ORDER BY id\"");
    ASSERT_EQ(read.first, 0);
    EXPECT_EQ(read.second, expectedRows());
    // DISTINCT reduces the result to one line only if all rows have the same types. The severity
    // was bound as text, so "integer" shows that the column's type converted it.
    const auto types = runCommand("sqlite3 -batch " + shellQuote(database.string()) +
                                  " \"SELECT DISTINCT typeof(tstamp), typeof(moduleid), typeof(severityid) FROM events\"");
    EXPECT_EQ(types.second, "text|integer|integer\n");

    // Queries with bound values, read as text; NULL stays apart from "".
    const auto rows = connection.execute("SELECT msg, NULL, ? FROM events WHERE moduleid = ? OR msg = ? ORDER BY id",
                                         {odbc::Value{}, std::int64_t{1}, kTexts[2]});
    ASSERT_TRUE(rows.ok) << rows.error;
    // Module number 1 selects the row with the first text, and the third text selects its own row;
    // ORDER BY id puts them in the order of insertion.
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.rows[0][0], kTexts[0]);
    EXPECT_EQ(rows.rows[1][0], kTexts[2]);
    // A NULL written in the SQL and one bound through an empty Value both come back without a
    // value, whereas an empty text would be a value of length 0.
    EXPECT_FALSE(rows.rows[0][1].has_value());
    EXPECT_FALSE(rows.rows[0][2].has_value());
    // Long enough to show whether a value is cut short on its way in or out.
    const std::string longText(10000, 'x');
    const auto echoed = connection.execute("SELECT ?", {longText});
    ASSERT_TRUE(echoed.ok) << echoed.error;
    EXPECT_EQ(echoed.rows.at(0).at(0), longText);

    // An error in the statement itself leaves the connection usable, so lost stays false, unlike
    // for a connection that is closed or broken.
    const auto broken = connection.execute("INSERT INTO nothing VALUES (?)", {std::string("x")});
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.lost);
    EXPECT_NE(broken.error.find("nothing"), std::string::npos) << broken.error;
}

TEST(OdbcSqlite, ClosedOrUnknownSources)
{
    zv::test::TempDir dir;
    zv::test::OdbcSources sources(dir.path(), dir / "events.db");
    odbc::Connection connection;
    // A connection that was never opened reports lost too, so lost alone does not tell that it
    // once worked.
    const auto notOpen = connection.execute("SELECT 1");
    EXPECT_FALSE(notOpen.ok);
    EXPECT_TRUE(notOpen.lost);
    std::string error;
    EXPECT_FALSE(connection.open("no-such-source", "user", "secret-pw", &error));
    EXPECT_FALSE(connection.isOpen());
    // IM002 is the ODBC state for a data source name that was not found. The message must give
    // that reason without repeating the password passed to open.
    EXPECT_NE(error.find("IM002"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret-pw"), std::string::npos) << error;
}

TEST(OdbcSqlite, ListedSourcesAndACompletedConnectString)
{
    zv::test::TempDir dir;
    zv::test::OdbcSources sources(dir.path(), dir / "events.db");
    // A user data source of its own in place of the test's odbc.ini.
    zv::test::ScopedEnv userIni("ODBCINI", (dir / "user.ini").string());
    zv::test::writeText(dir / "user.ini", "[mine]\nDriver=SQLite3\nDatabase=" + (dir / "mine.db").string() + "\n");
    std::string error;
    const auto listed = odbc::listDataSources(&error);
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_FALSE(listed.empty());
    // The user's own source comes first, and its description is the value of its Driver line.
    EXPECT_EQ(listed.front().name, "mine");
    EXPECT_EQ(listed.front().description, "SQLite3");
    EXPECT_FALSE(listed.front().system);
    // The sources after the first depend on the machine, so their number and names are left open;
    // they only have to be system sources with other names.
    for (std::size_t i = 1; i < listed.size(); ++i) {
        EXPECT_TRUE(listed[i].system) << listed[i].name;
        EXPECT_NE(listed[i].name, "mine");
    }

    const auto completed = odbc::completeConnectString("DSN=mine", &error);
    ASSERT_TRUE(completed.has_value()) << error;
    // rfind from position 0 finds the text only at the very start. The completed string keeps the
    // given DSN in front and adds the settings of its entry, such as the database file.
    EXPECT_EQ(completed->rfind("DSN=mine;", 0), 0u) << *completed;
    EXPECT_NE(completed->find("mine.db"), std::string::npos) << *completed;

    // The password is also passed on its own beside the string that contains it, and the error
    // must not show it.
    EXPECT_FALSE(odbc::completeConnectString("DSN=no-such-source;PWD=secret-pw", &error, "secret-pw"));
    EXPECT_NE(error.find("IM002"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret-pw"), std::string::npos) << error;
}

TEST(OdbcPostgres, PasswordsValuesAndARestartedServer)
{
    zv::test::TempDir dir;
    // Declared after dir, and so destroyed before the temporary folder its path lies in.
    zv::test::PostgresServer server(dir / "pg");
    ASSERT_TRUE(server.started());
    const auto created = server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql");
    ASSERT_EQ(created.first, 0) << created.second;
    zv::test::OdbcSources sources(dir.path(), dir / "unused.db", &server);
    const std::string password = server.password();
    // A semicolon separates the attributes of a connect string. Only a password that contains one
    // shows that open passes it on as a whole.
    ASSERT_NE(password.find(';'), std::string::npos);

    odbc::Connection connection;
    std::string error;
    // One added character makes the password wrong. As the real password is the beginning of the
    // one tried, the search below finds either of them in the message.
    EXPECT_FALSE(connection.open("zvpostgres", server.user(), password + "x", &error));
    EXPECT_NE(error.find("08001"), std::string::npos) << error;
    EXPECT_EQ(error.find(password), std::string::npos) << error;

    ASSERT_TRUE(connection.open("zvpostgres", server.user(), password, &error)) << error;
    insertAll(connection, 0);
    // convert_to gives the UTF-8 bytes whatever encoding the database uses, and upper matches the
    // digits of hexOf, so expectedRows serves for both databases.
    const std::string query =
        "SELECT tstamp, moduleid, severityid, upper(encode(convert_to(msg, 'UTF8'), 'hex')), "
        "upper(encode(convert_to(\"file\", 'UTF8'), 'hex')) FROM events ORDER BY id";
    auto read = server.psql(query);
    ASSERT_EQ(read.first, 0) << read.second;
    EXPECT_EQ(read.second, expectedRows());

    // The server goes away: the next statement finds the connection lost;
    // once the server is back, a connection opened again works.
    ASSERT_TRUE(server.halt());
    const auto failed = connection.execute(kInsert, {std::string("x"), std::int64_t{1}, std::int64_t{1},
                                                     std::string("lost"), std::string()});
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.lost) << failed.error;
    // The connection itself remembers the loss as well as the failed result, until it is opened
    // again.
    EXPECT_TRUE(connection.isLost());
    ASSERT_TRUE(server.start());
    // The same object is opened again without a close() before it, and that must clear the lost
    // state.
    ASSERT_TRUE(connection.open("zvpostgres", server.user(), password, &error)) << error;
    EXPECT_FALSE(connection.isLost());
    ASSERT_TRUE(connection.execute("DELETE FROM events").ok);
    // Starting at 2 gives a set of rows unlike the first one: it begins with second 02 and module
    // number 3, so rows from before the restart could not pass for these.
    insertAll(connection, 2);
    read = server.psql(query);
    ASSERT_EQ(read.first, 0) << read.second;
    EXPECT_EQ(read.second, expectedRows(2));
}

TEST(OdbcPostgres, TransactionsCommitOnlyWhenCommitted)
{
    zv::test::TempDir dir;
    zv::test::PostgresServer server(dir / "pg");
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first, 0);
    zv::test::OdbcSources sources(dir.path(), dir / "unused.db", &server);
    checkTransactions("zvpostgres", server.user(), server.password(), "PostgreSQL");
}

// A statement that runs past the query time-out ends with timedOut (and
// lost: the connection is not used again), and is not carried out; one
// within it runs.
TEST(OdbcPostgres, AStatementPastTheQueryTimeOutEnds)
{
    zv::test::TempDir dir;
    zv::test::PostgresServer server(dir / "pg");
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.psqlFile(ZV_SOURCE_DIR "/resources/sql/events-postgresql.sql").first, 0);
    zv::test::OdbcSources sources(dir.path(), dir / "unused.db", &server);
    odbc::ConnectOptions options;
    // The limit of one second lies well above the sleep of 0.1 seconds and far below that of 30,
    // so a slow machine changes neither outcome.
    options.queryTimeoutSeconds = 1;
    odbc::Connection connection;
    std::string error;
    ASSERT_TRUE(connection.open("zvpostgres", server.user(), server.password(), &error, options)) << error;
    ASSERT_TRUE(connection.execute("SELECT pg_sleep(0.1)").ok);
    // The row depends on the result of pg_sleep, so it can be inserted only after the 30 seconds;
    // a statement stopped before that leaves nothing behind.
    const auto slow = connection.execute(
        "INSERT INTO events (tstamp, moduleid, severityid, msg, \"file\") SELECT ?, 1, 1, 'slow', '' FROM pg_sleep(30)",
        {std::string("2023.11.14 22:13:20")});
    EXPECT_FALSE(slow.ok);
    EXPECT_TRUE(slow.timedOut) << slow.error;
    EXPECT_TRUE(slow.lost);
    EXPECT_TRUE(connection.isLost());
    ASSERT_TRUE(connection.open("zvpostgres", server.user(), server.password(), &error, options)) << error;
    // Counted through the new connection, as the old one is lost. The 0 shows that the server did
    // not carry out the insert after the time-out.
    EXPECT_EQ(connection.execute("SELECT count(*) FROM events").rows.at(0).at(0), "0");
}
