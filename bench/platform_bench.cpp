// Throughput of the conversions every settings and configuration file goes
// through.

#include <zvplatform/base64.h>
#include <zvplatform/encoding.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Appends whole pieces, so no multi-byte character is cut and the text may exceed `size`: with 45
// UTF-8 bytes a piece, 1024 gives 23 pieces, 1035 bytes.
std::string sampleText(std::size_t size)
{
    // The dash and the euro sign have no ISO 8859-1 code, so the input is not purely convertible
    // text.
    const std::string piece = "Grüße aus Köln, Straße 12 – ÄÖÜ € ";
    std::string text;
    while (text.size() < size) text += piece;
    return text;
}

void Utf8ToLatin1(benchmark::State& state)
{
    const std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(zv::platform::utf8ToLatin1(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Utf8ToLatin1)->Arg(1 << 10)->Arg(1 << 20);

void Base64RoundTrip(benchmark::State& state)
{
    const std::string text = sampleText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto encoded = zv::platform::base64Encode(text);
        benchmark::DoNotOptimize(zv::platform::base64Decode(encoded));
    }
    // A round trip counts the requested size once, though the time covers both encoding and
    // decoding.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Base64RoundTrip)->Arg(1 << 10)->Arg(1 << 20);

} // namespace
