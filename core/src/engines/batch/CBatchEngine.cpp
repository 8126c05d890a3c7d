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

#include <zvtrace/trace.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Zorvalis::MsgText;
using zv::engines::BatchRecord;

namespace {

// Whether `path` names a file at or below `folder`: by its name (absolute,
// no "..") and, where its folder exists, really (no symbolic link on the
// way out). A path whose folder is gone is taken: nothing is acted on there.
bool namesFileBelow(const std::string& folder, const std::string& path)
{
    const std::filesystem::path file(path);
    if (folder.empty() || !file.is_absolute())
        return false;
    for (const auto& part : file) {
        if (part == "..")
            return false;
    }
    const auto below = file.lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
    if (below.empty() || *below.begin() == ".." || below == ".")
        return false;
    std::error_code ec;
    if (!std::filesystem::exists(file.parent_path(), ec))
        return true;
    return zv::platform::checkConfinedTarget(folder, file);
}

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("Zorvalis.BatchEngine"); }

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Every name a signing attempt may write for the destination `dest`: the
// document, a PDF made of it, their signature and time-stamp files, and
// the temporaries they are written under.
std::vector<std::string> outputCandidates(const std::string& dest)
{
    std::vector<std::string> candidates;
    for (const std::string& base : {dest, dest + ".pdf"}) {
        for (const std::string& ext : {std::string(), std::string(".p7s"), std::string(".p7m"), std::string(".tsr")})
            candidates.push_back(base + ext);
    }
    return candidates;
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
    if (const auto finished = TakeUpRecord(batch))
        return *finished;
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
    if (!BeginRecord(batch)) {
        RecordFailed(batch);
        return kRolledBack;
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
    // Once the store is recorded it is finished by the next start whatever
    // stops it; without that record no source may go.
    record_.phase = BatchRecord::Phase::storing;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        const auto& document = batch.Document(i);
        auto& entry = record_.documents[document.recordEntry];
        if (document.outside)
            continue;
        entry.disposition = document.signResult == 1 ? BatchRecord::Disposition::store : BatchRecord::Disposition::error;
        entry.detached = document.resultStatus != kResultNotSigned &&
                         (document.taskState == kTaskDetached || document.taskState == kTaskTimestamp);
        entry.destination = document.destinationFile;
        entry.outputs = DecidedOutputs(document);
    }
    if (!WriteRecord()) {
        RecordFailed(batch);
        RollbackBatch(batch);
        return kRolledBack;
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

std::optional<BatchRecord> CBatchEngine::RecordOf(const std::string& indexFileName) const
{
    if (batch_.recordFolder.empty())
        return std::nullopt;
    return BatchRecord::Read(BatchRecord::FileFor(batch_.recordFolder, indexFileName));
}

std::optional<int> CBatchEngine::TakeUpRecord(CBatch& batch)
{
    record_ = BatchRecord();
    recordFile_.clear();
    if (batch_.recordFolder.empty())
        return std::nullopt;
    recordFile_ = BatchRecord::FileFor(batch_.recordFolder, batch.indexFileName);
    auto earlier = BatchRecord::Read(recordFile_);
    if (!earlier)
        return std::nullopt;
    // A record of another batch under the same index name (left by a run
    // that lost its removal) is no record of this one. A file the killed
    // run made in the batch's folder (the PDF made of an image) is read as
    // a document of a batch whose folder is its list.
    bool leftover = false;
    const auto recorded = [&](const std::string& path) {
        for (const auto& entry : earlier->documents) {
            if (entry.source == path)
                return true;
            if (std::find(entry.outputs.begin(), entry.outputs.end(), path) != entry.outputs.end()) {
                leftover = true;
                return true;
            }
        }
        return false;
    };
    bool same = earlier->index == batch.indexFileName && earlier->batchName == batch.batchName &&
                (batch_.indexFolder.empty() ||
                 earlier->indexIdentity == BatchRecord::IdentityOf(batch_.indexFolder + "/" + batch.indexFileName));
    for (std::size_t i = 0; same && i < batch.DocumentCount(); ++i)
        same = recorded(batch.Document(i).filePath);
    if (!same) {
        ZV_TRACE_WARN(logger(), "batch record " << recordFile_.string() << " belongs to another batch; dropped");
        return std::nullopt;
    }
    record_ = std::move(*earlier);
    switch (record_.phase) {
    case BatchRecord::Phase::storing:
        FinishStore(batch);
        return kStored;
    case BatchRecord::Phase::rejecting:
        FinishReject(batch);
        return kRejected;
    case BatchRecord::Phase::signing:
        break;
    }
    // Interrupted while signing: the sources are all in place, and what
    // that run placed goes before the batch runs again.
    int undone = 0;
    for (const auto& entry : record_.documents)
        undone += RemoveOutputs(entry) ? 1 : 0;
    ZV_TRACE_INFO(logger(), "batch " << batch.batchName << " runs again; " << undone
                                    << " documents' outputs of the interrupted run removed");
    record_ = BatchRecord();
    if (leftover) {
        // The batch as read holds what was just removed: it runs again
        // once it is read anew.
        DropRecord();
        recordFile_.clear();
        return kRolledBack;
    }
    return std::nullopt;
}

bool CBatchEngine::BeginRecord(CBatch& batch)
{
    record_ = BatchRecord();
    record_.index = batch.indexFileName;
    record_.batchName = batch.batchName;
    if (!batch_.indexFolder.empty())
        record_.indexIdentity = BatchRecord::IdentityOf(batch_.indexFolder + "/" + batch.indexFileName);
    record_.phase = BatchRecord::Phase::signing;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        document.recordEntry = i;
        BatchRecord::Document entry;
        entry.source = document.filePath;
        record_.documents.push_back(std::move(entry));
    }
    return WriteRecord();
}

bool CBatchEngine::WriteRecord()
{
    if (recordFile_.empty())
        return true;
    std::string error;
    if (record_.Write(recordFile_, &error))
        return true;
    ZV_TRACE_ERROR(logger(), "batch record " << recordFile_.string() << " not written: " << error);
    return false;
}

void CBatchEngine::DropRecord()
{
    if (!recordFile_.empty())
        BatchRecord::Remove(recordFile_);
    record_ = BatchRecord();
}

void CBatchEngine::CloseBatchRecord(const std::string& indexPath)
{
    if (recordFile_.empty() || exists(indexPath))
        return;
    DropRecord();
    recordFile_.clear();
}

void CBatchEngine::SettleLeftRecords()
{
    if (batch_.recordFolder.empty() || batch_.indexFolder.empty())
        return;
    constexpr std::string_view suffix = ".zv-batch";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(batch_.recordFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > suffix.size() + 1 && name.front() == '.' && name.ends_with(suffix))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto record = BatchRecord::Read(file);
        // Only a whole record that names its own file is judged: anything
        // else is left as it is for someone to look at.
        if (!record || BatchRecord::FileFor(batch_.recordFolder, record->index) != file) {
            ZV_TRACE_WARN(logger(), "batch record " << file.string() << " not read; left in place");
            continue;
        }
        // Its index file still there: the batch's next run takes it up.
        if (exists(batch_.indexFolder + "/" + record->index))
            continue;
        // The record lies in a folder others write to as well: it is acted
        // on only where it names the connector's own folders.
        if (!NamesOwnFolders(*record)) {
            ZV_TRACE_WARN(logger(), "batch record " << file.string()
                                                    << " names files outside the connector's folders; left in place");
            continue;
        }
        record_ = std::move(*record);
        recordFile_ = file;
        switch (record_.phase) {
        case BatchRecord::Phase::storing:
            StoreAsRecorded();
            break;
        case BatchRecord::Phase::rejecting:
            RejectAsRecorded();
            break;
        case BatchRecord::Phase::signing:
            // No index runs these sources again: they stay where they are,
            // and only what the interrupted attempt placed goes.
            for (const auto& entry : record_.documents)
                RemoveOutputs(entry);
            break;
        }
        ZV_TRACE_INFO(logger(), "batch " << record_.batchName << " of " << record_.index << " left its folder while "
                                         << BatchRecord::PhaseName(record_.phase) << "; settled as recorded");
        DropRecord();
        recordFile_.clear();
    }
}

