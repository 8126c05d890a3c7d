#pragma once
// The polling thread of the ZvPro node: every 2 seconds while running it
// reads all waiting tasks of the node over its own connection and hands
// them, one at a time, to the engine. Paused it only waits. A poll that
// fails ends the thread and, through the engine, the session.
//
// The state is written by the controlling thread and read by the worker's
// thread between rows and during its waits, which a stop ends at once.

#include <zvplatform/odbc.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

class CZvProEngine;
struct ZvProNodeSettings;

class CZvProEngineWorker {
public:
    // Opens the worker's own connection and starts its thread, paused.
    // Engine and settings must outlive the worker.
    CZvProEngineWorker(CZvProEngine* engine, const ZvProNodeSettings* settings);
    // Stops the thread and waits for it (unless on it), then closes the
    // connection.
    ~CZvProEngineWorker();
    CZvProEngineWorker(const CZvProEngineWorker&) = delete;
    CZvProEngineWorker& operator=(const CZvProEngineWorker&) = delete;

    void Start() { SetState(kRunning); }
    void Pause() { SetState(kPaused); }
    void Resume() { SetState(kRunning); }
    // State 3; the thread ends after the document in hand.
    void Stop();
    // Waits for the thread to end; at once on the thread itself.
    void Join();

    // The connection opened and the thread runs.
    bool IsInitialized() const { return initialised_; }
    bool IsRunning() const { return state_.load() == kRunning; }
    bool IsStopped() const { return state_.load() == kStopped; }
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    void EnqueueDocument(const std::string& path, int taskId, int queueId);

private:
    static constexpr int kRunning = 1;
    static constexpr int kPaused = 2;
    static constexpr int kStopped = 3;

    bool OpenDatabase();
    void Run(std::stop_token stop);
    void SetState(int state) { state_.store(state); }

    CZvProEngine* engine_;
    const ZvProNodeSettings* settings_;
    std::atomic<int> state_{kPaused};
    const int pollInterval_ = 2;
    zv::platform::odbc::Connection connection_;
    bool initialised_ = false;
    std::jthread thread_;
};
