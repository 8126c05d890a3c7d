/*
 * Runs a spool engine's polling loop on a thread of its own. The constructor opens the connection
 * and only then starts the thread, which alternates between a poll and a short wait. Control
 * arrives through one atomic state, while rows and failures go back to the engine through its
 * virtual hooks. A failed statement or an exception ends the loop for good.
 */
#include "engines/spool/CSpoolEngineWorker.h"

#include "engines/spool/CSpoolEngine.h"

#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <chrono>
#include <exception>

CSpoolEngineWorker::CSpoolEngineWorker(CSpoolEngine* engine, const SpoolDatabaseSettings* settings,
                                       const SpoolPoll& poll)
    : engine_(engine), settings_(settings), poll_(poll), logger_(zv::trace::getLogger(poll.loggerName))
{
    ZV_TRACE_DEBUG(logger_, "entering " << poll_.className << "::" << poll_.className);
    // Set before the thread exists, so Run can read it without a lock. When the connection does
    // not open, no thread is started.
    initialised_ = OpenDatabase();
    if (initialised_) {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
}

CSpoolEngineWorker::~CSpoolEngineWorker()
{
    ZV_TRACE_DEBUG(logger_, "entering " << poll_.className << "::~" << poll_.className);
    Stop();
    if (thread_.joinable()) {
        // A thread cannot join itself (std::system_error), so a destructor running on the worker's
        // own thread detaches it instead.
        if (OnOwnThread()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    connection_.close();
}

void CSpoolEngineWorker::Stop()
{
    // The state comes first: the stop request ends the current wait, and the loop must then
    // already find kStopped.
    state_.store(kStopped);
    thread_.request_stop();
}

void CSpoolEngineWorker::Join()
{
    if (thread_.joinable() && !OnOwnThread()) {
        thread_.join();
    }
}

bool CSpoolEngineWorker::OpenDatabase()
{
    std::string error;
    if (connection_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
        return true;
    }
    ZV_TRACE_WARN(logger_, "the worker's connection to " << settings_->dsn << " did not open: " << error);
    return false;
}

bool CSpoolEngineWorker::IsConnectionAlive()
{
    const auto result = connection_.execute("SELECT 1+1");
    return result.ok && !result.rows.empty();
}

void CSpoolEngineWorker::Run(std::stop_token stop)
{
    if (!initialised_) {
        return;
    }
    // An exception leaving the thread's function would end the whole process through
    // std::terminate.
    try {
        Poll(stop);
    } catch (const std::exception& e) {
        // Not a database error: the session ends with an event rather than
        // a worker that silently stopped polling.
        engine_->PollFailed(e.what());
    }
}

void CSpoolEngineWorker::Poll(std::stop_token stop)
{
    const std::vector<zv::platform::odbc::Value> parameters{std::int64_t{settings_->engineId}, poll_.waitingStatus};
    IClock& clock = engine_->GetCore()->GetClock();
    while (state_.load() != kStopped) {
        if (state_.load() == kRunning) {
            engine_->RetryPendingUpdates();
            // Every row is read and the cursor closed before the first task
            // is signed: an open cursor would block the status updates on a
            // database that locks whole files.
            const auto result = connection_.execute(poll_.statement, parameters);
            if (!result.ok) {
                ZV_TRACE_WARN(logger_, "the poll failed: " << result.error);
                engine_->PollStatementFailed(*this, result.error, stop);
                return;
            }
            for (const auto& row : result.rows) {
                // Tested before each row, so a stop lets the current document finish and leaves
                // the later rows unhandled.
                if (state_.load() == kStopped) {
                    break;
                }
                engine_->HandleRow(row);
            }
        }
        // Two waits of one second, the state tested before each. A paused worker comes straight
        // here and so notices a start within about two seconds.
        for (int second = 0; second < pollInterval_ && state_.load() != kStopped; ++second) {
            clock.WaitFor(std::chrono::seconds(1), stop);
        }
    }
}
