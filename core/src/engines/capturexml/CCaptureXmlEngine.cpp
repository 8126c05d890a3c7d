/*
 * Owns the release-file worker and decides where a release file and its definition end up.
 * Initialize copies the settings and checks the folders; StartWorkers then fills the pipeline's
 * settings and the folder names from that copy and starts the worker, which calls back through
 * Settle, IsSettled, MoveUnreadable and BatchDone. The batch overrides move the release file to
 * the output or error folder or copy it to the backup folder. A file that cannot be moved is
 * remembered by its identity, under settledMutex_, so that later passes skip it.
 */
#include "engines/capturexml/CCaptureXmlEngine.h"

#include "engines/batch/KofaxBatchFolders.h"
#include "util/AsciiCase.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/util/Random.h"
#include "zvplatform/handoff.h"

#include <zvtrace/trace.h>

#include <cerrno>

namespace {

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("Zorvalis.KofaxXmlEngine"); }

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link is not taken for a regular file.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Moves `source` into `folder` under `name`, or, when that name is taken
// there, under the first free "STEM_N.EXT".
bool moveUnique(const std::string& source, const std::string& folder, const std::string& name)
{
    const auto dot = name.rfind('.');
    // A name with no dot, or with its one dot in front, is all stem: "a.xml" is tried next as
    // "a_1.xml", but ".xml" as ".xml_1".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(dot);
    std::string error;
    for (int n = 0; n < 10000; ++n) {
        const std::string target = folder + "/" + (n == 0 ? name : stem + "_" + std::to_string(n) + extension);
        if (zv::platform::moveFileNew(source, target, &error))
            return true;
        // A taken name leads on to the next number. Another error, or a target that is the source
        // itself, would not be cured by one and ends the search. errno is read first, before
        // another call can change it.
        if (errno != EEXIST || zv::platform::sameFile(source, target))
            break;
    }
    ZV_TRACE_WARN(logger(), "release file " << source << " not moved to " << folder << ": " << error);
    return false;
}

} // namespace

CCaptureXmlEngine::CCaptureXmlEngine() { SeedRandomGenerator(); }

CCaptureXmlEngine::~CCaptureXmlEngine()
{
    // A batch in hand rolls back at its next document instead of running on.
    SetState(kEngineStopped);
    // Has to come before StopWorker, which blocks until the file in hand is done and would
    // otherwise sit out a wait of that batch.
    InterruptWaits();
    StopWorker();
}

std::string CCaptureXmlEngine::GetName() { return CMsg(11028); }

int CCaptureXmlEngine::Initialize(ZorvalisCore* core)
{
    const int base = CBaseEngine::Initialize(core);
    const auto& configuration = Configuration();
    if (!configuration || configuration->GetKofaxXmlEngineDescriptor() == nullptr)
        return 6;
    // A copy, so that the worker and the document type lookup use an object this engine owns.
    settings_ = std::make_unique<Zorvalis::Configuration::CKofaxXmlEngineDescriptor>(
        *configuration->GetKofaxXmlEngineDescriptor());
    if (!CheckPaths()) {
        Raise(kSeverityError, kModuleConfiguration, "", CMsg(10094));
        return 2;
    }
    return base;
}

bool CCaptureXmlEngine::CheckPaths()
{
    return zv::engines::CheckKofaxFolders(
        *settings_, [this](unsigned id) { Raise(kSeverityError, kModuleConfiguration, "", CMsg(id)); });
}

int CCaptureXmlEngine::StartWorkers()
{
    if (!settings_)
        return 2;
    // A running worker reads the folder names below without a lock, so it has to end before they
    // are assigned.
    StopWorker();
    const auto& s = *settings_;
    auto batch = zv::engines::BatchSettingsFrom(s, kModuleCaptureXml);
    batch.reviewFirst = s.IsReviewFirstDocEnabled();
    batch.reviewLast = s.IsReviewLastDocEnabled();
    batch.internalPdfViewer = s.IsUseInternalPDFViewer();
    batch.indexFolder = zv::engines::TrimFolder(s.GetIdxSrcDir());
    SetBatchSettings(std::move(batch));
    indexInput_ = zv::engines::TrimFolder(s.GetIdxSrcDir());
    indexOutput_ = zv::engines::TrimFolder(s.GetIdxOutDir());
    indexError_ = zv::engines::TrimFolder(s.GetIdxErrDir());
    documentBackup_ = zv::engines::TrimFolder(s.GetDocBkupDir());
    // Both come before the new worker is started, so its first pass begins after they are done.
    FinishHandOffs({indexOutput_, indexError_}, {indexInput_});
    SettleLeftRecords();
    worker_ = std::make_unique<CCaptureXmlIndexSignerThread>(*this, Clock(), s);
    worker_->Start();
    return 1;
}

