#!/usr/bin/env bash
# The kill test with its full budget: every engine killed up to 30 times
# while it works through 200 documents (tasks, files), each signature
# delayed so that the kills land inside the work (two scanners on one input
# folder among them, and the scanner whose output folder fails in mid-run,
# which takes at most 20 documents: each costs its six renames); the batch
# connectors' "_batches" cases first play their scripted kills (a batch
# rejected after a kill, kills inside the stores, at an index file's move
# and at a batch record's removal after it). The test build of scripts/test.sh (ZV_TEST_BUILD_DIR, default
# build-test) must exist.
#   scripts/kill-test.sh [--seed N] [CASE...]
# Further options of tests/integration/kill_test.py pass through (--kills,
# --docs, --delay-ms, --keep). ZV_KILL_JOBS cases run side by side
# (default 1); each prints its seed, and the same seed replays its schedule.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${ZV_TEST_BUILD_DIR:-$ROOT/build-test}
[ -x "$BUILD/bin/zvtool" ] || { echo "no test build in $BUILD (run scripts/test.sh first)" >&2; exit 2; }
export ZV_BIN=$BUILD/bin ZV_LIB=$BUILD/lib ZV_FAKES=$BUILD/fakes ZV_TEST_MODULES=$BUILD/test-modules
export ZV_SIGN_INJECT_LIB=$BUILD/lib/libzv_sign_inject.so ZV_TEST_TMP=$BUILD/test-tmp
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$ZV_TEST_TMP"

options=(--kills 30 --docs 200 --delay-ms 600)
cases=()
while [ $# -gt 0 ]; do
  case $1 in
  --seed | --kills | --docs | --delay-ms | --mean-wait | --limit) options+=("$1" "$2"); shift 2 ;;
  --*) options+=("$1"); shift ;;
  *) cases+=("$1"); shift ;;
  esac
done
# One seed for the whole run unless given, so that every case can be replayed.
case " ${options[*]} " in *" --seed "*) ;; *) options+=(--seed "$(shuf -i 1-2147483647 -n 1)") ;; esac
[ ${#cases[@]} -gt 0 ] || mapfile -t cases < <(python3 -c '
import sys; sys.path.insert(0, "tests/integration")
import kill_test
print("\n".join(c.name for c in kill_test.CASES))')
printf '%s\n' "${cases[@]}" | xargs -P "${ZV_KILL_JOBS:-1}" -I{} \
  python3 tests/integration/kill_test.py --limit 1800 "${options[@]}" {}
