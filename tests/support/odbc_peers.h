#pragma once
// The database peers of the tests: a PostgreSQL server of the test's own
// (tests/support/postgres.sh) and unixODBC data sources that name it and an
// SQLite file, from the test's own odbc.ini (ODBCINI) and a copy of the
// drivers' file tests/support/odbc/odbcinst.ini in the test's folder
// (ODBCSYSINI). Needs ZV_SOURCE_DIR (every test program of zv_add_gtest has
// it).

#include "test_util.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// A PostgreSQL server for the life of the object: superuser "zvtest" with
// a password holding ";", "'" and "\" (TCP logons), trusted on its socket
// (psql). halt() and start() stop and start it again on the same port.
class PostgresServer {
public:
    explicit PostgresServer(std::filesystem::path dir) : dir_(std::move(dir)) { started_ = start(); }
    ~PostgresServer() { script("stop"); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool started() const { return started_; }
    bool start() { return script("start"); }
    bool halt() { return script("halt"); }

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
        const auto [status, output] = runCommand("bash " ZV_SOURCE_DIR "/tests/support/postgres.sh " + command +
                                                 " " + shellQuote(dir_.string()) + " 2>&1");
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

// The data sources "zvsqlite" (the SQLite file `sqliteFile`) and, with a
// server, "zvpostgres" (its database "postgres" over TCP), for the life of
// the object.
class OdbcSources {
public:
    OdbcSources(const std::filesystem::path& dir, const std::filesystem::path& sqliteFile,
                const PostgresServer* postgres = nullptr)
        : ini_(dir / "odbc.ini"),
          sysIni_("ODBCSYSINI", dir.string()),
          userIni_("ODBCINI", ini_.string())
    {
        // SQLite's driver loads unixODBC's ini library for each connection
        // and unloads it again, with the entries it read still allocated;
        // kept loaded, the leak checker can name it (tests/support/lsan.supp).
        static void* const iniLibrary = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
        (void)iniLibrary;
        // unixODBC may write beside the drivers' file: a copy in the test's
        // folder keeps the source tree clean.
        std::filesystem::copy_file(ZV_SOURCE_DIR "/tests/support/odbc/odbcinst.ini", dir / "odbcinst.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream out(ini_);
        out << "[zvsqlite]\nDriver=SQLite3\nDatabase=" << sqliteFile.string() << "\nTimeout=5000\n\n";
        if (postgres != nullptr) {
            out << "[zvpostgres]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=" << postgres->port()
                << "\nDatabase=postgres\nSSLmode=disable\n";
        }
    }

private:
    std::filesystem::path ini_;
    ScopedEnv sysIni_;
    ScopedEnv userIni_;
};

} // namespace zv::test
