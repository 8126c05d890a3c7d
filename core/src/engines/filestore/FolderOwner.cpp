#include "engines/filestore/FolderOwner.h"

#include <zvplatform/errno_text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Attempts before giving up when the file keeps being replaced under us:
// each one means another station stopped or started in between.
constexpr int kAttempts = 20;
constexpr std::size_t kOwnerTextMost = 256;

// The owner line as the other station wrote it, one printable line.
std::string ReadOwner(int fd)
{
    char text[kOwnerTextMost];
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    std::string owner;
    for (ssize_t i = 0; i < got; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            break;
        }
        owner += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return owner;
}

} // namespace

std::unique_ptr<FolderOwner> FolderOwner::Take(const std::string& folder, const std::string& ownerText,
                                               Outcome& outcome, std::string& detail)
{
    const std::string path = folder + "/" + kFileName;
    outcome = Outcome::Failed;
    detail.clear();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        zv::platform::UniqueFd fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
        if (!fd.valid()) {
            detail = path + ": " + zv::platform::errnoText(errno);
            return nullptr;
        }
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            detail = path + ": not a regular file";
            return nullptr;
        }
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                outcome = Outcome::Taken;
                detail = ReadOwner(fd.get());
            } else {
                detail = path + ": " + zv::platform::errnoText(errno);
            }
            return nullptr;
        }
        // Locked: but the file may have been removed by a station that
        // stopped after this open, and a new one made by another start.
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            continue;
        }
        // Without the note the lock holds all the same: another station is
        // then told that the folder is taken, only not by whom.
        const std::string line = ownerText + "\n";
        if (::ftruncate(fd.get(), 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), line.data(), line.size(), 0);
        }
        outcome = Outcome::Owned;
        return std::unique_ptr<FolderOwner>(new FolderOwner(path, std::move(fd)));
    }
    detail = path + ": replaced again and again while it was locked";
    return nullptr;
}

FolderOwner::~FolderOwner()
{
    // Still under the lock: no other station holds this file, and one that
    // opened it meanwhile sees that the name is gone once it gets the lock.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        ::unlink(path_.c_str());
    }
}
