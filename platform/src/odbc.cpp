/*
 * Runs SQL over ODBC through function pointers that processApi() fills once for the whole process.
 * Handles build on each other, environment, then connection, then statement, and each is owned by
 * a HandlePtr that frees it. makeEnvironment() checks that the load worked, so it has to come
 * before any other use of api(). A Connection keeps its environment and connection handle between
 * calls, while execute() allocates a statement each time, binds the values, runs it and reads the
 * rows back as text. Failed driver calls go through diagnostics(), which also finds out whether
 * the connection is lost.
 */
#include "zvplatform/odbc.h"

#include "detail.h"
#include "zvplatform/dynlib.h"
#include "zvplatform/protection.h"

#include <openssl/crypto.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace zv::platform::odbc {
namespace {

// unixODBC's driver manager is loaded when it is first needed (a connection
// opened, the data sources listed), not with the program: most programs
// that link the platform never open a database, and binding the driver
// manager (and libltdl, which it brings) would cost each of their starts.
// Only the functions below are called; the build links nothing against
// libodbc.
struct Api {
    // decltype takes only the type from the ODBC headers and does not evaluate its operand, so
    // naming the functions here creates no link reference to them.
    decltype(&SQLAllocHandle) allocHandle = nullptr;
    decltype(&SQLBindParameter) bindParameter = nullptr;
    decltype(&SQLConnect) connect = nullptr;
    decltype(&SQLDataSources) dataSources = nullptr;
    decltype(&SQLDisconnect) disconnect = nullptr;
    decltype(&SQLDriverConnect) driverConnect = nullptr;
    decltype(&SQLEndTran) endTran = nullptr;
    decltype(&SQLExecute) execute = nullptr;
    decltype(&SQLFetch) fetch = nullptr;
    decltype(&SQLFreeHandle) freeHandle = nullptr;
    decltype(&SQLGetConnectAttr) getConnectAttr = nullptr;
    decltype(&SQLGetData) getData = nullptr;
    decltype(&SQLGetDiagRec) getDiagRec = nullptr;
    decltype(&SQLGetInfo) getInfo = nullptr;
    decltype(&SQLNumResultCols) numResultCols = nullptr;
    decltype(&SQLPrepare) prepare = nullptr;
    decltype(&SQLRowCount) rowCount = nullptr;
    decltype(&SQLSetConnectAttr) setConnectAttr = nullptr;
    decltype(&SQLSetEnvAttr) setEnvAttr = nullptr;
    decltype(&SQLSetStmtAttr) setStmtAttr = nullptr;
};

// The driver manager from `file` into `library`, with every function of
// `api` bound; the error text when not.
std::string bindApi(const std::filesystem::path& file, DynamicLibrary& library, Api& api)
{
    std::string error = openLibrary(library, "the ODBC driver manager", file);
    if (!error.empty()) return error;
    // The same error string goes through each of these calls; anything in it at the end makes the
    // whole load count as failed, even if most functions were bound.
    bindFunction(library, "the ODBC driver manager", "SQLAllocHandle", api.allocHandle, error);
    bindFunction(library, "the ODBC driver manager", "SQLBindParameter", api.bindParameter, error);
    bindFunction(library, "the ODBC driver manager", "SQLConnect", api.connect, error);
    bindFunction(library, "the ODBC driver manager", "SQLDataSources", api.dataSources, error);
    bindFunction(library, "the ODBC driver manager", "SQLDisconnect", api.disconnect, error);
    bindFunction(library, "the ODBC driver manager", "SQLDriverConnect", api.driverConnect, error);
    bindFunction(library, "the ODBC driver manager", "SQLEndTran", api.endTran, error);
    bindFunction(library, "the ODBC driver manager", "SQLExecute", api.execute, error);
    bindFunction(library, "the ODBC driver manager", "SQLFetch", api.fetch, error);
    bindFunction(library, "the ODBC driver manager", "SQLFreeHandle", api.freeHandle, error);
    bindFunction(library, "the ODBC driver manager", "SQLGetConnectAttr", api.getConnectAttr, error);
    bindFunction(library, "the ODBC driver manager", "SQLGetData", api.getData, error);
    bindFunction(library, "the ODBC driver manager", "SQLGetDiagRec", api.getDiagRec, error);
    bindFunction(library, "the ODBC driver manager", "SQLGetInfo", api.getInfo, error);
    bindFunction(library, "the ODBC driver manager", "SQLNumResultCols", api.numResultCols, error);
    bindFunction(library, "the ODBC driver manager", "SQLPrepare", api.prepare, error);
    bindFunction(library, "the ODBC driver manager", "SQLRowCount", api.rowCount, error);
    bindFunction(library, "the ODBC driver manager", "SQLSetConnectAttr", api.setConnectAttr, error);
    bindFunction(library, "the ODBC driver manager", "SQLSetEnvAttr", api.setEnvAttr, error);
    bindFunction(library, "the ODBC driver manager", "SQLSetStmtAttr", api.setStmtAttr, error);
    return error;
}

struct LoadedApi {
    Api api;
    std::string error; // empty when the driver manager is ready
    // Never unloaded: the drivers it loaded stay loaded (they may keep
    // handlers and threads of their own), and so does it.
    const DynamicLibrary* library = nullptr;
};

// The process's driver manager, loaded by the first call: from `file`,
// which only the first call's argument decides (the one the build was made
// against, unless a test asks for another before anything else).
const LoadedApi& processApi(const std::filesystem::path& file = ZV_LIBODBC_FILE)
{
    // The static is initialised once, even when several threads arrive together. A failed load is
    // kept as well: later calls get the same error and no second attempt is made.
    static const LoadedApi loaded = [&file] {
        LoadedApi load;
        auto* library = new DynamicLibrary();
        load.library = library;
        load.error = bindApi(file, *library, load.api);
        return load;
    }();
    return loaded;
}

// The functions of the driver manager; only called where a handle of it
// exists, which makeEnvironment() hands out only once it is loaded.
const Api& api()
{
    return processApi().api;
}

// The deleter calls into the driver manager, so handles may be freed as late as the end of the
// process only because the library is never unloaded.
template <SQLSMALLINT Type>
struct FreeHandle {
    void operator()(SQLHANDLE handle) const noexcept { api().freeHandle(Type, handle); }
};
// SQLHANDLE is a void pointer, so this is a unique_ptr to void, which works because it brings its
// own deleter. The handle type is part of the pointer type, so a connection handle cannot be freed
// as a statement.
template <SQLSMALLINT Type>
using HandlePtr = std::unique_ptr<std::remove_pointer_t<SQLHANDLE>, FreeHandle<Type>>;

// The caller's text in a buffer of its own (the ODBC calls take non-const
// pointers), wiped when done, for the password.
class WipedBuffer {
public:
    // The added NUL gives even an empty text one byte, so data() has something to point at. The
    // callers pass the length of the text without it.
    explicit WipedBuffer(std::string_view text) : bytes_(text.begin(), text.end()) { bytes_.push_back('\0'); }
    // A plain memset right before the memory is freed could be dropped by the optimizer;
    // OPENSSL_cleanse is made not to be.
    ~WipedBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    SQLCHAR* data() { return reinterpret_cast<SQLCHAR*>(bytes_.data()); }

private:
    std::vector<char> bytes_;
};

// Many ODBC calls take lengths as a signed 16-bit SQLSMALLINT, 32767 at most. Without this test
// the casts at the calls would change the value: 40000 would arrive as -25536.
bool fitsSmall(std::string_view text)
{
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max());
}

