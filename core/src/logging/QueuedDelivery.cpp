#include "logging/QueuedDelivery.h"

#include "core/MessageText.h"

#include "zorvalis/core/ZorvalisCore.h"

#include <zvtrace/trace.h>

namespace Zorvalis::Logging {

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.QueuedDelivery");
    return logger;
}

} // namespace

struct QueuedDelivery::State {
    ZorvalisCore* core = nullptr;
    std::string name;
    Options options;
    Deliver deliver;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<QueuedEvent> queue;
    // The worker holds the first event of the queue in the peer's hands.
    bool busy = false;
    bool stopping = false;
    // A stop gave up waiting: the worker ends after the call in hand and
    // never reaches the core again.
    bool abandoned = false;
    // Lost since the last notice with a count; `losing` from the first such
    // loss on until that notice.
    std::uint64_t lost = 0;
    std::uint64_t lostTotal = 0;
    bool losing = false;

    // Held while the worker tells the core, so that a stop that gives up
    // waiting knows when the worker is done with the core.
    std::mutex noticeMutex;
};

QueuedDelivery::QueuedDelivery(ZorvalisCore* core, std::string name, Options options, Deliver deliver)
    : state_(std::make_shared<State>())
{
    state_->core = core;
    state_->name = std::move(name);
    state_->options = options;
    state_->deliver = std::move(deliver);
    // The preparation counts as an event in hand from the start: a stop
    // waits for it no longer than its drain time.
    state_->busy = static_cast<bool>(state_->options.prepare);
    worker_ = std::thread([state = state_] { Run(state); });
}

QueuedDelivery::~QueuedDelivery()
{
    Stop();
}

void QueuedDelivery::Notify(State& state, unsigned messageId, std::uint64_t count)
{
    const std::string text = messageId == 11037 ? MsgText(11037, {state.name})
                                                : MsgText(11038, {static_cast<long long>(count), state.name});
    ZV_TRACE_WARN(Logger(), text);
    if (state.core != nullptr) {
        state.core->LogDeliveryNotice(text);
    }
}

void QueuedDelivery::Post(QueuedEvent event)
{
    bool firstLoss = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->stopping && state_->queue.size() < state_->options.limit) {
            state_->queue.push_back(std::move(event));
            state_->changed.notify_all();
            return;
        }
        ++state_->lost;
        ++state_->lostTotal;
        firstLoss = !std::exchange(state_->losing, true);
    }
    if (firstLoss) {
        Notify(*state_, 11037, 0);
    }
}

void QueuedDelivery::Run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    if (state->options.prepare) {
        lock.unlock();
        try {
            state->options.prepare();
        } catch (...) {
            ZV_TRACE_WARN(Logger(), "the " << state->name << " target could not prepare its delivery");
        }
        lock.lock();
        state->busy = false;
        state->changed.notify_all();
    }
    for (;;) {
        state->changed.wait(lock, [&] { return state->abandoned || state->stopping || !state->queue.empty(); });
        if (state->abandoned || state->queue.empty()) {
            return;
        }
        const QueuedEvent event = state->queue.front();
        state->busy = true;
        lock.unlock();
        Delivery outcome = Delivery::Refused;
        try {
            outcome = state->deliver(event);
        } catch (const std::exception& e) {
            ZV_TRACE_WARN(Logger(), "delivery to the " << state->name << " target failed: " << e.what());
        } catch (...) {
            ZV_TRACE_WARN(Logger(), "delivery to the " << state->name << " target failed");
        }
        lock.lock();
        state->busy = false;
        if (state->abandoned) {
            return;
        }
        if (outcome == Delivery::PeerDown) {
            // The event stays first in line; a stop that runs out of drain
            // time ends the wait.
            state->changed.notify_all();
            state->changed.wait_for(lock, state->options.retry, [&] { return state->abandoned; });
            continue;
        }
        state->queue.pop_front();
        unsigned notice = 0;
        std::uint64_t count = 0;
        if (outcome == Delivery::Refused) {
            ++state->lost;
            ++state->lostTotal;
            if (!std::exchange(state->losing, true)) {
                notice = 11037;
            }
        } else if (state->losing) {
            // The peer takes events again: say how many it missed.
            notice = 11038;
            count = std::exchange(state->lost, 0);
            state->losing = false;
        }
        state->changed.notify_all();
        if (notice != 0) {
            lock.unlock();
            {
                std::lock_guard noticeLock(state->noticeMutex);
                bool abandoned = false;
                {
                    std::lock_guard check(state->mutex);
                    abandoned = state->abandoned;
                }
                if (!abandoned) {
                    Notify(*state, notice, count);
                }
            }
            lock.lock();
        }
    }
}

void QueuedDelivery::Stop()
{
    if (!worker_.joinable()) {
        return;
    }
    State& state = *state_;
    bool drained = false;
    {
        std::unique_lock lock(state.mutex);
        state.stopping = true;
        state.changed.notify_all();
        drained = state.changed.wait_for(lock, state.options.drain,
                                         [&] { return state.queue.empty() && !state.busy; });
    }
    std::uint64_t count = 0;
    if (drained) {
        worker_.join();
        std::lock_guard lock(state.mutex);
        count = state.losing ? std::exchange(state.lost, 0) : 0;
        state.losing = false;
    } else {
        // The peer holds the worker (or stays away) past the drain time:
        // what is left counts as lost, and the worker is left to end on its
        // own once the peer lets go; it no longer reaches the core.
        std::lock_guard noticeLock(state.noticeMutex);
        std::lock_guard lock(state.mutex);
        state.abandoned = true;
        state.lost += state.queue.size();
        state.lostTotal += state.queue.size();
        state.queue.clear();
        state.changed.notify_all();
        count = std::exchange(state.lost, 0);
        state.losing = false;
        worker_.detach();
    }
    if (count > 0) {
        Notify(state, 11038, count);
    }
}

bool QueuedDelivery::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] {
        return state_->abandoned || (state_->queue.empty() && !state_->busy);
    });
}

std::uint64_t QueuedDelivery::Lost() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lostTotal;
}

} // namespace Zorvalis::Logging
