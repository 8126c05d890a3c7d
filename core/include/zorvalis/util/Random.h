#pragma once
// The process-wide generator that decides which documents are shown for
// review: the RC4 keystream keyed with a 64-bit seed. It serves sampling,
// not security. Thread-safe; shared by every engine of the process.

// The first call seeds with the current time in seconds since 1970; every
// later call re-keys with the previous seed plus 1, so that two engines
// created within one second still draw different numbers.
void SeedRandomGenerator();

// 0 to 2147483647: four keystream bytes b0..b3 as b0*2^24 + b1*2^16 +
// b2*2^8 + b3 with the highest bit cleared. Seeds first when nothing has
// seeded the generator yet.
int GetRandomNumber();
