#!/usr/bin/env bash
# A signing instance run by zvtool station: start-up events, refused and
# running sessions on the test engine, autostart with a store certificate,
# the signer-certificate file, time-stamp sessions and a stop that meets a
# review waiting for the operator.
set -euo pipefail
. "$(dirname "$0")/../../tests/integration/station_lib.sh"
start_station_workspace station
export TZ=Europe/Berlin

# --- start-up: the events in order; the defaults are written, and said so ---
out=$(printf 'status\nquit\n' | station --config "$cfg" --readers "$readers")
first=$(grep -m3 "^event" <<<"$out")
want="event${tab}0${tab}8${tab}${tab}$(msg 10074)
event${tab}0${tab}8${tab}${tab}$(fmt 10371 STANDARD)
event${tab}1${tab}8${tab}${cfg}${tab}$(fmt 11040 "$cfg")"
[ "$first" = "$want" ] || fail "start-up events:"$'\n'"$first"$'\n'"wanted:"$'\n'"$want"
again=$(printf 'quit\n' | station --config "$cfg" --readers "$readers")
[ "$(grep "^event" <<<"$again" | sed -n 3p)" = "event${tab}0${tab}8${tab}${cfg}${tab}$(fmt 10206 "$cfg")" ] ||
  fail "the written file is not read at the next start: $again"
grep -qF "$(fmt 10369 x | cut -c1-20)" <<<"$out" && fail "catalogue reported missing: $out"
in_order "$out" "view${tab}SetAppTitle $(msg 10115)" "status${tab}4"
[ -s "$cfg" ] || fail "no configuration written"

# --- without the catalogue of the language -----------------------------------
mkdir -p "$T/emptyhome"
out=$(printf 'quit\n' | ZV_APP_HOME="$T/emptyhome" station --config "$cfg" --readers "$readers")
in_order "$out" "event${tab}3${tab}8${tab}${cfg}${tab}$(fmt 10369 "$T/emptyhome/xml/ERRORCODES-DE.xml")"

# --- a start without certificate is refused, the status stays ----------------
sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"
out=$(printf 'status\nstart\nstatus\nquit\n' | station --config "$cfg" --readers "$readers" --test-engine)
in_order "$out" "status${tab}4" "event${tab}3${tab}2${tab}${tab}$(msg 10218)" "result${tab}start${tab}3" "status${tab}4"
grep -q "^engine" <<<"$out" && fail "an engine was made: $out"

# --- a session on the test engine with a store certificate -------------------
make_pki
use_pki_store
for name in digsig qualified; do
  sn=$(serial "$name")
  if [ "$name" = qualified ]; then running=10293 paused=10292; else running=10295 paused=10291; fi
  out=$(printf 'select %s\nstart\nstatus\npause\nstatus\nresume\nstop\nstatus\nquit\n' "$sn" |
    station --config "$cfg" --readers "$readers" --test-engine)
  in_order "$out" \
    "result${tab}select${tab}0" \
    "event${tab}0${tab}8${tab}${tab}$(fmt 10132 TestEngine)" \
    "event${tab}1${tab}2${tab}${tab}$(msg 10339)" \
    "event${tab}1${tab}2${tab}${tab}$(msg 10127)" \
    "event${tab}0${tab}2${tab}${tab}$(msg 10305)" \
    "view${tab}SetTitle $(msg $running)" \
    "result${tab}start${tab}0" "status${tab}1" \
    "event${tab}1${tab}2${tab}${tab}$(msg 10307)" \
    "view${tab}SetTitle $(msg $paused)" \
    "status${tab}2" \
    "event${tab}1${tab}2${tab}${tab}$(msg 10308)" \
    "view${tab}SetTitle $(msg 10295)" \
    "event${tab}1${tab}2${tab}${tab}$(msg 10309)" \
    "view${tab}SetTitle $(msg 10115)" \
    "status${tab}3"
  in_order "$out" "engine${tab}Start#1" "engine${tab}Started#1 1" "engine${tab}Pause#1" "engine${tab}Resume#1" \
    "engine${tab}Stop#1"
