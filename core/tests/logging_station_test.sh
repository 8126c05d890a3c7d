#!/usr/bin/env bash
# The configured log target of a signing instance run by zvtool station: the
# rolling file across local midnight under libfaketime (its records byte for
# byte, rebuilt from the events the station shows), and the system log on a
# test socket with the priorities of the severities.
set -euo pipefail
. "$(dirname "$0")/../../tests/integration/station_lib.sh"
start_station_workspace logging_station
export TZ=UTC

libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
[ -n "$libfaketime" ] || fail "libfaketime is missing (scripts/deps.sh installs faketime)"

printf 'quit\n' | timeout 60 "$zvtool" station --config "$cfg" --readers "$readers" >/dev/null
grep -q "<location>" "$cfg" || fail "no log location in the configuration: $(cat "$cfg")"

# --- the rolling file: one frozen time before midnight, one after --------------------
set_value "$cfg" logger type ROLLINGFILE
set_value "$cfg" logger location "$T/logs/station"
now=$T/faketime
echo "2026-03-04 23:59:58" >"$now"
out=$T/station.out
# The station reads the time from $now at every call, so the test moves it
# between commands; "status" answers once the commands before it are done.
coproc STATION {
  FAKETIME_TIMESTAMP_FILE=$now FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD=$libfaketime \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    timeout 60 "$zvtool" station --config "$cfg" --readers "$readers" --id Desk1 2>"$T/station.err"
}
station_pid=$STATION_PID
station_in=${STATION[1]}
station_out=${STATION[0]}
send() { printf '%s\n' "$1" >&"$station_in"; }
settle() {
  local line
  send status
  while IFS= read -r line <&"$station_out"; do
    printf '%s\n' "$line" >>"$out"
    [[ $line == status$tab* ]] && return 0
  done
  fail "the station ended early: $(cat "$T/station.err")"
}
settle
send "event 2 1 /in/Bericht für Jürgen.pdf${tab}Prüfung: 100% \"fertig\""
send "event 9 12 /in/a\\r\\nMessage: forged.pdf${tab}two\\nlines"
settle
echo "2026-03-05 00:00:03" >"$now"
send "event 3 4 ${tab}after midnight"
settle
send quit
eval "exec $station_in>&-"
while IFS= read -r line <&"$station_out"; do printf '%s\n' "$line" >>"$out"; done
wait "$station_pid" || fail "station failed: $(cat "$T/station.err")"

before=$T/logs/station/Desk1-2026-03-04.log
after=$T/logs/station/Desk1-2026-03-05.log
[ "$(stat -c %a "$T/logs" "$T/logs/station" "$before" "$after" | tr '\n' ' ')" = "700 700 600 600 " ] ||
  fail "modes: $(stat -c '%a %n' "$T/logs" "$T/logs/station" "$before" "$after")"