bool CBatchEngine::NamesOwnFolders(const BatchRecord& record) const
{
    const auto output = [&](const std::string& path) {
        return namesFileBelow(batch_.documentOutput, path) || namesFileBelow(batch_.documentInput, path);
    };
    for (const auto& entry : record.documents) {
        if (!namesFileBelow(batch_.documentInput, entry.source))
            return false;
        if (!entry.destination.empty() && !output(entry.destination))
            return false;
        if (!std::all_of(entry.outputs.begin(), entry.outputs.end(), output))
            return false;
    }
    return true;
}

void CBatchEngine::RecordFailed(const CBatch& batch)
{
    Raise(kSeverityFatal, batch_.module, batch.indexFileName,
          MsgText(11060, {recordFile_.string(), batch.batchName}));
    if (GetCore() != nullptr)
        GetCore()->Abort();
}

bool CBatchEngine::RemoveOutputs(const BatchRecord::Document& entry)
{
    bool any = false;
    for (const auto& file : entry.outputs) {
        if (::unlink(file.c_str()) == 0)
            any = true;
    }
    return any;
}

void CBatchEngine::MoveSourceToError(const std::string& source)
{
    if (!exists(source))
        return;
    const auto task = CreateTask(source);
    if (!PrepareFolder(batch_.documentError, task->GetDocument()->getPathoffset())) {
        Raise(kSeverityError, kModulePostprocessing, source, CMsg(10139));
        return;
    }
    const std::string target = task->GetDocument()->getErrorfile();
    if (MoveWasDone(source, target))
        return;
    if (!zv::platform::moveFileNew(source, target))
        Raise(kSeverityError, kModulePostprocessing, source, CMsg(10134));
}

