#pragma once
// The loop the signing benchmarks share: a session of store certificate
// INDEX, COUNT signatures of IN into OUT (replaced each time) by `sign`, and
// the rate printed per wall-clock second and per CPU second of the process
// (user and system time of the loop alone), so that each can stand beside
// `openssl speed` measured the same way:
//   N signatures in W s (CPU C s): R documents/s (P per CPU second)
// The store and the rest of the settings come from the environment, as for
// the library's other callers (PELTOAPI_STORE, PELTOAPI_CONF).
//   NAME INDEX IN OUT COUNT

#include "peltoapi.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>

namespace zv::bench {

inline double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// sign(in, out, index, session): one signature; returns the library's code.
template <typename Sign>
int runSignLoop(int argc, char** argv, const char* name, Sign sign)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s INDEX IN OUT COUNT\n", name);
        return 2;
    }
    const int index = std::atoi(argv[1]);
    const int count = std::atoi(argv[4]);
    PELTO_SESSION session = OpenSignSessionWithPINEx(index, PELTO_HASH_SHA256);
    if (session == nullptr) {
        std::fprintf(stderr, "no session on store certificate %d\n", index);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    for (int i = 0; i < count; ++i) {
        const int rc = sign(argv[2], argv[3], index, session);
        if (rc != PELTO_OK) {
            std::fprintf(stderr, "signature %d failed: %d\n", i, rc);
            CloseSignSession(session);
            return 1;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = processCpuSeconds() - cpuStart;
    CloseSignSession(session);
    std::printf("%d signatures in %.2f s (CPU %.3f s): %.1f documents/s (%.1f per CPU second)\n", count, took.count(),
                cpu, count / took.count(), cpu > 0 ? count / cpu : 0.0);
    return 0;
}

} // namespace zv::bench
