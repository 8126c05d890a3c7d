/*
 * Runs the common engine's session calls for tests and writes what happens as numbered lines into
 * a journal that several engines can share. An engine registers with the journal when made; Start
 * sets off a worker thread once the common start returns 1, and Review and SignFile queue jobs
 * that this thread takes under the engine's mutex. Stop and the destructor ask the worker to end.
 * The journal has its own lock, held while an action runs on the newest engine, so such an action
 * must not write a line.
 */
#include "TestEngine.h"

#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <algorithm>
#include <optional>

namespace zv::test {

void EngineJournal::Add(const std::string& line)
{
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    changed_.notify_all();
    // The sink runs without the lock, so it may read the journal, but the test's thread and a
    // worker can call it at once.
    if (sink_) {
        sink_("engine\t" + line);
    }
}

std::vector<std::string> EngineJournal::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

int EngineJournal::Count(const std::string& line) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

void EngineJournal::Await(const std::string& line) const
{
    // A line written before the call counts too, so this cannot wait for a second equal line.
    // There is no time limit.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

bool EngineJournal::WithNewest(const std::function<void(TestEngine&)>& action)
{
    std::lock_guard lock(mutex_);
    if (newest_ == nullptr) {
        return false;
    }
    // The held lock keeps the engine alive, as its destructor must first get through Unregister.
    // Queueing with Review or SignFile works here; Stop or Pause would note a line and lock this
    // mutex again.
    action(*newest_);
    return true;
}

int EngineJournal::Register(TestEngine* engine)
{
    std::lock_guard lock(mutex_);
    newest_ = engine;
    return ++made_;
}

void EngineJournal::Unregister(TestEngine* engine)
{
    std::lock_guard lock(mutex_);
    // An older engine that goes must not clear the pointer to its successor.
    if (newest_ == engine) {
        newest_ = nullptr;
    }
}

TestEngine::TestEngine(std::shared_ptr<EngineJournal> journal) : journal_(std::move(journal))
{
    // Others reach the engine through the journal from here on: every
    // member must be there.
    number_ = journal_->Register(this);
    Note("Create");
}

TestEngine::~TestEngine()
{
    // Comes first, so that a running action ends and no new one reaches this engine while the
    // worker is joined.
    journal_->Unregister(this);
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    Note("Delete");
}

void TestEngine::Note(const std::string& what)
{
    // The number goes behind the first word: for engine 1, "review a.pdf no" becomes "review#1
    // a.pdf no", and "Start", without a blank, "Start#1".
    const auto blank = what.find(' ');
    journal_->Add(what.substr(0, blank) + "#" + std::to_string(number_) +
                  (blank == std::string::npos ? std::string() : what.substr(blank)));
}

int TestEngine::Initialize(ZorvalisCore* core)
{
    Note("Initialize");
    return CBaseEngine::Initialize(core);
}

int TestEngine::Sign(CTaskDescriptor* task, peltoapi::core::CSignatureDescriptor* descriptor,
                     SignResultDescriptor* result)
{
    return CBaseEngine::Sign(task, descriptor, result);
}

int TestEngine::SignTask(CTaskDescriptor* task, SignResultDescriptor* result)
{
    return CBaseEngine::SignTask(task, result);
}

int TestEngine::Sign(const std::string&, SignResultDescriptor* result)
{
    result->SetStatus(kResultError);
    return 6;
}

int TestEngine::Start(bool pinGiven, const std::string& pin)
{
    Note("Start");
    const int result = CBaseEngine::Start(pinGiven, pin);
    Note("Started " + std::to_string(result));
    if (result == 1) {
        {
            // Cleared before the thread exists, so a SignFile right after Start queues its job
            // instead of getting "unsigned".
            std::lock_guard lock(mutex_);
            workerGone_ = false;
        }
        worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
    }
    return result;
}

int TestEngine::Pause()
{
    Note("Pause");
    return CBaseEngine::Pause();
}

int TestEngine::Resume()
{
    Note("Resume");
    return CBaseEngine::Resume();
}

int TestEngine::Stop()
{
    Note("Stop");
    // Must come before the join, which a worker blocked in such a wait would hold up.
    InterruptWaits();
    if (worker_.joinable()) {
        worker_.request_stop();
        // On the worker's own thread (it ended its session) the worker ends
        // after the step in hand; it is joined when the engine goes.
        if (worker_.get_id() != std::this_thread::get_id()) {
            worker_.join();
        }
    }
    return CBaseEngine::Stop();
}

void TestEngine::Review(const std::string& file)
{
    {
        std::lock_guard lock(mutex_);
        reviews_.push_back(file);
    }
    queued_.notify_all();
}

std::future<std::string> TestEngine::SignFile(const std::string& sourceDir, const std::string& destDir,
                                              const std::string& errorDir, const std::string& file)
{
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = done->get_future();
    {
        std::lock_guard lock(mutex_);
        // The ending worker sets this flag and empties the queue under the same lock, so a job is
        // either answered there or turned away here, and its future gets a value.
        if (workerGone_) {
            done->set_value("unsigned");
            return answer;
        }
        signs_.push_back({sourceDir, destDir, errorDir, file, done});
    }
    queued_.notify_all();
    return answer;
}

void TestEngine::Work(std::stop_token stop)
{
    Note("Worker");
    for (;;) {
        std::string file;
        std::optional<SignJob> job;
        {
            std::unique_lock lock(mutex_);
            // A stop ends the worker after the document in hand, whatever
            // is queued.
            if (!queued_.wait(lock, stop, [&] { return !reviews_.empty() || !signs_.empty(); }) ||
                stop.stop_requested()) {
                break;
            }
            // Documents to sign go ahead of reviews when both are queued.
            if (!signs_.empty()) {
                job = signs_.front();
                signs_.pop_front();
            } else {
                file = reviews_.front();
                reviews_.pop_front();
            }
        }
        if (job) {
            CTaskDescriptor task;
            task.GetDocument()->setSourcedir(job->sourceDir);
            task.GetDocument()->setDestdir(job->destDir);
            task.GetDocument()->setBackupdir(job->errorDir);
            task.GetDocument()->setErrordir(job->errorDir);
            task.SetDocument(job->file);
            SignResultDescriptor result;
            const int returned = SignTask(&task, &result);
            const std::string outcome = std::to_string(returned) + " " + std::to_string(result.GetStatus()) + " " +
                                        std::to_string(result.GetErrorCode());
            // Noted before the promise is kept, so whoever has the future's value also finds the
            // line in the journal.
            Note("sign " + job->file + " " + outcome);
            job->done->set_value(outcome);
            continue;
        }
        const bool confirmed = GetCore()->ReviewDocument(file, "batch", "", 1, 0, true, false, false);
        Note("review " + file + (confirmed ? " yes" : " no"));
        if (!confirmed) {
            GetCore()->Abort();
        }
    }
    {
        std::lock_guard lock(mutex_);
        workerGone_ = true;
        for (auto& left : signs_) {
            left.done->set_value("unsigned");
        }
        signs_.clear();
    }
    Note("WorkerEnd");
}

} // namespace zv::test
