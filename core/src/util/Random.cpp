/*
 * Produces non-negative random ints from an RC4 keystream keyed by a 64-bit seed. The free
 * functions share one generator, whose mutex guards the permutation, both indexes and the seed.
 * Seeding again rebuilds the permutation and restarts the keystream.
 */
#include "zorvalis/util/Random.h"

#include "RandomState.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <utility>

namespace {

class Rc4Sampler {
public:
    void seed()
    {
        std::lock_guard lock(mutex_);
        seedLocked();
    }

    void key(std::uint64_t seed)
    {
        std::lock_guard lock(mutex_);
        seed_ = seed;
        schedule();
    }

    std::uint64_t currentSeed()
    {
        std::lock_guard lock(mutex_);
        return seed_;
    }

    int next()
    {
        std::lock_guard lock(mutex_);
        // The first draw seeds itself when no one has. It calls seedLocked because seed() would
        // lock the same non-recursive mutex again.
        if (!keyed_) {
            seedLocked();
        }
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            value = (value << 8) | nextByte();
        }
        // Clearing the top bit keeps the result within 0 to 2147483647.
        return static_cast<int>(value & 0x7fffffffu);
    }

private:
    // The caller holds mutex_. A zero seed counts as unset and takes the time; otherwise counting
    // up gives a new keystream even within the same second.
    void seedLocked()
    {
        if (seed_ == 0) {
            seed_ = static_cast<std::uint64_t>(std::time(nullptr));
        } else {
            ++seed_;
        }
        schedule();
    }

    void schedule()
    {
        for (std::size_t k = 0; k < state_.size(); ++k) {
            state_[k] = static_cast<std::uint8_t>(k);
        }
        std::uint8_t j = 0;
        for (std::size_t k = 0; k < state_.size(); ++k) {
            // The eight seed bytes repeat as the key, lowest first: k = 9 shifts by 8 and takes
            // the second byte.
            const auto keyByte = static_cast<std::uint8_t>(seed_ >> (8 * (k % 8)));
            j = static_cast<std::uint8_t>(j + state_[k] + keyByte);
            std::swap(state_[k], state_[j]);
        }
        i_ = 0;
        j_ = 0;
        keyed_ = true;
    }

    std::uint8_t nextByte()
    {
        i_ = static_cast<std::uint8_t>(i_ + 1);
        j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
        std::swap(state_[i_], state_[j_]);
        return state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
    }

    std::mutex mutex_;
    std::array<std::uint8_t, 256> state_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
    bool keyed_ = false;
    std::uint64_t seed_ = 0;
};

Rc4Sampler& sampler()
{
    static Rc4Sampler instance;
    return instance;
}

} // namespace

void SeedRandomGenerator()
{
    sampler().seed();
}

int GetRandomNumber()
{
    return sampler().next();
}

namespace Zorvalis::Util {

void keyRandomGenerator(std::uint64_t seed)
{
    sampler().key(seed);
}

std::uint64_t randomSeed()
{
    return sampler().currentSeed();
}

} // namespace Zorvalis::Util
