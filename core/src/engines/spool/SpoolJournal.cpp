/*
 * Keeps the record of each task's steps as a text file of short lines and, in step with it, as a
 * map of open entries. Open locks the file, replays its complete lines through Apply and rewrites
 * it when anything in it is superfluous. Afterwards each step goes through Append, which writes
 * and syncs the line before the same Apply changes the map, so memory holds what a replay would
 * give. One mutex covers the descriptor and the map; Append and Apply expect it to be held.
 */
#include "engines/spool/SpoolJournal.h"

#include <peltoapiext/FileHash.h>

#include <zvplatform/files.h>
#include <zvplatform/hex.h>

#include <zvtrace/trace.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include <zvplatform/layout.h>

namespace Zorvalis::Engines {

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.SpoolJournal");
    return logger;
}

constexpr int kFileSha256 = 2;

// The inverse of HexEncode, in either letter case: "2F" gives 2 * 16 + 15 = 47, the character "/".
// An odd length or a foreign character gives nullopt, and Apply then drops the whole line.
std::optional<std::string> HexDecode(const std::string& text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

// Paths are encoded because a journal line is split at blanks and ended by a line feed, and a file
// name may contain both.
std::string HexEncode(const std::string& bytes)
{
    return zv::platform::hexEncode(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// A digest in the journal: "-" for a file without one (empty or unreadable).
std::string DigestField(const std::string& digest) { return digest.empty() ? "-" : digest; }
// An empty digest means recorded but without a value, which differs from the nullopt of a digest
// never recorded.
std::string DigestValue(const std::string& field) { return field == "-" ? std::string() : field; }

} // namespace

std::filesystem::path SpoolJournal::FileFor(const std::string& instanceId)
{
    std::string name = instanceId.empty() ? std::string("default") : instanceId;
    for (char& c : name) {
        // A dot is kept except in first place, so ".." becomes "_." and "a/b" becomes "a_b". The
        // address comparison tells the first character from a later equal one.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && &c != &name.front());
        if (!plain) {
            c = '_';
        }
    }
    return zv::platform::xdgStateHome() / "halvorn" / "zorvalis" / (name + ".journal");
}

std::string SpoolJournal::Digest(const std::string& file)
{
    return peltoapi::hash::CFileHash().getHashString(file, kFileSha256);
}

bool SpoolJournal::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return fd_.valid();
}

// Replays one line, given without its line feed, into the map. A line that does not parse changes
// nothing.
void SpoolJournal::Apply(const std::string& line)
{
    std::istringstream in(line);
    std::string kind;
    long long task = 0;
    if (!(in >> kind >> task)) {
        return;
    }
    if (kind == "B") {
        std::string digest, path;
        if (!(in >> digest >> path)) {
            return;
        }
        auto decoded = HexDecode(path);
        if (!decoded) {
            return;
        }
        Entry& entry = entries_[task];
        // A second B for the same task starts afresh: claim, result and status of the earlier
        // round are dropped.
        entry = Entry{};
        entry.task = task;
        entry.path = *decoded;
        entry.before = DigestValue(digest);
    } else if (kind == "C") {
        // C, K and R only add to an existing entry. The count comes first because operator[] would
        // create an empty one.
        if (entries_.count(task) != 0) {
            Entry& entry = entries_[task];
            entry.claimed = true;
            long long transaction = 0;
            // The transaction is optional: "C 7" marks the claim alone, "C 7 1234" also stores
            // 1234.
            if (in >> transaction) {
                entry.claimTransaction = transaction;
            }
        }
    } else if (kind == "K") {
        if (entries_.count(task) != 0) {
            entries_[task].committed = true;
        }
    } else if (kind == "R") {
        std::string digest;
        if (in >> digest && entries_.count(task) != 0) {
            entries_[task].result = DigestValue(digest);
        }
    } else if (kind == "S") {
        int status = 0;
        if (in >> status) {
            // Unlike C, K and R, a status may create its entry, so an outcome can be recorded for
            // a task that has no B line.
            Entry& entry = entries_[task];
            entry.task = task;
            entry.status = status;
        }
    } else if (kind == "D") {
        entries_.erase(task);
    }
}

bool SpoolJournal::Open(const std::filesystem::path& file, std::string* error)
{
    std::lock_guard lock(mutex_);
    auto fail = [&](const std::string& what) {
        // The message is built before the descriptor is reset, since closing it could change
        // errno.
        if (error != nullptr) {
            *error = what + " " + file.string() + ": " + std::strerror(errno);
        }
        fd_.reset();
        return false;
    };
    // Closes a journal opened earlier and so gives up its lock. An flock belongs to the open file,
    // so reopening the same path would otherwise collide with this object's own lock.
    fd_.reset();
    entries_.clear();
    file_ = file;
    std::error_code ignored;
    // Errors are ignored here because a folder that cannot be used shows when the file is opened.
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ignored);
    // O_APPEND puts each write at the end, O_NOFOLLOW refuses a symbolic link as the file, and
    // O_CLOEXEC keeps a started program from inheriting the descriptor and with it the lock.
    fd_.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd_) {
        return fail("cannot open the journal");
    }
    // Locked before reading, so that the text is not taken while another holder still appends.
    // LOCK_NB fails at once instead of waiting.
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        return fail("another station holds the journal");
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        // The length read so far is the offset, so an interrupted call is repeated at the same
        // place.
        const ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail("cannot read the journal");
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // A line without its line feed was torn by a crash: the step it
    // announced was not taken.
    std::size_t begin = 0;
    // For example "B 7 - 2F", "S 7 3" and a torn "D 7" leave task 7 open with status 3; with its
    // line feed the D would have closed it.
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        Apply(text.substr(begin, end - begin));
    }

    // The open entries, rewritten into the same (locked) file.
    std::string compact;
    for (const auto& [task, entry] : entries_) {
        // B must be written first: on the next replay it resets the entry, and C, K and R are
        // ignored without it. An entry made by S alone has no digest and gets no B.
        if (entry.before) {
            compact += "B " + std::to_string(task) + " " + DigestField(*entry.before) + " " + HexEncode(entry.path) + "\n";
        }
        if (entry.claimed) {
            compact += "C " + std::to_string(task) +
                       (entry.claimTransaction ? " " + std::to_string(*entry.claimTransaction) : std::string()) + "\n";
        }
        if (entry.committed) {
            compact += "K " + std::to_string(task) + "\n";
        }
        if (entry.result) {
            compact += "R " + std::to_string(task) + " " + DigestField(*entry.result) + "\n";
        }
        if (entry.status != 0) {
            compact += "S " + std::to_string(task) + " " + std::to_string(entry.status) + "\n";
        }
    }
    // A torn tail also makes the texts differ and is removed here; the next appended line would
    // otherwise be joined to it.
    if (compact != text) {
        // Replaced whole, never cut and written in place: a kill on the way
        // leaves the old journal, whose open entries are the same.
        zv::platform::AtomicWriter writer;
        if (!writer.open(file, zv::platform::FileMode::exact(0600)) || !writer.append(compact) || !writer.commit()) {
            if (error != nullptr) {
                *error = "cannot rewrite the journal ";
                *error += file.string();
                *error += ": ";
                *error += writer.error();
            }
            fd_.reset();
            return false;
        }
        // The lock held is the replaced file's: the journal is the new one.
        zv::platform::UniqueFd replaced(::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
        if (!replaced) {
            return fail("cannot open the journal");
        }
        // The new file is not locked until here. If another station got to it first, the call
        // fails and the journal stays closed.
        const bool locked = ::flock(replaced.get(), LOCK_EX | LOCK_NB) == 0;
        fd_ = std::move(replaced);
        if (!locked) {
            return fail("another station holds the journal");
        }
    }
    ZV_TRACE_DEBUG(Logger(), "journal " << file.string() << " holds " << entries_.size() << " open entries");
    return true;
}