severity_name() {
  case $1 in 0) echo SUCCESS ;; 1) echo INFO ;; 2) echo WARNING ;; 3) echo ERROR ;; 4) echo FATAL ;; *) echo UNKNOWN ;; esac
}
module_name() {
  case $1 in 1) msg 10154 ;; 2) msg 10155 ;; 4) msg 10145 ;; 8) msg 10147 ;; *) echo UNKNOWN ;; esac
}
# The records of the events the station showed between two status lines
# (part N from 1), at TIME, with LF line ends.
records() {
  local part=$1 time=$2 n=1 line kind severity module file text
  # Split by hand: read would merge the tabs around an empty file.
  while IFS= read -r line; do
    kind=${line%%"$tab"*} line=${line#*"$tab"}
    severity=${line%%"$tab"*} line=${line#*"$tab"}
    module=${line%%"$tab"*} line=${line#*"$tab"}
    file=${line%%"$tab"*} text=${line#*"$tab"}
    if [ "$kind" = status ]; then
      n=$((n + 1))
      continue
    fi
    [ "$kind" = event ] && [ "$n" = "$part" ] || continue
    printf '%s [%s] [%s]\n' "$time" "$(severity_name "$severity")" "$(module_name "$module")"
    [ -z "$file" ] || printf 'File: %s\n' "$file"
    printf 'Message: %s\n\n' "$text"
  done <"$out"
}
crlf() { sed 's/$/\r/'; }

grep -qF "event${tab}2${tab}1${tab}/in/Bericht für Jürgen.pdf${tab}Prüfung" "$out" || fail "event not shown: $(cat "$out")"
want_before=$(
  {
    printf -- '--\n--\n----------------- Logfile created / reopened on 04.03.2026 23:59:58 --------------------\n'
    records 1 "04.03.2026 23:59:58"
    records 2 "04.03.2026 23:59:58"
    printf '\n---- Switching logfile, next message on %s ----\n' "$after"
  } | crlf
  echo x
)
want_after=$(
  {
    printf -- '--------------- Logfile created / reopened on 05.03.2026 00:00:03 --------------------\n'
    records 3 "05.03.2026 00:00:03"
    # The core's farewell goes to the configured target alone.
    printf '05.03.2026 00:00:03 [SUCCESS] [%s]\nMessage: %s\n\n' "$(msg 10147)" "$(msg 10097)"
    printf -- '--\n--------------------- Logfile closed on 05.03.2026 00:00:03 ----------------------------\n'
  } | crlf
  echo x
)
[ "$(cat "$before"; echo x)" = "$want_before" ] ||
  fail "file before midnight:"$'\n'"$(cat -A "$before")"$'\n'"wanted:"$'\n'"$(cat -A <<<"$want_before")"
[ "$(cat "$after"; echo x)" = "$want_after" ] ||
  fail "file after midnight:"$'\n'"$(cat -A "$after")"$'\n'"wanted:"$'\n'"$(cat -A <<<"$want_after")"
grep -qF "File: /in/a\\r\\nMessage: forged.pdf"$'\r' "$before" || fail "file name not escaped: $(cat -A "$before")"

# --- the system log on a test socket ---------------------------------------------------
set_value "$cfg" logger type EVENTLOG
sock=$T/log.sock
received=$T/syslog.txt
python3 - "$sock" "$received" <<'EOF' &
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
s.settimeout(30)
with open(sys.argv[2] + ".tmp", "w", encoding="utf-8") as out:
    while True:
        data = s.recv(65536).decode("utf-8")
        if data.endswith("Message: END"):
            break
        out.write(data + "\n")
import os
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
EOF
receiver=$!
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.1; done
[ -S "$sock" ] || fail "no test socket"
# The sender drops a record rather than wait when the reader's queue is
# full (ten datagrams here), so the events come one at a time, after the
# start's own records.
{
  sleep 1
  for line in "event 0 1 ${tab}success" "event 1 8 ${tab}information" "event 2 4 /in/x|y.pdf${tab}warning" \
    "event 3 1 ${tab}error" "event 4 1 ${tab}fatal" "event 1 1 ${tab}END" quit; do
    printf '%s\n' "$line"
    sleep 0.2
  done
} | ZV_SYSLOG_SOCKET=$sock timeout 60 "$zvtool" station --config "$cfg" --readers "$readers" >/dev/null
wait "$receiver" || fail "the test socket received no end"
records=$(sed -E 's/^(<[0-9]+>)[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} Zorvalis\[[0-9]+\]: /\1/' "$received")
want="<14>Module: $(msg 10154) | Message: success
<14>Module: $(msg 10147) | Message: information
<12>Module: $(msg 10145) | File: /in/x\\x7cy.pdf | Message: warning
<11>Module: $(msg 10154) | Message: error
<11>Module: $(msg 10154) | Message: fatal"
grep -qF "$want" <<<"$records" || fail "system log records:"$'\n'"$records"$'\n'"wanted in them:"$'\n'"$want"
echo "ok"
