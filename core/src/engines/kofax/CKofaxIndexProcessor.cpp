/*
 * Moves the lines of text index files into spool files, one per complete batch. A pass first takes
 * up working files left by an earlier one, then claims each index file by renaming it within its
 * folder and groups its lines by batch name. Incomplete batches and unreadable lines return to the
 * index folder as a new file. The working file is removed last, so an interrupted run can be
 * repeated from it; the stamp in its name leads the repeat to the spool files already written.
 */
#include "engines/kofax/CKofaxIndexProcessor.h"

#include "zorvalis/util/FileUtility.h"
#include "zvplatform/files.h"
#include "zvplatform/handoff.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <zvtrace/trace.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("CKofaxIndexProcessorThread"); }

constexpr std::string_view kClaimSuffix = ".claim";
// The length of what timeStamp writes: four digits for the year and two each for month, day, hour,
// minute and second. splitWorkName cuts by it, so the two must change together.
constexpr std::size_t kStampLength = 14;

std::string timeStamp(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    // The casts matter: std::tolower is undefined for a negative char, which bytes above 0x7f can
    // be.
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

bool sameNameNoCase(const std::string& a, const std::string& b)
{
    // With equal lengths the suffix is the whole text.
    return a.size() == b.size() && endsWithNoCase(a, b);
}

// The index file name and claim time of a working file's name, or false.
bool splitWorkName(const std::string& name, std::string& indexName, std::string& stamp)
{
    // Suffix, stamp and dot take 6 + 14 + 1 = 21 characters, so at least one is left for the index
    // name and the subtractions below cannot wrap. "scan.txt" with a dot, 14 digits and ".claim"
    // has 29 and gives back "scan.txt".
    if (name.size() <= kClaimSuffix.size() + kStampLength + 1 || !name.ends_with(kClaimSuffix))
        return false;
    const std::string rest = name.substr(0, name.size() - kClaimSuffix.size());
    stamp = rest.substr(rest.size() - kStampLength);
    if (rest[rest.size() - kStampLength - 1] != '.' ||
        !std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    indexName = rest.substr(0, rest.size() - kStampLength - 1);
    // Only index files are ever claimed: any other name is not ours.
    return CKofaxIndexProcessor::IsTextName(indexName) && indexName.size() > 4;
}

bool existsEntry(const std::string& path)
{
    struct stat st {};
    // The link itself is looked at, so a dangling link also counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

CKofaxIndexProcessor::CKofaxIndexProcessor(Folders folders, Reports reports)
    : folders_(std::move(folders)), reports_(std::move(reports))
{
}

std::string CKofaxIndexProcessor::PlainNamePart(std::string_view batchClass)
{
    std::string part(batchClass);
    for (char& c : part) {
        const auto u = static_cast<unsigned char>(c);
        // The class name becomes part of a file name, where a separator would point into another
        // folder.
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            c = '_';
    }
    // A leading dot would hide the spool file from ListTextFiles. "../A" becomes ".._A" in the
    // loop and "_._A" here.
    if (!part.empty() && part.front() == '.')
        part.front() = '_';
    return part;
}

bool CKofaxIndexProcessor::IsTextName(std::string_view name) { return endsWithNoCase(name, ".txt"); }

std::vector<std::string> CKofaxIndexProcessor::ListTextFiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // is_regular_file follows links, hence the separate test for a link.
        if (name.starts_with(".") || !IsTextName(name) || !it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void CKofaxIndexProcessor::RunPass(std::time_t now)
{
    // Names are collected before any is processed, because processing adds and removes entries in
    // the folder being listed.
    std::vector<std::string> working;
    std::error_code ec;
    for (fs::directory_iterator it(folders_.indexInput, ec), end; !ec && it != end; it.increment(ec)) {
        std::string indexName, stamp;
        const std::string name = it->path().filename().string();
        if (splitWorkName(name, indexName, stamp) && it->is_regular_file(ec) && !it->is_symlink(ec))
            working.push_back(name);
    }
    std::sort(working.begin(), working.end());
    // Left working files go first: whatever they put back is then seen by the listing below in the
    // same pass.
    for (const auto& name : working) {
        std::string indexName, stamp;
        splitWorkName(name, indexName, stamp);
        ProcessWorkingFile(name, indexName, stamp, true);
    }
    for (const auto& name : ListTextFiles(folders_.indexInput))
        ProcessIndex(name, now);
}

void CKofaxIndexProcessor::ProcessIndex(const std::string& fileName, std::time_t now)
{
    const std::string path = folders_.indexInput + "/" + fileName;
    // A file in use is left alone and tried again in the next pass.
    if (FileUtility::IsFileLocked(path))
        return;
    const std::string stamp = timeStamp(now);
    const std::string workName = fileName + "." + stamp + std::string(kClaimSuffix);
    std::string error;
    // After the rename a writer opening the old name gets a new file, so the content read next is
    // no longer added to that way. The ".claim" ending also keeps the working file out of
    // ListTextFiles.
    if (!zv::platform::moveFileNew(path, folders_.indexInput + "/" + workName, &error)) {
        ZV_TRACE_WARN(logger(), "index file " << fileName << " not claimed: " << error);
        return;
    }
    ProcessWorkingFile(workName, fileName, stamp, false);
}

void CKofaxIndexProcessor::ProcessWorkingFile(const std::string& workName, const std::string& indexName,
                                              const std::string& stamp, bool recovered)
{
    const std::string workPath = folders_.indexInput + "/" + workName;
    std::string content, error;
    // On failure the working file stays and the next pass takes it up as a recovered one.
    if (!zv::platform::readFile(workPath, std::size_t{64} << 20, content, &error)) {
        ZV_TRACE_ERROR(logger(), "working file " << workName << " not read: " << error);
        return;
    }
    std::vector<std::unique_ptr<CKofaxBatch>> batches;
    std::string keep;
    for (const auto& physical : CKofaxIndexReader::SplitLines(content)) {
        // One physical line may hold several entries, so each is parsed on its own.
        for (const auto& line : CKofaxIndexReader::TokenizeEntryLines(physical)) {
            const auto entry = CKofaxIndexReader::ParseEntry(line);
            if (!entry) {
                if (line.empty())
                    continue;
                ZV_TRACE_INFO(logger(), "invalid entry found in " << indexName);
                keep += line + "\r\n";
                // An unreadable line comes back with every pass; the set of index name and line
                // text limits the report to the first time this object meets it.
                if (reportedInvalid_.emplace(indexName, line).second && reports_.invalidIndex)
                    reports_.invalidIndex(indexName);
                continue;
            }
            // Batches are told apart by name without regard to case and keep the order of their
            // first line. That line alone sets the header, including the declared size.
            auto found = std::find_if(batches.begin(), batches.end(),
                                      [&](const auto& b) { return sameNameNoCase(b->batchName, entry->batchName); });
            if (found == batches.end()) {
                batches.push_back(std::make_unique<CKofaxBatch>());
                batches.back()->TakeHeader(*entry);
                // push_back may move the vector's storage, so the iterator is taken anew.
                found = batches.end() - 1;
            }
            (*found)->AddEntry(*entry);
        }
    }
    // Shared by all batches of this file, so each search for a free number starts after the last
    // one used.
    int counter = 0;
    std::string incomplete;
    for (const auto& batch : batches) {
        batch->indexFileName = indexName;
        const bool complete = batch->declaredSize == static_cast<std::int64_t>(batch->DocumentCount());
        // Only an exact count is complete: with 3 declared and 2 lines found, both lines go back
        // to be counted again later. A batch that could not be spooled is treated the same, so its
        // lines are not lost.
        if (!complete || !SpoolBatch(*batch, stamp, counter, recovered))
            incomplete += batch->WrittenLines();
    }
    // The order is fixed, incomplete batches before unreadable lines, because PutBackBefore
    // compares this text with the start of an existing file.
    const std::string back = incomplete + keep;
    // A crash between putting the lines back and removing the working file
    // left them in the index folder already: twice, a batch would never
    // match its declared size.
    if (!back.empty() && recovered && PutBackBefore(indexName, back)) {
        ZV_TRACE_INFO(logger(), "lines of " << workName << " were put back before");
    } else if (!back.empty() && !PutBack(indexName, back)) {
        ZV_TRACE_ERROR(logger(), "lines of " << indexName << " not put back; kept in " << workName);
        return;
    }
    // Removed only when every line is in a spool file or back in the index folder. A crash before
    // this point leaves lines in two places, which the `recovered` checks sort out.
    if (::unlink(workPath.c_str()) != 0)
        ZV_TRACE_ERROR(logger(), "working file " << workName << " not removed");
}

bool CKofaxIndexProcessor::SpoolBatch(const CKofaxBatch& batch, const std::string& stamp, int& counter,
                                      bool recovered)
{
    const std::string lines = batch.WrittenLines();
    const std::string prefix = PlainNamePart(batch.batchClassName) + stamp + "_";
    // The signer moves spool files on to the output or error folder, so a batch written earlier
    // may lie in any of the three.
    const std::string folders[] = {folders_.spool, folders_.indexOutput, folders_.indexError};
    if (recovered) {
        for (const auto& folder : folders) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                std::string existing;
                // The stamp comes from the working file's name, so a repeat builds the same
                // prefix, and a file renumbered on its move still has it. One byte beyond the
                // expected length is enough to tell a longer file from an equal one.
                if (name.starts_with(prefix) && IsTextName(name) &&
                    zv::platform::readFile(it->path(), lines.size() + 1, existing) && existing == lines) {
                    ZV_TRACE_INFO(logger(), "batch " << batch.batchName << " already spooled as " << name);
                    return true;
                }
            }
        }
    }
    for (;; ++counter) {
        const std::string name = prefix + std::to_string(counter) + ".txt";
        // The number has to be free in all three folders, or the later move to output or error
        // would meet a taken name.
        if (std::any_of(std::begin(folders), std::end(folders),
                        [&](const std::string& f) { return existsEntry(f + "/" + name); }))
            continue;
        zv::platform::AtomicWriter writer;
        if (!writer.open(folders_.spool + "/" + name, zv::platform::FileMode::usual()) || !writer.append(lines)) {
            ZV_TRACE_ERROR(logger(), "spool file " << name << " not written: " << writer.error());
            return false;
        }
        if (!writer.commitNew()) {
            // Another file can take the name between the check above and the commit; the next
            // number is tried then.
            if (errno == EEXIST)
                continue;
            ZV_TRACE_ERROR(logger(), "spool file " << name << " not written: " << writer.error());
            return false;
        }
        // The return below skips the loop's own increment, so the number just used is passed here.
        ++counter;
        // Report and backup follow the commit, so they concern spooled batches only. A batch
        // recognised during recovery has returned before and gets neither again. A failed backup
        // is logged and does not undo the spooling.
        if (reports_.separated)
            reports_.separated(batch.batchClassName, batch.batchName, batch.declaredSize, batch.indexFileName);
        if (!folders_.indexBackup.empty())
            BackupIndex(batch, batch.indexFileName);
        return true;
    }
}

std::string CKofaxIndexProcessor::PutBackName(const std::string& indexName, int n)
{
    // Counts on a four-character ending: "scan.txt" has its dot at 4, and n = 2 gives
    // "scan_2.txt".
    const auto dot = indexName.size() - 4;
    return n == 0 ? indexName : indexName.substr(0, dot) + "_" + std::to_string(n) + indexName.substr(dot);
}

bool CKofaxIndexProcessor::PutBackBefore(const std::string& indexName, const std::string& content) const
{
    // The capture software may have appended to a put-back file since.
    for (int n = 0; n < kPutBackNames; ++n) {
        std::string existing;
        const std::string path = folders_.indexInput + "/" + PutBackName(indexName, n);
        // A gap does not end the search, since a file with a lower number may have been claimed in
        // the meantime.
        if (!existsEntry(path))
            continue;
        if (zv::platform::readFile(path, std::size_t{64} << 20, existing) && existing.starts_with(content))
            return true;
    }
    return false;
}

bool CKofaxIndexProcessor::PutBack(const std::string& indexName, const std::string& content)
{
    for (int n = 0; n < kPutBackNames; ++n) {
        const std::string name = PutBackName(indexName, n);
        zv::platform::AtomicWriter writer;
        if (!writer.open(folders_.indexInput + "/" + name, zv::platform::FileMode::usual()) ||
            !writer.append(content))
            return false;
        // The lines go into a file of their own under the first free name, as the original name
        // may already hold new lines.
        if (writer.commitNew())
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void CKofaxIndexProcessor::BackupIndex(const CKofaxBatch& batch, const std::string& indexName)
{
    const std::string path = folders_.indexBackup + "/" + indexName;
    // Opened for appending, since all batches of one index file share one backup file. O_NOFOLLOW
    // makes the open fail when the last path component is a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ZV_TRACE_ERROR(logger(), "index backup " << path << " not opened");
        return;
    }
    const std::string lines = batch.WrittenLines();
    if (!zv::platform::writeAll(fd, lines.data(), lines.size()) || ::fsync(fd) != 0)
        ZV_TRACE_ERROR(logger(), "index backup " << path << " not written");
    ::close(fd);
}
