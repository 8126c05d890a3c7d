#pragma once
// The polling thread of a spool engine: every 2 seconds while running it
// writes the statuses the journal still holds, reads the waiting tasks of
// the engine's row over its own connection and hands the rows, one at a
// time, to the engine. Paused it only waits. A poll that fails ends the
// thread; the engine decides what follows.
//
// The state is written by the controlling thread and read by the worker's
// thread between rows and during its waits, which a stop ends at once.

#include <zvplatform/odbc.h>

#include <zvtrace/trace.h>

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

class CSpoolEngine;
struct SpoolDatabaseSettings;

// How a worker polls: its trace logger and class, the statement (its
// parameters the engine's row and the waiting status) and that status.
struct SpoolPoll {
    const char* loggerName;
    const char* className;
    const char* statement;
    std::int64_t waitingStatus;
};

class CSpoolEngineWorker {
public:
    // Opens the worker's own connection and starts its thread, paused.
    // Engine and settings must outlive the worker.
    CSpoolEngineWorker(CSpoolEngine* engine, const SpoolDatabaseSettings* settings, const SpoolPoll& poll);
    // Stops the thread and waits for it (unless on it), then closes the
    // connection.
    virtual ~CSpoolEngineWorker();
    CSpoolEngineWorker(const CSpoolEngineWorker&) = delete;
    CSpoolEngineWorker& operator=(const CSpoolEngineWorker&) = delete;

    void Start() { state_.store(kRunning); }
    void Pause() { state_.store(kPaused); }
    void Resume() { state_.store(kRunning); }
    // State 3; the thread ends after the document in hand.
    void Stop();
    // Waits for the thread to end; at once on the thread itself.
    void Join();

    // The connection opened and the thread runs.
    bool IsInitialized() const { return initialised_; }
    bool IsRunning() const { return state_.load() == kRunning; }
    bool IsStopped() const { return state_.load() == kStopped; }
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // "SELECT 1+1" on the worker's connection: false when it fails or
    // returns no row. Worker's thread only.
    bool IsConnectionAlive();

private:
    static constexpr int kRunning = 1;
    static constexpr int kPaused = 2;
    static constexpr int kStopped = 3;

    bool OpenDatabase();
    void Run(std::stop_token stop);
    void Poll(std::stop_token stop);

    CSpoolEngine* engine_;
    const SpoolDatabaseSettings* settings_;
    const SpoolPoll poll_;
    const zv::trace::LoggerPtr logger_;
    std::atomic<int> state_{kPaused};
    const int pollInterval_ = 2;
    zv::platform::odbc::Connection connection_;
    bool initialised_ = false;
    std::jthread thread_;
};
