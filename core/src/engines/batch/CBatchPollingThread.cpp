/*
 * Calls a callback repeatedly on its own thread, starting paused until Resume. The loop checks the
 * state only between passes, so a pass in hand always runs to its end. Resume and Stop also cut a
 * current wait short.
 */
#include "engines/batch/CBatchPollingThread.h"

#include "zorvalis/core/IClock.h"
#include "zorvalis/engines/ISignatureEngine.h"

#include <algorithm>
#include <chrono>

CBatchPollingThread::CBatchPollingThread(IClock& clock, int interval,
                                         std::function<void(const CBatchPollingThread&)> pass)
    : clock_(clock), interval_(std::max(interval, 0)), pass_(std::move(pass)), state_(kEnginePaused)
{
    thread_ = std::thread([this] { Run(); });
}

CBatchPollingThread::~CBatchPollingThread()
{
    Stop();
    if (thread_.joinable()) {
        // Only the worker's own thread deleting its worker gets here; it
        // cannot wait for itself.
        thread_.detach();
    }
}

bool CBatchPollingThread::IsRunning() const { return state_.load() == kEngineRunning; }
bool CBatchPollingThread::IsStopped() const { return state_.load() == kEngineStopped; }

void CBatchPollingThread::Pause() { state_.store(kEnginePaused); }

void CBatchPollingThread::Resume()
{
    state_.store(kEngineRunning);
    Wake();
}

void CBatchPollingThread::Stop()
{
    state_.store(kEngineStopped);
    Wake();
    // Waits for a pass in hand; a pass calling Stop itself must skip the join, as a thread cannot
    // join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void CBatchPollingThread::Wake()
{
    std::lock_guard lock(wakeMutex_);
    wake_.request_stop();
    // A stop source fires only once, so the next wait needs a fresh one.
    wake_ = std::stop_source();
}

void CBatchPollingThread::Run()
{
    threadId_.store(std::this_thread::get_id());
    for (;;) {
        std::stop_token token;
        {
            std::lock_guard lock(wakeMutex_);
            // Taken before the state is read, so that a Stop or Resume arriving after that read
            // cancels this token and the wait below ends at once.
            token = wake_.get_token();
        }
        const int state = state_.load();
        if (state == kEngineStopped)
            break;
        if (state == kEngineRunning)
            pass_(*this);
        if (state_.load() == kEngineStopped)
            break;
        // A pause or an interval of 0 still waits a moment, so that a loop
        // never spins.
        const auto span = state == kEngineRunning && interval_ == 0 ? std::chrono::milliseconds(50)
                                                                      : std::chrono::milliseconds(1000 * std::max(interval_, 1));
        // Interval 5 waits 5000 ms, running or paused; interval 0 waits 50 ms running, 1000 ms
        // paused.
        clock_.WaitFor(span, token);
    }
}
