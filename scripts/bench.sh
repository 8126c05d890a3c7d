#!/usr/bin/env bash
# Builds the benchmarks (optimised, without sanitizers) and runs them all.
# Arguments are passed to every Google Benchmark program (e.g.
# --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
BUILD=${ZV_BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON
cmake --build "$BUILD" -j "$(nproc)"
# Every benchmark runs; one that misses its target (or fails) is named at
# the end and makes the whole run fail.
missed=()
run() { "$@" || missed+=("$*"); }
run "$BUILD/bin/zvplatform_bench" "$@"
run "$BUILD/bin/peltoapi_pdf_bench" "$@"
run bash bench/digest_bench.sh "$BUILD"
run bash bench/cms_bench.sh "$BUILD"
run bash bench/pdf_sign_bench.sh "$BUILD"
run bash bench/attach_bench.sh "$BUILD"
run bash bench/image_bench.sh "$BUILD"
run bash bench/startup_bench.sh "$BUILD"
run bash bench/demail_bench.sh "$BUILD"
run bash bench/scanner_bench.sh "$BUILD"
if ((${#missed[@]} > 0)); then
  printf 'missed or failed: %s\n' "${missed[@]}" >&2
  exit 1
fi
