// Life-cycle calls from several threads at once, and stops that meet an
// operator request in progress. These tests also run under ThreadSanitizer
// (scripts/test.sh).

#include "core_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace zv::test {
namespace {

using namespace std::chrono_literals;

// The engine's worker sits in an operator request when the stop arrives. The stop has to end that
// wait: the review returns "no", the worker runs to its end and the engine is stopped once.
TEST(CoreConcurrency, StopEndsAReviewInProgressAsRefused)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c); });
    host.view->AddAnswer("review", "wait");
    host.core->StartApp();
    ASSERT_EQ(host.core->Start(), 0);
    // The review runs apart from this thread, so the call returns while the operator request is
    // still open.
    ASSERT_TRUE(host.journal->WithNewest([](TestEngine& engine) { engine.Review("/in/a.pdf"); }));
    // Makes sure the request is open before the stop; an earlier stop would not meet a review in
    // progress.
    host.view->AwaitWaiting(1);

    const auto began = std::chrono::steady_clock::now();
    auto stopped = std::async(std::launch::async, [&] { return host.core->Stop(); });
    // The time limit reports a stop that hangs, though the future's destructor still waits for the
    // call to finish.
    ASSERT_EQ(stopped.wait_for(1s), std::future_status::ready) << "the stop waited for the operator";
    EXPECT_EQ(stopped.get(), 0);
    // The duration goes into the test report only; the one-second limit above is what can fail.
    RecordProperty("stop_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - began)
                                                   .count()));
    // The review came back refused; the worker's abort met the stop in
    // progress and did not stop the engine a second time.
    EXPECT_EQ(host.journal->Count("review#1 /in/a.pdf no"), 1);
    EXPECT_EQ(host.journal->Count("Stop#1"), 1);
    EXPECT_EQ(host.journal->Count("WorkerEnd#1"), 1);
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
}

// Nobody calls Stop() for the first session: the refusal alone makes the worker abort it. The test
// therefore waits for the journal lines before it looks at the outcome.
TEST(CoreConcurrency, ARefusedReviewEndsTheSessionFromTheWorker)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c); });
    host.view->AddAnswer("review", "no");
    host.core->StartApp();
    ASSERT_EQ(host.core->Start(), 0);
    ASSERT_TRUE(host.journal->WithNewest([](TestEngine& engine) { engine.Review("/in/b.pdf"); }));
    host.journal->Await("Stop#1");
    host.journal->Await("WorkerEnd#1");
    // The abort finishes on the worker after the engine's stop.
    for (int i = 0; i < 1000 && host.core->GetStatus() != kCoreStopped; ++i) {
        // At most 1000 naps of 1 ms each; the check below reports a status that never got there.
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
    EXPECT_EQ(host.journal->Count("review#1 /in/b.pdf no"), 1);
    // A new session after it starts as usual.
    EXPECT_EQ(host.core->Start(), 0);
    host.core->Stop();
    // Still 1 after the second session, so the later stop did not reach the first engine again.
    EXPECT_EQ(host.journal->Count("Stop#1"), 1);
    EXPECT_EQ(host.journal->Count("Stop#2"), 1);
}

// Six threads make 40 random calls each, 240 in all. Their interleaving differs from run to run,
// so the checks rest on rules that hold for any order: a status within its range, one stop for
// each engine that ran and one engine left over.
TEST(CoreConcurrency, LifeCycleCallsFromManyThreadsStopEachSessionOnce)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c); });
    host.view->AddAnswer("review", "no");
    host.core->StartApp();

    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Fixed seeds, 1 for thread 0 and 7920 for thread 1, give each thread the same calls
            // in every run; only the scheduling varies.
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            // Holds the threads until all exist; otherwise the first could be done before the last
            // is created.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                // Two of the eight draws start a session, so starts come up twice as often as any
                // other call.
                switch (random() % 8) {
                case 0:
                case 1:
                    host.core->Start();
                    break;
                case 2:
                    host.core->Stop();
                    break;
                case 3:
                    host.core->Abort();
                    break;
                case 4:
                    host.core->Pause();
                    break;
                case 5:
                    host.core->Resume();
                    break;
                case 6:
                    // The worker refuses a document and aborts on its own
                    // thread.
                    host.journal->WithNewest([](TestEngine& engine) { engine.Review("/in/c.pdf"); });
                    break;
                default:
                    // Reads shared state while other threads change it; the results do not matter,
                    // but a data race would show under ThreadSanitizer.
                    host.core->LogEvent(1, 2, "", host.core->GetEngineName());
                    (void)host.core->GetTotalProcessed();
                    (void)host.core->GetSessionStart();
                    (void)host.core->GetConfig();
                    break;
                }
                const int status = host.core->GetStatus();
                // Another thread may change the status at once, so only its range can be checked.
                EXPECT_TRUE(status >= kCoreRunning && status <= kCoreInitialised) << status;
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    // The threads may leave a session running; this stop settles the state for the counts below.
    host.core->Stop();
    EXPECT_EQ(host.core->GetStatus(), kCoreStopped);

    const auto lines = host.journal->Lines();
    int engines = 0;
    for (const auto& line : lines) {
        if (line.rfind("Create#", 0) == 0) ++engines;
    }
    // With no engine created, the loop below would check nothing and pass.
    ASSERT_GT(engines, 0);
    for (int n = 1; n <= engines; ++n) {
        // The counts need whole-line matches: Stop#1 must not also count Stop#10.
        const std::string number = std::to_string(n);
        // Every engine that ran was stopped exactly once.
        if (host.journal->Count("Started#" + number + " 1") == 1) {
            EXPECT_EQ(host.journal->Count("Stop#" + number), 1) << "engine " << n;
        } else {
            // An engine that did not report a successful start may have been stopped once or not
            // at all.
            EXPECT_LE(host.journal->Count("Stop#" + number), 1) << "engine " << n;
        }
    }
    // All but the last engine are gone.
    int deleted = 0;
    for (const auto& line : lines) {
        if (line.rfind("Delete#", 0) == 0) ++deleted;
    }
    // The host is still alive and holds the newest engine: 5 created means 4 deleted.
    EXPECT_EQ(deleted, engines - 1);
}

// Two stops and an abort race for the same session, 20 times over. Whichever comes first stops the
// engine; the others must find nothing left to stop.
TEST(CoreConcurrency, StopsFromThreeThreadsStopTheEngineOnce)
{
    CoreHost host([](CConfiguration& c) { TimestampOnly(c); });
    host.core->StartApp();
    // The session number doubles as the engine number, because each start creates one engine:
    // session 7 looks for Stop#7.
    for (int session = 1; session <= 20; ++session) {
        ASSERT_EQ(host.core->Start(), 0);
        std::thread desk([&] { host.core->Stop(); });
        std::thread console([&] { host.core->Stop(); });
        std::thread worker([&] { host.core->Abort(); });
        desk.join();
        console.join();
        worker.join();
        // Checked after all three calls have returned, when the status must have settled.
        EXPECT_EQ(host.core->GetStatus(), kCoreStopped);
        EXPECT_EQ(host.journal->Count("Stop#" + std::to_string(session)), 1);
    }
}

} // namespace
} // namespace zv::test
