#!/usr/bin/env bash
# Fuzzes every harness of fuzz/ (not part of CI): builds the tree with
# clang 16 and libFuzzer in its own folder, then runs each harness for
# FUZZ_SECONDS seconds (default 60), or FUZZ_RUNS inputs when that is set,
# with a fixed seed, on a copy of its seed folders. Findings (crash-*,
# leak-*, timeout-*, oom-*) land in $FUZZ_BUILD_DIR/findings/NAME; the script
# ends non-zero when there is one.
#
#   FUZZ_SECONDS=60 scripts/fuzz.sh [NAME...]
#
# With NAMEs only those harnesses are built and run.
#
# FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (parallel build jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}

bash scripts/deps.sh
CC=clang-16 CXX=clang++-16 cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
# Named harnesses build alone (with zvtool and its resources, which make
# the seeds).
targets=()
if [ $# -gt 0 ]; then
  targets=(--target zvtool zv_resources)
  for name in "$@"; do targets+=("fuzz_$name"); done
fi
cmake --build "$BUILD" -j "${FUZZ_JOBS:-$(nproc)}" "${targets[@]}"

# The seeds that need keys, made as the test suite makes them.
ZV_BIN=$BUILD/bin bash fuzz/make-seeds.sh "$BUILD/fuzz/made-seeds" >/dev/null

# GCC 12's sanitizer runtime takes some dynamic TLS blocks for old glibc
# ones and reads a bogus range from before them; the leak checker's tracer
# then dies at exit now and then. Not intercepting __tls_get_addr avoids it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
while IFS=$'\t' read -r name seeds; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  corpus=$BUILD/corpus/$name
  findings=$BUILD/findings/$name
  rm -rf "$corpus"
  mkdir -p "$corpus" "$findings"
  IFS=: read -ra folders <<<"$seeds"
  for f in "${folders[@]}"; do
    if [ -d "$f" ]; then cp -r "$f"/. "$corpus"/; else cp "$f" "$corpus"/; fi
  done
  limit=(-max_total_time="$SECONDS_EACH")
  if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); fi
  echo "== $name: ${limit[*]}"
  if ! "$BUILD/bin/fuzz_$name" "${limit[@]}" -seed=1 -timeout=30 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" "$corpus" >"$BUILD/findings/$name.log" 2>&1; then
    failed+=("$name")
    echo "   FINDING: see $BUILD/findings/$name.log and $findings/"
  fi
  tail -n 3 "$BUILD/findings/$name.log" | sed 's/^/   /'
done <"$BUILD/fuzz/targets.txt"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
echo "fuzz: no findings"
