#pragma once
// Delivery of events to a peer (the log database, the mail server) on a
// worker thread of the target's own, so that raising an event never waits
// for the peer: the raising thread only puts the event, stamped with the
// time it was raised, into a bounded queue. The worker hands the events to
// the peer one at a time, in the order they were raised.
//
// Nothing is lost without a word: an event that finds the queue full, one
// the peer refuses, and what is still queued when a stop gives up waiting
// are counted, and the count goes to the daily file and the system log
// (ZorvalisCore::LogDeliveryNotice): once at the first loss (message 11037)
// and once more with the number lost (11038) when the peer takes events
// again or the target stops.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class ZorvalisCore;

namespace Zorvalis::Logging {

struct QueuedEvent {
    std::time_t when = 0; // when it was raised, by the core's clock
    int severity = 0;
    int module = 0;
    std::string file;
    std::string message;
};

// What became of one attempt to hand an event to the peer.
enum class Delivery {
    Done,     // the peer has it
    PeerDown, // the peer cannot be reached now: the event stays first in line
    Refused,  // the peer refused this event: it is counted as lost
};

class QueuedDelivery {
public:
    // Runs on the worker thread only. It must hold what it uses by shared
    // ownership: after a stop that gave up waiting, the worker may still be
    // inside it while the target is gone.
    using Deliver = std::function<Delivery(const QueuedEvent&)>;

    struct Options {
        std::size_t limit = 10000;
        std::chrono::milliseconds drain{10000};
        // Pause before the next attempt while the peer is down.
        std::chrono::milliseconds retry{1000};
        // Runs first on the worker thread (a database's first connection),
        // under the same rules as Deliver.
        std::function<void()> prepare;
    };

    // `name` names the target in the notices ("database", "e-mail"). `core`
    // receives the notices and must outlive the object; null: traced only.
    QueuedDelivery(ZorvalisCore* core, std::string name, Options options, Deliver deliver);
    // Stops (see Stop).
    ~QueuedDelivery();
    QueuedDelivery(const QueuedDelivery&) = delete;
    QueuedDelivery& operator=(const QueuedDelivery&) = delete;

    // Queues one event; never waits for the peer. Any thread.
    void Post(QueuedEvent event);
    // Lets the worker deliver what is queued for at most the drain time, then
    // counts what is left as lost and says so. Must not be called while the
    // core's fan-out lock is held (the notice takes it). Idempotent.
    void Stop();
    // Waits up to `limit` until every event posted so far was delivered,
    // refused or dropped; true when that came.
    bool WaitIdle(std::chrono::milliseconds limit);
    // Events lost over the life of the object.
    std::uint64_t Lost() const;

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);
    static void Notify(State& state, unsigned messageId, std::uint64_t count);

    std::shared_ptr<State> state_;
    std::thread worker_;
};

} // namespace Zorvalis::Logging
