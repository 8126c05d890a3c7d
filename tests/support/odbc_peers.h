#pragma once
// The database peers of the tests: a PostgreSQL server of the test's own
// (tests/support/postgres.sh) and unixODBC data sources that name it and an
// SQLite file. Needs ZV_SOURCE_DIR (every test program of zv_add_gtest has
// it).
//
// unixODBC reads where odbc.ini and odbcinst.ini are (ODBCINI, ODBCSYSINI)
// once per process, so the data sources are the process's, not a test's:
// one folder per test program holds odbc.ini, a copy of the drivers' file
// tests/support/odbc/odbcinst.ini, and the link "zvsqlite.db" that each
// test points at its own SQLite file; "zvpostgres" names one port that
// every PostgreSQL server of the program listens on. Tests of one program
// may thus run in one process, one after the other.

#include "test_util.h"

#include <zvplatform/unique_fd.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace zv::test {

// Runs a shell command; its exit status (-1 when it could not run) and its
// standard output.
inline std::pair<int, std::string> runCommand(const std::string& command)
{
    std::pair<int, std::string> result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.second.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.first = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The process's ODBC folder (see the top); made at the first use.
class ProcessOdbc {
public:
    static ProcessOdbc& get()
    {
        static ProcessOdbc instance;
        return instance;
    }
    ~ProcessOdbc()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    ProcessOdbc(const ProcessOdbc&) = delete;
    ProcessOdbc& operator=(const ProcessOdbc&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path sqliteLink() const { return folder_ / "zvsqlite.db"; }
    // The port of "zvpostgres".
    const std::string& postgresPort() const { return port_; }

private:
    ProcessOdbc()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zvodbc-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no folder for the ODBC data sources");
        }
        folder_ = pattern;
        port_ = std::to_string(freePort());
        // SQLite's driver loads unixODBC's ini library for each connection
        // and unloads it again, with the entries it read still allocated;
        // kept loaded, the leak checker can name it (tests/support/lsan.supp).
        static void* const iniLibrary = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        (void)iniLibrary;
        // unixODBC may write beside the drivers' file: a copy keeps the
        // source tree clean.
        std::filesystem::copy_file(ZV_SOURCE_DIR "/tests/support/odbc/odbcinst.ini", folder_ / "odbcinst.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(folder_ / "odbc.ini")
            << "[zvsqlite]\nDriver=SQLite3\nDatabase=" << sqliteLink().string() << "\nTimeout=5000\n\n"
            << "[zvpostgres]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << port_
            << "\nDatabase=postgres\nSSLmode=disable\n";
        ::setenv("ODBCSYSINI", folder_.c_str(), 1);
        ::setenv("ODBCINI", (folder_ / "odbc.ini").c_str(), 1);
    }

    static int freePort()
    {
        const zv::platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int fd = socket.get();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        return port;
    }

    std::filesystem::path folder_;
    std::string port_;
};

// A PostgreSQL server for the life of the object: superuser "zvtest" with
// a password holding ";", "'" and "\" (TCP logons), trusted on its socket
// (psql). halt() and start() stop and start it again on the same port, the
// port of the process's "zvpostgres" (see ProcessOdbc). freeze() stops every
// process of the server with SIGSTOP (it accepts connections in the kernel
// and answers nothing), thaw() lets them go on.
class PostgresServer {
public:
    explicit PostgresServer(std::filesystem::path dir) : dir_(std::move(dir)) { started_ = start(); }
    ~PostgresServer() { script("stop"); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool started() const { return started_; }
    bool start() { return script("start"); }
    bool halt() { return script("halt"); }
    bool freeze() { return script("freeze"); }
    bool thaw() { return script("thaw"); }

    std::string port() const { return field("port"); }
    std::string socketDir() const { return field("socketdir"); }
    std::string user() const { return field("user"); }
    std::string password() const { return readText(dir_ / "password"); }

    // psql on the socket as the superuser: -At output of `sql`.
    std::pair<int, std::string> psql(const std::string& sql) const
    {
        return runCommand("psql -X -q -At -v ON_ERROR_STOP=1 -h " + shellQuote(socketDir()) + " -p " + port() +
                          " -U " + user() + " -d postgres -c " + shellQuote(sql) + " 2>&1");
    }
    std::pair<int, std::string> psqlFile(const std::filesystem::path& file) const
    {
        return runCommand("psql -X -q -At -v ON_ERROR_STOP=1 -h " + shellQuote(socketDir()) + " -p " + port() +
                          " -U " + user() + " -d postgres -f " + shellQuote(file.string()) + " 2>&1");
    }

private:
    bool script(const std::string& command)
    {
        const auto [status, output] =
            runCommand("ZV_PG_PORT=" + ProcessOdbc::get().postgresPort() + " bash " ZV_SOURCE_DIR
                       "/tests/support/postgres.sh " + command + " " + shellQuote(dir_.string()) + " 2>&1");
        if (status != 0) {
            ADD_FAILURE() << "postgres.sh " << command << ": " << output;
        }
        return status == 0;
    }
    std::string field(const std::string& name) const
    {
        std::string text = readText(dir_ / name);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    std::filesystem::path dir_;
    bool started_ = false;
};

// The data sources "zvsqlite" (the SQLite file `sqliteFile`) and "zvpostgres"
// (the database "postgres" of `postgres` over TCP), for the life of the
// object; one object at a time. `dir` is the test's folder (kept for the
// callers; the sources live in the process's folder).
class OdbcSources {
public:
    OdbcSources(const std::filesystem::path& dir, const std::filesystem::path& sqliteFile,
                const PostgresServer* postgres = nullptr)
        : link_(ProcessOdbc::get().sqliteLink())
    {
        (void)dir;
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        std::filesystem::create_symlink(std::filesystem::absolute(sqliteFile), link_);
        if (postgres != nullptr && postgres->port() != ProcessOdbc::get().postgresPort()) {
            ADD_FAILURE() << "the PostgreSQL server listens on " << postgres->port() << ", not on the port of "
                          << "zvpostgres, " << ProcessOdbc::get().postgresPort();
        }
    }
    ~OdbcSources()
    {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
    }
    OdbcSources(const OdbcSources&) = delete;
    OdbcSources& operator=(const OdbcSources&) = delete;

private:
    std::filesystem::path link_;
};

} // namespace zv::test
