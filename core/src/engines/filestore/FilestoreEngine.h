#pragma once
// The engine of operation mode 0, the file-system scanner: documents found
// in the input folder tree are signed into the mirrored output tree, those
// whose signature fails go to the mirrored error tree, and on request a
// backup copy of each is made first in the mirrored backup tree. The
// scanning is the worker's (FilestoreWorkerThread); the per-document
// operation, the batch events and the folder locks are the engine's, and
// all of them run on the worker's thread.
//
// A document leaves the input folder only once it, or its result, lies
// durably in the output or the error folder; a document the signing
// procedure did not attempt, or that another program holds, stays for a
// later pass.

#include "engines/filestore/DirectoryLock.h"

#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/engines/CBaseEngine.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FilestoreWorkerThread;
class FolderOwner;

class FilestoreEngine : public CBaseEngine {
public:
    FilestoreEngine();
    ~FilestoreEngine() override;

    // 1 ready, 2 a folder is not writable or the folders nest, 6 no scanner
    // settings.
    int Initialize(ZorvalisCore* core) override;
    int Cleanup() override;
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    int Pause() override;
    int Stop() override;
    int Resume() override;
    std::string GetName() override;
    bool IsRemoteSigningSupported() override { return false; }
    // Remote signing is not this engine's: 6, status 22.
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    using CBaseEngine::Sign;

    // --- on the worker's thread ------------------------------------------
    // One document: 5 not running, 23 refused in review (session ended),
    // else the signing procedure's return when it ran, otherwise 1;
    // `result` tells what happened (21: left for a later pass).
    int SignDocument(const std::string& path, const std::string& batch, int count, int position, int& result,
                     bool& reviewed);
    void StartSigningBatch(const std::string& batch, int count);
    // Completes the batch's stored documents (CompleteStores) first.
    void EndSigningBatch(const std::string& batch, int signedCount, int embedded, int detached, int failed,
                         int skipped, int reviewedCount);
    // True when an upload marker in the folder or above it (up to the input
    // folder), or a download marker in its mirrored output folder or above,
    // blocks it; raises 10169 when a block begins and 10170 when it ends.
    bool CheckBlockStatus(const std::string& folder);
    bool IsDirectoryLocked(const std::string& folder) const;
    void AddDirectoryLock(const std::string& folder);
    void ReleaseDirectoryLock(const std::string& folder);
    // The markers and the write test of the scanner and its neighbours in
    // the input tree: never documents.
    static bool IsScannerFile(const std::string& path);
    // Reports each listed entry that is no regular file once (10165).
    void ReportNotRegular(const std::vector<std::string>& entries);
    IClock& WorkerClock() const { return Clock(); }

    // Called by the worker when its thread ends.
    void WorkerEnded();
    // Removes what earlier processes of this instance left under their
    // temporary names below the output folder; the worker calls it before
    // its first pass.
    void RemoveLeftovers();

    // The folders in force (without trailing "/").
    const std::string& InputFolder() const { return inputFolder_; }
    const std::string& OutputFolder() const { return outputFolder_; }

protected:
    // Whether a process may hold the opened document open for writing.
    // Where the system cannot tell (no lease on this file system or for
    // this owner) a file counts as held until its size and times are
    // unchanged across two passes.
    virtual bool IsInUse(const OpenedDocument& document);
    // Whether the writers of the opened document can be seen (a lease can
    // be had).
    virtual bool WritersVisible(const OpenedDocument& document);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        long long changeSeconds = 0;
        long long changeNanos = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Settling {
        long long size = -1;
        long long modifiedNanos = 0;
        ino_t inode = 0;
        bool operator==(const Settling&) const = default;
    };
    using Snapshot = std::map<std::string, Identity>;

