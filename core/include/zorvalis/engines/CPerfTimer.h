#pragma once
// Measures how long something takes, on the monotonic time of a clock.
// While the timer runs its value is the reading at its start; while it is
// stopped, minus the elapsed ticks (nanoseconds), 0 when it never ran. A
// calibration value (the ticks one start and stop take, never positive) is
// measured on the timer's clock when it is made; an interval no longer than
// that counts as 0.

#include "zorvalis/core/IClock.h"

#include <cstdint>

class CPerfTimer {
public:
    explicit CPerfTimer(IClock& clock, bool startNow = false);
    CPerfTimer(const CPerfTimer&) = default;
    CPerfTimer& operator=(const CPerfTimer&) = delete;
    virtual ~CPerfTimer();

    // Starts, or resumes after a stop (the elapsed ticks are kept).
    void Start();
    // Stops a running timer; nothing otherwise.
    void Stop();
    // The elapsed milliseconds; a running timer keeps running.
    double Elapsed() const;
    bool IsRunning() const { return value_ > 0; }

    // Frequency of the ticks, per second.
    static constexpr std::int64_t kFrequency = 1'000'000'000;

protected:
    // Run before and after every change of the value.
    virtual void Lock() const {}
    virtual void Unlock() const {}

private:
    std::int64_t Reading() const;

    IClock* clock_;
    std::int64_t calibration_ = 0;
    std::int64_t value_ = 0;
};