done

# --- autostart with a store certificate: unattended, and the signer file ----
sn=$(serial digsig)
auto=$T/auto.xml
cp "$cfg" "$auto"
set_value "$auto" autostart active true
set_value "$auto" autostart certificate "$sn"
sed -i "s|<signcertinfofile/>|<signcertinfofile>$T/signer.txt</signcertinfofile>|" "$auto"
out=$(printf 'status\nstop\nquit\n' | station --config "$auto" --readers "$readers" --test-engine)
autostart_events=$(grep "^event${tab}0${tab}2${tab}${tab}$(msg 10084 | cut -d% -f1)" <<<"$out" || true)
grep -qF "$sn" <<<"$autostart_events" || fail "no autostart event with $sn: $out"
# The session signs with the very certificate the autostart checked.
selected=$(grep "^event${tab}0${tab}2${tab}${tab}$(msg 10372 | cut -d% -f1)" <<<"$out" || true)
grep -qF "$sn" <<<"$selected" || fail "the autostart certificate was not selected: $out"
in_order "$out" "event${tab}0${tab}2${tab}${tab}$(msg 10305)" "status${tab}1"
grep -q "RequestPIN\|DisplayAutostartInfo" <<<"$out" && fail "autostart asked the operator: $out"
end=$(openssl x509 -in "$P/signers/digsig.crt" -noout -enddate | sed 's/^notAfter=//')
want_date=$(date -d "$end" +%d.%m.%Y)
[ "$(cat "$T/signer.txt")" = "$want_date" ] || fail "signer file holds '$(cat "$T/signer.txt")', not $want_date"
[ "$(wc -c <"$T/signer.txt")" -eq 10 ] || fail "signer file has a line end or more"

# An autostart certificate that is not there starts nothing.
set_value "$auto" autostart certificate 0BADC0DE
out=$(printf 'status\nquit\n' | station --config "$auto" --readers "$readers" --test-engine)
in_order "$out" "event${tab}3${tab}2${tab}${tab}$(fmt 10085 0BADC0DE)" "status${tab}4"

# --- time-stamp sessions -------------------------------------------------------
ts=$T/timestamp.xml
cp "$cfg" "$ts"
for kind in pdf image xml binary; do set_value "$ts" mapping "$kind" SMIME_TIMESTAMP; done
set_value "$ts" autostart active true
out=$(printf 'status\nquit\n' | station --config "$ts" --readers "$readers" --test-engine)
in_order "$out" "event${tab}4${tab}4${tab}${tab}$(msg 10393)" "status${tab}4"

set_value "$ts" pdfsignature tsa "http://127.0.0.1:9/tsa"
before=$(cat "$ts")
out=$(printf 'status\nstop\nquit\n' | station --config "$ts" --readers "$readers" --test-engine)
in_order "$out" "event${tab}0${tab}2${tab}${tab}$(msg 10362)" "view${tab}SetTitle $(msg 10390)" "status${tab}1" \
  "result${tab}stop${tab}0"
[ "$(cat "$ts")" = "$before" ] || fail "the time-stamp session changed the configuration file"

# --- a stop meets a review that waits for the operator -------------------------
set_value "$ts" autostart active false
printf 'review wait\n' >"$T/answers"
station_coproc "$T/review.log" --config "$ts" --readers "$readers" --answers "$T/answers" --test-engine
printf 'start\nreview /in/a.pdf\n' >&"${STATION[1]}"
await "view${tab}ReviewDocument /in/a.pdf"
station_stop
station_quit 3
in_order "$out" "view${tab}CancelRequests" "view${tab}ReviewDocument answered cancel" \
  "engine${tab}review#1 /in/a.pdf no" "result${tab}stop${tab}0"
[ "$(grep -c "^engine${tab}Stop#1\$" <<<"$out")" -eq 1 ] || fail "the engine was stopped more than once: $out"
awk -v s="$stop_seconds" 'BEGIN { exit !(s + 0 < 1.0) }' || fail "the stop took $stop_seconds s"

echo "station: all checks passed"