// Replaces each occurrence of the secret: with "abc", the text "pwd=abc;" becomes "pwd=***;".
void blankOut(std::string& text, std::string_view secret)
{
    // An empty secret is found at every position, so the loop below would insert stars without
    // end.
    if (secret.empty()) {
        return;
    }
    // The search goes on behind the three stars, so a secret that itself consists of stars is not
    // found again in its own replacement.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
}

// The diagnostic records of a handle, one "SQLSTATE: text" line each; `lost`
// becomes true for a state of class 08 (connection exception), `timedOut`
// for HYT00 and HYT01 (a time-out ran out) and 57014 (the server cancelled
// the statement: PostgreSQL's driver has the server keep the time-out).
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle, bool* lost, std::string_view secret = {},
                        bool* timedOut = nullptr)
{
    std::string text;
    // Records count from 1; the first call that does not succeed, normally with SQL_NO_DATA, ends
    // the list.
    for (SQLSMALLINT record = 1;; ++record) {
        // Five characters of SQLSTATE and a NUL.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLCHAR> message(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = api().getDiagRec(type, handle, record, state, &native, message.data(),
                                        static_cast<SQLSMALLINT>(message.size()), &length);
        // A message that did not fit is fetched again with room for all of it: a `length` of 1500
        // does not fit into 1024, so the buffer grows to 1501 with the NUL.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            rc = api().getDiagRec(type, handle, record, state, &native, message.data(),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        const std::string stateText(reinterpret_cast<const char*>(state));
        if (lost != nullptr && stateText.rfind("08", 0) == 0) {
            *lost = true;
        }
        if (timedOut != nullptr && (stateText == "HYT00" || stateText == "HYT01" || stateText == "57014")) {
            *timedOut = true;
        }
        if (!text.empty()) {
            text += '\n';
        }
        text += stateText + ": " + std::string(reinterpret_cast<const char*>(message.data()));
    }
    // Done on the joined text, so that the message of every record is covered.
    blankOut(text, secret);
    return text.empty() ? "no diagnostics from the driver" : text;
}

