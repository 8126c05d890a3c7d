#pragma once
// SHA-1 and SHA-256 compression on the processor's own SHA instructions, for
// CSHA. Built with per-function target settings, so that the rest of the
// library keeps the build's baseline instruction set and runs on every
// processor; the functions are offered only where the processor has them.

#include <cstddef>
#include <cstdint>

namespace peltoapi::hash {

// Compresses `count` whole blocks of 64 bytes into the chaining state
// (five words for SHA-1, eight for SHA-256). The blocks need no alignment.
using Compress32 = void (*)(std::uint32_t* state, const unsigned char* blocks, std::size_t count);

struct ShaInstructions {
    Compress32 sha1 = nullptr;
    Compress32 sha256 = nullptr;
};

// The functions this processor can run, found once per process; null where
// the processor or the compiler offers none.
const ShaInstructions& shaInstructions();

} // namespace peltoapi::hash
