/*
 * Measures time with one signed number: while running it is positive and holds the start reading,
 * moved back by earlier runs; once stopped it is zero or the nanoseconds so far, negated. Start
 * after Stop therefore continues the sum.
 */
#include "zorvalis/engines/CPerfTimer.h"

CPerfTimer::CPerfTimer(IClock& clock, bool startNow) : clock_(&clock)
{
    // What one start and stop cost on this clock.
    Start();
    Stop();
    calibration_ = value_;
    value_ = 0;
    if (startNow) {
        Start();
    }
}

CPerfTimer::~CPerfTimer() = default;

std::int64_t CPerfTimer::Reading() const
{
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->MonotonicNow().time_since_epoch()).count();
    // A running timer is told by a positive value.
    return ticks > 0 ? static_cast<std::int64_t>(ticks) : 1;
}

void CPerfTimer::Start()
{
    const std::int64_t reading = Reading();
    Lock();
    value_ = value_ < 0 ? value_ + reading : reading;
    Unlock();
}

void CPerfTimer::Stop()
{
    Lock();
    if (value_ > 0) {
        const std::int64_t elapsed = value_ - Reading();
        // Both numbers are negative: with a calibration of -20, a run from 1000 to 1500 gives -500
        // and stores -480.
        value_ = elapsed < calibration_ ? elapsed - calibration_ : 0;
    }
    Unlock();
}

double CPerfTimer::Elapsed() const
{
    // Stopping a copy leaves this timer running.
    CPerfTimer copy(*this);
    copy.Stop();
    return static_cast<double>(-copy.value_) * 1000.0 / static_cast<double>(kFrequency);
}
