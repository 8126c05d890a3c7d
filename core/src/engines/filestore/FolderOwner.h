#pragma once
// The scanner's claim on its input folder for as long as its session runs:
// an exclusive lock (flock) on the lock file ".zv-owner" in the folder,
// which holds a line naming the owner (instance id, process id, host) for
// the station that is turned away. Only one station at a time may take
// documents out of a folder: two would sign the same document and remove
// each other's work.
//
// The lock goes with the process: a killed station leaves the file but not
// the lock, and the next station takes it over. A station that stops
// removes the file while it still holds the lock, and a station that
// locked a file that was removed meanwhile tries again, so that two
// stations never hold locks on two different files of that name.

#include <zvplatform/unique_fd.h>

#include <memory>
#include <string>

class FolderOwner {
public:
    // The lock file's name; the folder search never takes it.
    static constexpr const char* kFileName = ".zv-owner";

    enum class Outcome {
        Owned,   // the folder is this station's
        Taken,   // another station holds it; `detail` names it where it said
        Failed,  // the lock could not be taken; `detail` says why
    };

    // Claims `folder` for the owner named by `ownerText` (one line). Null
    // unless the outcome is Owned.
    static std::unique_ptr<FolderOwner> Take(const std::string& folder, const std::string& ownerText,
                                             Outcome& outcome, std::string& detail);

    // Removes the lock file, then releases the lock.
    ~FolderOwner();
    FolderOwner(const FolderOwner&) = delete;
    FolderOwner& operator=(const FolderOwner&) = delete;

private:
    FolderOwner(std::string path, zv::platform::UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    zv::platform::UniqueFd fd_;
};
