#pragma once
// The batch pipeline shared by the capture connectors: a batch read from
// the capture software's index or release file is announced, a review
// sample drawn, its documents backed up and signed one by one, and then the
// whole batch is stored, rejected or rolled back (outcome 0, 1, 2). A
// connector derives from this class, fills BatchSettings when it starts and
// feeds batches to ProcessBatch from its own worker thread.
//
// Every document gets a task of its own. A document path from the index
// must lie inside the document input folder (real path, regular file, no
// link out); one that does not fails with 10165 and nothing of it is
// touched by any step. Files an attempt made (the signed output, signature
// and time-stamp files, the PDF made from an image) are recorded, so that a
// rejected or rolled back batch removes exactly those.
//
// With a record folder every batch keeps a durable record (BatchRecord.h)
// from its first signature until its index file has left: what each
// attempt may place, the decision to store or reject it, each source about
// to be removed. A start after a kill finishes a recorded store or reject
// as decided, and undoes a run killed while signing before the batch runs
// again, so that every document of a batch ends in exactly one place.

#include "engines/batch/BatchRecord.h"
#include "engines/batch/CBatch.h"
#include "engines/batch/CBatchPollingThread.h"

#include "zorvalis/engines/CBaseEngine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTaskDescriptor;
namespace Zorvalis::Configuration {
class CDocTypeDscr;
}

class CBatchEngine : public CBaseEngine {
public:
    struct BatchSettings {
        std::string documentInput;
        std::string documentOutput;
        std::string documentError;
        std::string documentBackup;
        bool backup = false;
        // 0 rejects the whole batch at the first failed document, any other
        // value goes on.
        int errorStrategy = 0;
        bool review = false;
        int probability = 0;
        bool checkEveryBatch = false;
        // Only documents this accepts are drawn for review (none: every
        // document).
        std::function<bool(const CBatchDocument&)> reviewable;
        // The first and the last reviewable document of every batch are
        // always reviewed (the draw is made for every document all the same).
        bool reviewFirst = false;
        bool reviewLast = false;
        bool openDocuments = false;
        // The reviewer is told to show PDF documents in the desktop's own
        // viewer (the last review argument).
        bool internalPdfViewer = false;
        std::function<const Zorvalis::Configuration::CDocTypeDscr*(const std::string&)> doctype;
        // The module of the connector's own events.
        int module = 0;
        // The catalogue texts of a document's announcement and of a held
        // or missing document.
        unsigned documentAnnounced = 10298;
        unsigned documentHeld = 10191;
        // The review draws; empty: the process-wide generator.
        std::function<int()> draw;
        // The folder of the batch records (the connector's own working
        // folder); empty: no record is kept, and a kill in the middle of a
        // batch is not made good.
        std::string recordFolder;
        // The folder of the batch's index, spool or release file while the
        // batch is in hand; empty: the record does not tell the file apart
        // from a later one of the same name.
        std::string indexFolder;
    };

    static constexpr int kStored = 0;
    static constexpr int kRejected = 1;
    static constexpr int kRolledBack = 2;
    // SignDocument: the document was not attempted (result status 21).
    static constexpr int kNotAttempted = 21;

    // On the connector's signing thread. A batch whose record says that
    // a killed run had begun to store or reject it is finished as decided
    // then (outcome 0 or 1) without being signed again; one whose record
    // says it was being signed first loses every output of that run.
    int ProcessBatch(CBatch& batch);
    // The connector's last step of a stored or rejected batch, once its
    // index, spool or release file left `indexPath`: the batch's record
    // goes. While the file is still there the record stays, so that the
    // next pass finishes the batch again instead of running it anew.
    void CloseBatchRecord(const std::string& indexPath);
    // The record a killed run left for the batch of `indexFileName`.
    std::optional<zv::engines::BatchRecord> RecordOf(const std::string& indexFileName) const;

    // The session's life cycle, shared by the connectors: the base's step
    // with the connector's polling threads (Workers).
    using CBaseEngine::Sign;
    // Single files are not signed on request: status 22, 6.
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    // The base start, then StartWorkers.
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    int Pause() override;
    int Resume() override;
    // A batch in hand rolls back at its next document; the threads end
    // after their pass.
    int Stop() override;
    bool IsRemoteSigningSupported() override { return false; }

protected:
    // Makes and starts the connector's threads for a new session: 1, or
    // the failure the start returns.
    virtual int StartWorkers() { return 1; }
    // The connector's polling threads in the order they pause and stop.
    virtual std::vector<CBatchPollingThread*> Workers() { return {}; }
    // After the batch was announced: false ends it at once as rejected
    // (outcome 1), with nothing reviewed, backed up, signed or moved.
    virtual bool AcceptBatch(CBatch&) { return true; }
    // Makes the mirrored sub-folder `offset` (a path offset) below `base`
    // before a backup copy, a signature or a reject lands there; false
    // leaves that step undone for the document (10087, 10361, 10139).
    virtual bool PrepareFolder(const std::string& base, const std::string& offset);
    // The connector's own steps around the pipeline's, on the signing
    // thread: after the documents' backup copies (only with backup on), and
    // once a stored or rejected batch's documents are placed, before its
    // closing event.
    virtual void BatchBackedUp(CBatch&) {}
    virtual void BatchStored(CBatch&) {}
    virtual void BatchRejected(CBatch&) {}