// An environment for ODBC 3 behaviour, the driver manager loaded first;
// null with `text` on failure.
HandlePtr<SQL_HANDLE_ENV> makeEnvironment(std::string& text)
{
    if (const LoadedApi& loaded = processApi(); !loaded.error.empty()) {
        text = loaded.error;
        return {};
    }
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api().allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw))) {
        text = "cannot allocate an ODBC environment";
        return {};
    }
    // Owned from here on, so the failure path below frees it too. The text is built before that,
    // while the handle still exists.
    HandlePtr<SQL_HANDLE_ENV> env(raw);
    // The version has to be set before a connection is allocated or the data sources are listed on
    // this environment; the driver manager refuses those calls otherwise.
    if (!SQL_SUCCEEDED(api().setEnvAttr(raw, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        text = diagnostics(SQL_HANDLE_ENV, raw, nullptr);
        return {};
    }
    return env;
}

// Reads up to the first NUL, so the buffer must hold one.
std::string cString(const std::vector<SQLCHAR>& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()));
}

} // namespace

// Walks the user's data sources first and the system's second. On a failure `error` is set, but
// the sources found up to then are still returned.
std::vector<DataSource> listDataSources(std::string* error)
{
    std::vector<DataSource> sources;
    std::string text;
    auto env = makeEnvironment(text);
    if (!env) {
        if (error != nullptr) {
            *error = text;
        }
        return sources;
    }
    for (const bool system : {false, true}) {
        // The first call of each round picks the list and starts it over; after a success
        // SQL_FETCH_NEXT continues in the same list.
        SQLUSMALLINT direction = system ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST_USER;
        for (;;) {
            std::vector<SQLCHAR> name(SQL_MAX_DSN_LENGTH + 1);
            std::vector<SQLCHAR> description(1024);
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT descriptionLength = 0;
            const SQLRETURN rc =
                api().dataSources(env.get(), direction, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLength,
                                  description.data(), static_cast<SQLSMALLINT>(description.size()), &descriptionLength);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                if (error != nullptr) {
                    *error = diagnostics(SQL_HANDLE_ENV, env.get(), nullptr);
                }
                // Leaves only the inner loop: after an error among the user's sources, the
                // system's are still tried.
                break;
            }
            direction = SQL_FETCH_NEXT;
            DataSource source{cString(name), cString(description), system};
            // The user's entries are already in the list, so one of them hides a system entry of
            // the same name. The comparison is exact, case included.
            const bool hidden = std::any_of(sources.begin(), sources.end(),
                                            [&](const DataSource& other) { return other.name == source.name; });
            if (!hidden) {
                sources.push_back(std::move(source));
            }
        }
    }
    return sources;
}

