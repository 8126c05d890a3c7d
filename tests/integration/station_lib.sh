# Helpers of the scripts that run zvtool station (with those of lib.sh):
# the catalogue's texts, the order of the station's output lines, the
# configuration's elements, a station run as a coprocess that the script
# talks to line by line, and a card on a SoftHSM2 token.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tab=$'\t'

# start_station_workspace NAME: start_workspace NAME; cfg and readers name
# the configuration file and the card-reader list of the station in it.
start_station_workspace() {
  start_workspace "$1"
  cfg=$T/config.xml
  readers=$T/readers.xml
}

# msg ID: the text of catalogue message ID.
msg() { "$zvtool" msg "$1"; }
# fmt ID ARG...: the text of a message with its "%s" inserts filled in order.
fmt() {
  local text
  text=$(msg "$1")
  shift
  for arg in "$@"; do text=${text/\%s/$arg}; done
  printf '%s' "$text"
}

# station ARGS...: zvtool station ARGS, ended after station_seconds (60
# unless the script sets it) should it hang.
station() { timeout "${station_seconds:-60}" "$zvtool" station "$@"; }

# in_order OUT LINE...: every LINE is in OUT, each after the one before.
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

# set_value FILE PARENT ELEMENT VALUE: the element inside the first PARENT.
set_value() {
  sed -i "/<$2>/,/<\/$2>/{s|<$3>[^<]*</$3>|<$3>$4</$3>|; s|<$3/>|<$3>$4</$3>|}" "$1"
}

# station_coproc LOG ARGS...: station ARGS as the coprocess STATION, which
# the script writes commands to (>&"${STATION[1]}"); await reads what it
# shows, standard error too, into LOG.
station_coproc() {
  log=$1
  shift
  : >"$log"
  coproc STATION { station "$@" 2>&1; }
}

# await PATTERN: reads the station's lines into the log until one holds
# PATTERN; fails when none comes within await_seconds (30 unless the script
# sets it) of the line before.
await() {
  local line
  while IFS= read -r -t "${await_seconds:-30}" line <&"${STATION[0]}"; do
    printf '%s\n' "$line" >>"$log"
    grep -qF -- "$1" <<<"$line" && return 0
  done
  fail "no '$1' from the station:"$'\n'"$(cat "$log")"
}

# station_stop: a stop to the coprocess, answered with success; the seconds
# from sending it to the answer in stop_seconds.
station_stop() {
  local began=$EPOCHREALTIME
  printf 'stop\n' >&"${STATION[1]}"
  await "result${tab}stop${tab}0"
  stop_seconds=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
}

# station_quit [STATUS]: status and quit to the coprocess, which must report
# a status that begins with STATUS and end; all it showed is then in out.
station_quit() {
  printf 'status\nquit\n' >&"${STATION[1]}"
  await "status${tab}${1:-}"
  wait "$STATION_PID" || true
  out=$(cat "$log")
}

# card_token PIN: the test PKI (P) as the signing library's store, and a
# SoftHSM2 token "Karte A" with PIN that holds digsig's key pair and
# certificate, reached through the failure-injecting module; its control
# file is $ZV_P11_INJECT, emptied. Needs tests/support/softhsm_tokens.sh.
card_token() {
  local pin=$1
  make_pki
  use_pki_store
  softhsm_init "$T/hsm"
  export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
  softhsm_token "Karte A" "$pin"
  softhsm_signer "Karte A" "$pin" "$P" digsig 02
  local inject=$ZV_TEST_MODULES/libzv_p11_inject.so
  [ -f "$inject" ] || fail "no failure-injecting module at $inject"
  export PELTOAPI_PKCS11_MODULE=$inject ZV_P11_INJECT=$T/inject.ctl
  : >"$ZV_P11_INJECT"
}

# logins: how many logins the failure-injecting module has counted.
logins() { sed -n 's/^logins=//p' "$ZV_P11_INJECT" | tail -1; }
