#pragma once
// The one ODBC wrapper of the system (unixODBC): a connection to a data
// source by name, user and password (SQLConnect: no connect text is ever
// built from them), statements with bound parameters only, results read as
// text, and the driver's diagnostics as text that never holds the password.
//
// For choosing a data source: the data sources the driver manager knows,
// and a connection by connect string that never prompts, which gives the
// connect string the driver completed.
//
// A connection that the server or the network dropped is reported as lost
// (Result::lost, isLost()); the caller opens it again with its settings.
// One Connection is used by one thread at a time.
//
// Statements commit one by one (autocommit) unless the caller turns that
// off: then they form one transaction until commit() or rollback() ends it,
// and the next statement begins the next one. A transaction that a closed,
// lost or killed connection leaves open is never committed: the database
// rolls it back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zv::platform::odbc {

// A parameter: NULL, text (bound as SQL_C_CHAR, the bytes as given) or an
// integer (bound as SQL_C_SBIGINT).
using Value = std::variant<std::monostate, std::string, std::int64_t>;

struct Result {
    bool ok = false;
    // The connection itself is gone (SQLSTATE class 08, or the driver says
    // the connection is dead): the caller may open it again.
    bool lost = false;
    // The statement ran out of its query time-out (SQLSTATE HYT00 or
    // HYT01, or 57014 when the server cancelled it): it did not end in time
    // and was not carried out. The connection is left in
    // an unknown state, so it counts as lost as well.
    bool timedOut = false;
    // Rows the statement changed, -1 when the driver does not tell.
    long long rowCount = -1;
    // For queries: every row, every column as text (nullopt for NULL).
    std::vector<std::vector<std::optional<std::string>>> rows;
    // The diagnostics ("SQLSTATE: text", one per line) when not ok.
    std::string error;
};

struct ConnectOptions {
    // Seconds the login may take (SQL_ATTR_LOGIN_TIMEOUT); 0 the driver's.
    unsigned loginTimeoutSeconds = 10;
    // Seconds each statement may take (SQL_ATTR_QUERY_TIMEOUT); 0 none. A
    // driver that cannot keep it runs the statement without one.
    unsigned queryTimeoutSeconds = 30;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // A moved-from connection may only be destroyed or assigned to.
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;

    // Connects to the data source `dsn` with `user` and `password`, closing
    // a connection held before. False with `error` (the diagnostics, with
    // any occurrence of the password blanked out) on failure. The password
    // is kept only for the call, in a buffer wiped afterwards.
    bool open(std::string_view dsn, std::string_view user, std::string_view password,
              std::string* error = nullptr, const ConnectOptions& options = {});
    void close();
    bool isOpen() const;
    // The last statement found the connection lost (see Result::lost).
    bool isLost() const;

    // Prepares `sql` with one "?" per value and executes it with the values
    // bound. A statement without result set leaves rows empty; a query's
    // rows are read whole.
    Result execute(std::string_view sql, const std::vector<Value>& values = {});

    // SQL_ATTR_AUTOCOMMIT on or off; turning it on commits an open
    // transaction (ODBC's rule), so a caller that gave up rolls back first.
    Result setAutocommit(bool on);
    // Ends the open transaction (SQLEndTran). A commit that fails with the
    // connection lost may or may not have reached the database.
    Result commit();
    Result rollback();

    // The database system as the driver names it (SQL_DBMS_NAME:
    // "PostgreSQL", "SQLite"); empty when it does not tell or the
    // connection is not open.
    std::string databaseSystem();

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// A data source as the driver manager lists it.
struct DataSource {
    std::string name;
    // The description of its driver.
    std::string description;
    // Listed among the system data sources (else the user's).
    bool system = false;
};

// The user data sources, then the system ones that no user data source of
// the same name hides (the driver manager looks a name up in this order).
// Empty with `error` when the driver manager cannot be asked.
std::vector<DataSource> listDataSources(std::string* error = nullptr);

// Connects with `connectString` (SQLDriverConnect with SQL_DRIVER_NOPROMPT:
// a driver that needs more than it is given fails instead of asking) and
// closes the connection again; the connect string the driver completed, or
// nullopt with `error` (any occurrence of `secret` blanked out). The buffers
// that held either string are wiped.
std::optional<std::string> completeConnectString(std::string_view connectString, std::string* error = nullptr,
                                                 std::string_view secret = {}, const ConnectOptions& options = {});

} // namespace zv::platform::odbc
