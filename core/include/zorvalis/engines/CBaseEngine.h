#pragma once
// What every engine shares: the engine state, the document counters, the
// sign session and its start and stop, and the session limit. An engine
// class derives from it and adds its document source and its workers.
//
// Threads: the controlling thread (through the core) starts, pauses,
// resumes and stops; the engine's signing thread reads the state and
// counts documents. State and counters are atomics, the session is guarded
// by a lock held only for short steps. An engine's Stop first makes its
// workers finish the document in hand and waits for their threads (except
// when it runs on a worker's own thread), and only then calls this Stop,
// which closes the session.

#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/engines/ISignatureEngine.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <sys/types.h>
#include <vector>

namespace peltoapi::core {
class CCertificate;
class CSignatureDescriptor;
class CSignatureProvider;
class CSignatureStatus;
class CSignSession;
}
namespace Zorvalis::Configuration {
class CConfiguration;
}
class IClock;
class CPerfTimer;
class TaskDocumentDescriptor;
class OpenedDocument;

class CBaseEngine : public ISignatureEngine {
public:
    CBaseEngine();
    ~CBaseEngine() override;

    // Keeps the core and takes its configuration, the session's signature
    // modes and its signature provider. 1.
    int Initialize(ZorvalisCore* core) override;
    // Sets the counters to 0. 1.
    int Cleanup() override;
    // Opens the sign session: 1 open (or a time-stamp session ready), 2 not
    // initialised or a time-stamp session without a time-stamp server, 3 not
    // opened, 6 no certificate.
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    int Pause() override;
    // Closes and forgets the session; state 3. 1.
    int Stop() override;
    int Resume() override;
    int GetStatus() override { return state_.load(); }
    int GetTotalProcessed() override { return processed_.load(); }
    int GetTotalSuccess() override { return processed_.load() - failed_.load(); }
    int GetTotalFailed() override { return failed_.load(); }
    std::optional<std::time_t> GetSessionStart() override;

    // Empty hooks of the signing procedure.
    virtual void OnSignatureDescriptorReady(peltoapi::core::CSignatureDescriptor* descriptor);
    virtual void OnVerificationDone();
    // Called on the signing thread when the signed result at `temporary` is
    // about to become (or replace) `finalFile`. False keeps it from doing
    // so: the result is removed and the document fails (10365, status 22,
    // return 6). True here.
    virtual bool OnResultReady(const std::string& temporary, const std::string& finalFile);
    ZorvalisCore* GetCore() const { return core_; }

    // Copies the session limit from the core and announces it.
    void LogSessionConstraint();

    // The session limit in force: mode, limit and (mode 3) the end.
    int GetSessionConstraintMode() const { return constraintMode_; }
    int GetSessionConstraintLimit() const { return constraintLimit_; }
    std::time_t GetSessionExpiry() const { return sessionExpiry_; }
    // True while a sign session is open.
    bool HasOpenSession();

    // The signing procedure for one document: signs, time-stamps, skips,
    // copies or moves it by the session's modes, writes the result beside
    // the destination under its final name and counts it. The source
    // document is never moved or deleted here. Returns 0 (card reader lost
    // for good; session aborted), 1 (done), 2 (no descriptor), 3 (signed but
    // the check failed), 4 (fatal refusal; session aborted), 5 (not
    // running, limit reached, or refused), 6 (no final name).
    int Sign(CTaskDescriptor* task, peltoapi::core::CSignatureDescriptor* descriptor,
             SignResultDescriptor* result) override;
    // Picks the prepared descriptor by the task's state and document type
    // and runs Sign with it. Without a task: 10289 and 2.
    int SignTask(CTaskDescriptor* task, SignResultDescriptor* result) override;

protected:
    // Builds the four prepared descriptors from the configuration and the
    // session's modes; Initialize calls it.
    void PrepareDescriptors();
    // The prepared descriptors; null before Initialize.
    peltoapi::core::CSignatureDescriptor* PdfDescriptor() const { return pdfDescriptor_.get(); }
    peltoapi::core::CSignatureDescriptor* ImageDescriptor() const { return imageDescriptor_.get(); }
    peltoapi::core::CSignatureDescriptor* OtherDescriptor() const { return otherDescriptor_.get(); }
    peltoapi::core::CSignatureDescriptor* DefaultDescriptor() const { return defaultDescriptor_.get(); }

    // A timestamp-only descriptor asks for a time stamp, every other one
    // for a signature with the certificate in the session.
    // The source is the document as it was checked (CheckedDocument).
    peltoapi::core::CSignatureStatus SignOrTimestamp(const OpenedDocument& source, const std::string& output,
                                                     peltoapi::core::CSignatureDescriptor* descriptor,
                                                     peltoapi::core::CCertificate* certificate,
                                                     peltoapi::core::CSignSession* session);
    // Raises 10303 with the digest of `file` by `digestAlgo` (0 SHA-1 ...
    // 4 RIPEMD-160; SHA-1 for any other value); the bytes are read from
    // `readFrom` when given (the checked document's descriptor name).
    void LogDocumentHash(const std::string& file, int digestAlgo, const std::string& readFrom = {});
    // The task's document as its engine opened and checked it, or, for an
    // engine that did not, opened now below the document's source folder
    // (its own folder where it names none) through no link, and kept on the
    // document. Null (and `error`) when that open is refused.
    std::shared_ptr<const OpenedDocument> CheckedDocument(TaskDocumentDescriptor& doc, std::string* error = nullptr);