bool SpoolJournal::Append(const std::string& line)
{
    if (!fd_) {
        return false;
    }
    const std::string text = line + "\n";
    // The map changes only after the sync succeeded, so Find and Entries never show a step that
    // did not reach the disk.
    if (!zv::platform::writeAll(fd_.get(), text.data(), text.size()) || ::fdatasync(fd_.get()) != 0) {
        ZV_TRACE_ERROR(Logger(), "cannot write the journal " << file_.string() << ": " << std::strerror(errno));
        return false;
    }
    Apply(line);
    return true;
}

bool SpoolJournal::Begin(long long task, const std::string& path, const std::string& digest)
{
    std::lock_guard lock(mutex_);
    // The path comes last, and "-" stands in for an empty digest so that the fields keep their
    // places.
    return Append("B " + std::to_string(task) + " " + DigestField(digest) + " " + HexEncode(path));
}

bool SpoolJournal::Claimed(long long task, std::optional<long long> transaction)
{
    std::lock_guard lock(mutex_);
    std::string line = "C " + std::to_string(task);
    if (transaction) {
        line += ' ';
        line += std::to_string(*transaction);
    }
    return Append(line);
}

bool SpoolJournal::Committed(long long task)
{
    std::lock_guard lock(mutex_);
    return Append("K " + std::to_string(task));
}

bool SpoolJournal::Result(long long task, const std::string& digest)
{
    std::lock_guard lock(mutex_);
    return Append("R " + std::to_string(task) + " " + DigestField(digest));
}

bool SpoolJournal::Outcome(long long task, int status)
{
    std::lock_guard lock(mutex_);
    return Append("S " + std::to_string(task) + " " + std::to_string(status));
}

// Removes the entry from memory at once; the task's lines stay in the file until the next Open
// compacts it.
bool SpoolJournal::Done(long long task)
{
    std::lock_guard lock(mutex_);
    return Append("D " + std::to_string(task));
}

std::optional<SpoolJournal::Entry> SpoolJournal::Find(long long task) const
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(task);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // A copy, so the caller can use it after the lock is released.
    return found->second;
}

// A snapshot in ascending task order. The caller can close entries with Done while walking it,
// without disturbing the list or meeting the lock.
std::vector<SpoolJournal::Entry> SpoolJournal::Entries() const
{
    std::lock_guard lock(mutex_);
    std::vector<Entry> list;
    for (const auto& [task, entry] : entries_) {
        list.push_back(entry);
    }
    return list;
}

} // namespace Zorvalis::Engines