std::vector<std::string> CBatchEngine::DecidedOutputs(const CBatchDocument& document)
{
    // Before the signing call every name the attempt might write was
    // recorded; once it returned, exactly what it made is known, and no
    // name that another document of the batch writes later (its output
    // may be this one's ".pdf") is taken for this one's.
    std::vector<std::string> outputs = document.madeFiles;
    if (document.converted && !document.convertedFilePath.empty() && document.convertedFilePath != document.filePath)
        outputs.push_back(document.convertedFilePath);
    return outputs;
}

bool CBatchEngine::MoveWasDone(const std::string& source, const std::string& target)
{
    // A move within one file system gives the file its new name before it
    // removes the old one: a kill between the two leaves one file under
    // both names, and only the removal is left to do.
    if (!zv::platform::sameFile(source, target))
        return false;
    ::unlink(source.c_str());
    return true;
}

void CBatchEngine::FinishStore(CBatch& batch)
{
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName, MsgText(10226, {batch.batchName}));
    StoreAsRecorded();
    BatchStored(batch);
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName,
          MsgText(10227, {batch.batchName, batch.declaredSize}));
}

void CBatchEngine::StoreAsRecorded()
{
    // The decisions of the interrupted run stand: a source that is gone was
    // removed by it once its signed output lay in place.
    for (auto& entry : record_.documents) {
        if (entry.disposition == BatchRecord::Disposition::pending)
            continue;
        if (entry.disposition == BatchRecord::Disposition::store && exists(entry.source) && entry.detached) {
            std::string error;
            const auto opened = OpenedDocument::Open(batch_.documentInput, entry.source, &error);
            if (!opened || !zv::platform::copyFromDescriptor(opened->Descriptor(), entry.destination,
                                                             zv::platform::outputModeOf(opened->Status()))) {
                Raise(kSeverityError, kModulePostprocessing, entry.source, CMsg(10137));
                entry.disposition = BatchRecord::Disposition::error;
                WriteRecord();
            }
        }
        if (entry.disposition == BatchRecord::Disposition::store && exists(entry.source) &&
            !exists(entry.destination)) {
            // Its signed output is gone meanwhile: the source is all that is
            // left of the document and goes to the error folder.
            Raise(kSeverityError, kModulePostprocessing, entry.source, CMsg(10137));
            entry.disposition = BatchRecord::Disposition::error;
            WriteRecord();
        }
        if (entry.disposition == BatchRecord::Disposition::error) {
            RemoveOutputs(entry);
            MoveSourceToError(entry.source);
            continue;
        }
        if (!exists(entry.source)) {
            if (!entry.removed)
                ZV_TRACE_WARN(logger(), "source " << entry.source << " of a stored document went elsewhere");
            continue;
        }
        // The PDF made of an image beside it goes with it, as in the store.
        const std::string converted = entry.source + ".pdf";
        if (std::find(entry.outputs.begin(), entry.outputs.end(), converted) != entry.outputs.end())
            ::unlink(converted.c_str());
        entry.removed = true;
        WriteRecord();
        ::unlink(entry.source.c_str());
    }
}

