/*
 * Drives one background thread that scans an input folder in repeated passes and hands its files
 * to the engine in batches. The controlling thread changes only the atomic state and then wakes
 * the worker, which re-reads the state between steps and so ends at a point of its own choosing.
 * The stop source behind the waits is replaced on each wake, under a mutex, so a wake ends the
 * wait in progress but not later ones.
 */
#include "engines/filestore/FilestoreWorkerThread.h"

#include "engines/filestore/FileSearch.h"
#include "engines/filestore/FilestoreEngine.h"

#include "zorvalis/core/IClock.h"
#include "zorvalis/engines/ISignatureEngine.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include <zvtrace/trace.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("FilestoreWorkerThread");
    return logger;
}

} // namespace

// The thread starts in the body, when every member already has its value, so Run cannot see a
// half-built object.
FilestoreWorkerThread::FilestoreWorkerThread(FilestoreEngine* engine, std::string inputFolder, bool scanSubfolders,
                                             int interval, int batchSize)
    : engine_(engine), inputFolder_(std::move(inputFolder)), scanSubfolders_(scanSubfolders),
      interval_(std::max(interval, 1)), batchSize_(batchSize), state_(kEnginePaused)
{
    thread_ = std::thread([this] { Run(); });
}

FilestoreWorkerThread::~FilestoreWorkerThread()
{
    Stop();
    if (thread_.joinable()) {
        // The worker's own thread deleting its worker cannot wait for
        // itself; the core never does so (it deletes engines from the
        // controlling thread), and a detached thread beats a terminate.
        thread_.detach();
    }
}

// Pass tests only for a stop, so a pause lets the pass in hand finish and holds back the next one.
// No wake is needed, since a waiting worker has nothing to break off.
void FilestoreWorkerThread::Pause() { state_.store(kEnginePaused); }

void FilestoreWorkerThread::Resume()
{
    state_.store(kEngineRunning);
    Wake();
}

void FilestoreWorkerThread::Stop()
{
    // The state must be set before the wake: a worker woken first could still read the old state
    // and go into another wait.
    state_.store(kEngineStopped);
    Wake();
    // After an earlier Stop has joined, the thread is no longer joinable and this is skipped.
    // Joining from the worker's own thread would throw, hence the id test.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void FilestoreWorkerThread::Wake()
{
    std::lock_guard lock(wakeMutex_);
    wake_.request_stop();
    wake_ = std::stop_source();
}

void FilestoreWorkerThread::Wait(int seconds)
{
    std::stop_token token;
    {
        // The lock covers only the copying of the token. Held during the wait, it would block
        // Wake, which needs the same mutex to end that wait.
        std::lock_guard lock(wakeMutex_);
        token = wake_.get_token();
    }
    // A state change after the token was taken has woken it; one before is
    // seen here.
    if (state_.load() == kEngineStopped) {
        return;
    }
    auto& clock = engine_->WorkerClock();
    clock.WaitFor(std::chrono::seconds(seconds), token);
}

void FilestoreWorkerThread::Run()
{
    threadId_.store(std::this_thread::get_id());
    ZV_TRACE_DEBUG(Logger(), "entering FilestoreWorkerThread::Run");
    // Comes before the first look at the state, so it runs even while the worker is still paused.
    engine_->RemoveLeftovers();
    for (;;) {
        const int state = state_.load();
        if (state == kEngineStopped) {
            break;
        }
        if (state == kEngineRunning) {
            Pass();
        }
        // Read afresh, because a stop may have come during the pass, even from this thread inside
        // SignDocument.
        if (state_.load() == kEngineStopped) {
            break;
        }
        Wait(interval_);
    }
    // Runs on the worker's thread as its last step, so a Stop that joins returns only after it.
    engine_->WorkerEnded();
}

void FilestoreWorkerThread::Pass()
{
    for (const auto& folder : FileSearch::GetSubdirs(inputFolder_, scanSubfolders_)) {
        if (state_.load() == kEngineStopped) {
            return;
        }
        if (engine_->CheckBlockStatus(folder)) {
            continue;
        }
        // The scanner's own files (the lock file lies there all along)
        // neither count towards the batch size nor are taken.
        const auto listing = FileSearch::GetFiles(folder, batchSize_, &FilestoreEngine::IsScannerFile);
        // Reported before the test for an empty list, so a folder with nothing to sign still has
        // its other entries reported.
        engine_->ReportNotRegular(listing.others);
        const int count = static_cast<int>(listing.files.size());
        if (count == 0) {
            continue;
        }
        const std::string batch = StartSigningBatch(count);
        int signedCount = 0, embedded = 0, detached = 0, failed = 0, skipped = 0, reviewed = 0;
        for (int i = 0; i < count; ++i) {
            // A stop does not leave the loop: the files not yet handed over count as failed, and
            // EndSigningBatch below still closes the batch that was announced.
            if (state_.load() == kEngineStopped) {
                ++failed;
                continue;
            }
            int result = kResultError;
            bool wasReviewed = false;
            const int returned = engine_->SignDocument(listing.files[static_cast<std::size_t>(i)], batch, count,
                                                       i, result, wasReviewed);
            if (returned != 1) {
                ++failed;
                continue;
            }
            if (wasReviewed) {
                ++reviewed;
            }
            // signedCount also takes in documents that came back as not signed. Two embedded, one
            // detached, one not signed and one refused give signedCount 4, embedded 2, detached 1
            // and skipped 1. The reviewed count runs beside these.
            switch (result) {
            case kResultSigned:
                ++embedded;
                ++signedCount;
                break;
            case kResultSignedDetached:
                ++detached;
                ++signedCount;
                break;
            case kResultNotSigned:
                ++signedCount;
                break;
            case kResultRefused:
                ++skipped;
                break;
            default:
                break;
            }
        }
        engine_->EndSigningBatch(batch, signedCount, embedded, detached, failed, skipped, reviewed);
    }
}

std::string FilestoreWorkerThread::StartSigningBatch(int count)
{
    const std::time_t now = engine_->WorkerClock().Now();
    std::tm local{};
    ::localtime_r(&now, &local);
    // The name takes 23 characters, 9 of prefix and 14 digits, and so fits with its terminator.
    char name[64];
    std::strftime(name, sizeof name, "batch-zv-%d%m%Y%H%M%S", &local);
    engine_->StartSigningBatch(name, count);
    return name;
}