    // Claims the input folder for this station's session (FolderOwner);
    // false with 11055, 11056 or 11057 raised when it cannot.
    bool TakeInputFolder();
    // Gives the folder up; returns `result`.
    int ReleaseInputFolder(int result);
    void OnResultPlaced(const std::string& finalFile, dev_t device, ino_t inode) override;
    // Removes the file at `name` when it is a result this station named for
    // the document in hand (OnResultPlaced), and nothing else.
    void RemoveOwnResult(const std::string& name);
    bool CheckPaths();
    bool IsDirWritable(const std::string& folder);
    int StartWorker();
    bool ReviewDocument(const std::string& path, const std::string& batch, int count, int position,
                        bool& reviewed);
    std::unique_ptr<CTaskDescriptor> CreateTask() const;
    bool BuildDirectoryPath(const std::string& base, const std::string& subPath);
    bool CreateRunning();
    void DeleteRunning();
    void Backup(CTaskDescriptor& task);
    // Whether the document's result (or the document) lies at its
    // destination; its source stays until CompleteStores.
    // `pending` names the result's temporary file when it is not named yet.
    bool Store(CTaskDescriptor& task, int status, const std::string* pending);
    // The stored documents' pending results made durable and named, fsync
    // of the folders their results were renamed into, then their sources
    // removed and their metafiles moved along; a document whose result
    // cannot be named is rejected instead.
    void CompleteStores();
    // The document to the error folder; `taken` is its source's identity
    // when it was taken.
    void Reject(CTaskDescriptor& task, const Snapshot& before, const Identity& taken);
    bool IsMetaFile(const TaskDocumentDescriptor& doc) const;
    // The metafile of `document` (its name plus "." and the configured
    // extension in any case); empty when there is none.
    std::string FindMetaFile(const std::string& document) const;
    // False when a metafile exists but cannot be read.
    bool ApplyMetaParameters(CTaskDescriptor& task);
    void MoveMetaFile(const CTaskDescriptor& task, bool stored);
    // Every file a signing attempt of `task` may leave, with what lies there
    // now.
    Snapshot TakeSnapshot(const CTaskDescriptor& task) const;
    // Moves `source` into the error folder at `target`, or beside it under
    // a numbered name when that name is taken. True once it lies there.
    bool MoveToError(const std::string& source, const std::string& target);
    // The task's document into the error folder: the file that was opened
    // and checked (MoveDocument).
    bool MoveToError(const TaskDocumentDescriptor& doc, const std::string& target);
    bool MoveToError(const std::string& target, const std::function<bool(const std::string&)>& moveNew);
    // Moves the task's document to `target`: the opened file itself
    // (zv::platform::moveFromDescriptor), whatever lies at its name now.
    bool MoveDocument(const TaskDocumentDescriptor& doc, const std::string& target, bool newOnly);
    // Deletes the source (and the origin of a converted image) once the
    // document lies in the output or error folder.
    // `taken` is the source's identity when it was taken.
    void RemoveSources(const CTaskDescriptor& task, const Identity& taken);
    void Raise(int severity, int module, const std::string& file, const std::string& message);

    std::unique_ptr<Zorvalis::Configuration::CFilestoreProperties> settings_;
    std::string inputFolder_;
    std::string outputFolder_;
    std::string errorFolder_;
    std::string backupFolder_;
    std::unique_ptr<FilestoreWorkerThread> worker_;
    std::vector<DirectoryLock> locks_;
    // The claim on the input folder while the session runs; given up by
    // Stop once the worker has ended (by the worker's end when the stop
    // came from its own thread).
    std::mutex ownerMutex_;
    std::unique_ptr<FolderOwner> owner_;
    bool releaseWhenWorkerEnds_ = false;
    // The results this station named for the document in hand.
    struct Placed {
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::vector<Placed> placed_;
    // Held files reported with 10166, until they are free.
    std::set<std::string> heldReported_;
    // Entries reported with 10165.
    std::set<std::string> notRegularReported_;
    // Device and inode of the document in hand.
    Identity taken_;
    // Stored documents whose sources wait for CompleteStores, with the
    // folders their results were renamed into since the last fsync of them
    // and when the first of them was stored.
    struct StoredDocument {
        std::unique_ptr<CTaskDescriptor> task;
        Identity taken;
        // The result still under its temporary name (DeferResults), and
        // what lay at the destination before, for a reject when it cannot
        // be named.
        std::optional<PendingResult> result;
        Snapshot before;
    };
    std::vector<StoredDocument> stored_;
    // Where the signing procedure leaves the result it did not name.
    std::vector<PendingResult> pending_;
    std::set<std::filesystem::path> unsyncedFolders_;
    std::chrono::steady_clock::time_point firstStored_;
    // Size and times of files whose writers cannot be seen, by path.
    std::map<std::string, Settling> settling_;
};
