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
"$BUILD/bin/zvplatform_bench" "$@"
"$BUILD/bin/peltoapi_pdf_bench" "$@"
bash bench/digest_bench.sh "$BUILD"
bash bench/cms_bench.sh "$BUILD"
bash bench/pdf_sign_bench.sh "$BUILD"
bash bench/attach_bench.sh "$BUILD"
