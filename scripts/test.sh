#!/usr/bin/env bash
# The test command: installs what is missing, builds with the sanitizers
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${ZV_TEST_BUILD_DIR:-$ROOT/build-test}
# Parallel compile jobs (default: one per processor).
JOBS=${ZV_JOBS:-$(nproc)}

# The time of each phase, printed at the end whatever the outcome, with the
# ten slowest tests of the run.
phases=()
phase_began=$SECONDS
phase_end() {
  phases+=("$(printf '%-34s %5d s' "$1" $((SECONDS - phase_began)))")
  phase_began=$SECONDS
}
phase_names=("packages" "build (sanitizers)" "tests (sanitizers)" "build (ThreadSanitizer)" "tests (ThreadSanitizer)")
CTEST_LOG=$BUILD/ctest-run.log
summary() {
  local status=$?
  set +e +o pipefail
  echo
  echo "== time of the phases"
  printf '%s\n' "${phases[@]}"
  if [ "${#phases[@]}" -lt "${#phase_names[@]}" ]; then
    printf '%-34s %5d s (ended here)\n' "${phase_names[${#phases[@]}]}" $((SECONDS - phase_began))
  fi
  printf '%-34s %5d s\n' "in all" "$SECONDS"
  if [ -f "$CTEST_LOG" ]; then
    echo "== the ten slowest tests"
    sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$CTEST_LOG" |
      sort -rn | head -n 10 | awk '{ printf "%8.1f s  %s\n", $1, $2 }'
  fi
  exit "$status"
}
trap summary EXIT

bash scripts/deps.sh
phase_end "packages"

cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DZV_SANITIZE=ON -DZV_WERROR=ON -DZV_BUILD_TESTS=ON -DZV_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"
phase_end "build (sanitizers)"

# GCC 12's sanitizer runtime takes some dynamic TLS blocks for old glibc
# ones and reads a bogus range from before them; the leak checker's tracer
# then dies at exit now and then. Not intercepting __tls_get_addr avoids it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rm -f "$CTEST_LOG"
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" "$@") 2>&1 | tee "$CTEST_LOG"
phase_end "tests (sanitizers)"

# The core's concurrency tests, and the desktop program's tests of calls from
# other threads, once more under ThreadSanitizer, in a small tree of their
# own that builds only them and the libraries they load.
TSAN_BUILD=${ZV_TSAN_BUILD_DIR:-$BUILD-tsan}
cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DZV_TSAN=ON -DZV_WERROR=ON -DZV_BUILD_TESTS=ON -DZV_BUILD_BENCH=OFF
cmake --build "$TSAN_BUILD" -j "$JOBS" --target core_concurrency_tests gui_thread_tests peltoapi peltoapissl
phase_end "build (ThreadSanitizer)"
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ZV_TEST_TMP="$TSAN_BUILD/test-tmp" "$TSAN_BUILD/bin/core_concurrency_tests"
# Qt itself is not instrumented: tsan.supp leaves out what its own threads do.
TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}:suppressions=$ROOT/tests/support/tsan.supp" \
  QT_QPA_PLATFORM=offscreen \
  ZV_TEST_TMP="$TSAN_BUILD/test-tmp" "$TSAN_BUILD/bin/gui_thread_tests" --gtest_filter='GuiEvents.*:GuiRequests.*:GuiHooks.*'
phase_end "tests (ThreadSanitizer)"
