#pragma once
// The polling thread of the web service connector: every 2 seconds while
// running it reads the waiting tasks of its engine row over its own
// connection and hands them, one at a time, to the engine. Paused it only
// waits. A poll that fails ends the thread: a dead connection is rebuilt by
// the engine, which then runs a new worker; any other failure ends the
// session.
//
// The state is written by the controlling thread and read by the worker's
// thread between rows and during its waits, which a stop ends at once.

#include <zvplatform/odbc.h>

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>

class CSOAPEngine;
struct SOAPEngineSettings;

class CSOAPEngineWorker {
public:
    // Opens the worker's own connection and starts its thread, paused.
    // Engine and settings must outlive the worker.
    CSOAPEngineWorker(CSOAPEngine* engine, const SOAPEngineSettings* settings);
    // Stops the thread and waits for it (unless on it), then closes the
    // connection.
    ~CSOAPEngineWorker();
    CSOAPEngineWorker(const CSOAPEngineWorker&) = delete;
    CSOAPEngineWorker& operator=(const CSOAPEngineWorker&) = delete;

    void Start() { state_.store(kRunning); }
    void Pause() { state_.store(kPaused); }
    void Resume() { state_.store(kRunning); }
    // State 3; the thread ends after the document in hand.
    void Stop();
    // Waits for the thread to end; at once on the thread itself.
    void Join();

    bool IsInitialized() const { return initialised_; }
    bool IsRunning() const { return state_.load() == kRunning; }
    bool IsStopped() const { return state_.load() == kStopped; }
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // "SELECT 1+1" on the worker's connection: false when it fails or
    // returns no row.
    bool IsConnectionAlive();

private:
    static constexpr int kRunning = 1;
    static constexpr int kPaused = 2;
    static constexpr int kStopped = 3;

    bool OpenDatabase();
    void Run(std::stop_token stop);
    void Poll(std::stop_token stop);

    CSOAPEngine* engine_;
    const SOAPEngineSettings* settings_;
    std::atomic<int> state_{kPaused};
    const int pollInterval_ = 2;
    zv::platform::odbc::Connection connection_;
    bool initialised_ = false;
    std::jthread thread_;
};
