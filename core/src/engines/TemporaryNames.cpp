/*
 * Names the temporary files written beside a final file and clears away those whose writer has
 * died. A name carries the instance tag and the process id, so WriterOf can read back who wrote
 * it. The removal functions walk a folder and hand candidates to RemoveIfLeftover, which deletes
 * only regular files of this instance whose process no longer runs.
 */
#include "engines/TemporaryNames.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace zv::engines {

namespace {

constexpr const char* kSuffix = ".processing";

// The dot is left out on purpose: WriterOf takes the last dot of the stem as the start of the tag,
// so a tag must not contain one.
bool Plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A process of that id runs (or runs under another user): its temporaries
// may still be written or renamed.
bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

bool RemoveIfLeftover(const std::filesystem::path& file, const std::string& instanceTag)
{
    const pid_t writer = WriterOf(file.filename().string(), instanceTag);
    // If the system has given a dead writer's id to a new process, the file stays until a later
    // call finds that id unused.
    if (writer == 0 || writer == ::getpid() || Running(writer)) {
        return false;
    }
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link with a matching name is left
    // alone.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        return false;
    }
    return std::filesystem::remove(file, error);
}

} // namespace

std::string InstanceTag(const std::string& instanceId)
{
    if (instanceId.empty()) {
        return "default";
    }
    std::string tag = instanceId;
    for (char& c : tag) {
        if (!Plain(c)) {
            c = '_';
        }
    }
    return tag;
}

std::string StationTag(const std::string& instanceId, pid_t pid)
{
    return InstanceTag(instanceId) + "-" + std::to_string(pid);
}

std::string TemporaryOf(const std::string& finalFile, const std::string& stationTag)
{
    return finalFile + "." + stationTag + kSuffix;
}

// Gives the process id in a temporary's name, or 0 when the name is not one of this instance:
// "a.pdf.default-4711.processing" with tag "default" gives 4711.
pid_t WriterOf(const std::string& name, const std::string& instanceTag)
{
    const std::string suffix = kSuffix;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const auto dot = stem.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return 0;
    }
    const std::string tag = stem.substr(dot + 1);
    const std::string prefix = instanceTag + "-";
    // Requiring more than the prefix guarantees at least one character for front() below.
    if (tag.size() <= prefix.size() || tag.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::string digits = tag.substr(prefix.size());
    // Nine digits fit a 32-bit id, and refusing a leading zero keeps 0 free to mean "no writer".
    if (digits.size() > 9 || digits.front() == '0') {
        return 0;
    }
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return static_cast<pid_t>(value);
}

int RemoveLeftovers(const std::string& folder, const std::string& instanceTag, bool recursive)
{
    int removed = 0;
    std::error_code error;
    if (!recursive) {
        // An error ends the walk without throwing, and the count so far is returned; a missing
        // folder gives 0.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            removed += RemoveIfLeftover(it->path(), instanceTag) ? 1 : 0;
        }
        return removed;
    }
    // Links to folders are not followed: what lies behind one is not this
    // station's tree.
    for (std::filesystem::recursive_directory_iterator it(
             folder, std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        removed += RemoveIfLeftover(it->path(), instanceTag) ? 1 : 0;
    }
    return removed;
}

int RemoveLeftoversOf(const std::string& finalFile, const std::string& instanceTag)
{
    const std::filesystem::path final(finalFile);
    const std::string prefix = final.filename().string() + "." + instanceTag + "-";
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(final.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const pid_t writer = WriterOf(name, instanceTag);
        // Rebuilding the whole name ties the file to this one final file: for "b.pdf", a temporary
        // of "a.b.pdf" does not match.
        if (writer != 0 && name == prefix + std::to_string(writer) + kSuffix) {
            removed += RemoveIfLeftover(it->path(), instanceTag) ? 1 : 0;
        }
    }
    return removed;
}

} // namespace zv::engines
