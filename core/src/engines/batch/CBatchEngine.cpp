#include "engines/batch/CBatchEngine.h"

#include "core/MessageText.h"
#include "engines/HandOffs.h"
#include "engines/ReviewAllowList.h"
#include "engines/TemporaryNames.h"

#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/util/FileUtility.h"
#include "zorvalis/util/Random.h"
#include "util/FileLockProbe.h"
#include "zvplatform/beneath.h"
#include "zvplatform/handoff.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using Zorvalis::MsgText;

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

void CBatchEngine::Raise(int severity, int module, const std::string& file, const std::string& message)
{
    if (GetCore() != nullptr)
        GetCore()->LogEvent(severity, module, file, message);
}

std::unique_ptr<CTaskDescriptor> CBatchEngine::CreateTask(const std::string& path) const
{
    auto task = std::make_unique<CTaskDescriptor>();
    TaskDocumentDescriptor* doc = task->GetDocument();
    doc->setSourcedir(batch_.documentInput);
    doc->setDestdir(batch_.documentOutput);
    doc->setBackupdir(batch_.documentBackup);
    doc->setErrordir(batch_.documentError);
    task->SetDocument(path);
    return task;
}

bool CBatchEngine::PrepareFolder(const std::string& base, const std::string& offset)
{
    std::error_code ec;
    std::filesystem::create_directories(base + offset, ec);
    return true;
}

int CBatchEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    if (result != nullptr)
        result->SetStatus(kResultError);
    return 6;
}

int CBatchEngine::Start(bool pinGiven, const std::string& pin)
{
    // Every checked document of a batch stays open until the batch ends.
    zv::platform::raiseDescriptorLimit();
    const int result = CBaseEngine::Start(pinGiven, pin);
    if (result != 1) {
        return result;
    }
    const int started = StartWorkers();
    // What a killed process of this instance left under its temporary
    // names; the temporaries of processes that run are never touched.
    zv::engines::RemoveLeftovers(batch_.documentOutput, InstanceTag(), true);
    return started;
}

int CBatchEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int CBatchEngine::Start() { return Start(false, std::string()); }

int CBatchEngine::Pause()
{
    for (auto* worker : Workers())
        worker->Pause();
    return CBaseEngine::Pause();
}

int CBatchEngine::Resume()
{
    const int result = CBaseEngine::Resume();
    for (auto* worker : Workers())
        worker->Resume();
    return result;
}

int CBatchEngine::Stop()
{
    SetState(kEngineStopped);
    InterruptWaits();
    for (auto* worker : Workers())
        worker->Stop();
    return CBaseEngine::Stop();
}

int CBatchEngine::ProcessBatch(CBatch& batch)
{
    StartSigningBatch(batch);
    if (!AcceptBatch(batch))
        return kRejected;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        std::string error;
        // The one open of the document: what is checked here is what is
        // backed up, signed and stored. A missing document is no path out
        // of the folder: it fails as a held one does, once its name is
        // known to lie inside.
        // One that another process holds a lease on is held, as a missing
        // one is.
        document.opened = OpenedDocument::Open(batch_.documentInput, document.filePath, &error);
        const bool held = errno == ENOENT || errno == EWOULDBLOCK;
        document.outside = !document.opened &&
                           !(held && zv::platform::checkConfinedTarget(batch_.documentInput, document.filePath));
    }
    PrepareReviewSchedule(batch);
    if (batch_.backup) {
        for (std::size_t i = 0; i < batch.DocumentCount(); ++i)
            BackupDocument(batch.Document(i));
        BatchBackedUp(batch);
    }
    const int count = static_cast<int>(batch.DocumentCount());
    for (int i = 0; i < count; ++i) {
        WaitWhilePaused();
        auto& document = batch.Document(static_cast<std::size_t>(i));
        if (GetStatus() == kEngineStopped) {
            Raise(kSeverityInformation, batch_.module, batch.indexFileName,
                  MsgText(10296, {batch.batchName, i, batch.declaredSize}));
            RollbackBatch(batch);
            return kRolledBack;
        }
        Raise(kSeveritySuccess, batch_.module, document.filePath,
              MsgText(batch_.documentAnnounced, {batch.batchName, i + 1, batch.declaredSize}));
        const int r = SignDocument(document, i);
        if (r == kNotAttempted) {
            // Not attempted (the session's limit was reached): the batch
            // waits for the next session as after a stop.
            Raise(kSeverityInformation, batch_.module, batch.indexFileName,
                  MsgText(10296, {batch.batchName, i, batch.declaredSize}));
            RollbackBatch(batch);
            return kRolledBack;
        }
        if (r != 1 && batch_.errorStrategy == 0) {
            Raise(kSeverityError, batch_.module, document.filePath, CMsg(10247));
            RejectBatch(batch);
            return kRejected;
        }
    }
    StoreBatch(batch);
    return kStored;
}

