/*
 * Signs the documents of an input folder, placing results in the output folder and failures in the
 * error folder. Initialize fixes the folders, Start locks the input folder and starts a worker,
 * and SignDocument opens one document, checks it, backs it up, signs it and queues it in stored_.
 * CompleteStores later gives queued results their final names, syncs the folders and only then
 * removes the sources. Device and inode numbers tie these steps to the file first opened. The
 * folder lock ends with Stop, or with WorkerEnded when the worker itself called Stop.
 */
#include "engines/filestore/FilestoreEngine.h"

#include "engines/DirectoryPath.h"
#include "engines/HandOffs.h"
#include "engines/ReviewAllowList.h"
#include "engines/TemporaryNames.h"
#include "engines/filestore/FolderOwner.h"
#include "engines/filestore/FilestoreWorkerThread.h"
#include "engines/filestore/MetaFile.h"

#include "core/MessageText.h"
#include "util/AsciiCase.h"
#include "util/FileLockProbe.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"
#include "zorvalis/util/FileUtility.h"
#include "zorvalis/util/Random.h"

#include <zvplatform/beneath.h>
#include <zvplatform/handoff.h>
#include <zvplatform/unique_fd.h>

#include <zvtrace/trace.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using Zorvalis::MsgText;
using Zorvalis::Configuration::CFilestoreProperties;
using Zorvalis::Util::equalsIgnoringAsciiCase;

namespace {

const zv::trace::LoggerPtr& Logger()
{
    // Local to the function, so the logger is fetched at first use and not during static
    // initialisation.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.FileStoreEngine");
    return logger;
}

#define ZV_FS_ENTRY(name) ZV_TRACE_DEBUG(Logger(), "entering FilestoreEngine::" name)

// What SignDocument returns after a refused review, once the core has been told to abort.
constexpr int kRefusedInReview = 23;
// Bound of the numbered names in MoveToError: "-1" to "-999" are tried.
constexpr int kNumberedNames = 1000;

// Stored documents whose results wait for their names and whose sources
// wait for one fsync of their output folders (CompleteStores): at most this
// many, and none longer than this, so that a crash costs at most that much
// signing again.
constexpr std::size_t kStoresPerFolderSync = 64;
constexpr auto kFolderSyncDelay = std::chrono::milliseconds(500);

// Names the scanner and its neighbours keep in the input tree, never
// documents: the activity marker, the write test, the upload marker and the
// lock file of the station that owns the folder.
constexpr std::array<const char*, 4> kOwnNames{".running.in", ".zv-check", ".upload", FolderOwner::kFileName};

// A configured folder without its trailing separators, so that derived
// paths are joined with exactly one.
std::string WithoutTrailingSlash(std::string folder)
{
    // The size test keeps the root folder: "/" stays "/", while "/in//" becomes "/in".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    // "/a/b.pdf" gives "/a"; a name without a slash and one directly in the root both give an
    // empty text.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// lstat describes a symbolic link itself, so IsRegular and IsFolder are false for a link, and
// Exists is true even for one whose target is gone.
bool LinkStatus(const std::string& path, struct stat& status) { return ::lstat(path.c_str(), &status) == 0; }

bool IsRegular(const std::string& path)
{
    struct stat status {};
    return LinkStatus(path, status) && S_ISREG(status.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return LinkStatus(path, status) && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return LinkStatus(path, status);
}

bool TouchMarker(const std::string& path)
{
    // O_NOFOLLOW makes the open fail on a symbolic link instead of emptying its target, and
    // O_NOCTTY keeps a terminal device from becoming the controlling one. The descriptor closes on
    // return; only the empty file stays.
    const zv::platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    return fd.valid();
}

std::string Real(const std::string& folder)
{
    std::error_code error;
    // Links are resolved in the part of the path that exists, and a missing rest is accepted. On
    // an error the folder is used as given.
    const auto real = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : real.string();
}

std::string LocalTime(std::time_t when, const char* format)
{
    std::tm local{};
    ::localtime_r(&when, &local);
    // The text has to fit with its terminator. The one format used here, as in "05.03.24
    // 14:07:09", needs 18 bytes.
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace

FilestoreEngine::FilestoreEngine()
{
    ZV_FS_ENTRY("FilestoreEngine");
    SeedRandomGenerator();
    // Both calls hand over the address of a member that the code below only reads and clears:
    // SignDocument takes a deferred result out of pending_, and CompleteStores syncs the folders
    // listed in unsyncedFolders_.
    GatherResultFolders(&unsyncedFolders_);
    DeferResults(&pending_);
}

FilestoreEngine::~FilestoreEngine()
{
    ZV_FS_ENTRY("~FilestoreEngine");
    // Waits are interrupted first, so that ending the worker does not sit them out. The worker
    // goes before the folder lock, and before ownerMutex_ is taken, because WorkerEnded takes the
    // same mutex.
    InterruptWaits();
    worker_.reset();
    std::lock_guard lock(ownerMutex_);
    owner_.reset();
}

void FilestoreEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    // Without a core the event is dropped, so callers can report without testing for one.
    if (GetCore() != nullptr) {
        GetCore()->LogEvent(severity, module, file, message);
    }
}

std::string FilestoreEngine::GetName() { return CMsg(10175); }

// Signing a single path through this call is not offered: a given result is set to error and the
// return value is 6, whatever the path.
int FilestoreEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr) {
        result->SetStatus(kResultError);
    }
    return 6;
}

int FilestoreEngine::Initialize(ZorvalisCore* core)
{
    ZV_FS_ENTRY("Initialize");
    // The base result is held back and returned only when the configuration and the folders pass
    // their checks; otherwise 6 or 2 is returned.
    const int base = CBaseEngine::Initialize(core);
    const auto& configuration = Configuration();
    if (!configuration || configuration->GetFilestoreProperties() == nullptr) {
        return 6;
    }
    // On a first call that returns above, settings_ stays null, which is what CheckPaths and
    // StartWorker test for.
    settings_ = std::make_unique<CFilestoreProperties>(*configuration->GetFilestoreProperties());
    // Later paths are built as folder + "/name" or folder + offset, and the offset brings its own
    // leading slash, so a slash left at the end here would be doubled.
    inputFolder_ = WithoutTrailingSlash(settings_->GetInputdir());
    outputFolder_ = WithoutTrailingSlash(settings_->GetOutputdir());
    errorFolder_ = WithoutTrailingSlash(settings_->GetErrordir());
    backupFolder_ = WithoutTrailingSlash(settings_->GetBackupdir());
    if (!CheckPaths()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10094));
        return 2;
    }
    return base;
}

