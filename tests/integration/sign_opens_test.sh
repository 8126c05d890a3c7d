#!/usr/bin/env bash
# The signing library's path-taking calls, as an outside caller (zvtool
# sign) makes them, open their input once per call (counted under strace):
# detached and enveloping CMS, a PDF signature and a TIFF signature. What
# a second open would read could be another file than the first.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/swap_lib.sh"
start_workspace sign_opens
make_pki
use_pki_store
signer=$(serial digsig)
T=$(realpath "$T")
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/a.pdf"
cp "$src/fuzz/seeds/tiff/one-page-ii.tif" "$T/a.tif"
printf 'Rechnung 2024-117\r\n' >"$T/a.txt"
# strace and the leak checker cannot both trace the process.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"

# mode input: one call of that signature mode on that input.
while read -r mode input; do
  strace -f -qq -y -e trace=open,openat,openat2 -e signal=none -o "$T/opens" \
    "$zvtool" sign --cert "$signer" --mode "$mode" "$T/$input" "$T/out.$mode" >"$T/sign.out" 2>&1 ||
    fail "mode $mode: $(cat "$T/sign.out")"
  [ -s "$T/out.$mode" ] || fail "mode $mode wrote no output"
  [ "$(opens_of "$T/$input")" -eq 1 ] || fail "mode $mode opened $input $(opens_of "$T/$input") times"
done <<'CASES'
10 a.txt
11 a.txt
20 a.pdf
70 a.tif
CASES
echo "sign_opens: ok"