std::vector<CBatchPollingThread*> CCaptureXmlEngine::Workers()
{
    if (!worker_)
        return {};
    return {&worker_->Thread()};
}

void CCaptureXmlEngine::StopWorker()
{
    if (!worker_)
        return;
    worker_->Stop();
    // On its own thread (the session ended from within a batch) the worker
    // only learns that it is to stop; it is deleted from another thread.
    if (!worker_->IsWorkerThread())
        worker_.reset();
}

void CCaptureXmlEngine::BatchDone(int outcome)
{
    if (outcome != kStored || !settings_ || !settings_->IsStopAfterIndex())
        return;
    Raise(kSeverityInformation, kModuleSession, "", CMsg(10105));
    // This runs on the worker thread, so a StopWorker reached from here takes its own-thread
    // branch and deletes nothing.
    if (GetCore() != nullptr)
        GetCore()->Abort();
}

std::optional<CCaptureXmlEngine::FileIdentity> CCaptureXmlEngine::Identity(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    // Device and inode stand for the file itself, size and time for its content: a file that is
    // replaced, resized or given a new time has a new identity and is read again. 2 s and 5 ns
    // make 2000000005.
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

void CCaptureXmlEngine::Settle(const std::string& path)
{
    // A file that is gone by now has no identity and needs no entry.
    if (const auto identity = Identity(path)) {
        std::lock_guard lock(settledMutex_);
        settled_.insert(*identity);
    }
}

bool CCaptureXmlEngine::IsSettled(const std::string& path)
{
    const auto identity = Identity(path);
    std::lock_guard lock(settledMutex_);
    return identity && settled_.contains(*identity);
}

bool CCaptureXmlEngine::MoveUnreadable(const std::string& name)
{
    return moveUnique(indexInput_ + "/" + name, indexError_, name);
}

std::optional<std::string> CCaptureXmlEngine::FindDtd(const std::string& folder, const std::string& name)
{
    if (name.size() < 4 || !Zorvalis::Util::equalsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".xml"))
        return std::nullopt;
    // For "Rel7.XML" the candidates are "Rel7.dtd" and "rel7.dtd"; a folder that holds both yields
    // the first.
    const std::string asWritten = name.substr(0, name.size() - 4) + ".dtd";
    std::string lower = asWritten;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& candidate : {asWritten, lower}) {
        if (isRegularFile(folder + "/" + candidate))
            return candidate;
    }
    return std::nullopt;
}

void CCaptureXmlEngine::MoveRelease(const CBatch& batch, const std::string& folder, bool replace)
{
    const auto move = [&](const std::string& name) {
        const std::string source = indexInput_ + "/" + name;
        const bool moved = replace ? zv::platform::moveFile(source, folder + "/" + name)
                                   : moveUnique(source, folder, name);
        if (!moved)
            Raise(kSeverityError, kModulePostprocessing, source, CMsg(10134));
        return moved;
    };
    const std::string& name = batch.indexFileName;
    // The definition belongs with its release file: it stays when that does.
    const auto dtd = FindDtd(indexInput_, name);
    if (!move(name)) {
        // Without this the next pass would read the file again and process its batch a second
        // time.
        Settle(indexInput_ + "/" + name);
        return;
    }
    if (dtd)
        move(*dtd);
}

void CCaptureXmlEngine::BatchStored(CBatch& batch) { MoveRelease(batch, indexOutput_, true); }

void CCaptureXmlEngine::BatchRejected(CBatch& batch) { MoveRelease(batch, indexError_, false); }

void CCaptureXmlEngine::BatchBackedUp(CBatch& batch) { BackupIndex(batch); }

int CCaptureXmlEngine::BackupIndex(const CBatch& batch)
{
    // Stays 1 unless a copy succeeds; a failed copy raises its event, and the definition is still
    // tried after a failed release file.
    int result = 1;
    const auto copy = [&](const std::string& name) {
        const std::string source = indexInput_ + "/" + name;
        if (!zv::platform::copyFile(source, documentBackup_ + "/" + name)) {
            Raise(kSeverityError, kModulePreprocessing, source, CMsg(10163));
            return;
        }
        Raise(kSeveritySuccess, kModulePreprocessing, source, CMsg(10164));
        result = 4;
    };
    copy(batch.indexFileName);
    if (const auto dtd = FindDtd(indexInput_, batch.indexFileName))
        copy(*dtd);
    return result;
}
