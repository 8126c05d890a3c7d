/*
 * Signs batches described by index files, using the shared batch pipeline, and moves each index
 * file on according to the outcome. Initialize copies the settings and checks the folders;
 * StartWorkers turns them into pipeline settings, deals with what an earlier run left and only
 * then starts the worker. Each batch goes through ProcessKodakBatch, which runs the pipeline and
 * then tidies up. The list of output folders made for the batch in hand is filled by PrepareFolder
 * and used up when the batch ends.
 */
#include "engines/kodak/CKodakEngine.h"

#include "core/MessageText.h"
#include "engines/DirectoryPath.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/util/Random.h"
#include "zvplatform/handoff.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <zvtrace/trace.h>
#include <sys/stat.h>
#include <unistd.h>

using Zorvalis::MsgText;
namespace fs = std::filesystem;

namespace {

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("Zorvalis.KodakEngine"); }

// Folders are joined with "/" and compared as text later, so they need one spelling: "/in//"
// becomes "/in", while "/" stays as it is.
std::string withoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Follows links, so a link to a folder counts as one. An empty path does not.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CKodakEngine::CKodakEngine() { SeedRandomGenerator(); }

// The worker holds a reference to this engine and calls into it, so it is stopped here, before the
// members and this class's overrides are gone.
CKodakEngine::~CKodakEngine()
{
    // A batch in hand rolls back at its next document instead of running on.
    SetState(kEngineStopped);
    InterruptWaits();
    StopWorker();
}

std::string CKodakEngine::GetName() { return CMsg(11012); }

int CKodakEngine::Initialize(ZorvalisCore* core)
{
    const int base = CBaseEngine::Initialize(core);
    const auto& configuration = Configuration();
    if (!configuration || configuration->GetKodakEngineDescriptor() == nullptr)
        return 6;
    // The engine keeps its own copy. It must be in place before CheckPaths, which reads it.
    settings_ = std::make_unique<Zorvalis::Configuration::CKodakEngineDescriptor>(
        *configuration->GetKodakEngineDescriptor());
    if (!CheckPaths()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10094));
        return 2;
    }
    return base;
}

// Goes through all rows instead of stopping at the first bad one, so each missing folder gets its
// own message. The backup folder matters only with backup enabled.
bool CKodakEngine::CheckPaths()
{
    const auto& s = *settings_;
    const struct {
        std::string folder;
        bool tested;
        unsigned id;
    } rows[] = {
        {s.GetDocInDir(), true, 11003},
        {s.GetDocErrorDir(), true, 11001},
        {s.GetDocOutDir(), true, 11002},
        {s.GetDocBackupDir(), s.IsBackupEnabled(), 11000},
    };
    bool good = true;
    for (const auto& row : rows) {
        if (row.tested && !isFolder(row.folder)) {
            Raise(kSeverityError, kModuleConfiguration, "", CMsg(row.id));
            good = false;
        }
    }
    return good;
}

int CKodakEngine::StartWorkers()
{
    if (!settings_)
        return 2;
    // A restart first ends the earlier worker, so that two do not take up the same index files.
    StopWorker();
    const auto& s = *settings_;
    BatchSettings batch;
    batch.documentInput = withoutTrailingSlash(s.GetDocInDir());
    batch.documentOutput = withoutTrailingSlash(s.GetDocOutDir());
    batch.documentError = withoutTrailingSlash(s.GetDocErrorDir());
    batch.documentBackup = withoutTrailingSlash(s.GetDocBackupDir());
    batch.backup = s.IsBackupEnabled();
    batch.errorStrategy = s.GetErrorStrategy();
    batch.review = s.IsReviewEnabled();
    batch.probability = s.GetProbability();
    // The cast relies on every document having been added through CKodakBatch::AddFile, which
    // creates this type.
    batch.reviewable = [](const CBatchDocument& d) { return static_cast<const CKodakBatchDocument&>(d).IsPdf(); };
    batch.reviewFirst = s.IsCheckEveryBatch();
    batch.reviewLast = s.IsCheckEveryBatch();
    batch.openDocuments = s.IsOpenDocuments();
    batch.doctype = [this](const std::string& extension) { return settings_->GetDoctype(extension); };
    batch.module = kModuleKodak;
    batch.documentAnnounced = 11015;
    batch.documentHeld = 11009;
    // The index files' folder: the connector has no folder of its own, and
    // its scans take up neither hidden names nor files other than ".xml".
    batch.recordFolder = batch.documentInput;
    batch.indexFolder = batch.documentInput;
    // Copied out first, because the settings are moved away on the next line and the worker still
    // needs the path.
    const std::string input = batch.documentInput;
    SetBatchSettings(std::move(batch));
    // Both calls come before the worker exists, so no new batch is under way while earlier work is
    // being settled.
    FinishHandOffs();
    SettleLeftRecords();
    worker_ = std::make_unique<CKodakWorkerThread>(*this, Clock(), input, s.GetPriority());
    worker_->Start();
    return 1;
}

std::vector<CBatchPollingThread*> CKodakEngine::Workers()
{
    if (!worker_)
        return {};
    return {&worker_->Thread()};
}

void CKodakEngine::StopWorker()
{
    if (!worker_)
        return;
    worker_->Stop();
    // The worker's own thread (a stop from inside a batch) cannot wait for
    // itself; the worker then goes with the next start or the engine.
    if (!worker_->IsWorkerThread())
        worker_.reset();
}

