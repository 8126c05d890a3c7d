#!/usr/bin/env bash
# zvtool station in card-reader mode on a SoftHSM2 token, through the
# failure-injecting module that counts logins: the reader chosen from the
# card-reader list, a session opened with the PIN the operator types, and a
# stop that meets a start waiting for the PIN (no login tried).
set -euo pipefail
. "$(dirname "$0")/../../tests/integration/lib.sh"
start_workspace station-card
export TZ=Europe/Berlin
. "$src/tests/support/softhsm_tokens.sh"

tab=$'\t'
msg() { "$zvtool" msg "$1"; }
fmt() {
  local text
  text=$(msg "$1")
  shift
  for arg in "$@"; do text=${text/\%s/$arg}; done
  printf '%s' "$text"
}
in_order() {
  local out=$1 last=0 n
  shift
  for wanted in "$@"; do
    # grep -m1 rather than head: a reader that stops early would fail the
    # pipeline under pipefail.
    n=$(tail -n +$((last + 1)) <<<"$out" | grep -m1 -nxF -- "$wanted" | cut -d: -f1 || true)
    [ -n "$n" ] || fail "missing (or out of order): $wanted"$'\n'"$out"
    last=$((last + n))
  done
}

make_pki
use_pki_store
PIN='Karten-Pin 4711'
softhsm_init "$T/hsm"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
softhsm_token "Karte A" "$PIN"
softhsm_signer "Karte A" "$PIN" "$P" digsig 02
INJECT=$ZV_TEST_MODULES/libzv_p11_inject.so
[ -f "$INJECT" ] || fail "no failure-injecting module at $INJECT"
export PELTOAPI_PKCS11_MODULE=$INJECT ZV_P11_INJECT=$T/inject.ctl
: >"$ZV_P11_INJECT"
logins() { sed -n 's/^logins=//p' "$ZV_P11_INJECT" | tail -1; }

cfg=$T/config.xml
readers=$T/readers.xml
sn=$(serial digsig)

# The defaults ask for the card reader; the list is built from the token.
out=$(printf 'quit\n' | timeout 60 "$zvtool" station --config "$cfg" --readers "$readers")
reader=$(sed -n 's|.*<alias>\([^<]*\)</alias>.*|\1|p;T;q' "$readers")
[ -n "$reader" ] || fail "no reader in the list: $(cat "$readers")"
in_order "$out" \
  "event${tab}0${tab}2${tab}${tab}$(msg 10378)" \
  "event${tab}0${tab}2${tab}${readers}${tab}$(fmt 10381 "$readers")"
grep -qF "${tab}${readers}${tab}$(msg 10380 | cut -d% -f1)${reader}" <<<"$out" || fail "reader not selected: $out"

# The operator types the PIN: one login, the session opens.
printf 'pin %s\n' "$PIN" >"$T/answers"
out=$(printf 'select %s\nstart\nstatus\nstop\nquit\n' "$sn" |
  timeout 60 "$zvtool" station --config "$cfg" --readers "$readers" --answers "$T/answers" --test-engine)
in_order "$out" "result${tab}select${tab}0" "event${tab}1${tab}2${tab}${tab}$(msg 10337)" \
  "view${tab}RequestPIN answered" "event${tab}0${tab}2${tab}${tab}$(msg 10305)" "status${tab}1"
[ "$(logins)" = 1 ] || fail "one session made $(logins) logins"
grep -qF "$PIN" <<<"$out" && fail "the PIN was shown"

# Autostart on the card without a stored PIN asks the operator for it.
auto=$T/auto.xml
cp "$cfg" "$auto"
sed -i "/<autostart>/,/<\/autostart>/{s|<active>[^<]*</active>|<active>true</active>|; s|<certificate/>|<certificate>$sn</certificate>|}" "$auto"
out=$(printf 'status\nstop\nquit\n' |
  timeout 60 "$zvtool" station --config "$auto" --readers "$readers" --answers "$T/answers" --test-engine)
in_order "$out" "view${tab}RequestPIN answered" "event${tab}0${tab}2${tab}${tab}$(msg 10305)" \
  "status${tab}1"
[ "$(logins)" = 2 ] || fail "the autostart session made $(( $(logins) - 1 )) logins"

# A stop while the start waits for the PIN: both end, nothing is tried.
printf 'pin wait\n' >"$T/answers"
coproc STATION {
  timeout 60 "$zvtool" station --config "$cfg" --readers "$readers" --answers "$T/answers" --test-engine 2>&1
}
log=$T/wait.log
: >"$log"
await() {
  local line
  while IFS= read -r -t 30 line <&"${STATION[0]}"; do
    printf '%s\n' "$line" >>"$log"
    grep -qF -- "$1" <<<"$line" && return 0
  done
  fail "no '$1' from the station:"$'\n'"$(cat "$log")"
}
printf 'select %s\nstart\n' "$sn" >&"${STATION[1]}"
await "view${tab}RequestPIN"
began=$EPOCHREALTIME
printf 'stop\n' >&"${STATION[1]}"
await "result${tab}stop${tab}0"
ended=$EPOCHREALTIME
printf 'status\nquit\n' >&"${STATION[1]}"
await "status${tab}3"
wait "$STATION_PID" || true
out=$(cat "$log")
in_order "$out" "view${tab}CancelRequests" "view${tab}RequestPIN answered cancel" \
  "event${tab}4${tab}2${tab}${tab}$(msg 10304)" "result${tab}start${tab}3"
grep -q "^result${tab}start${tab}3" <<<"$out" || fail "the start did not end refused: $out"
[ "$(logins)" = 2 ] || fail "the cancelled PIN made $(( $(logins) - 2 )) logins"
awk -v a="$began" -v b="$ended" 'BEGIN { exit !(b - a < 1.0) }' ||
  fail "the stop took $(awk -v a="$began" -v b="$ended" 'BEGIN { print b - a }') s"

echo "station on a card: all checks passed"