// Connects once with the given string, takes the completed string that comes back and disconnects
// again. `secret` is blanked out of error texts, not out of the result, which may hold the
// password and belongs to the caller.
std::optional<std::string> completeConnectString(std::string_view connectString, std::string* error,
                                                 std::string_view secret, const ConnectOptions& options)
{
    auto fail = [&](std::string text) -> std::optional<std::string> {
        if (error != nullptr) {
            blankOut(text, secret);
            *error = std::move(text);
        }
        return std::nullopt;
    };
    if (!fitsSmall(connectString)) {
        return fail("connect string too long");
    }
    std::string text;
    auto env = makeEnvironment(text);
    if (!env) {
        return fail(text);
    }
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api().allocHandle(SQL_HANDLE_DBC, env.get(), &raw))) {
        return fail(diagnostics(SQL_HANDLE_ENV, env.get(), nullptr));
    }
    HandlePtr<SQL_HANDLE_DBC> dbc(raw);
    // Must be set before the connection is made to have an effect on it. With 0 the driver keeps
    // its own default.
    if (options.loginTimeoutSeconds > 0) {
        api().setConnectAttr(raw, SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)), 0);
    }
    WipedBuffer in(connectString);
    // The completed string may hold the password: wiped like the input.
    std::string completed(4096, '\0');
    SQLSMALLINT completedLength = 0;
    // Without a window and with SQL_DRIVER_NOPROMPT no dialog can ask for what the string lacks;
    // the call fails instead.
    const SQLRETURN rc =
        api().driverConnect(raw, nullptr, in.data(), static_cast<SQLSMALLINT>(connectString.size()),
                            reinterpret_cast<SQLCHAR*>(completed.data()), static_cast<SQLSMALLINT>(completed.size()),
                            &completedLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        wipe(completed);
        return fail(diagnostics(SQL_HANDLE_DBC, raw, nullptr, secret));
    }
    // The connection has served its purpose. It must be closed before `dbc` goes out of scope, as
    // a handle that is still connected cannot be freed.
    api().disconnect(raw);
    // The reported length is that of the full string, even when it was cut to fit the buffer. With
    // 4096 bytes and a NUL among them, 4095 characters are the most that fit.
    if (completedLength < 0 || static_cast<std::size_t>(completedLength) >= completed.size()) {
        wipe(completed);
        return fail("the completed connect string does not fit");
    }
    std::string result(completed.data(), static_cast<std::size_t>(completedLength));
    wipe(completed);
    return result;
}

// What a Connection owns. `env` stands before `dbc` because members are destroyed in reverse
// order, and an environment can be freed only after its connections.
struct Connection::Handles {
    HandlePtr<SQL_HANDLE_ENV> env;
    HandlePtr<SQL_HANDLE_DBC> dbc;
    // True from a successful open() until disconnect(). Losing the connection does not clear it,
    // so isOpen() and isLost() can both be true.
    bool connected = false;
    // What the latest failed driver call said about the connection; a successful execute() sets it
    // back to false.
    bool lost = false;
    // Kept from open(), since the limit belongs to a statement and each execute() makes a new one.
    // 0 sets no limit.
    unsigned queryTimeoutSeconds = 0;

