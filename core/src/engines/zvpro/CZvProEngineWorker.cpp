#include "engines/zvpro/CZvProEngineWorker.h"

#include "engines/zvpro/CZvProEngine.h"

#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <log4cxx/logger.h>

#include <chrono>
#include <exception>

namespace {

const log4cxx::LoggerPtr& Logger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("ZvProEngineWorker");
    return logger;
}

constexpr const char* kPoll = "SELECT id, queueid, filename FROM tasks WHERE engineid = ? AND statusid = ?";
constexpr std::int64_t kTaskWaiting = 1;

} // namespace

CZvProEngineWorker::CZvProEngineWorker(CZvProEngine* engine, const ZvProNodeSettings* settings)
    : engine_(engine), settings_(settings)
{
    LOG4CXX_DEBUG(Logger(), "entering CZvProEngineWorker::CZvProEngineWorker");
    initialised_ = OpenDatabase();
    if (initialised_) {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
}

CZvProEngineWorker::~CZvProEngineWorker()
{
    LOG4CXX_DEBUG(Logger(), "entering CZvProEngineWorker::~CZvProEngineWorker");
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

void CZvProEngineWorker::Stop()
{
    SetState(kStopped);
    thread_.request_stop();
}

void CZvProEngineWorker::Join()
{
    if (thread_.joinable() && !OnOwnThread()) {
        thread_.join();
    }
}

bool CZvProEngineWorker::OpenDatabase()
{
    std::string error;
    if (connection_.open(settings_->dsn, settings_->user, settings_->password, &error)) {
        return true;
    }
    LOG4CXX_WARN(Logger(), "the worker's connection to " << settings_->dsn << " did not open: " << error);
    return false;
}

void CZvProEngineWorker::EnqueueDocument(const std::string& path, int taskId, int queueId)
{
    engine_->SignDocument(path, taskId, queueId);
}

void CZvProEngineWorker::Run(std::stop_token stop)
{
    if (!initialised_) {
        return;
    }
    const std::vector<zv::platform::odbc::Value> poll{std::int64_t{settings_->nodeId}, kTaskWaiting};
    IClock& clock = engine_->GetCore()->GetClock();
    try {
        while (state_.load() != kStopped) {
            if (state_.load() == kRunning) {
                engine_->RetryPendingUpdates();
                // Every row is read and the cursor closed before the first
                // task is signed: an open cursor would block the status
                // updates on a database that locks whole files.
                const auto result = connection_.execute(kPoll, poll);
                if (!result.ok) {
                    engine_->PollFailed(result.error);
                    return;
                }
                for (const auto& row : result.rows) {
                    if (state_.load() == kStopped) {
                        break;
                    }
                    std::string path;
                    int taskId = 0;
                    int queueId = 0;
                    if (engine_->AcceptRow(row, path, taskId, queueId)) {
                        EnqueueDocument(path, taskId, queueId);
                    }
                }
            }
            for (int second = 0; second < pollInterval_ && state_.load() != kStopped; ++second) {
                clock.WaitFor(std::chrono::seconds(1), stop);
            }
        }
    } catch (const std::exception& e) {
        engine_->PollFailed(e.what());
    }
}
