/*
 * Keeps the failure records by which password guessing is slowed down and then locked out. A
 * caller asks Admit() before it checks a password and reports the outcome through Failed() or
 * Succeeded(). Only Failed() creates records, through Find(), so a pair that has not failed takes
 * no room.
 */
#include "LogonGuard.h"

#include <algorithm>

LogonGuard::Record& LogonGuard::Find(const Key& key, Time now)
{
    auto it = records_.find(key);
    if (it == records_.end()) {
        if (records_.size() >= policy_.maxPairs) {
            // A locked pair is kept as long as another can go.
            const auto stalest = std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
                // False sorts before true, so the unlocked pair whose last failure is oldest goes
                // first.
                return std::pair(a.second.locked, a.second.lastSeen) < std::pair(b.second.locked, b.second.lastSeen);
            });
            records_.erase(stalest);
        }
        it = records_.emplace(key, Record{}).first;
    }
    it->second.lastSeen = now;
    return it->second;
}

LogonGuard::Verdict LogonGuard::Admit(const std::string& peer, const std::string& user)
{
    const Time now = clock_.MonotonicNow();
    const auto it = records_.find(Key(peer, user));
    if (it == records_.end()) {
        return Verdict::Check;
    }
    Record& record = it->second;
    if (record.locked) {
        if (now < record.lockedUntil) {
            return Verdict::LockedOut;
        }
        records_.erase(it); // served its time: a fresh start
        return Verdict::Check;
    }
    return now < record.nextCheck ? Verdict::TooEarly : Verdict::Check;
}

bool LogonGuard::Failed(const std::string& peer, const std::string& user)
{
    const Time now = clock_.MonotonicNow();
    Record& record = Find(Key(peer, user), now);
    if (record.locked) {
        return false;
    }
    std::erase_if(record.failures, [&](Time at) { return at + policy_.window <= now; });
    record.failures.push_back(now);
    auto delay = policy_.firstDelay;
    // With the default policy the waits run 1, 2, 4 and so on to 256 seconds; the tenth failure in
    // a row gives 512, cut to 300. Stopping at the cap also keeps a long row of failures from
    // overflowing the delay.
    for (int i = 0; i < record.inARow && delay < policy_.delayCap; ++i) {
        delay *= 2;
    }
    record.nextCheck = now + std::min(delay, policy_.delayCap);
    ++record.inARow;
    if (static_cast<int>(record.failures.size()) >= policy_.lockoutFailures) {
        record.locked = true;
        record.lockedUntil = now + policy_.lockout;
        return true;
    }
    return false;
}

void LogonGuard::Succeeded(const std::string& peer, const std::string& user)
{
    records_.erase(Key(peer, user));
}
