/*
 * Finds ".xml" index files in a folder and turns one of them into a batch. Reading goes from the
 * file's bytes to lines, from lines to three entries, and from the location entry to a real path
 * that is checked against the input folder. A location below that folder is walked and its files
 * become the batch's documents; one elsewhere gives a batch with header values alone. No state is
 * kept between calls, so the same name can be tried again in a later pass.
 */
#include "engines/kodak/CKodakIndexReader.h"

#include "engines/kofax/CKofaxIndexReader.h"
#include "util/AsciiCase.h"

#include "zorvalis/util/FileUtility.h"
#include "zvplatform/files.h"
#include "zvplatform/handoff.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBatchName = "Batch name";
constexpr std::string_view kOutputUserId = "Output user ID";
constexpr std::string_view kBatchLocation = "Batch Location";

// Every entry below `folder` that is no folder, as a path relative to
// `root`; links are entries, never followed.
void collectFiles(const fs::path& root, const fs::path& folder, std::vector<std::string>& files)
{
    // Each level of the recursion has its own error code. A folder that cannot be opened adds
    // nothing, and an entry whose status fails is skipped: `continue` still runs the increment,
    // which sets the code anew.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        if (ec)
            continue;
        if (fs::is_directory(status))
            collectFiles(root, it->path(), files);
        else
            files.push_back(it->path().lexically_relative(root).string());
    }
}

} // namespace

std::string CKodakIndexReader::GetAttributeValue(std::string_view line, std::string_view attribute)
{
    const std::string pattern = std::string(attribute) + " = ";
    const std::size_t match = line.find(pattern);
    if (match == std::string_view::npos)
        return {};
    // With attribute "value" the line name = "Batch name" value = "A7" gives A7: the pattern skips
    // the first pair of quotes because the search starts at its own match.
    const std::size_t open = line.find('"', match + 1);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

void CKodakIndexReader::ReadEntry(std::string_view line, std::string& value, std::string_view key)
{
    if (line.find(key) == std::string_view::npos)
        return;
    // A matching line without a complete "value" attribute sets `value` to empty, also over an
    // earlier line's value.
    if (Zorvalis::Util::equalsIgnoringAsciiCase(GetAttributeValue(line, "name"), key))
        value = GetAttributeValue(line, "value");
}

CKodakIndexReader::Entries CKodakIndexReader::ReadEntries(std::string_view content)
{
    Entries entries;
    for (const auto& line : CKofaxIndexReader::SplitLines(content)) {
        if (line.empty())
            continue;
        ReadEntry(line, entries.batchName, kBatchName);
        ReadEntry(line, entries.outputUserId, kOutputUserId);
        ReadEntry(line, entries.batchLocation, kBatchLocation);
    }
    return entries;
}

bool CKodakIndexReader::IsIndexName(std::string_view name)
{
    // The length test comes first, as size() - 4 would wrap around for a shorter name.
    return name.size() >= 4 && Zorvalis::Util::equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml");
}

std::vector<std::string> CKodakIndexReader::ListIndexFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The status is that of the entry itself, so a link to a regular file is left out as well.
        if (name.starts_with(".") || !IsIndexName(name) || !fs::is_regular_file(it->symlink_status(ec)))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::unique_ptr<CKodakBatch> CKodakIndexReader::ReadIndexFile(const std::string& inputFolder, const std::string& name)
{
    const std::string path = inputFolder + "/" + name;
    // An empty name would make the path the folder itself.
    if (name.empty() || FileUtility::IsFileLocked(path))
        return nullptr;
    std::string content;
    if (!zv::platform::readFile(path, kReadLimit, content))
        return nullptr;
    const Entries entries = ReadEntries(content);
    if (entries.batchLocation.empty())
        return nullptr;

    auto batch = std::make_unique<CKodakBatch>();
    batch->indexFileName = name;
    batch->batchName = entries.batchName;
    batch->operatorName = entries.outputUserId;
    batch->batchLocation = entries.batchLocation;

    std::error_code ec;
    // Both paths are compared in resolved form; otherwise an input folder reached through a link
    // would not match a location given by its real path.
    const fs::path realInput = fs::canonical(inputFolder, ec);
    if (ec)
        return nullptr;
    // Where the location really lies, also when it does not exist (yet):
    // a location outside is reported whether or not it holds files.
    const fs::path location(entries.batchLocation);
    // A relative location becomes an empty path and so counts as outside.
    const fs::path realLocation = location.is_absolute() ? fs::weakly_canonical(location, ec) : fs::path();
    // With input /data/in, the location /data/in/B1 gives "B1", the folder itself ".", and
    // /data/out "../out", which isWithinFolder has to turn down.
    const fs::path relative = ec || realLocation.empty() ? fs::path() : realLocation.lexically_relative(realInput);
    if (relative.empty() || relative == "." || !zv::platform::isWithinFolder(realInput, realLocation))
        return batch;
    if (!fs::is_directory(fs::symlink_status(realLocation, ec)))
        return nullptr;

    // Document paths start with the input folder as it was given, not with its resolved form.
    std::string root = inputFolder + "/" + relative.string();
    while (root.ends_with('/'))
        root.pop_back();
    std::vector<std::string> files;
    collectFiles(root, root, files);
    if (files.empty())
        return nullptr;
    std::sort(files.begin(), files.end());
    batch->locationInside = true;
    batch->locationPath = root;
    for (const auto& file : files)
        batch->AddFile(root + "/" + file);
    // The size is the number of files found, so declared and actual count agree.
    batch->declaredSize = static_cast<std::int32_t>(batch->DocumentCount());
    return batch;
}
