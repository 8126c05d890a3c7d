#!/usr/bin/env bash
# zvtool station signing on a SoftHSM2 token through the failure-injecting
# PKCS#11 module: a card reader that stays away during signing, with
# autostart and a stored PIN, a stored PIN the card refuses when the
# session is reopened, and a session the operator opened (no reopening).
set -euo pipefail
. "$(dirname "$0")/station_lib.sh"
start_station_workspace station_sign_card
. "$src/tests/support/softhsm_tokens.sh"
station_seconds=120 await_seconds=60

PIN='Karten-Pin 4711'
card_token "$PIN"
sn=$(serial digsig)
printf 'quit\n' | station --config "$cfg" --readers "$readers" >/dev/null
set_value "$cfg" autostart active true
set_value "$cfg" autostart certificate "$sn"
sed -i "s|<advancedpin/>|<advancedpin>$PIN</advancedpin>|" "$cfg"
sed -i 's|<checksignatures>[^<]*</checksignatures>|<checksignatures>false</checksignatures>|' "$cfg"
mkdir -p "$T/in" "$T/out" "$T/error"
printf 'a document\n' >"$T/in/a.bin"

# sign_with_faults FUNCTION=RESULT...: a station whose session autostarts;
# once it runs, the module answers each FUNCTION with RESULT, a.bin is
# signed and the station ends. The logins counted before the signing are in
# before, what the station showed in out.
sign_with_faults() {
  local fault
  station_coproc "$T/station.log" --config "$cfg" --readers "$readers" --test-engine
  await "event${tab}0${tab}2${tab}${tab}$(msg 10305)"
  before=$(logins)
  for fault in "$@"; do p11inject_set "$ZV_P11_INJECT" "${fault%%=*}" "${fault#*=}"; done
  printf 'sign %s %s %s %s\n' "$T/in" "$T/out" "$T/error" "$T/in/a.bin" >&"${STATION[1]}"
  await "result${tab}sign${tab}"
  station_quit
}

# The reader stays away: four more attempts, each reopening with the stored
# PIN, then 10370 and the end of the session.
sign_with_faults C_Sign=CKR_DEVICE_REMOVED
grep -qxF "result${tab}sign${tab}0 22 -24" <<<"$out" || fail "lost reader not reported: $out"
grep -qF "$(msg 10241)" <<<"$out" || fail "no 10241: $out"
grep -qF "$(msg 10370)" <<<"$out" || fail "no 10370: $out"
[ "$(( $(logins) - before ))" = 4 ] || fail "recovery made $(( $(logins) - before )) logins, not 4"
[ -z "$(find "$T/out" -type f)" ] || fail "something reached the output folder: $(find "$T/out")"
: >"$ZV_P11_INJECT"

# The card refuses the stored PIN at the reopening: one login, no second.
sign_with_faults C_Sign=CKR_DEVICE_REMOVED C_Login=CKR_PIN_INCORRECT
grep -qxF "result${tab}sign${tab}0 22 -24" <<<"$out" || fail "refused PIN not reported: $out"
grep -qF "$(msg 10370)" <<<"$out" || fail "no 10370: $out"
[ "$(( $(logins) - before ))" = 1 ] || fail "a refused stored PIN cost $(( $(logins) - before )) logins"
grep -qF "$PIN" <<<"$out" && fail "the PIN was shown"
: >"$ZV_P11_INJECT"

# Autostart off: the operator gave the PIN, so there is none to reopen the
# session with; the same session is tried four more times, then 10370.
manual=$T/manual.xml
cp "$cfg" "$manual"
set_value "$manual" autostart active false
sed -i "s|<advancedpin>[^<]*</advancedpin>|<advancedpin/>|" "$manual"
printf 'pin %s\n' "$PIN" >"$T/answers"
station_coproc "$T/station.log" --config "$manual" --readers "$readers" --answers "$T/answers" --test-engine
printf 'select %s\nstart\n' "$sn" >&"${STATION[1]}"
await "event${tab}0${tab}2${tab}${tab}$(msg 10305)"
before=$(logins)
p11inject_set "$ZV_P11_INJECT" C_Sign CKR_DEVICE_REMOVED
printf 'sign %s %s %s %s\n' "$T/in" "$T/out" "$T/error" "$T/in/a.bin" >&"${STATION[1]}"
await "result${tab}sign${tab}"
station_quit
grep -qxF "result${tab}sign${tab}0 22 -24" <<<"$out" || fail "lost reader without autostart not reported: $out"
grep -qF "$(msg 10241)" <<<"$out" || fail "no 10241: $out"
grep -qF "$(msg 10370)" <<<"$out" || fail "no 10370: $out"
[ "$(logins)" = "$before" ] || fail "without autostart the session was reopened"
[ -z "$(find "$T/out" -type f)" ] || fail "something reached the output folder: $(find "$T/out")"
grep -qF "$PIN" <<<"$out" && fail "the PIN was shown"
echo ok
