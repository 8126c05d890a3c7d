#!/usr/bin/env bash
# zvtool station in card-reader mode on a SoftHSM2 token, through the
# failure-injecting module that counts logins: the reader chosen from the
# card-reader list, a session opened with the PIN the operator types, and a
# stop that meets a start waiting for the PIN (no login tried).
set -euo pipefail
. "$(dirname "$0")/../../tests/integration/station_lib.sh"
start_station_workspace station-card
export TZ=Europe/Berlin
. "$src/tests/support/softhsm_tokens.sh"

PIN='Karten-Pin 4711'
card_token "$PIN"
sn=$(serial digsig)

# The defaults ask for the card reader; the list is built from the token.
out=$(printf 'quit\n' | station --config "$cfg" --readers "$readers")
reader=$(sed -n 's|.*<alias>\([^<]*\)</alias>.*|\1|p;T;q' "$readers")
[ -n "$reader" ] || fail "no reader in the list: $(cat "$readers")"
in_order "$out" \
  "event${tab}0${tab}2${tab}${tab}$(msg 10378)" \
  "event${tab}0${tab}2${tab}${readers}${tab}$(fmt 10381 "$readers")"
grep -qF "${tab}${readers}${tab}$(msg 10380 | cut -d% -f1)${reader}" <<<"$out" || fail "reader not selected: $out"

# The operator types the PIN: one login, the session opens.
printf 'pin %s\n' "$PIN" >"$T/answers"
out=$(printf 'select %s\nstart\nstatus\nstop\nquit\n' "$sn" |
  station --config "$cfg" --readers "$readers" --answers "$T/answers" --test-engine)
in_order "$out" "result${tab}select${tab}0" "event${tab}1${tab}2${tab}${tab}$(msg 10337)" \
  "view${tab}RequestPIN answered" "event${tab}0${tab}2${tab}${tab}$(msg 10305)" "status${tab}1"
[ "$(logins)" = 1 ] || fail "one session made $(logins) logins"
grep -qF "$PIN" <<<"$out" && fail "the PIN was shown"

# Autostart on the card without a stored PIN asks the operator for it.
auto=$T/auto.xml
cp "$cfg" "$auto"
set_value "$auto" autostart active true
set_value "$auto" autostart certificate "$sn"
out=$(printf 'status\nstop\nquit\n' |
  station --config "$auto" --readers "$readers" --answers "$T/answers" --test-engine)
in_order "$out" "view${tab}RequestPIN answered" "event${tab}0${tab}2${tab}${tab}$(msg 10305)" \
  "status${tab}1"
[ "$(logins)" = 2 ] || fail "the autostart session made $(( $(logins) - 1 )) logins"

# A stop while the start waits for the PIN: both end, nothing is tried.
printf 'pin wait\n' >"$T/answers"
station_coproc "$T/wait.log" --config "$cfg" --readers "$readers" --answers "$T/answers" --test-engine
printf 'select %s\nstart\n' "$sn" >&"${STATION[1]}"
await "view${tab}RequestPIN"
station_stop
station_quit 3
in_order "$out" "view${tab}CancelRequests" "view${tab}RequestPIN answered cancel" \
  "event${tab}4${tab}2${tab}${tab}$(msg 10304)" "result${tab}start${tab}3"
grep -q "^result${tab}start${tab}3" <<<"$out" || fail "the start did not end refused: $out"
[ "$(logins)" = 2 ] || fail "the cancelled PIN made $(( $(logins) - 2 )) logins"
awk -v s="$stop_seconds" 'BEGIN { exit !(s + 0 < 1.0) }' || fail "the stop took $stop_seconds s"

# A certificate only the card holds, asked for by an autostart in store
# mode: the start event names the <cspmode> to set, and nothing starts.
softhsm_keypair "Karte A" "$PIN" "$P" rsa 31 "/C=DE/O=Zorvalis Test GmbH/CN=Nur Karte" "$T/cardonly.pem"
only=$(openssl x509 -noout -serial -in "$T/cardonly.pem" | cut -d= -f2)
storemode=$T/store-mode.xml
cp "$auto" "$storemode"
sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$storemode"
set_value "$storemode" autostart certificate "$only"
out=$(printf 'status\nquit\n' | station --config "$storemode" --readers "$readers" --test-engine)
in_order "$out" "event${tab}3${tab}2${tab}${tab}$(fmt 10085 "$only")" "event${tab}3${tab}2${tab}${tab}$(fmt 11046 "$only")" \
  "status${tab}4"
grep -q "^engine" <<<"$out" && fail "an engine ran: $out"

echo "station on a card: all checks passed"