void CBatchEngine::FinishHandOffs(const std::vector<std::string>& targets, const std::vector<std::string>& sources)
{
    std::vector<std::string> to{batch_.documentError, batch_.documentOutput};
    to.insert(to.end(), targets.begin(), targets.end());
    std::vector<std::string> from{batch_.documentInput};
    from.insert(from.end(), sources.begin(), sources.end());
    zv::engines::FinishHandOffs(GetCore(), to, from);
}

void CBatchEngine::WaitWhilePaused()
{
    // Real time, not the core's clock: a resume or stop is a state change,
    // seen within a tenth of a second whatever clock the core runs on.
    while (GetStatus() == kEnginePaused)
        ::usleep(100 * 1000);
}

void CBatchEngine::StartSigningBatch(const CBatch& batch)
{
    Raise(kSeveritySuccess, kModuleSignature, batch.indexFileName,
          MsgText(10340, {batch.batchName, batch.declaredSize}));
}

void CBatchEngine::PrepareReviewSchedule(CBatch& batch)
{
    if (!batch_.review)
        return;
    const auto draw = [this] { return batch_.draw ? batch_.draw() : GetRandomNumber(); };
    int selected = 0;
    const auto reviewable = [this](const CBatchDocument& d) { return !batch_.reviewable || batch_.reviewable(d); };
    const std::size_t count = batch.DocumentCount();
    std::optional<std::size_t> first;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < count; ++i) {
        if (reviewable(batch.Document(i))) {
            if (!first)
                first = i;
            last = i;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const int r = draw() % 10000;
        const bool forced = (batch_.reviewFirst && first == i) || (batch_.reviewLast && last == i);
        if ((forced || r <= batch_.probability * 100) && reviewable(batch.Document(i))) {
            batch.Document(i).selectedForReview = true;
            ++selected;
        }
    }
    if (selected == 0 && batch_.checkEveryBatch && batch.declaredSize > 0) {
        const auto k = static_cast<std::size_t>(draw() % batch.declaredSize);
        if (k < count && reviewable(batch.Document(k))) {
            batch.Document(k).selectedForReview = true;
            ++selected;
        }
    }
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName,
          MsgText(10119, {selected, batch.declaredSize, batch.batchName}));
    const double percent =
        batch.declaredSize > 0 ? static_cast<double>(static_cast<float>(selected) / static_cast<float>(batch.declaredSize) * 100.0f)
                               : 0.0;
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName, MsgText(10120, {batch.batchName, percent}));
}

void CBatchEngine::BackupDocument(CBatchDocument& document)
{
    if (document.outside)
        return;
    const auto task = CreateTask(document.filePath);
    const TaskDocumentDescriptor* doc = task->GetDocument();
    if (!PrepareFolder(batch_.documentBackup, doc->getPathoffset())) {
        Raise(kSeverityError, kModulePreprocessing, doc->getSourcefile(), CMsg(10087));
        return;
    }
    if (!document.opened ||
        !zv::platform::copyFromDescriptor(document.opened->Descriptor(), doc->getBackupfile(),
                                          zv::platform::outputModeOf(document.opened->Status()))) {
        Raise(kSeverityError, kModulePreprocessing, doc->getSourcefile(), CMsg(10163));
        return;
    }
    document.backupFile = doc->getBackupfile();
    Raise(kSeveritySuccess, kModulePreprocessing, doc->getSourcefile(), CMsg(10164));
}