void CBatchEngine::FinishReject(CBatch& batch)
{
    Raise(kSeverityInformation, batch_.module, batch.indexFileName, MsgText(10222, {batch.batchName}));
    const int rejected = RejectAsRecorded();
    BatchRejected(batch);
    Raise(kSeverityInformation, batch_.module, batch.indexFileName,
          MsgText(10223, {batch.batchName, batch.declaredSize, rejected}));
}

int CBatchEngine::RejectAsRecorded()
{
    int rejected = 0;
    for (const auto& entry : record_.documents) {
        if (entry.disposition != BatchRecord::Disposition::error)
            continue;
        rejected += RemoveOutputs(entry) ? 1 : 0;
        MoveSourceToError(entry.source);
    }
    return rejected;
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
    const std::vector<std::string> candidates = outputCandidates(dest);
    std::vector<bool> before;
    for (const auto& c : candidates)
        before.push_back(exists(c));
    // Whatever the attempt may place is recorded before it is placed: a
    // kill in the middle of the batch must find it. That is also the PDF
    // the signing procedure makes of an image beside it.
    if (!recordFile_.empty()) {
        auto& outputs = record_.documents[document.recordEntry].outputs;
        const std::size_t had = outputs.size();
        const auto add = [&outputs](const std::string& name) {
            if (std::find(outputs.begin(), outputs.end(), name) == outputs.end())
                outputs.push_back(name);
        };
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!before[i]) {
                add(candidates[i]);
                add(candidates[i] + ".processing");
            }
        }
        if (!exists(document.filePath + ".pdf"))
            add(document.filePath + ".pdf");
        if (outputs.size() != had && !WriteRecord()) {
            RecordFailed(*document.batch);
            document.signAttempted = false;
            return kNotAttempted;
        }
    }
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
    if (MoveWasDone(document.filePath, target))
        return;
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
                record_.documents[document.recordEntry].disposition = BatchRecord::Disposition::error;
                WriteRecord();
                RemoveMadeFiles(document);
                MoveToError(document);
                continue;
            }
        }
        if (document.converted && document.convertedFilePath != document.filePath)
            ::unlink(document.convertedFilePath.c_str());
        if (!recordFile_.empty()) {
            record_.documents[document.recordEntry].removed = true;
            WriteRecord();
        }
        RemoveSource(document);
    }
    BatchStored(batch);
    Raise(kSeveritySuccess, batch_.module, batch.indexFileName,
          MsgText(10227, {batch.batchName, batch.declaredSize}));
}

void CBatchEngine::RejectBatch(CBatch& batch)
{
    Raise(kSeverityInformation, batch_.module, batch.indexFileName, MsgText(10222, {batch.batchName}));
    // Recorded, the reject is finished by the next start; unrecorded (the
    // write failed) that start runs the batch again, which meets the
    // sources gone to the error folder and rejects it once more.
    if (!recordFile_.empty()) {
        record_.phase = BatchRecord::Phase::rejecting;
        for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
            const auto& document = batch.Document(i);
            if (document.outside)
                continue;
            auto& entry = record_.documents[document.recordEntry];
            entry.disposition = BatchRecord::Disposition::error;
            entry.outputs = DecidedOutputs(document);
        }
        WriteRecord();
    }
    int rejected = 0;
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        auto& document = batch.Document(i);
        if (document.outside)
            continue;
        if (document.signAttempted) {
            ++rejected;
            RemoveMadeFiles(document);
        }
        RemoveOutputs(record_.documents[document.recordEntry]);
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
        if (document.recordEntry < record_.documents.size())
            RemoveOutputs(record_.documents[document.recordEntry]);
    }
    // Nothing of the batch is left outside its folder: nothing to finish.
    DropRecord();
    recordFile_.clear();
    Raise(kSeverityInformation, batch_.module, batch.indexFileName,
          MsgText(10225, {batch.batchName, batch.declaredSize, undone}));
}
