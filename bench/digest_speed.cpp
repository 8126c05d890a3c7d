// Throughput of the station's own SHA-1 or SHA-256 in memory, measured the
// way `openssl speed -evp ALGO -bytes 16384` measures OpenSSL's: one whole
// digest (input and final block) per 16 KB message, repeated for SECONDS.
// Prints the bytes per wall-clock second, 1 if the digest ran on the
// processor's SHA instructions (0 if on the portable code), and the bytes
// per CPU second of the process, to stand beside `openssl speed` with and
// without -elapsed.
//   digest_speed sha1|sha256 fastest|portable SECONDS

#include "hash/SHA.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    using peltoapi::hash::CSHA;
    const std::string algo = argc == 4 ? argv[1] : "";
    const std::string engine = argc == 4 ? argv[2] : "";
    if ((algo != "sha1" && algo != "sha256") || (engine != "fastest" && engine != "portable")) {
        std::fprintf(stderr, "usage: digest_speed sha1|sha256 fastest|portable SECONDS\n");
        return 2;
    }
    const double seconds = std::atof(argv[3]);
    CSHA digest(algo == "sha1" ? CSHA::SHA1 : CSHA::SHA256,
                engine == "fastest" ? CSHA::Engine::Fastest : CSHA::Engine::Portable);

    constexpr int kMessage = 16384;
    std::vector<unsigned char> message(kMessage);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i * 131 + 7);
    unsigned char out[32] = {};

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    const auto until = start + std::chrono::duration<double>(seconds);
    long long bytes = 0;
    auto now = start;
    do {
        // Checking the clock every 64 messages keeps it out of the figure.
        for (int i = 0; i < 64; ++i) {
            digest.AddData(message.data(), kMessage);
            digest.FinalDigest(out);
            message[0] = out[0];
        }
        bytes += 64LL * kMessage;
        now = Clock::now();
    } while (now < until);
    const double elapsed = std::chrono::duration<double>(now - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    std::printf("%.0f %d %.0f\n", static_cast<double>(bytes) / elapsed, digest.accelerated() ? 1 : 0,
                cpu > 0 ? static_cast<double>(bytes) / cpu : 0.0);
    return 0;
}
