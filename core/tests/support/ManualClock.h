#pragma once
// A clock that moves only when a test advances it. Waits end when the time
// they wait for is reached by Advance, or at once on a stop request.

#include "zorvalis/core/IClock.h"

#include <condition_variable>
#include <mutex>

namespace zv::test {

class ManualClock final : public IClock {
public:
    explicit ManualClock(std::time_t wall = 1'700'000'000) : wall_(wall) {}

    std::time_t Now() const override
    {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    Monotonic::time_point MonotonicNow() const override
    {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }
    bool WaitUntil(Monotonic::time_point deadline, std::stop_token stop) override
    {
        std::unique_lock lock(mutex_);
        ++waiters_;
        changed_.notify_all();
        const bool reached = changed_.wait(lock, stop, [&] { return monotonic_ >= deadline; });
        --waiters_;
        return reached && !stop.stop_requested();
    }

    // Moves wall and monotonic time on by `span`.
    void Advance(std::chrono::nanoseconds span)
    {
        {
            std::lock_guard lock(mutex_);
            monotonic_ += span;
            wall_ += static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(span).count());
        }
        changed_.notify_all();
    }
    void SetWall(std::time_t wall)
    {
        std::lock_guard lock(mutex_);
        wall_ = wall;
    }
    // Blocks until at least `count` threads wait on the clock.
    void AwaitWaiters(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiters_ >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::time_t wall_;
    // Far from 0, so that a timer on it is told running by a positive value.
    Monotonic::time_point monotonic_{std::chrono::hours(1)};
    int waiters_ = 0;
};

} // namespace zv::test
