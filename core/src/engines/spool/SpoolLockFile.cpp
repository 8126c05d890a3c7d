/*
 * Takes flock locks on a file that sits beside a spool database. Lock opens the file and keeps its
 * descriptor in fd_ only once the lock is granted, so a held descriptor means a held lock.
 * TryExclusive and Share convert the lock on that same descriptor and therefore need a Lock that
 * ended in Taken.
 */
#include "engines/spool/SpoolLockFile.h"

#include <zvplatform/errno_text.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace Zorvalis::Engines {

namespace {

// A signal can end flock with EINTR before the lock is decided; that is no refusal, so the call is
// repeated.
int FlockRetrying(int fd, int operation)
{
    int done = 0;
    do {
        done = ::flock(fd, operation);
    } while (done != 0 && errno == EINTR);
    return done;
}

} // namespace

std::filesystem::path SpoolLockFile::FileFor(const std::filesystem::path& database, const std::string& name)
{
    return database.string() + ".zorvalis-" + name + ".lock";
}

SpoolLockFile::Outcome SpoolLockFile::Lock(const std::filesystem::path& file, bool shared, std::string* error)
{
    // Dropping the old descriptor first ends a lock held from an earlier call, even when this call
    // then fails.
    fd_.reset();
    file_ = file;
    zv::platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd) {
        if (error != nullptr) {
            *error = "cannot open " + file.string() + ": " + zv::platform::errnoText(errno);
        }
        return Outcome::Failed;
    }
    if (FlockRetrying(fd.get(), shared ? LOCK_SH : LOCK_EX | LOCK_NB) != 0) {
        // errno is copied at once, because building the message below may change it.
        const int cause = errno;
        if (cause == EWOULDBLOCK) {
            return Outcome::HeldElsewhere;
        }
        if (error != nullptr) {
            *error = "cannot lock " + file.string() + ": " + zv::platform::errnoText(cause);
        }
        return Outcome::Failed;
    }
    fd_ = std::move(fd);
    return Outcome::Taken;
}

bool SpoolLockFile::TryExclusive()
{
    if (!fd_) {
        return false;
    }
    if (FlockRetrying(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    // A conversion that fails may have dropped the shared lock: taken again.
    Share();
    return false;
}

void SpoolLockFile::Share()
{
    if (fd_) {
        FlockRetrying(fd_.get(), LOCK_SH);
    }
}

} // namespace Zorvalis::Engines