    void SetBatchSettings(BatchSettings settings) { batch_ = std::move(settings); }
    // Finishes the moves to another file system that a kill interrupted:
    // documents into the output and error folders of the settings, and the
    // connector's own files from `sources` into `targets` (index, spool and
    // release files). Called in StartWorkers once the settings are set,
    // before any thread takes a batch, so that a document never ends in
    // two places (zv::engines::FinishHandOffs).
    void FinishHandOffs(const std::vector<std::string>& targets = {}, const std::vector<std::string>& sources = {});
    // Settles the records whose index, spool or release file left the index
    // folder before a kill let the record go (the index file is moved
    // before the record is removed): a store or reject is finished as
    // recorded, the outputs of a signing run are removed while its sources
    // stay, and the record goes. A record that cannot be read stays. No
    // event is raised but for a document moved to the error folder. Called
    // in StartWorkers after FinishHandOffs, before any thread takes a
    // batch; nothing without an index folder.
    void SettleLeftRecords();
    // Whether every source of `record` lies in the document input folder
    // and every output in the output or the input folder.
    bool NamesOwnFolders(const zv::engines::BatchRecord& record) const;
    const BatchSettings& GetBatchSettings() const { return batch_; }
    void Raise(int severity, int module, const std::string& file, const std::string& message);

private:
    void WaitWhilePaused();
    void StartSigningBatch(const CBatch& batch);
    // The review's refusal was a stop's cancel, not the operator's.
    bool StoppedDuringReview();
    void PrepareReviewSchedule(CBatch& batch);
    // 1 signed; 4 held, missing or outside the input folder; kNotAttempted
    // (the session stopped or reached its limit first); 23 refused in
    // review; else the signing procedure failed.
    int SignDocument(CBatchDocument& document, int position);
    bool ReviewDocument(CBatch& batch, CBatchDocument& document, int position);
    void BackupDocument(CBatchDocument& document);
    void StoreBatch(CBatch& batch);
    void RejectBatch(CBatch& batch);
    void RollbackBatch(CBatch& batch);
    // The record: taken up at the start of a batch (an outcome when a
    // killed run's store or reject was finished), begun, brought up to
    // each decision and written before each step that cannot be undone.
    std::optional<int> TakeUpRecord(CBatch& batch);
    bool BeginRecord(CBatch& batch);
    bool WriteRecord();
    void DropRecord();
    // Writing the record failed where a step depends on it: the fatal
    // event and the end of the session.
    void RecordFailed(const CBatch& batch);
    void FinishStore(CBatch& batch);
    void FinishReject(CBatch& batch);
    // The documents' steps of FinishStore and FinishReject on the record in
    // hand; RejectAsRecorded returns how many documents had outputs.
    void StoreAsRecorded();
    int RejectAsRecorded();
    // Removes every recorded output of the entry; true when there was one.
    static bool RemoveOutputs(const zv::engines::BatchRecord::Document& entry);
    // The files the document's attempt made, for the record of a decided
    // batch.
    static std::vector<std::string> DecidedOutputs(const CBatchDocument& document);
    // Moves a source named only by its path into the error folder.
    void MoveSourceToError(const std::string& source);
    // The source is the very file at the target already (an earlier move
    // was interrupted before it removed the source's name): removes that
    // name and returns true.
    static bool MoveWasDone(const std::string& source, const std::string& target);
    std::unique_ptr<CTaskDescriptor> CreateTask(const std::string& path) const;
    // Removes every file the document's attempt made; true when there was one.
    static bool RemoveMadeFiles(CBatchDocument& document);
    // Moves the source into the error folder; 10134 when it cannot.
    // Removes the signed document from its input folder.
    void RemoveSource(const CBatchDocument& document);
    void MoveToError(const CBatchDocument& document);

    BatchSettings batch_;
    // The record of the batch in hand (signing thread only) and its file;
    // no file without a record folder.
    zv::engines::BatchRecord record_;
    std::filesystem::path recordFile_;
};
