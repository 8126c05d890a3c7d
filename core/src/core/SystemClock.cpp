/*
 * Supplies the one system clock of the process: calendar time, monotonic time and a wait that a
 * stop request can cut short.
 */
#include "zorvalis/core/IClock.h"

#include <condition_variable>
#include <mutex>

namespace {

class SystemClock final : public IClock {
public:
    std::time_t Now() const override { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }
    Monotonic::time_point MonotonicNow() const override { return Monotonic::now(); }
    bool WaitUntil(Monotonic::time_point deadline, std::stop_token stop) override
    {
        std::mutex mutex;
        std::condition_variable_any wakeup;
        std::unique_lock lock(mutex);
        // The predicate never holds, so a stray wakeup goes back to waiting until the deadline or
        // a stop request.
        wakeup.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

IClock& IClock::System()
{
    static SystemClock clock;
    return clock;
}