bool FilestoreEngine::CheckPaths()
{
    ZV_FS_ENTRY("CheckPaths");
    if (!settings_) {
        return false;
    }
    // A bad folder clears the flag but does not end the method, so one call reports the input,
    // output, error and backup folders each with its own event.
    bool good = true;
    if (!IsDirWritable(inputFolder_)) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10173));
        good = false;
    }
    if (!IsDirWritable(outputFolder_)) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10174));
        good = false;
    }
    if (!IsDirWritable(errorFolder_)) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10172));
        good = false;
    }
    // The backup folder is tested, here and for nesting, only when backups are switched on;
    // otherwise it may be empty or missing.
    const bool backups = settings_->IsBackupDocuments();
    if (backups && !IsDirWritable(backupFolder_)) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10168));
        good = false;
    }
    // A folder the results go to must not lie in the input tree (its
    // documents would be signed again without end), nor the input tree in
    // it. Links are resolved first, so that none hides a nesting.
    if (!inputFolder_.empty()) {
        const std::string input = Real(inputFolder_);
        std::vector<std::string> others{outputFolder_, errorFolder_};
        if (backups) {
            others.push_back(backupFolder_);
        }
        for (const auto& other : others) {
            if (other.empty()) {
                continue;
            }
            const std::string real = Real(other);
            // Tested both ways round: with input "/data/in", an output of "/data/in/out" fails and
            // so does an output of "/data".
            if (zv::platform::isWithinFolder(input, real) || zv::platform::isWithinFolder(real, input)) {
                Raise(kSeverityError, kModuleConfiguration, other, CMsg(10094));
                good = false;
            }
        }
    }
    return good;
}

bool FilestoreEngine::IsDirWritable(const std::string& folder)
{
    // The configured folder may itself be a link to a folder. IsFolder alone would refuse it, so
    // the link is resolved first.
    if (folder.empty() || !IsFolder(Real(folder))) {
        return false;
    }
    const std::string probe = folder + "/.zv-check";
    // Permission bits do not tell whether a file can be created, for instance on a read-only
    // mount, so one is really created.
    const bool created = TouchMarker(probe);
    const bool there = created && IsRegular(probe);
    ::unlink(probe.c_str());
    return there;
}

// The folder is locked before the base class starts, so a station that finds it taken returns 3
// without starting anything. Only a base result of 1 goes on to the worker; any other gives the
// lock back and is returned unchanged. The two overloads below keep the same order.
int FilestoreEngine::Start(bool pinGiven, const std::string& pin)
{
    ZV_FS_ENTRY("Start");
    if (!TakeInputFolder()) {
        return 3;
    }
    const int result = CBaseEngine::Start(pinGiven, pin);
    return result == 1 ? StartWorker() : ReleaseInputFolder(result);
}

int FilestoreEngine::Start(bool pinGiven)
{
    if (!TakeInputFolder()) {
        return 3;
    }
    const int result = CBaseEngine::Start(pinGiven);
    return result == 1 ? StartWorker() : ReleaseInputFolder(result);
}

int FilestoreEngine::Start()
{
    if (!TakeInputFolder()) {
        return 3;
    }
    const int result = CBaseEngine::Start();
    return result == 1 ? StartWorker() : ReleaseInputFolder(result);
}