    void disconnect()
    {
        if (connected) {
            // A transaction left open is given up first: a driver may refuse
            // to disconnect with one open and keep the connection (and the
            // database's locks) alive.
            api().endTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK);
            api().disconnect(dbc.get());
            connected = false;
        }
        // Also reached when the connection was never made, to free a handle that was only
        // allocated. The environment stays.
        dbc.reset();
    }
    ~Handles() { disconnect(); }

    // After a failed call: whether the connection itself is gone.
    bool connectionDead()
    {
        // A driver that does not know this attribute makes the call fail, which counts as not
        // dead.
        SQLUINTEGER dead = SQL_CD_FALSE;
        return dbc && SQL_SUCCEEDED(api().getConnectAttr(dbc.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
               dead == SQL_CD_TRUE;
    }
};

Connection::Connection() : handles_(std::make_unique<Handles>()) {}
// Defaulted here and not in the class, because destroying or moving the pointer needs the complete
// Handles.
Connection::~Connection() = default;
// A moved-from Connection has no Handles left, so it may only be assigned to or destroyed.
// Assigning over an open one disconnects it through ~Handles().
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

bool Connection::open(std::string_view dsn, std::string_view user, std::string_view password, std::string* error,
                      const ConnectOptions& options)
{
    // Drops an earlier connection first, rolling back what it left open, even if the new attempt
    // then fails.
    close();
    auto fail = [&](std::string text) {
        if (error != nullptr) {
            blankOut(text, password);
            *error = std::move(text);
        }
        // The texts passed in are built before this runs, so the diagnostics are read while the
        // handle still exists.
        handles_->dbc.reset();
        return false;
    };
    if (!fitsSmall(dsn) || !fitsSmall(user) || !fitsSmall(password)) {
        return fail("data source name, user or password too long");
    }
    // The environment outlives close() and serves later calls of open(); only the connection
    // handle is made anew.
    if (!handles_->env) {
        std::string text;
        handles_->env = makeEnvironment(text);
        if (!handles_->env) {
            return fail(std::move(text));
        }
    }
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api().allocHandle(SQL_HANDLE_DBC, handles_->env.get(), &dbc))) {
        return fail(diagnostics(SQL_HANDLE_ENV, handles_->env.get(), nullptr));
    }
    handles_->dbc.reset(dbc);
    // Only counts when set before the connect call below.
    if (options.loginTimeoutSeconds > 0) {
        api().setConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)), 0);
    }
    // Each buffer must live until connect() has returned, so they are named variables and not
    // temporaries in the call.
    WipedBuffer dsnText(dsn);
    WipedBuffer userText(user);
    WipedBuffer passwordText(password);
    const SQLRETURN rc = api().connect(dbc, dsnText.data(), static_cast<SQLSMALLINT>(dsn.size()), userText.data(),
                                       static_cast<SQLSMALLINT>(user.size()), passwordText.data(),
                                       static_cast<SQLSMALLINT>(password.size()));
    if (!SQL_SUCCEEDED(rc)) {
        return fail(diagnostics(SQL_HANDLE_DBC, dbc, nullptr, password));
    }
    handles_->connected = true;
    handles_->lost = false;
    handles_->queryTimeoutSeconds = options.queryTimeoutSeconds;
    return true;
}

// Clears the lost mark too, and does nothing more when there is no connection. open() may be
// called again afterwards.
void Connection::close()
{
    handles_->disconnect();
    handles_->lost = false;
}

bool Connection::isOpen() const
{
    return handles_->connected;
}

bool Connection::isLost() const
{
    return handles_->lost;
}

namespace {

// A call on the connection handle as a Result: ok, or the diagnostics with
// the connection's state.
template <typename Call>
Result connectionCall(bool connected, SQLHANDLE dbc, bool& lost, Call call)
{
    Result result;
    if (!connected) {
        // Reported as lost in the result, while the stored mark, `lost`, is left as it was.
        result.lost = true;
        result.error = "not connected";
        return result;
    }
    if (!SQL_SUCCEEDED(call())) {
        result.error = diagnostics(SQL_HANDLE_DBC, dbc, &result.lost);
        // The latest failure decides: one without a state of class 08 sets the mark to false.
        lost = result.lost;
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

// With autocommit off, what execute() changes stays pending until commit() or rollback(); closing
// the connection rolls it back.
Result Connection::setAutocommit(bool on)
{
    // May be null when not connected; connectionCall() then returns before it runs the lambda.
    SQLHANDLE dbc = handles_->dbc.get();
    return connectionCall(handles_->connected, dbc, handles_->lost, [&] {
        // The value itself travels in the pointer argument, not the address of a variable, so
        // nothing has to outlive the call.
        const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        return api().setConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER);
    });
}

Result Connection::commit()
{
    SQLHANDLE dbc = handles_->dbc.get();
    return connectionCall(handles_->connected, dbc, handles_->lost,
                          [&] { return api().endTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); });
}

Result Connection::rollback()
{
    SQLHANDLE dbc = handles_->dbc.get();
    return connectionCall(handles_->connected, dbc, handles_->lost,
                          [&] { return api().endTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); });
}

