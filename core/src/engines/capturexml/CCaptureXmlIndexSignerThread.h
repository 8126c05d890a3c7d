#pragma once
// The worker of the release-file connector: pass after pass it lists the
// release files ("*.xml" in any case, regular files only, no hidden names,
// by name) of the index input folder, reads each one that no other process
// has open for writing into a batch and hands it to the engine's pipeline.
//
// A release file is unreadable when one of its document nodes has no
// element name or a DOCID that is no plain file name (empty, ".", "..", a
// separator or a control character in it): nothing of it is signed, the
// event "Ungültige Indexdatei!" is raised and the file goes to the index
// error folder (under a fresh name when its own is taken there). A file
// that cannot be read, or names no document node, stays without an event.

#include "engines/batch/CBatchPollingThread.h"
#include "engines/capturexml/CCaptureXmlBatch.h"

#include <memory>
#include <string>
#include <vector>

class CCaptureXmlEngine;
class CXmlHelper;
class IClock;
namespace Zorvalis::Configuration {
class CKofaxXmlEngineDescriptor;
}

class CCaptureXmlIndexSignerThread {
public:
    // What a release file gave: its batch (documents in node order) and
    // whether every document node could be read.
    struct Release {
        bool readable = true;
        std::unique_ptr<CCaptureXmlBatch> batch;
    };

    // Copies what it needs of `settings`; the thread waits until Start.
    CCaptureXmlIndexSignerThread(CCaptureXmlEngine& engine, IClock& clock,
                                 const Zorvalis::Configuration::CKofaxXmlEngineDescriptor& settings);
    CCaptureXmlIndexSignerThread(const CCaptureXmlIndexSignerThread&) = delete;
    CCaptureXmlIndexSignerThread& operator=(const CCaptureXmlIndexSignerThread&) = delete;
    // Stops the thread and waits for it; never called on the worker itself.
    ~CCaptureXmlIndexSignerThread();

    void Start() { thread_->Start(); }
    void Resume() { thread_->Resume(); }
    void Pause() { thread_->Pause(); }
    // From another thread: waits until the thread has ended.
    void Stop() { thread_->Stop(); }
    bool IsRunning() const { return thread_->IsRunning(); }
    bool IsStopped() const { return thread_->IsStopped(); }
    CBatchPollingThread& Thread() { return *thread_; }
    bool IsWorkerThread() const { return thread_->IsWorkerThread(); }

    // On the worker thread: the release file `name` of the index input
    // folder.
    void ProcessIndex(const std::string& name);

    // One document node (its whole element text); null when it has no
    // element name or no DOCID that is a plain file name.
    static std::unique_ptr<CCaptureXmlIndexEntry> ParseEntry(const std::string& node);
    // The batch of the release file `name` whose text `helper` holds,
    // documents in `documentInput`.
    static Release ReadRelease(CXmlHelper& helper, const std::string& name, const std::string& batchXpath,
                               const std::string& documentXpath, const std::string& documentInput);
    // The release files of `folder`, by name.
    static std::vector<std::string> ListReleaseFiles(const std::string& folder);
    // Whether `id` names a file inside a folder and nothing else.
    static bool IsPlainFileName(const std::string& id);

private:
    void Pass(const CBatchPollingThread& thread);

    CCaptureXmlEngine& engine_;
    std::string indexInput_;
    std::string documentInput_;
    std::string batchXpath_;
    std::string documentXpath_;
    // Last: its thread runs passes over the fields above.
    std::unique_ptr<CBatchPollingThread> thread_;
};