bool FilestoreEngine::TakeInputFolder()
{
    // A worker of an earlier start ends first: its end gives the folder up.
    worker_.reset();
    // Guards owner_ and releaseWhenWorkerEnds_, which the worker's end and the starting or
    // stopping thread both change. It is taken only after the worker was reset, since WorkerEnded
    // needs it too.
    std::lock_guard lock(ownerMutex_);
    // Cancels a release still outstanding from an earlier Stop, so that it cannot take the folder
    // away from this start.
    releaseWhenWorkerEnds_ = false;
    if (owner_) {
        return true;
    }
    const ZorvalisCore* core = GetCore();
    const std::string id = core != nullptr && core->GetAppContext() != nullptr ? core->GetAppContext()->GetInstanceId()
                                                                               : std::string();
    char host[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts off; the zeroed
    // array then ends it.
    if (::gethostname(host, sizeof host - 1) != 0) {
        host[0] = '\0';
    }
    // Identifies this station to FolderOwner. Without an instance id or host name a dash takes its
    // place, as in "id -, pid 4711, host scan1".
    const std::string me = "id " + (id.empty() ? std::string("-") : id) + ", pid " + std::to_string(::getpid()) +
                           ", host " + (host[0] != '\0' ? host : "-");
    FolderOwner::Outcome outcome = FolderOwner::Outcome::Failed;
    std::string detail;
    owner_ = FolderOwner::Take(inputFolder_, me, outcome, detail);
    if (owner_) {
        return true;
    }
    // When the folder is taken, detail describes the holder and may be empty, which selects
    // another message. In the other case it holds the cause of the failure.
    if (outcome == FolderOwner::Outcome::Taken) {
        ZV_TRACE_WARN(Logger(), "input folder " << inputFolder_ << " is taken by " << detail);
        Raise(kSeverityError, kModuleConfiguration, inputFolder_,
              detail.empty() ? MsgText(11056, {inputFolder_}) : MsgText(11055, {inputFolder_, detail}));
    } else {
        ZV_TRACE_WARN(Logger(), "input folder " << inputFolder_ << " not locked: " << detail);
        Raise(kSeverityError, kModuleConfiguration, inputFolder_, MsgText(11057, {inputFolder_, detail}));
    }
    return false;
}

// Passes the result through, so that Start can give up the folder and return in one expression.
// With no lock held it does nothing else.
int FilestoreEngine::ReleaseInputFolder(int result)
{
    std::lock_guard lock(ownerMutex_);
    owner_.reset();
    return result;
}

void FilestoreEngine::WorkerEnded()
{
    std::lock_guard lock(ownerMutex_);
    // Set only by a Stop that ran on the worker thread. In other cases the lock stays, and Stop, a
    // failed Start or the destructor gives it up. Clearing the flag keeps a later worker's end
    // from releasing again.
    if (releaseWhenWorkerEnds_) {
        releaseWhenWorkerEnds_ = false;
        owner_.reset();
    }
}

void FilestoreEngine::RemoveLeftovers()
{
    // What earlier processes of this instance left under their temporary
    // names (killed between signing and naming): their documents are still
    // in the input folder and are signed again.
    const int removed = zv::engines::RemoveLeftovers(outputFolder_, InstanceTag(), true);
    if (removed > 0) {
        ZV_TRACE_INFO(Logger(), "removed " << removed << " temporary results of earlier processes below "
                                          << outputFolder_);
    }
}

int FilestoreEngine::StartWorker()
{
    ZV_FS_ENTRY("StartWorker");
    if (!settings_) {
        return 2;
    }
    // Documents a kill left half-moved to another file system (the error
    // folder, the output beside a signature, the meta files' folder) are
    // finished before the search could take their sources again.
    zv::engines::FinishHandOffs(
        GetCore(), {errorFolder_, outputFolder_, WithoutTrailingSlash(settings_->GetMetaFileOutdir())}, {inputFolder_});
    worker_.reset();
    // The worker is given a raw pointer to this engine and therefore has to end before the engine
    // does, which the destructor sees to.
    worker_ = std::make_unique<FilestoreWorkerThread>(this, inputFolder_, settings_->IsRecursiveSearch(),
                                                      settings_->GetPriority(), settings_->GetBatchsize());
    worker_->Resume();
    return 1;
}

int FilestoreEngine::Pause()
{
    ZV_FS_ENTRY("Pause");
    if (worker_) {
        worker_->Pause();
    }
    return CBaseEngine::Pause();
}

int FilestoreEngine::Resume()
{
    ZV_FS_ENTRY("Resume");
    // The base goes first: SignDocument returns 5 unless the status is kEngineRunning, so a worker
    // resumed earlier could have its documents turned away. Pause uses the opposite order.
    const int result = CBaseEngine::Resume();
    if (worker_) {
        worker_->Resume();
    }
    return result;
}

int FilestoreEngine::Stop()
{
    ZV_FS_ENTRY("Stop");
    // Comes before the worker is stopped, so that a wait in progress does not hold up the stop.
    InterruptWaits();
    if (worker_ && worker_->IsWorkerThread()) {
        // Stopped by the document in hand: the folder stays this station's
        // until the worker has finished it.
        {
            // The inner scope frees the mutex before the worker is told to stop. WorkerEnded later
            // finds the flag and gives the folder up.
            std::lock_guard lock(ownerMutex_);
            releaseWhenWorkerEnds_ = true;
        }
        worker_->Stop();
    } else {
        if (worker_) {
            worker_->Stop();
        }
        // Here the caller is not the worker, which has been stopped above, so the lock can go at
        // once. The 0 is only handed back and not used.
        ReleaseInputFolder(0);
    }
    return CBaseEngine::Stop();
}

int FilestoreEngine::Cleanup()
{
    ZV_FS_ENTRY("Cleanup");
    DeleteRunning();
    return CBaseEngine::Cleanup();
}

bool FilestoreEngine::WritersVisible(const OpenedDocument& document)
{
    // Any answer but Unavailable means that a writer would show. With Unavailable, SignDocument
    // falls back on comparing size and times between passes.
    return Zorvalis::Util::probeWithLease(document.Descriptor()) != Zorvalis::Util::LeaseProbe::Unavailable;
}

bool FilestoreEngine::IsInUse(const OpenedDocument& document)
{
    return Zorvalis::Util::openForWriting(document.Descriptor(), document.Status());
}

// Returns 1 also for a document that is only put off or skipped, with result kResultRefused; 5
// when the engine is not running; kRefusedInReview after a refused review; otherwise what SignTask
// returned. The caller therefore has to look at both the return value and result.
int FilestoreEngine::SignDocument(const std::string& path, const std::string& batch, int count, int position,
                                  int& result, bool& reviewed)
{
    ZV_FS_ENTRY("SignDocument");
    result = kResultError;
    if (GetStatus() != kEngineRunning) {
        return 5;
    }
    reviewed = false;
    // The one open of the document in this pass: what is checked here is
    // what is backed up, signed and stored. Gone since the listing:
    // nothing to do; a link or something else put in its place is
    // reported as the listing reports one.
    std::string why;
    const auto opened = OpenedDocument::Open(inputFolder_, path, &why);
    // errno is tested directly after Open, before any other call could change it.
    if (!opened && errno == EWOULDBLOCK) {
        // Another process holds a lease on it: a writer has it open.
        if (heldReported_.insert(path).second) {
            Raise(kSeverityInformation, kModuleSignature, path, CMsg(10166));
        }
        result = kResultRefused;
        return 1;
    }
    if (!opened) {
        // Saved first, because the erase and the tracing below may change errno.
        const int cause = errno;
        settling_.erase(path);
        if (cause != ENOENT) {
            ZV_TRACE_WARN(Logger(), "not taken: " << why);
            ReportNotRegular({path});
        }
        result = kResultRefused;
        return 1;
    }
    const struct stat& status = opened->Status();
    if (IsInUse(*opened)) {
        if (heldReported_.insert(path).second) {
            Raise(kSeverityInformation, kModuleSignature, path, CMsg(10166));
        }
        result = kResultRefused;
        return 1;
    }
    // Free again, so a later writer on the same path is reported anew.
    heldReported_.erase(path);
    if (!WritersVisible(*opened)) {
        // No writer can be seen here: taken once size and times stayed
        // the same across two passes.
        const Settling now{static_cast<long long>(status.st_size),
                           static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec,
                           status.st_ino};
        const auto seen = settling_.find(path);
        // A first sighting or a change stores the new values and puts the document off; only a
        // pass that finds the stored values again goes on.
        if (seen == settling_.end() || !(seen->second == now)) {
            settling_[path] = now;
            result = kResultRefused;
            return 1;
        }
    }
    settling_.erase(path);
    // The change time stays 0: RemoveSources compares only device and inode with this.
    taken_ = {status.st_dev, status.st_ino, 0, 0};
    // Starts a new list of placed results. OnResultPlaced adds to it and RemoveOwnResult consults
    // it before deleting anything.
    placed_.clear();

    auto task = CreateTask();
    task->SetDocument(path);
    TaskDocumentDescriptor* doc = task->GetDocument();
    // Has to follow SetDocument, which drops the open file when the path changes.
    doc->setOpened(opened);
    // A metafile travels with its document and is never one itself.
    if (settings_->IsUseMetafile() && IsMetaFile(*doc)) {
        result = kResultRefused;
        return 1;
    }
    // The review comes before backup and signing, so after a refusal the document still lies
    // untouched in the input folder.
    if (settings_->IsReviewEnabled() && !ReviewDocument(path, batch, count, position, reviewed)) {
        GetCore()->Abort();
        return kRefusedInReview;
    }
    doc->setEnvelopedSigfileExt(settings_->GetPKCS7EmbeddedExt());
    doc->setDetachedSigfileExt(settings_->GetPKCS7DetachedExt());

    const std::string source = doc->getSourcefile();
    // A missing marker is reported, but the document is signed all the same.
    if (!CreateRunning()) {
        Raise(kSeverityError, kModuleSignature, source, CMsg(10361));
    }
    // Stays 1 when signing is not reached, because the folder could not be built or the metafile
    // could not be read. The document is then neither stored nor rejected and remains in the input
    // folder.
    int returned = 1;
    if (!BuildDirectoryPath(outputFolder_, doc->getPathoffset())) {
        Raise(kSeverityError, kModuleSignature, source, CMsg(10361));
    } else if (settings_->IsUseMetafile() && !ApplyMetaParameters(*task)) {
        // A metafile that cannot be read yet (its writer holds it): the
        // document waits for it.
        result = kResultRefused;
    } else {
        Backup(*task);
        // Taken directly before signing, so that Reject can tell what this attempt added from what
        // lay there already.
        const Snapshot before = TakeSnapshot(*task);
        SignResultDescriptor outcome;
        returned = SignTask(task.get(), &outcome);
        result = outcome.GetStatus();
        std::optional<PendingResult> pending;
        // The list is emptied after the move, so that the next document does not find this one's
        // result.
        if (!pending_.empty()) {
            pending = std::move(pending_.back());
            pending_.clear();
        }
        // Store runs only after a successful SignTask, and the document is queued only if Store
        // found a place for it. The task moves into the queue with its open file, its identity and
        // the snapshot, which CompleteStores needs for a late rejection.
        if (returned == 1 && Store(*task, result, pending ? &pending->temporary : nullptr)) {
            // The delay counts from the first document of a group, so that later ones do not push
            // the limit back.
            if (stored_.empty()) {
                firstStored_ = std::chrono::steady_clock::now();
            }
            stored_.push_back({std::move(task), taken_, std::move(pending), before});
        } else {
            // A deferred result still lies under its temporary name, where nothing would pick it
            // up once the document is not queued.
            if (pending) {
                std::error_code ignored;
                std::filesystem::remove(pending->temporary, ignored);
            }
            // Only a failed signing is rejected; a refused document stays in the input folder for
            // a later pass.
            if (returned != 1 && result != kResultRefused) {
                Reject(*task, before, taken_);
            }
        }
    }
    DeleteRunning();
    // The 64th queued document, or any after 500 ms, completes the group. Below both limits the
    // queue waits for a later document, a review or the end of the batch.
    if (stored_.size() >= kStoresPerFolderSync ||
        (!stored_.empty() && std::chrono::steady_clock::now() - firstStored_ >= kFolderSyncDelay)) {
        CompleteStores();
    }
    return returned;
}

void FilestoreEngine::CompleteStores()
{
    // Results left under their temporary names: their contents go to the
    // disk together, then each takes its final name. A crash before finds
    // their sources in place and signs them again.
    std::vector<std::filesystem::path> temporaries;
    for (const StoredDocument& stored : stored_) {
        if (stored.result) {
            temporaries.emplace_back(stored.result->temporary);
        }
    }
    std::vector<bool> synced;
    zv::platform::syncFilesContents(temporaries, synced);
    std::vector<bool> placed(stored_.size(), true);
    // i counts the documents, n only those with a deferred result, because synced has no entry for
    // the others. With results on documents 0 and 2 of three, document 2 reads synced[1], and
    // document 1 keeps placed = true.
    for (std::size_t i = 0, n = 0; i < stored_.size(); ++i) {
        if (const auto& result = stored_[i].result) {
            placed[i] = PlaceResult(*stored_[i].task->GetDocument(), result->temporary, result->finalFile, synced[n++]);
        }
    }
    // The results were renamed into these folders without an fsync of
    // each: one fsync per folder makes all their names durable, and only
    // then may any of the sources go, so that a crash finds every document
    // at its source or under its final name. A folder that cannot be
    // synced counts as synced, as for a single move: the rename is done.
    for (const std::filesystem::path& folder : unsyncedFolders_) {
        zv::platform::syncFolderEntries(folder);
    }
    unsyncedFolders_.clear();
    for (std::size_t i = 0; i < stored_.size(); ++i) {
        const StoredDocument& stored = stored_[i];
        // The result did not get its final name, so the document goes to the error folder; its
        // source was kept for this until now.
        if (!placed[i]) {
            Reject(*stored.task, stored.before, stored.taken);
            continue;
        }
        RemoveSources(*stored.task, stored.taken);
        if (settings_->IsUseMetafile()) {
            MoveMetaFile(*stored.task, true);
        }
    }
    // An empty queue leaves the loops nothing to do, so ReviewDocument and EndSigningBatch can
    // call this at any time.
    stored_.clear();
}

bool FilestoreEngine::ReviewDocument(const std::string& path, const std::string& batch, int count, int position,
                                     bool& reviewed)
{
    ZV_FS_ENTRY("ReviewDocument");
    // In mode 2 no document is drawn for review and each one passes.
    if (CSetup::APPLICATION_MODE == 2) {
        return true;
    }
    const int drawn = GetRandomNumber() % 1000;
    // The drawn number is compared with the percentage times ten: a probability of 5 gives 50, so
    // 0 to 49 out of 0 to 999 lead to a review, 5 documents in 100. With 0 none is reviewed, with
    // 100 each one.
    if (drawn >= settings_->GetProbability() * 10) {
        return true;
    }
    // The operator may take a while: what was signed before gets its
    // final name and leaves the input folder first.
    CompleteStores();
    Raise(kSeverityInformation, kModuleApplication, path, CMsg(10256));
    // Set before the operator answers, so a refused document counts as reviewed too.
    reviewed = true;
    const auto [mayOpen, openByType] = zv::engines::ReviewOpenFlags(
        path, settings_->IsOpenDocuments(), [this](const std::string& extension) { return settings_->GetDoctype(extension); });
    if (!GetCore()->ReviewDocument(path, batch, "", count, position, mayOpen, openByType, false)) {
        Raise(kSeverityFatal, kModuleApplication, path, CMsg(10117));
        return false;
    }
    Raise(kSeveritySuccess, kModuleApplication, path, CMsg(10118));
    return true;
}

std::unique_ptr<CTaskDescriptor> FilestoreEngine::CreateTask() const
{
    auto task = std::make_unique<CTaskDescriptor>();
    task->GetDocument()->setSourcedir(inputFolder_);
    task->GetDocument()->setDestdir(outputFolder_);
    task->GetDocument()->setBackupdir(backupFolder_);
    task->GetDocument()->setErrordir(errorFolder_);
    return task;
}

bool FilestoreEngine::BuildDirectoryPath(const std::string& base, const std::string& subPath)
{
    return zv::engines::BuildDirectoryPath(GetCore(), base, subPath);
}

bool FilestoreEngine::CreateRunning()
{
    // Both markers are tried before the results are combined, so a failure in the input folder
    // does not keep the other marker from being set.
    const bool in = TouchMarker(inputFolder_ + "/.running.in");
    const bool out = TouchMarker(outputFolder_ + "/.running.out");
    return in && out;
}

void FilestoreEngine::DeleteRunning()
{
    // An empty folder name would turn the path into "/.running.in" in the root folder.
    if (!inputFolder_.empty()) {
        ::unlink((inputFolder_ + "/.running.in").c_str());
    }
    if (!outputFolder_.empty()) {
        ::unlink((outputFolder_ + "/.running.out").c_str());
    }
}

// A failed backup raises an event but returns nothing to the caller, so signing goes on without
// one.
void FilestoreEngine::Backup(CTaskDescriptor& task)
{
    if (!settings_->IsBackupDocuments()) {
        return;
    }
    const TaskDocumentDescriptor* doc = task.GetDocument();
    const std::string source = doc->getSourcefile();
    if (!BuildDirectoryPath(backupFolder_, doc->getPathoffset())) {
        Raise(kSeverityError, kModulePreprocessing, source, CMsg(10087));
        return;
    }
    const auto& opened = doc->getOpened();
    // Copied from the open descriptor and not by name, with the mode derived from the status taken
    // at opening.
    if (!opened || !zv::platform::copyFromDescriptor(opened->Descriptor(), doc->getBackupfile(),
                                                     zv::platform::outputModeOf(opened->Status()))) {
        Raise(kSeverityError, kModulePreprocessing, source, CMsg(10163));
    } else {
        Raise(kSeveritySuccess, kModulePreprocessing, source, CMsg(10164));
    }
}

FilestoreEngine::Snapshot FilestoreEngine::TakeSnapshot(const CTaskDescriptor& task) const
{
    const TaskDocumentDescriptor* doc = task.GetDocument();
    Snapshot snapshot;
    // An image converted to PDF gets the destination of the PDF made
    // from it.
    for (const std::string& dest : {doc->getDestfile(), doc->getDestfile() + ".pdf"}) {
        // Two destinations, four names for each and two forms of each name give up to 16 keys. For
        // "/out/a.tif" these are "/out/a.tif" and "/out/a.tif.pdf", each alone and with the
        // detached, enveloped and time stamp extension, and the temporary name of each.
        for (const std::string& file : {dest, dest + "." + doc->getDetachedSigfileExt(),
                                        dest + "." + doc->getEnvelopedSigfileExt(), dest + "." + doc->getTimestampExt()}) {
            for (const std::string& name : {file, TemporaryFor(file)}) {
                struct stat status {};
                // A name with nothing behind it keeps the default identity, so a file that Reject
                // finds there later counts as new.
                Identity identity;
                if (LinkStatus(name, status)) {
                    // The change time belongs to the identity because a file rewritten in place
                    // keeps its device and inode.
                    identity = {status.st_dev, status.st_ino, static_cast<long long>(status.st_ctim.tv_sec),
                                static_cast<long long>(status.st_ctim.tv_nsec)};
                }
                snapshot[name] = identity;
            }
        }
    }
    return snapshot;
}

void FilestoreEngine::RemoveSources(const CTaskDescriptor& task, const Identity& taken)
{
    const TaskDocumentDescriptor* doc = task.GetDocument();
    // Only the very file that was taken: a new one put under its name
    // since is another document.
    const auto removeTaken = [&](const std::string& path) {
        struct stat status {};
        if (LinkStatus(path, status) && status.st_dev == taken.device && status.st_ino == taken.inode) {
            ::unlink(path.c_str());
        }
    };
    // For a converted image the source is the PDF made from it and the origin file is the image
    // found in the input folder. Both go, but only the image is checked against the file that was
    // taken.
    if (task.IsConverted() && !doc->getOriginfile().empty()) {
        // The PDF made from the image is the scanner's own.
        ::unlink(doc->getSourcefile().c_str());
        removeTaken(doc->getOriginfile());
    } else {
        removeTaken(doc->getSourcefile());
    }
}

// With newOnly an existing target makes the move fail instead of being replaced. MoveToError
// relies on errno being EEXIST in that case.
bool FilestoreEngine::MoveDocument(const TaskDocumentDescriptor& doc, const std::string& target, bool newOnly)
{
    // The opened file itself goes, never what lies at its name by now.
    if (const auto& opened = doc.getOpened()) {
        return zv::platform::moveFromDescriptor(opened->Descriptor(), opened->Status(), doc.getSourcefile(), target,
                                                newOnly);
    }
    return newOnly ? zv::platform::moveFileNew(doc.getSourcefile(), target)
                   : zv::platform::moveFile(doc.getSourcefile(), target);
}

// Serves documents, whose open file is moved. The next overload moves by name and serves
// metafiles, for which no open file is kept.
bool FilestoreEngine::MoveToError(const TaskDocumentDescriptor& doc, const std::string& target)
{
    return MoveToError(target, [this, &doc](const std::string& name) { return MoveDocument(doc, name, true); });
}

bool FilestoreEngine::MoveToError(const std::string& source, const std::string& target)
{
    return MoveToError(target,
                       [&source](const std::string& name) { return zv::platform::moveFileNew(source, name); });
}

bool FilestoreEngine::MoveToError(const std::string& target, const std::function<bool(const std::string&)>& moveNew)
{
    if (moveNew(target)) {
        return true;
    }
    // Only a name already in use leads on to the numbered ones; with any other cause, such as a
    // full disk, another name would not help. errno has to be read before anything else can change
    // it.
    if (errno != EEXIST) {
        return false;
    }
    // An earlier reject of the same name stays: this one goes beside it.
    const std::string folder = FolderOf(target);
    const std::string name = FileNameOf(target);
    const auto dot = name.rfind('.');
    // "report.pdf" becomes "report-1.pdf" and "a.tar.gz" becomes "a.tar-1.gz". A name whose only
    // dot comes first has no extension here, so ".params" becomes ".params-1".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 1; n < kNumberedNames; ++n) {
        const std::string numbered = folder + "/" + stem + "-" + std::to_string(n) + extension;
        // The move itself refuses an existing name. A separate test beforehand would leave a gap
        // in which another process could create it.
        if (moveNew(numbered)) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Returns true when the document has a place, at the destination or, after a failed move, in the
// error folder. A null pending means that the result already carries its final name.
bool FilestoreEngine::Store(CTaskDescriptor& task, int status, const std::string* pending)
{
    ZV_FS_ENTRY("Store");
    TaskDocumentDescriptor* doc = task.GetDocument();
    const std::string source = doc->getSourcefile();
    const std::string dest = doc->getDestfile();
    const int state = task.GetState();
    bool placed = false;
    if (status != kResultNotSigned && (state == kTaskTimestamp || state == kTaskDetached)) {
        // The signature or time stamp lies beside the destination: the
        // document itself joins it. The move's fsync of that folder also
        // makes the signature's name (renamed there without one) durable
        // before the document leaves the input folder.
        if (MoveDocument(*doc, dest, false)) {
            placed = true;
        } else {
            Raise(kSeverityError, kModulePostprocessing, source, CMsg(10137));
            // If the error folder cannot take the document either, placed stays false, the
            // signature beside the destination is kept and SignDocument does not queue the task.
            if (BuildDirectoryPath(errorFolder_, doc->getPathoffset()) &&
                MoveToError(*doc, doc->getErrorfile())) {
                placed = true;
                // The document lies in the error folder: the signature this
                // station put beside its destination goes, so that the
                // document is in one place only.
                RemoveOwnResult(dest + "." + (state == kTaskTimestamp ? doc->getTimestampExt()
                                                                        : doc->getDetachedSigfileExt()));
            }
        }
    } else {
        // Copied, moved or ignored by configuration: the procedure put the
        // document itself at the destination.
        const std::string result =
            status != kResultNotSigned && state == kTaskEnveloped ? dest + "." + doc->getEnvelopedSigfileExt() : dest;
        // A deferred result is looked for under its temporary name, since CompleteStores has yet
        // to rename it. Without one, an enveloped "/out/a.doc" with the extension "p7m" is
        // expected at "/out/a.doc.p7m".
        if (IsRegular(pending != nullptr ? *pending : result)) {
            placed = true;
        } else {
            Raise(kSeverityError, kModulePostprocessing, source, CMsg(10137));
        }
    }
    return placed;
}

void FilestoreEngine::Reject(CTaskDescriptor& task, const Snapshot& before, const Identity& taken)
{
    ZV_FS_ENTRY("Reject");
    // What this attempt left at the destination goes: its own temporaries,
    // and results it gave their final names. What lay there before, and
    // anything another station put there meanwhile, stays.
    for (const auto& [name, identity] : before) {
        struct stat status {};
        if (!LinkStatus(name, status)) {
            continue;
        }
        const Identity now{status.st_dev, status.st_ino, static_cast<long long>(status.st_ctim.tv_sec),
                           static_cast<long long>(status.st_ctim.tv_nsec)};
        // The same file with the same change time as in the snapshot lay there before this
        // attempt.
        if (now == identity) {
            continue;
        }
        // A temporary name tells which process wrote it, so one of this process can go directly.
        // Any other name is left to RemoveOwnResult, which deletes only what placed_ lists.
        if (zv::engines::WriterOf(FileNameOf(name), InstanceTag()) == ::getpid()) {
            ::unlink(name.c_str());
        } else {
            RemoveOwnResult(name);
        }
    }
    TaskDocumentDescriptor* doc = task.GetDocument();
    const std::string source = doc->getSourcefile();
    if (!BuildDirectoryPath(errorFolder_, doc->getPathoffset())) {
        Raise(kSeverityError, kModulePostprocessing, source, CMsg(10139));
        return;
    }
    // When the move fails, the return below leaves the source and its metafile in the input
    // folder.
    if (!MoveToError(*doc, doc->getErrorfile())) {
        Raise(kSeverityError, kModulePostprocessing, source, CMsg(10134));
        return;
    }
    // For a converted image the move took the PDF, and this call removes the image as well. A
    // source that the move already took is no longer found and is passed over.
    RemoveSources(task, taken);
    if (settings_->IsUseMetafile()) {
        MoveMetaFile(task, false);
    }
}

void FilestoreEngine::RemoveOwnResult(const std::string& name)
{
    struct stat status {};
    if (!LinkStatus(name, status)) {
        return;
    }
    // Name, device and inode all have to match. A file that another station renamed over this
    // result has the same name but another inode, and stays.
    const bool own = std::any_of(placed_.begin(), placed_.end(), [&](const Placed& placed) {
        return placed.name == name && placed.device == status.st_dev && placed.inode == status.st_ino;
    });
    if (own) {
        ::unlink(name.c_str());
    }
}

void FilestoreEngine::OnResultPlaced(const std::string& finalFile, dev_t device, ino_t inode)
{
    // Records which file was put under the name, so that RemoveOwnResult can tell it from a later
    // one.
    placed_.push_back({finalFile, device, inode});
}

bool FilestoreEngine::IsMetaFile(const TaskDocumentDescriptor& doc) const
{
    // ".params" has an empty extension by the rule for leading dots, which is why its whole name
    // is compared.
    return equalsIgnoringAsciiCase(doc.getExtension(), settings_->GetMetaFileExt()) ||
           equalsIgnoringAsciiCase(doc.getFilename(), ".params");
}

// Prefers the configured spelling of the extension and searches the folder for another one only if
// that file is missing. Returns an empty text when there is none or the folder cannot be opened.
std::string FilestoreEngine::FindMetaFile(const std::string& document) const
{
    const std::string extension = settings_->GetMetaFileExt();
    const std::string exact = document + "." + extension;
    if (IsRegular(exact)) {
        return exact;
    }
    const std::string folder = FolderOf(document);
    const std::string prefix = FileNameOf(document) + ".";
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Only the extension may differ in case. For "a.pdf" and "csv" a name needs 6 + 3 = 9
            // characters, so "a.pdf.CSV" matches, while "A.pdf.csv" and "a.pdf.csv.old" do not.
            // The size test also keeps substr within the name.
            if (name.size() == prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                equalsIgnoringAsciiCase(std::string_view(name).substr(prefix.size()), extension) &&
                IsRegular(folder + "/" + name)) {
                found.push_back(folder + "/" + name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order, so sorting keeps the choice the same in each pass: of "a.pdf.Csv"
    // and "a.pdf.CSV" the second is taken, as capitals sort first.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// The document's own metafile wins over the ".params" of its folder. With neither, the result is
// true and the task keeps its reason and location; false means that a file was found but could not
// be read.
bool FilestoreEngine::ApplyMetaParameters(CTaskDescriptor& task)
{
    ZV_FS_ENTRY("ApplyMetaParameters");
    const TaskDocumentDescriptor* doc = task.GetDocument();
    std::string path = FindMetaFile(doc->getSourcefile());
    if (!path.empty()) {
        Raise(kSeveritySuccess, kModuleSignature, path, CMsg(10379));
    } else {
        path = doc->getDocumentdir() + "/.params";
        if (!IsRegular(path)) {
            return true;
        }
        Raise(kSeveritySuccess, kModuleSignature, path, CMsg(10373));
    }
    Raise(kSeveritySuccess, kModuleSignature, path, CMsg(10231));
    CSVMetaFile meta;
    meta.Initialize(Configuration().get());
    if (!meta.Read(path)) {
        return false;
    }
    task.SetReason(meta.GetReason());
    task.SetLocation(meta.GetLocation());
    return true;
}

void FilestoreEngine::MoveMetaFile(const CTaskDescriptor& task, bool stored)
{
    const TaskDocumentDescriptor* doc = task.GetDocument();
    // The metafile is named after the document found in the input folder, which for a converted
    // image is the image and not the PDF.
    const std::string document = task.IsConverted() ? doc->getOriginfile() : doc->getSourcefile();
    const std::string meta = FindMetaFile(document);
    // Also the way out for a document that used only ".params": that file serves its whole folder
    // and is not moved.
    if (meta.empty()) {
        return;
    }
    Raise(kSeveritySuccess, kModuleSignature, meta, CMsg(10379));
    // The new name has the extension as configured, so a metafile found as "a.pdf.CSV" arrives as
    // "a.pdf.csv".
    const std::string name = doc->getFilename() + "." + settings_->GetMetaFileExt();
    if (stored) {
        const std::string configured = WithoutTrailingSlash(settings_->GetMetaFileOutdir());
        const std::string target = (configured.empty() ? outputFolder_ : configured) + "/" + name;
        if (zv::platform::moveFile(meta, target)) {
            return;
        }
        Raise(kSeverityError, kModulePostprocessing, target, CMsg(10136));
    }
    // Reached for a rejected document and also when the move above failed, so that the metafile
    // does not stay behind in the input folder.
    MoveToError(meta, errorFolder_ + "/" + name);
}

void FilestoreEngine::StartSigningBatch(const std::string& batch, int count)
{
    Raise(kSeveritySuccess, kModuleSignature, "", MsgText(10340, {batch, count}));
}

void FilestoreEngine::EndSigningBatch(const std::string& batch, int signedCount, int embedded, int detached,
                                      int failed, int skipped, int reviewedCount)
{
    // The batch is over only when its stored documents left the input.
    CompleteStores();
    Raise(kSeveritySuccess, kModuleSignature, "", MsgText(10128, {batch, signedCount, failed}));
    Raise(kSeveritySuccess, kModuleSignature, "", MsgText(10130, {embedded, detached, skipped}));
    Raise(kSeveritySuccess, kModuleSignature, "", MsgText(10129, {reviewedCount}));
    // In mode 2 the core is told to abort after one batch, so the totals have to be raised before
    // this.
    if (CSetup::APPLICATION_MODE == 2) {
        Raise(kSeveritySuccess, kModuleSignature, "", MsgText(10077, {batch}));
        GetCore()->Abort();
    }
}

bool FilestoreEngine::CheckBlockStatus(const std::string& folder)
{
    const std::string& in = inputFolder_;
    const std::string& out = outputFolder_;
    // For input "/in" and folder "/in/a/b" this is "/a/b"; for the input folder itself it is
    // empty.
    const std::string rel = folder.size() > in.size() && folder.compare(0, in.size(), in) == 0
                                ? folder.substr(in.size())
                                : std::string();
    const auto blockedAt = [&](const std::string& prefix) {
        return Exists(in + prefix + "/.upload") || Exists(out + prefix + "/.downlad");
    };
    bool blocked = false;
    // Walks from the input folder down, so that a marker in a parent blocks the folders below it.
    // For "/a/b" the slashes at 0 and 2 test "" and "/a", and the line after the loop tests "/a/b"
    // itself.
    for (std::size_t at = rel.find('/'); !blocked && at != std::string::npos; at = rel.find('/', at + 1)) {
        blocked = blockedAt(rel.substr(0, at));
    }
    blocked = blocked || blockedAt(rel);
    // The list of locks remembers the last state, so events are raised when a block begins or ends
    // and not in each pass between.
    if (blocked && !IsDirectoryLocked(folder)) {
        AddDirectoryLock(folder);
    } else if (!blocked && IsDirectoryLocked(folder)) {
        ReleaseDirectoryLock(folder);
    }
    return blocked;
}

bool FilestoreEngine::IsDirectoryLocked(const std::string& folder) const
{
    return std::any_of(locks_.begin(), locks_.end(),
                       [&](const DirectoryLock& lock) { return lock.GetDirectory() == folder; });
}

void FilestoreEngine::AddDirectoryLock(const std::string& folder)
{
    locks_.emplace_back(folder, Clock().Now());
    Raise(kSeverityInformation, kModuleSignature, folder, MsgText(10169, {folder}));
}

void FilestoreEngine::ReleaseDirectoryLock(const std::string& folder)
{
    for (auto it = locks_.begin(); it != locks_.end();) {
        if (it->GetDirectory() != folder) {
            ++it;
            continue;
        }
        // Read before the erase, which destroys the entry. erase returns the next position, so
        // this path must not advance the iterator again.
        const std::string since = LocalTime(it->GetLockTime(), "%d.%m.%y %H:%M:%S");
        it = locks_.erase(it);
        Raise(kSeverityInformation, kModuleSignature, folder, MsgText(10170, {folder, since}));
    }
}

bool FilestoreEngine::IsScannerFile(const std::string& path)
{
    const std::string name = FileNameOf(path);
    // The whole name is compared with regard to case, so a document called "x.upload" is not left
    // out.
    return std::any_of(kOwnNames.begin(), kOwnNames.end(), [&](const char* own) { return name == own; });
}

void FilestoreEngine::ReportNotRegular(const std::vector<std::string>& entries)
{
    for (const auto& entry : entries) {
        // An entry that lies there over many passes raises one warning, because only its first
        // insert succeeds.
        if (notRegularReported_.insert(entry).second) {
            Raise(kSeverityWarning, kModuleSignature, entry, CMsg(10165));
        }
    }
}
