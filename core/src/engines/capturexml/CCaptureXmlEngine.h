#pragma once
// The engine of operation mode 7, the release-file connector: one worker
// (CCaptureXmlIndexSignerThread) reads the capture software's XML release
// files and runs the batch pipeline (CBatchEngine) on each batch; the
// events of the batch carry module 20.
//
// Beyond the pipeline: the first and the last document of a batch can
// always be reviewed; PDFs may be shown in the desktop's own viewer; a
// stored batch's release file (and the document type definition beside
// it) goes to the index output folder, a rejected one's to the index error
// folder (under a fresh name when its own is taken there), a rolled back
// one's stays for the next pass; with document backup on, the release file
// and its definition are backed up too; and the session can end after
// every stored batch.
//
// The definition of "NAME.xml" is "NAME.dtd" (the suffix in any case),
// looked for as written and then in lower case; folder names are never
// changed. A release file or definition that cannot be placed stays in the
// index input folder (10134), and that release file is not read again by
// this engine unless it changes.

#include "engines/batch/CBatchEngine.h"
#include "engines/capturexml/CCaptureXmlIndexSignerThread.h"

#include "zorvalis/config/entities/EngineDescriptors.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>

class CCaptureXmlEngine : public CBatchEngine {
public:
    CCaptureXmlEngine();
    ~CCaptureXmlEngine() override;

    // 1 ready (the base result), 2 a folder is missing, 6 no settings.
    int Initialize(ZorvalisCore* core) override;
    std::string GetName() override;

    // On the worker thread.
    void LogEvent(int severity, int module, const std::string& file, const std::string& message)
    {
        Raise(severity, module, file, message);
    }
    // After a batch's pipeline: ends the session after a stored batch when
    // the settings ask for it (10105).
    void BatchDone(int outcome);
    // A release file that has been dealt with but could not leave the index
    // input folder; it is passed over while unchanged.
    void Settle(const std::string& path);
    bool IsSettled(const std::string& path);
    // Moves the unreadable release file `name` into the index error folder.
    bool MoveUnreadable(const std::string& name);

    // The definition beside the release file `name` in `folder`: its name,
    // none when there is none.
    static std::optional<std::string> FindDtd(const std::string& folder, const std::string& name);

protected:
    int StartWorkers() override;
    std::vector<CBatchPollingThread*> Workers() override;
    void BatchBackedUp(CBatch& batch) override;
    void BatchStored(CBatch& batch) override;
    void BatchRejected(CBatch& batch) override;

private:
    bool CheckPaths();
    void StopWorker();
    // Moves the batch's release file and then its definition into
    // `folder`: replacing a file of the name, or under a fresh name.
    void MoveRelease(const CBatch& batch, const std::string& folder, bool replace);
    // 4 when a backup copy was made, else 1.
    int BackupIndex(const CBatch& batch);

    using FileIdentity = std::tuple<dev_t, ino_t, off_t, long long>;
    static std::optional<FileIdentity> Identity(const std::string& path);

    std::unique_ptr<Zorvalis::Configuration::CKofaxXmlEngineDescriptor> settings_;
    std::string indexInput_;
    std::string indexOutput_;
    std::string indexError_;
    std::string documentBackup_;
    std::mutex settledMutex_;
    std::set<FileIdentity> settled_;
    std::unique_ptr<CCaptureXmlIndexSignerThread> worker_;
};
