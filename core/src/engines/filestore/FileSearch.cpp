/*
 * Lists folders through one helper that reads, classifies and sorts the entries. GetFiles splits
 * them into documents and other entries, while GetSubdirs puts the folder itself first and lets
 * SearchSubdirs recurse through the rest. No listing is kept between calls.
 */
#include "engines/filestore/FileSearch.h"

#include <zvtrace/trace.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("FileSearch");
    return logger;
}

struct Entry {
    std::string name;
    mode_t type;
};

// The entries of `folder` but "." and "..", by name, with the kind of
// each entry itself (a symbolic link is a link, never what it points to).
std::vector<Entry> ListFolder(const std::string& folder)
{
    std::vector<Entry> entries;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return entries;
    }
    // On success the stream takes over dirFd, and closedir closes it; only after a failure does it
    // have to be closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // Looked up relative to the open folder, so a rename of that folder during the listing
        // does not lead to another one.
        if (::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the listing: nothing to take.
            continue;
        }
        // The mask leaves only the kind of entry, which is why the callers compare with == S_IFDIR
        // or S_IFREG.
        entries.push_back({name, static_cast<mode_t>(status.st_mode & S_IFMT)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

} // namespace

FileSearch::Listing FileSearch::GetFiles(const std::string& folder, int limit,
                                         const std::function<bool(const std::string&)>& skip)
{
    ZV_TRACE_DEBUG(Logger(), "entering FileSearch::GetFiles");
    Listing listing;
    // The one above the limit lets a caller see that more files wait: limit 10 keeps up to 11
    // files, limit -5 keeps 1.
    const std::size_t most = static_cast<std::size_t>(std::max(limit, 0)) + 1;
    for (const auto& entry : ListFolder(folder)) {
        if (entry.type == S_IFDIR) {
            continue;
        }
        const std::string path = folder + "/" + entry.name;
        if (entry.type != S_IFREG) {
            listing.others.push_back(path);
            continue;
        }
        if (skip && skip(path)) {
            continue;
        }
        // The loop goes on when the list is full, so that others still covers the whole folder.
        if (listing.files.size() < most) {
            ZV_TRACE_DEBUG(Logger(), "adding file " << path);
            listing.files.push_back(path);
        }
    }
    return listing;
}

std::vector<std::string> FileSearch::GetSubdirs(const std::string& folder, bool scanSubfolders)
{
    ZV_TRACE_DEBUG(Logger(), "entering FileSearch::GetSubdirs");
    std::vector<std::string> list{folder};
    if (scanSubfolders) {
        SearchSubdirs(folder, list);
    }
    return list;
}

void FileSearch::SearchSubdirs(const std::string& folder, std::vector<std::string>& list)
{
    for (const auto& entry : ListFolder(folder)) {
        if (entry.type != S_IFDIR) {
            continue;
        }
        const std::string path = folder + "/" + entry.name;
        ZV_TRACE_DEBUG(Logger(), "found directory " << path);
        list.push_back(path);
        SearchSubdirs(path, list);
    }
}