// Asks the driver for the name of the database product; empty when not connected or when the
// driver does not answer. A name beyond 255 characters is cut.
std::string Connection::databaseSystem()
{
    if (!handles_->connected) {
        return {};
    }
    std::vector<SQLCHAR> name(256);
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(api().getInfo(handles_->dbc.get(), SQL_DBMS_NAME, name.data(),
                                     static_cast<SQLSMALLINT>(name.size()), &length))) {
        return {};
    }
    return cString(name);
}

// Prepares the statement, binds one value to each parameter marker in order, runs it and collects
// the rows. On a failure in the middle of fetching, the rows read so far stay in the result, but
// `ok` is not set.
Result Connection::execute(std::string_view sql, const std::vector<Value>& values)
{
    Result result;
    if (!handles_->connected) {
        result.lost = true;
        result.error = "not connected";
        return result;
    }
    auto fail = [&](SQLSMALLINT type, SQLHANDLE handle) {
        // Must come before connectionDead(): another call on the same handle discards its
        // diagnostic records.
        result.error = diagnostics(type, handle, &result.lost, {}, &result.timedOut);
        if (result.timedOut || handles_->connectionDead()) {
            // A statement that ran out of time may have left the connection
            // in the middle of a reply: it is not used again.
            result.lost = true;
        }
        handles_->lost = result.lost;
        return result;
    };

    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api().allocHandle(SQL_HANDLE_STMT, handles_->dbc.get(), &raw))) {
        return fail(SQL_HANDLE_DBC, handles_->dbc.get());
    }
    // Declared after the connection checks and local to the call, so every return below frees the
    // statement while the connection still stands.
    HandlePtr<SQL_HANDLE_STMT> statement(raw);
    if (handles_->queryTimeoutSeconds > 0) {
        api().setStmtAttr(raw, SQL_ATTR_QUERY_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(handles_->queryTimeoutSeconds)), 0);
    }
    // The length goes to the driver as an SQLINTEGER. This failure concerns the text alone and
    // leaves the mark for a lost connection untouched.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max())) {
        result.error = "statement too long";
        return result;
    }
    std::string sqlText(sql);
    if (!SQL_SUCCEEDED(
            api().prepare(raw, reinterpret_cast<SQLCHAR*>(sqlText.data()), static_cast<SQLINTEGER>(sqlText.size())))) {
        return fail(SQL_HANDLE_STMT, raw);
    }

    // The bound buffers live until the statement has run.
    std::vector<SQLLEN> indicators(values.size());
    // Sized in full before the first binding: the driver keeps the addresses of the elements, and
    // a vector that grew would move them.
    std::vector<std::int64_t> integers(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // ODBC counts parameters from 1, so values[0] belongs to the first marker.
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_SUCCESS;
        if (const auto* text = std::get_if<std::string>(&values[i])) {
            indicators[i] = static_cast<SQLLEN>(text->size());
            // Texts of up to 4000 bytes go as VARCHAR, longer ones as LONGVARCHAR: 4000 is still
            // the former, 4001 the latter.
            const SQLSMALLINT sqlType = text->size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
            // Binds the caller's string itself, without a copy; the const_cast is possible because
            // an input parameter is only read. The indicator carries the length, so a NUL inside
            // the text does not end it. An empty text still declares a column size of 1, not 0.
            rc = api().bindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
                                     std::max<SQLULEN>(text->size(), 1), 0, const_cast<char*>(text->data()),
                                     indicators[i], &indicators[i]);
        } else if (const auto* integer = std::get_if<std::int64_t>(&values[i])) {
            // Copied out of the variant so that its address comes from the buffer that lives until
            // execution. The indicator only has to differ from SQL_NULL_DATA, as a 64-bit integer
            // has a fixed size.
            integers[i] = *integer;
            indicators[i] = 0;
            rc = api().bindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &integers[i], 0,
                                     &indicators[i]);
        } else {
            // The indicator alone makes the value NULL, so there is no buffer; the type and the
            // size of 1 are given because the call wants some.
            indicators[i] = SQL_NULL_DATA;
            rc = api().bindParameter(raw, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                                     &indicators[i]);
        }
        if (!SQL_SUCCEEDED(rc)) {
            return fail(SQL_HANDLE_STMT, raw);
        }
    }

    const SQLRETURN executed = api().execute(raw);
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that touched no row, which is no
    // error.
    if (!SQL_SUCCEEDED(executed) && executed != SQL_NO_DATA) {
        return fail(SQL_HANDLE_STMT, raw);
    }
    // Stays -1 where the driver cannot tell the number, as is common for a SELECT.
    SQLLEN count = -1;
    if (SQL_SUCCEEDED(api().rowCount(raw, &count))) {
        result.rowCount = count;
    }
    SQLSMALLINT columns = 0;
    // A statement without a result set has 0 columns; fetching from it would be an error.
    if (SQL_SUCCEEDED(api().numResultCols(raw, &columns)) && columns > 0) {
        for (;;) {
            const SQLRETURN fetched = api().fetch(raw);
            if (fetched == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(fetched)) {
                return fail(SQL_HANDLE_STMT, raw);
            }
            // Added only after the fetch succeeded, so the end of the data leaves no empty row
            // behind.
            auto& row = result.rows.emplace_back();
            for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
                // Starts as an empty text, not as NULL, so a column of length 0 comes out as "".
                std::optional<std::string> value = std::string();
                char buffer[4096];
                // Reads a column in pieces, as text whatever its type. 10000 bytes take three
                // calls: `length` is 10000, then 5905, then 1810, the bytes still left before each
                // call, and 4095, 4095 and 1810 of them are appended.
                for (;;) {
                    SQLLEN length = 0;
                    const SQLRETURN rc = api().getData(raw, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
                    // Reached when the call before returned SQL_SUCCESS_WITH_INFO although it had
                    // already delivered the last piece.
                    if (rc == SQL_NO_DATA) {
                        break;
                    }
                    if (!SQL_SUCCEEDED(rc)) {
                        return fail(SQL_HANDLE_STMT, raw);
                    }
                    // Has to be tested before the length is used as a size, since SQL_NULL_DATA is
                    // negative.
                    if (length == SQL_NULL_DATA) {
                        value.reset();
                        break;
                    }
                    // When the rest does not fit, or its size is unknown (SQL_NO_TOTAL), the
                    // driver has filled the buffer and put a NUL into its last byte, so one byte
                    // less than its size is data.
                    const std::size_t got = length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof buffer)
                                                ? sizeof buffer - 1
                                                : static_cast<std::size_t>(length);
                    value->append(buffer, got);
                    // Plain success means that this was the last piece; a piece that was cut comes
                    // with SQL_SUCCESS_WITH_INFO and the loop goes on.
                    if (rc == SQL_SUCCESS) {
                        break;
                    }
                }
                row.push_back(std::move(value));
            }
        }
    }
    result.ok = true;
    handles_->lost = false;
    return result;
}

} // namespace zv::platform::odbc

namespace zv::platform::detail {

// Forces the load and returns its error, empty when the driver manager is ready. `file` counts
// only if nothing has used ODBC before; afterwards the outcome of the first load comes back.
std::string loadOdbc(const std::filesystem::path& file)
{
    return odbc::processApi(file).error;
}

} // namespace zv::platform::detail
