#pragma once
// The generator's seed, open to tests so that the keystream of a known key
// can be checked.

#include <cstdint>

namespace Zorvalis::Util {

// Keys the generator with `seed` (its eight bytes, lowest first) and keeps
// it as the seed that the next SeedRandomGenerator increments.
void keyRandomGenerator(std::uint64_t seed);
std::uint64_t randomSeed();

} // namespace Zorvalis::Util
