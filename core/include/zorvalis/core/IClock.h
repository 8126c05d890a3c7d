#pragma once
// The time seam of the core and the engines: wall time (dates, session
// ends), monotonic time (timers, time-outs, polls) and a wait that a stop
// request ends at once. The core is given one clock and the engines reach it
// through the core, so that tests can run them on a manual clock; nothing
// else reads the system clock or sleeps.

#include <chrono>
#include <ctime>
#include <stop_token>

class IClock {
public:
    using Monotonic = std::chrono::steady_clock;

    IClock() = default;
    IClock(const IClock&) = delete;
    IClock& operator=(const IClock&) = delete;
    virtual ~IClock();

    // The current wall time, in seconds since 1970.
    virtual std::time_t Now() const = 0;
    // The current monotonic time.
    virtual Monotonic::time_point MonotonicNow() const = 0;
    // Blocks until `deadline` of the monotonic time has come or `stop` is
    // requested, whichever is first. True when the deadline came, false when
    // the stop request ended the wait (also when it was requested before).
    virtual bool WaitUntil(Monotonic::time_point deadline, std::stop_token stop) = 0;

    bool WaitFor(Monotonic::duration span, std::stop_token stop) { return WaitUntil(MonotonicNow() + span, stop); }

    // The process's system clock; it holds no state.
    static IClock& System();
};