    // The checks after signing, one per kind of result; each reports what it
    // found as events and changes no file. `file` is the signed result,
    // the task's source document the signed one.
    bool CheckDetachedSignature(CTaskDescriptor* task, const std::string& file);
    bool CheckTSR(CTaskDescriptor* task, const std::string& file);
    bool CheckEmbeddedSignature(CTaskDescriptor* task, const std::string& file);
    bool CheckTiffSignature(CTaskDescriptor* task, const std::string& file);

    // The clock of the core (the system clock before Initialize).
    IClock& Clock() const;
    // The signature modes this session works with.
    const Zorvalis::Configuration::CSignatureModeDescriptor& SessionModes() const { return modes_; }
    const std::shared_ptr<Zorvalis::Configuration::CConfiguration>& Configuration() const { return configuration_; }
    peltoapi::core::CSignatureProvider* Provider() const { return provider_; }
    void AddProcessed(bool failed);
    void SetState(int state) { state_.store(state); }
    // Ends at once every wait of the signing procedure (reader recovery,
    // rename retries) until the next Start. An engine's Stop calls it before
    // it waits for its workers; Stop here calls it too.
    void InterruptWaits();
    // For an engine that fsyncs its output folders itself, once for several
    // documents and always before it removes any of their sources: the
    // folders of the signed results are added to `folders` (used on the
    // signing thread only) instead of fsynced at each result's rename. Null
    // (the default) fsyncs them at once.
    void GatherResultFolders(std::set<std::filesystem::path>* folders) { resultFolders_ = folders; }
    // A signed result under its temporary name, its contents not yet on the
    // disk (the signing library leaves that to its caller).
    struct PendingResult {
        std::string temporary;
        std::string finalFile;
    };
    // For an engine that names its results several at a time, always before
    // it removes any of their sources: the results of embedded and
    // enveloped signatures are added to `pending` (used on the signing
    // thread only) and left under their temporary names, for the engine to
    // make durable (zv::platform::syncFilesContents) and pass to
    // PlaceResult. Detached signatures and time stamps, which their
    // documents join at once, are placed at once. Null (the default)
    // places every result at once.
    void DeferResults(std::vector<PendingResult>* pending) { pendingResults_ = pending; }
    // Gives a signed result its final name as after signing: the rename
    // (with its retries and events), the folder fsynced or gathered
    // (GatherResultFolders). `contentsSynced` when the caller put the
    // contents on the disk already. False when the result could not be
    // named: the temporary is removed and 10365 raised naming the document,
    // which the engine then rejects (its original, once, to the error
    // folder): a signed copy never lies beside it there.
    bool PlaceResult(const TaskDocumentDescriptor& doc, const std::string& temporary, const std::string& finalFile,
                     bool contentsSynced);
    // Called on the signing thread when this station gave a signed result
    // its final name: `placed` is the result's device and inode, taken from
    // the station's own temporary before the rename, so that a later
    // reject removes that file and never one another station put there.
    virtual void OnResultPlaced(const std::string& finalFile, dev_t device, ino_t inode);
    // The instance id as it stands in this station's temporary names
    // (zv::engines::InstanceTag); set by Initialize.
    const std::string& InstanceTag() const { return instanceTag_; }
    // The temporary under which this process writes the result that
    // becomes `finalFile`: "finalFile.<instance>-<pid>.processing".
    std::string TemporaryFor(const std::string& finalFile) const;

private:
    void RaiseEvent(int severity, int module, const std::string& message);
    void RaiseFileEvent(int severity, int module, const std::string& file, const std::string& message);
    // The session limit is reached (documents or time).
    bool SessionLimitReached() const;
    // Waits `ms` on the core's clock; false when InterruptWaits ended it.
    bool Wait(int ms);
    // Reopens the sign session after the card reader went away; false when
    // the card refused the login, so that a wrong stored PIN is tried once.
    bool ReopenSession();
    // The open session for one signing call on the signing thread.
    peltoapi::core::CSignSession* SessionForSigning();
    // Steps of Sign from the start of the timer to the report.
    int SignDocumentSteps(CTaskDescriptor* task, peltoapi::core::CSignatureDescriptor* descriptor,
                          SignResultDescriptor* result, CPerfTimer& timer);
    void CloseSession();

    std::string instanceTag_ = "default";
    std::atomic<int> state_{kEngineCreated};
    std::set<std::filesystem::path>* resultFolders_ = nullptr;
    std::vector<PendingResult>* pendingResults_ = nullptr;
    std::mutex waitMutex_;
    std::stop_source waitStop_;
    ZorvalisCore* core_ = nullptr;
    std::shared_ptr<Zorvalis::Configuration::CConfiguration> configuration_;
    peltoapi::core::CSignatureProvider* provider_ = nullptr;
    std::shared_ptr<peltoapi::core::CCertificate> certificate_;
    std::mutex sessionMutex_;
    std::unique_ptr<peltoapi::core::CSignSession> session_;
    Zorvalis::Configuration::CSignatureModeDescriptor modes_;
    std::atomic<int> processed_{0};
    std::atomic<int> failed_{0};
    int constraintMode_ = 0;
    int constraintLimit_ = 0;
    std::time_t sessionExpiry_ = 0;
    std::unique_ptr<peltoapi::core::CSignatureDescriptor> pdfDescriptor_;
    std::unique_ptr<peltoapi::core::CSignatureDescriptor> imageDescriptor_;
    std::unique_ptr<peltoapi::core::CSignatureDescriptor> otherDescriptor_;
    std::unique_ptr<peltoapi::core::CSignatureDescriptor> defaultDescriptor_;
};
