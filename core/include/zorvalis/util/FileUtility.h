#pragma once
// File and folder tests and the recursive folder delete shared by the
// configuration, the engines and the desktop program.

#include <string>
#include <string_view>

class FileUtility {
public:
    // Only traces.
    FileUtility();

    // The path without white space at both ends and with a "/" appended
    // unless it is empty or already ends with one.
    static std::string AppendBackSlash(std::string_view path);

    // Deletes the folder with everything below it. Symbolic links are
    // removed themselves, never followed, and a path that is itself a
    // symbolic link is refused, so nothing outside the folder is touched.
    // Stops at the first entry that cannot be deleted (what was deleted
    // stays deleted). Non-zero when the folder itself was removed, 0
    // otherwise (also for a missing folder or a null path).
    static int DeleteDirectory(const char* path);

    // True when a file, folder or other entry matches the path. The path is
    // a glob(7) pattern ("*", "?", "[...]"; a backslash is an ordinary
    // character): callers that take names from outside must refuse names
    // with wildcards first (HasWildcards).
    static bool ExistsFile(std::string_view path);

    // True when the text holds a character that ExistsFile takes as a
    // wildcard.
    static bool HasWildcards(std::string_view path);

    // Non-zero for "." and "..".
    static int IsDots(const char* name);

    // True when a process has the file open for writing. Probed with a read
    // lease, which the system refuses while the file is open for writing
    // anywhere; where leases cannot be had (another owner without CAP_LEASE, a file system without leases)
    // the open files of the processes this user may inspect are scanned.
    // A missing file is not locked, and neither content nor times of the
    // file change.
    static bool IsFileLocked(std::string_view path);
};
