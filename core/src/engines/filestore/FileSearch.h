#pragma once
// Listing of the file-system scanner's folders: the files of one folder and
// the folders of the input tree. Entries come sorted by name (bytes), so
// that a pass takes files in the same order on every system.
//
// Only regular files are documents; anything else that lies among them
// (symbolic links, FIFOs, devices, sockets) is handed back apart so that
// the caller can report it, and is never opened. The folder search never
// follows a symbolic link to a folder: what lies outside the input tree is
// never listed.

#include <functional>
#include <string>
#include <vector>

class FileSearch {
public:
    struct Listing {
        // Full paths of regular files, at most limit + 1 of them.
        std::vector<std::string> files;
        // Full paths of entries that are neither folders nor regular files.
        std::vector<std::string> others;
    };

    // The first limit + 1 regular files of `folder` by name (a limit below
    // 0 counts as 0), leaving out (before counting) every file whose full
    // path `skip` names: the station's own files, never documents. A folder
    // that cannot be read gives an empty listing.
    static Listing GetFiles(const std::string& folder, int limit,
                            const std::function<bool(const std::string&)>& skip = {});
    // `folder` itself, then (with `scanSubfolders`) every folder below it,
    // depth first: each folder before its own sub-folders, those before its
    // next sibling.
    static std::vector<std::string> GetSubdirs(const std::string& folder, bool scanSubfolders);
    // Appends every folder below `folder` to `list` in that order.
    static void SearchSubdirs(const std::string& folder, std::vector<std::string>& list);
};
