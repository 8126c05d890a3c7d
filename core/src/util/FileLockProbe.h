#pragma once
// The two probes behind FileUtility::IsFileLocked, apart so that each can be
// tested on its own.

#include <sys/stat.h>

namespace Zorvalis::Util {

enum class LeaseProbe {
    NotOpenForWriting,
    OpenForWriting,
    Unavailable, // leases cannot be had for this file here
};

// `fd` is the file opened read-only; a read lease is taken and given back.
LeaseProbe probeWithLease(int fd);

// Scans /proc/*/fd for a descriptor of the file (device and inode of
// `target`) opened for writing. Processes that cannot be inspected are
// skipped.
bool openForWritingInProc(const struct stat& target);

// Whether another process has the regular file open for writing: the lease
// probe on `fd` (opened read-only), and where no lease can be had, the
// /proc scan for the file `status` describes.
bool openForWriting(int fd, const struct stat& status);

} // namespace Zorvalis::Util
