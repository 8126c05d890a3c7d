#pragma once
// The journal of a spool engine: what it did to the tasks of a spool
// database, kept on disk so that no task is ever signed twice, neither when
// the status update fails nor when the process is killed between signing
// and the update.
//
// One file per instance ($XDG_STATE_HOME/halvorn/zorvalis/<instance>.journal),
// appended to one line at a time, each line fsynced before the step it
// announces:
//   B <task> <digest> <path>   the task is about to be signed; the file's
//                              SHA-256 before
//   C <task> [<transaction>]   the claim of the task is made in the
//                              database but not yet committed (an engine
//                              that claims tasks there), with the id of its
//                              transaction where the database tells one
//   K <task>                   the claim is committed: the task is this
//                              station's
//   R <task> <digest>          the signed result, about to replace the file
//   S <task> <status>          the status to write into the database
//   D <task>                   the status is written; the entry is closed
// (digests as hexadecimal text, the path hex-encoded). A task with an open
// entry is never signed again. Open() reads what an earlier run left,
// ignores a torn last line and rewrites the file with the open entries
// only. The file is locked while a journal holds it, so that two stations
// with one instance id cannot share it.
//
// Thread-safe.

#include <zvplatform/unique_fd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Zorvalis::Engines {

class SpoolJournal {
public:
    struct Entry {
        long long task = 0;
        // The document as signed (every link resolved).
        std::string path;
        // Its SHA-256 before signing and that of the signed result;
        // nullopt when not recorded.
        std::optional<std::string> before;
        std::optional<std::string> result;
        // The database claim was made after Begin (C), and committed (K).
        bool claimed = false;
        bool committed = false;
        // The claim's transaction, where the database tells it.
        std::optional<long long> claimTransaction;
        // The status to write; 0 while none is decided.
        int status = 0;
    };

    SpoolJournal() = default;
    SpoolJournal(const SpoolJournal&) = delete;
    SpoolJournal& operator=(const SpoolJournal&) = delete;

    // The journal file of the instance `instanceId`: characters other than
    // letters, digits, ".", "-" and "_" become "_", so that the id cannot
    // name another folder.
    static std::filesystem::path FileFor(const std::string& instanceId);

    // Reads and takes over `file` (made with its folder, owner only, when
    // missing). False with `error` when it cannot be read, written or
    // locked.
    bool Open(const std::filesystem::path& file, std::string* error);
    bool IsOpen() const;

    // Each returns false when the line could not be made durable; the
    // caller must then not take the step the line announces.
    bool Begin(long long task, const std::string& path, const std::string& digest);
    bool Claimed(long long task, std::optional<long long> transaction = std::nullopt);
    bool Committed(long long task);
    bool Result(long long task, const std::string& digest);
    bool Outcome(long long task, int status);
    bool Done(long long task);

    std::optional<Entry> Find(long long task) const;
    std::vector<Entry> Entries() const;

    // SHA-256 of a file as upper-case hexadecimal text; empty when it
    // cannot be read (or is empty).
    static std::string Digest(const std::string& file);

private:
    bool Append(const std::string& line);
    void Apply(const std::string& line);

    mutable std::mutex mutex_;
    zv::platform::UniqueFd fd_;
    std::filesystem::path file_;
    std::map<long long, Entry> entries_;
};

} // namespace Zorvalis::Engines