int CBatchEngine::SignDocument(CBatchDocument& document, int position)
{
    if (document.outside) {
        Raise(kSeverityError, kModuleSignature, document.filePath, CMsg(10165));
        document.signAttempted = false;
        document.signResult = 4;
        return 4;
    }
    if (!document.opened || !exists(document.filePath) ||
        Zorvalis::Util::openForWriting(document.opened->Descriptor(), document.opened->Status())) {
        Raise(kSeverityError, kModuleSignature, document.filePath, CMsg(batch_.documentHeld));
        document.signAttempted = false;
        document.signResult = 4;
        return 4;
    }
    auto task = CreateTask(document.filePath);
    task->GetDocument()->setOpened(document.opened);
    if (batch_.review && document.selectedForReview &&
        !ReviewDocument(*document.batch, document, position)) {
        if (StoppedDuringReview()) {
            // The operator did not refuse it: the batch waits for the
            // next session as after any stop.
            document.signAttempted = false;
            return kNotAttempted;
        }
        GetCore()->Abort();
        return 23;
    }
    if (!PrepareFolder(batch_.documentOutput, task->GetDocument()->getPathoffset())) {
        // Left unsigned and handed to the error folder when the batch is
        // stored; the batch goes on.
        Raise(kSeverityError, kModuleSignature, document.filePath, CMsg(10361));
        return 1;
    }
    // What lies at the names an attempt may write before it, so that only
    // what the attempt made is taken as its own.
    const std::string dest = task->GetDocument()->getDestfile();
    std::vector<std::string> candidates;
    for (const std::string& base : {dest, dest + ".pdf"}) {
        for (const std::string& ext : {std::string(), std::string(".p7s"), std::string(".p7m"), std::string(".tsr")})
            candidates.push_back(base + ext);
    }
    std::vector<bool> before;
    for (const auto& c : candidates)
        before.push_back(exists(c));
    SignResultDescriptor result;
    int r = SignTask(task.get(), &result);
    // Not attempted: the session was paused, stopped or reached its limit
    // (which ends it) before the document; a refusal by the signing library
    // leaves the session running. A pause that came between the pause
    // check and the signing call holds this document until the resume.
    while (r == 5 && result.GetStatus() == kResultRefused && GetStatus() == kEnginePaused) {
        WaitWhilePaused();
        if (GetStatus() != kEngineRunning)
            break;
        result = SignResultDescriptor();
        r = SignTask(task.get(), &result);
    }
    if (r == 5 && result.GetStatus() == kResultRefused && GetStatus() != kEngineRunning) {
        document.signAttempted = false;
        return kNotAttempted;
    }
    document.signAttempted = true;
    document.signResult = r;
    document.taskState = task->GetState();
    document.resultStatus = result.GetStatus();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!before[i] && exists(candidates[i]))
            document.madeFiles.push_back(candidates[i]);
    }
    const TaskDocumentDescriptor* doc = task->GetDocument();
    if (task->IsConverted()) {
        document.convertedOpened = doc->getOpened();
        document.converted = true;
        document.convertedFilePath = doc->getSourcefile();
    }
    document.destinationFile = doc->getDestfile();
    document.detached = task->IsDetached() || task->IsTimestamp();
    return r;
}

bool CBatchEngine::StoppedDuringReview()
{
    // A stop cancels the open review before it stops the engine and ends
    // the cancel only after: one of the two holds whenever its answer was
    // the cancel's.
    return GetCore()->Cancelling() || GetStatus() == kEngineStopped;
}

bool CBatchEngine::ReviewDocument(CBatch& batch, CBatchDocument& document, int position)
{
    Raise(kSeverityInformation, kModuleApplication, document.filePath, CMsg(10256));
    const auto flags = zv::engines::ReviewOpenFlags(document.filePath, batch_.openDocuments, batch_.doctype);
    const auto dot = document.filePath.rfind('.');
    const bool pdf = dot != std::string::npos && document.filePath.find('/', dot) == std::string::npos &&
                     Zorvalis::Util::equalsIgnoringAsciiCase(document.filePath.substr(dot + 1), "pdf");
    if (!GetCore()->ReviewDocument(document.filePath, batch.batchName, batch.operatorName, batch.declaredSize,
                                   position, flags.mayOpen, flags.openByType, batch_.internalPdfViewer && pdf)) {
        if (!StoppedDuringReview())
            Raise(kSeverityFatal, kModuleApplication, document.filePath, CMsg(10117));
        return false;
    }
    Raise(kSeveritySuccess, kModuleApplication, document.filePath, CMsg(10118));
    return true;
}

