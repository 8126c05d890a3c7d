#pragma once
// The scanning thread of the file-system scanner: pass after pass it lists
// the input folder (and every folder below it when configured), leaves out
// blocked folders, takes up to batch size + 1 files of each folder as one
// batch and hands them one by one to its engine, then waits the interval.
//
// The state (running, paused, stopped) is written by the controlling
// thread and read by the worker before each folder and each file and
// during its waits; every wait is on the core's clock and ends at once on
// a stop or a resume. Stop from another thread waits for the thread to
// end (after the document in hand); from the worker's own thread (the
// engine ending its session during a document) it only marks the state.

#include <atomic>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

class FilestoreEngine;

class FilestoreWorkerThread {
public:
    // Starts the thread paused; `engine` is not owned and outlives the
    // worker. An interval below 1 waits 1 second between passes.
    FilestoreWorkerThread(FilestoreEngine* engine, std::string inputFolder, bool scanSubfolders, int interval,
                          int batchSize);
    FilestoreWorkerThread(const FilestoreWorkerThread&) = delete;
    FilestoreWorkerThread& operator=(const FilestoreWorkerThread&) = delete;
    // As Stop.
    ~FilestoreWorkerThread();

    void Pause();
    void Resume();
    void Stop();
    int GetState() const { return state_.load(); }
    // True on the worker's own thread.
    bool IsWorkerThread() const { return std::this_thread::get_id() == threadId_.load(); }

    // Names the batch by the current local time and announces it.
    std::string StartSigningBatch(int count);

private:
    void Run();
    void Pass();
    // Waits `seconds` on the core's clock; a stop or a resume ends it.
    void Wait(int seconds);
    void Wake();

    FilestoreEngine* engine_;
    std::string inputFolder_;
    bool scanSubfolders_;
    int interval_;
    int batchSize_;
    std::atomic<int> state_;
    std::mutex wakeMutex_;
    std::stop_source wake_;
    std::atomic<std::thread::id> threadId_{};
    std::thread thread_;
};
