#pragma once
// A connector's polling worker: pass after pass it runs its pass function
// while running, then waits the interval on the core's clock. The state
// (running, paused, stopped) is written by the controlling thread and read
// by the pass function between files; a stop or resume ends a wait at
// once. Stop from another thread waits for the thread to end (after the
// file in hand); from the worker's own thread it only marks the state.

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

class IClock;

class CBatchPollingThread {
public:
    // Starts the thread paused; `clock` outlives the worker. An interval
    // below 0 counts as 0 (a pass at once after the last).
    CBatchPollingThread(IClock& clock, int interval, std::function<void(const CBatchPollingThread&)> pass);
    CBatchPollingThread(const CBatchPollingThread&) = delete;
    CBatchPollingThread& operator=(const CBatchPollingThread&) = delete;
    ~CBatchPollingThread();

    void Start() { Resume(); }
    void Pause();
    void Resume();
    void Stop();
    bool IsRunning() const;
    bool IsStopped() const;
    bool IsWorkerThread() const { return std::this_thread::get_id() == threadId_.load(); }

private:
    void Run();
    void Wake();

    IClock& clock_;
    int interval_;
    std::function<void(const CBatchPollingThread&)> pass_;
    std::atomic<int> state_;
    std::mutex wakeMutex_;
    std::stop_source wake_;
    std::atomic<std::thread::id> threadId_{};
    std::thread thread_;
};