bool CBatchEngine::RemoveMadeFiles(CBatchDocument& document)
{
    bool any = false;
    for (const auto& file : document.madeFiles) {
        if (::unlink(file.c_str()) == 0)
            any = true;
    }
    if (document.converted && !document.convertedFilePath.empty() && document.convertedFilePath != document.filePath)
        ::unlink(document.convertedFilePath.c_str());
    document.madeFiles.clear();
    return any;
}

void CBatchEngine::RemoveSource(const CBatchDocument& document)
{
    // Only the file that was checked and signed: another one put at its
    // name since is another document.
    if (document.opened && !zv::platform::stillNamed(document.filePath, document.opened->Status()))
        return;
    ::unlink(document.filePath.c_str());
}

void CBatchEngine::MoveToError(const CBatchDocument& document)
{
    if (!exists(document.filePath))
        return;
    const auto task = CreateTask(document.filePath);
    const std::string target = task->GetDocument()->getErrorfile();
    if (!PrepareFolder(batch_.documentError, task->GetDocument()->getPathoffset())) {
        Raise(kSeverityError, kModulePostprocessing, document.filePath, CMsg(10139));
        return;
    }
    // The checked file goes to the error folder, never what lies at its
    // name by now (which stays where it is).
    const bool moved = document.opened ? zv::platform::moveFromDescriptor(document.opened->Descriptor(),
                                                                          document.opened->Status(),
                                                                          document.filePath, target, true)
                                       : zv::platform::moveFileNew(document.filePath, target);
    if (!moved)
        Raise(kSeverityError, kModulePostprocessing, document.filePath, CMsg(10134));
}

void CBatchEngine::StoreBatch(CBatch& batch)
{
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName, MsgText(10226, {batch.batchName}));
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        if (document.outside)
            continue;
        if (document.signResult != 1) {
            RemoveMadeFiles(document);
            MoveToError(document);
            continue;
        }
        const bool beside = document.resultStatus != kResultNotSigned &&
                            (document.taskState == kTaskDetached || document.taskState == kTaskTimestamp);
        if (beside) {
            // The document joins its signature or time-stamp file; a PDF
            // made from an image is the document stored.
            // The file that was signed, open since.
            const auto& stored = document.converted ? document.convertedOpened : document.opened;
            if (!stored || !zv::platform::copyFromDescriptor(stored->Descriptor(), document.destinationFile,
                                                             zv::platform::outputModeOf(stored->Status()))) {
                Raise(kSeverityError, kModulePostprocessing, document.filePath, CMsg(10137));
                RemoveMadeFiles(document);
                MoveToError(document);
                continue;
            }
        }
        if (document.converted && document.convertedFilePath != document.filePath)
            ::unlink(document.convertedFilePath.c_str());
        RemoveSource(document);
    }
    BatchStored(batch);
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName,
          MsgText(10227, {batch.batchName, batch.declaredSize}));
}

void CBatchEngine::RejectBatch(CBatch& batch)
{
    Raise(kSeverityInformation, batch_.module, batch.indexFileName, MsgText(10222, {batch.batchName}));
    int rejected = 0;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        if (document.outside)
            continue;
        if (document.signAttempted) {
            ++rejected;
            RemoveMadeFiles(document);
        }
        MoveToError(document);
    }
    BatchRejected(batch);
    Raise(kSeverityInformation, batch_.module, batch.indexFileName,
          MsgText(10223, {batch.batchName, batch.declaredSize, rejected}));
}

void CBatchEngine::RollbackBatch(CBatch& batch)
{
    Raise(kSeverityInformation, batch_.module, batch.indexFileName, MsgText(10224, {batch.batchName}));
    int undone = 0;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        if (document.outside)
            continue;
        if (!document.backupFile.empty())
            ::unlink(document.backupFile.c_str());
        if (document.signAttempted) {
            ++undone;
            RemoveMadeFiles(document);
        }
    }
    Raise(kSeverityInformation, batch_.module, batch.indexFileName,
          MsgText(10225, {batch.batchName, batch.declaredSize, undone}));
}
