#pragma once
// The remote console's defence against password guessing, kept per pair of
// peer address and account name, across sessions:
// - after a failed logon the pair must wait before its next password is
//   checked; the wait starts at the first delay and doubles with each
//   failure in a row, up to a cap. A password sent earlier is refused
//   unchecked, and counts as a failure;
// - a pair that has failed `lockoutFailures` times within `window` is
//   refused outright for `lockout` (unchecked, not counted); the failure
//   that locks it out is reported once;
// - a logon ends the pair's record; so does the end of a lock-out.
// Other pairs are not touched: an operator at another address, or under
// another account name, logs on while a guesser is refused.
//
// Time comes from the given clock (the core's), so that tests move it. The
// number of pairs kept is bounded; the stalest make room first. Not thread
// safe: the console's thread is its only user.

#include "zorvalis/core/IClock.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

class LogonGuard {
public:
    struct Policy {
        std::chrono::milliseconds firstDelay{std::chrono::seconds(1)};
        std::chrono::milliseconds delayCap{std::chrono::minutes(5)};
        int lockoutFailures = 10;
        std::chrono::milliseconds window{std::chrono::minutes(15)};
        std::chrono::milliseconds lockout{std::chrono::minutes(15)};
        std::size_t maxPairs = 4096;
    };

    enum class Verdict {
        Check,     // the password may be checked
        TooEarly,  // within the wait after the last failure
        LockedOut, // refused for a while
    };

    LogonGuard(Policy policy, const IClock& clock) : policy_(policy), clock_(clock) {}

    Verdict Admit(const std::string& peer, const std::string& user);
    // A failed or an early attempt. True when this failure locks the pair
    // out: the caller reports that, once.
    bool Failed(const std::string& peer, const std::string& user);
    void Succeeded(const std::string& peer, const std::string& user);

    const Policy& GetPolicy() const { return policy_; }

private:
    using Time = IClock::Monotonic::time_point;
    struct Record {
        std::vector<Time> failures; // within the window, oldest first
        int inARow = 0;
        Time nextCheck{};
        Time lockedUntil{};
        bool locked = false;
        Time lastSeen{};
    };
    using Key = std::pair<std::string, std::string>;

    Record& Find(const Key& key, Time now);

    Policy policy_;
    const IClock& clock_;
    std::map<Key, Record> records_;
};
