#pragma once
// A lock beside a spool database file, for what the database itself cannot
// lock without a table of its own: an flock on "<database>.zorvalis-<name>.lock"
// in the database's folder. SQLite locks the database with fcntl locks on
// the database and its -wal/-shm files; an flock on a file of another name
// meets none of them. The lock file is made when missing and never removed
// (a removed lock file could be locked by two processes at once: one on the
// old file, one on a new one); the lock ends with the descriptor, so a
// killed station leaves none.

#include <zvplatform/unique_fd.h>

#include <filesystem>
#include <string>

namespace Zorvalis::Engines {

class SpoolLockFile {
public:
    enum class Outcome { Taken, HeldElsewhere, Failed };

    // The lock file of `name` (letters, digits, "-") beside `database`.
    static std::filesystem::path FileFor(const std::filesystem::path& database, const std::string& name);

    // Opens `file` (made readable for all when missing, so that stations
    // under other accounts can lock it too) and locks it, exclusive or
    // shared; an exclusive lock never waits, a shared one waits for an
    // exclusive holder (held only for moments). Failed with `error`.
    Outcome Lock(const std::filesystem::path& file, bool shared, std::string* error);
    // A shared lock made exclusive while no other process holds it (true),
    // or left shared (false).
    bool TryExclusive();
    // Back to shared after TryExclusive.
    void Share();
    bool Held() const { return fd_.valid(); }
    const std::filesystem::path& File() const { return file_; }

private:
    zv::platform::UniqueFd fd_;
    std::filesystem::path file_;
};

} // namespace Zorvalis::Engines
