#!/usr/bin/env bash
# The failure-injecting signing library under zvtool sign, loaded as the
# station loads it: a folder holding a copy of the layer and the injecting
# library as libpeltoapi.so, and LD_LIBRARY_PATH on it. A refusal on the
# N-th call with and without an output, the calls after it passing through
# to the real library (whose signature openssl accepts), and a delay.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace signinject

make_pki
use_pki_store
signer=$(serial qualified)

lib="$T/inject"
sign_inject_folder "$lib"

printf 'Rechnung 2024-117\r\n\0Ende' >"$T/doc.txt"

# injected SPEC EXPECTED_CODE OUT: zvtool sign (detached, mode 10) of
# doc.txt into OUT through the folder, with ZV_SIGN_INJECT=SPEC.
injected() {
  local spec=$1 expected=$2 out=$3
  ZV_SIGN_INJECT=$spec LD_LIBRARY_PATH="$lib" zvtool_sign "$expected" --cert "$signer" --mode 10 "$T/doc.txt" "$out"
}

valid() {
  openssl cms -verify -binary -inform DER -in "$1" -content "$T/doc.txt" -CAfile "$P/root/ca.crt" \
    -purpose any -out /dev/null 2>"$T/err" || fail "$1 is no valid signature: $(cat "$T/err")"
}

# The first call refused with no output; the count spans the two runs
# through the counter file, and the second call signs.
export ZV_SIGN_INJECT_COUNTER="$T/calls"
injected fail:-3015:1 -3015 "$T/first.p7s"
[ ! -e "$T/first.p7s" ] || fail "the refused call left an output"
injected fail:-3015:1 0 "$T/second.p7s"
valid "$T/second.p7s"
[ "$(cat "$T/calls")" = 2 ] || fail "the counter holds $(cat "$T/calls"), not 2"

# Without the counter file each process counts from 1 on its own.
unset ZV_SIGN_INJECT_COUNTER
injected fail:-3015:2 0 "$T/pass.p7s"
valid "$T/pass.p7s"

# A refusal that left an output: the real library wrote it.
injected fail:-3031:1:output -3031 "$T/left.p7s"
[ -s "$T/left.p7s" ] || fail "fail with output left no output"
valid "$T/left.p7s"

# A delay of each signing call; only its lower bound is certain.
start=$(date +%s%N)
injected delay:300 0 "$T/late.p7s"
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -ge 300 ] || fail "delay:300 took only $elapsed ms"
valid "$T/late.p7s"

# A mistake in the set-up ends the run instead of signing normally.
set +e
out=$(ZV_SIGN_INJECT=fail:-3015 LD_LIBRARY_PATH="$lib" "$zvtool" sign --cert "$signer" --mode 10 \
  "$T/doc.txt" "$T/typo.p7s" 2>&1)
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "a malformed ZV_SIGN_INJECT gave exit $rc: $out"
grep -q "ZV_SIGN_INJECT=fail:-3015 is neither" <<<"$out" || fail "no reason for the malformed value: $out"
[ ! -e "$T/typo.p7s" ] || fail "a malformed ZV_SIGN_INJECT still signed"
echo "ok"