bool CKodakEngine::AcceptBatch(CBatch& batch)
{
    auto& kodak = static_cast<CKodakBatch&>(batch);
    if (!kodak.locationInside) {
        // Tells ProcessKodakBatch that this was no ordinary rejection; otherwise it could move the
        // index file to the error folder and remove folders of the location.
        kodak.aborted = true;
        Raise(kSeverityFatal, kModuleKodak, kodak.batchLocation, MsgText(11016, {kodak.batchLocation}));
        if (GetCore() != nullptr)
            GetCore()->Abort();
        return false;
    }
    madeOutputFolders_.clear();
    // A failed index backup is reported but does not hold up the batch.
    if (GetBatchSettings().backup)
        BackupIndexFile(kodak);
    return true;
}

bool CKodakEngine::PrepareFolder(const std::string& base, const std::string& offset)
{
    std::vector<std::string> made;
    const bool built = zv::engines::BuildDirectoryPath(GetCore(), base, offset, &made);
    // Noted even when the build failed, so that a path made only in part is cleared away too.
    // Folders made below the error or backup folder are not noted and stay.
    if (base == GetBatchSettings().documentOutput)
        madeOutputFolders_.insert(madeOutputFolders_.end(), made.begin(), made.end());
    return built;
}

void CKodakEngine::BackupIndexFile(const CKodakBatch& batch)
{
    const auto& s = GetBatchSettings();
    const std::string source = s.documentInput + "/" + batch.indexFileName;
    std::string error;
    if (!zv::platform::copyFile(source, s.documentBackup + "/" + batch.indexFileName, &error)) {
        ZV_TRACE_WARN(logger(), "index backup of " << batch.indexFileName << " failed: " << error);
        Raise(kSeverityError, kModulePreprocessing, source, CMsg(10163));
        return;
    }
    Raise(kSeveritySuccess, kModulePreprocessing, source, CMsg(10164));
}

int CKodakEngine::ProcessKodakBatch(CKodakBatch& batch)
{
    const int outcome = ProcessBatch(batch);
    // Leaves before any clean-up: the index file and the location stay as they were found.
    if (batch.aborted)
        return kRejected;
    const auto& s = GetBatchSettings();
    if (outcome == kStored || outcome == kRejected) {
        if (outcome == kStored)
            MoveIndexFile(batch, s.documentOutput, 10137);
        else
            MoveIndexFile(batch, s.documentError, 10134);
        // The record is closed only after the index file was dealt with. A run killed in between
        // then still finds the record, from which RecordedBatch can finish the batch; closed
        // first, it would leave an index file with nothing to explain it.
        CloseBatchRecord(s.documentInput + "/" + batch.indexFileName);
        RemoveEmptyFolders(batch.locationPath);
    }
    // A rejected or rolled back batch should leave no empty output folders; those of a stored
    // batch hold its results.
    if (outcome != kStored)
        RemoveMadeOutputFolders();
    madeOutputFolders_.clear();
    return outcome;
}

// A record still in the signing phase gives null, as that batch is not decided yet. Otherwise the
// location counts as inside so that AcceptBatch lets the batch through, and locationPath stays
// empty, which makes RemoveEmptyFolders do nothing.
std::unique_ptr<CKodakBatch> CKodakEngine::RecordedBatch(const std::string& indexFileName) const
{
    const auto record = RecordOf(indexFileName);
    if (!record || record->phase == zv::engines::BatchRecord::Phase::signing)
        return nullptr;
    auto batch = std::make_unique<CKodakBatch>();
    batch->indexFileName = indexFileName;
    batch->batchName = record->batchName;
    batch->locationInside = true;
    return batch;
}

void CKodakEngine::MoveIndexFile(const CKodakBatch& batch, const std::string& folder, unsigned failure)
{
    const std::string source = GetBatchSettings().documentInput + "/" + batch.indexFileName;
    const std::string& name = batch.indexFileName;
    // Relies on the name ending in a four-character extension such as ".xml"; a shorter name would
    // wrap this around. "job7.xml" gives 4, so the second try is "job7_1.xml".
    const auto dot = name.size() - 4;
    std::string error;
    for (int n = 0; n < 1000; ++n) {
        const std::string target =
            folder + "/" + (n == 0 ? name : name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot));
        if (zv::platform::moveFileNew(source, target, &error))
            return;
        // Only a name already in use is worth another try, up to "_999". Any other error would
        // come back for each name, so the file stays and the failure is raised.
        if (errno != EEXIST)
            break;
    }
    ZV_TRACE_ERROR(logger(), "index file " << name << " stays: " << error);
    Raise(kSeverityError, kModulePostprocessing, source, CMsg(failure));
}

void CKodakEngine::RemoveEmptyFolders(const std::string& root)
{
    if (root.empty())
        return;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return;
    // The sub-folders are collected before any is removed, so the listing is not changed while it
    // is being read. Links are left out, so nothing outside the location is touched.
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (fs::is_directory(it->symlink_status(ec)))
            folders.push_back(it->path());
    }
    for (const auto& folder : folders)
        RemoveEmptyFolders(folder.string());
    // Fails (and so keeps the folder) while anything lies in it.
    ::rmdir(root.c_str());
}

void CKodakEngine::RemoveMadeOutputFolders()
{
    // A folder's path is longer than its parent's, so sorting by length puts "/out/a/b" before
    // "/out/a", and the parent can be empty by its turn. rmdir refuses a folder that still holds
    // something.
    std::sort(madeOutputFolders_.begin(), madeOutputFolders_.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& folder : madeOutputFolders_)
        ::rmdir(folder.c_str());
}
