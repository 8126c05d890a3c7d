#pragma once
// An engine for tests of the core: the session start and stop of the common
// engine, and a worker that records what it does and asks the operator to
// review a document when told to (ending the session, as engines do, when
// the review is refused).

#include "zorvalis/engines/CBaseEngine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {

class TestEngine;

// What every engine of a test did, in order, shared by the engines a
// factory makes ("Start#1", "Stop#1", "review#1 FILE no", ...).
class EngineJournal {
public:
    // `sink` hears of every line as "engine\tLINE".
    explicit EngineJournal(std::function<void(const std::string&)> sink = {}) : sink_(std::move(sink)) {}
    void Add(const std::string& line);
    std::vector<std::string> Lines() const;
    int Count(const std::string& line) const;
    // Runs `action` with the newest engine alive; false when there is none.
    bool WithNewest(const std::function<void(TestEngine&)>& action);
    // Blocks until a line equal to `line` is there.
    void Await(const std::string& line) const;

private:
    friend class TestEngine;
    int Register(TestEngine* engine);
    void Unregister(TestEngine* engine);

    std::function<void(const std::string&)> sink_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    TestEngine* newest_ = nullptr;
    int made_ = 0;
};

class TestEngine final : public CBaseEngine {
public:
    explicit TestEngine(std::shared_ptr<EngineJournal> journal);
    ~TestEngine() override;

    int Initialize(ZorvalisCore* core) override;
    int Sign(CTaskDescriptor* task, peltoapi::core::CSignatureDescriptor* descriptor,
             SignResultDescriptor* result) override;
    int SignTask(CTaskDescriptor* task, SignResultDescriptor* result) override;
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override { return Start(pinGiven, std::string()); }
    int Start() override { return Start(false, std::string()); }
    int Pause() override;
    int Resume() override;
    int Stop() override;
    std::string GetName() override { return "TestEngine"; }
    bool IsRemoteSigningSupported() override { return false; }

    // The worker asks for a review of `file` next.
    void Review(const std::string& file);
    // The worker signs `file` (below `sourceDir`, to `destDir`, with the
    // error folder `errorDir`) next through the common procedure and notes
    // "sign FILE RETURN STATUS CODE"; the future gets that line's "RETURN
    // STATUS CODE" once the procedure returned ("unsigned" when the worker
    // ended first).
    std::future<std::string> SignFile(const std::string& sourceDir, const std::string& destDir,
                                      const std::string& errorDir, const std::string& file);

private:
    void Work(std::stop_token stop);
    void Note(const std::string& what);

    std::shared_ptr<EngineJournal> journal_;
    int number_ = 0;
    std::mutex mutex_;
    std::condition_variable_any queued_;
    struct SignJob {
        std::string sourceDir, destDir, errorDir, file;
        std::shared_ptr<std::promise<std::string>> done;
    };
    // What the worker does next, in order: a review or a document to sign.
    std::deque<std::string> reviews_;
    std::deque<SignJob> signs_;
    // No worker takes documents (none started yet, or it ended).
    bool workerGone_ = true;
    std::jthread worker_;
};

} // namespace zv::test
