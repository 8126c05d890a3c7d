#include "engines/soap/CSOAPEngineWorker.h"

#include "engines/soap/CSOAPEngine.h"

#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <log4cxx/logger.h>

#include <chrono>
#include <exception>

namespace {

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("SOAPEngineWorker");
    return logger;
}

constexpr const char* kPoll =
    "SELECT id, localfilename, filename, reason, location FROM tasks WHERE engineid = ? AND statusid = ?";
constexpr std::int64_t kTaskWaiting = 2;

} // namespace

CSOAPEngineWorker::CSOAPEngineWorker(CSOAPEngine* engine, const SOAPEngineSettings* settings)
    : engine_(engine), settings_(settings)
{
    LOG4CXX_DEBUG(Logger(), "entering CSOAPEngineWorker::CSOAPEngineWorker");
    initialised_ = OpenDatabase();
    if (initialised_) {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
}

CSOAPEngineWorker::~CSOAPEngineWorker()
{
    LOG4CXX_DEBUG(Logger(), "entering CSOAPEngineWorker::~CSOAPEngineWorker");
    Stop();
    if (thread_.joinable()) {
        if (OnOwnThread()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    connection_.close();
}

void CSOAPEngineWorker::Stop()
{
    state_.store(kStopped);
    thread_.request_stop();
}

void CSOAPEngineWorker::Join()
{
    if (thread_.joinable() && !OnOwnThread()) {
        thread_.join();
    }
}

bool CSOAPEngineWorker::OpenDatabase()
{
    std::string error;
    if (connection_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
        return true;
    }
    LOG4CXX_WARN(Logger(), "the worker's connection to " << settings_->dsn << " did not open: " << error);
    return false;
}

bool CSOAPEngineWorker::IsConnectionAlive()
{
    const auto result = connection_.execute("SELECT 1+1");
    return result.ok && !result.rows.empty();
}

void CSOAPEngineWorker::Run(std::stop_token stop)
{
    if (!initialised_) {
        return;
    }
    try {
        Poll(stop);
    } catch (const std::exception& e) {
        // Not a database error: the session ends with an event rather
        // than a worker that silently stopped polling.
        engine_->PollFailed(e.what());
    }
}

void CSOAPEngineWorker::Poll(std::stop_token stop)
{
    const std::vector<zv::platform::odbc::Value> poll{std::int64_t{settings_->engineId}, kTaskWaiting};
    IClock& clock = engine_->GetCore()->GetClock();
    while (state_.load() != kStopped) {
        if (state_.load() == kRunning) {
            engine_->RetryPendingUpdates();
            // Every row is read and the cursor closed before the first task
            // is claimed: an open cursor would block the status updates on a
            // database that locks whole files.
            const auto result = connection_.execute(kPoll, poll);
            if (!result.ok) {
                LOG4CXX_WARN(Logger(), "the poll failed: " << result.error);
                if (IsConnectionAlive()) {
                    engine_->FatalDatabaseError(10108);
                } else {
                    engine_->ReconnectDatabase(stop);
                }
                return;
            }
            for (const auto& row : result.rows) {
                if (state_.load() == kStopped) {
                    break;
                }
                if (const auto task = engine_->AcceptRow(row)) {
                    engine_->SignDocument(*task);
                }
            }
        }
        for (int second = 0; second < pollInterval_ && state_.load() != kStopped; ++second) {
            clock.WaitFor(std::chrono::seconds(1), stop);
        }
    }
}
