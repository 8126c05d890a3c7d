#!/usr/bin/env bash
# zvtool station as a web service connector on a PostgreSQL spool, judged by
# psql and pdfsig: a server restarted while the station idles is found by
# the probe and the connection rebuilt (status 2 again, a new task signed);
# a server left down ends the session with 10320 after the attempts; a
# column dropped from tasks ends it with 10108.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=postgres
start_workspace station_soap_db
. "$(dirname "$0")/zvpro_lib.sh"
. "$(dirname "$0")/soap_lib.sh"
tab=$'\t'
msg() { "$zvtool" msg "$1" | head -n 1; }
pg() { bash "$src/tests/support/postgres.sh" "$1" "$pgdir" >/dev/null; }

soap_setup postgres
E1=$S/e1
mkdir -p "$E1"
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (1, 'Connector one', '$E1', 0)" >/dev/null
record_engine_statuses
engine_status() { [ "$(q 'SELECT statusid FROM engines WHERE id = 1')" = "$1" ]; }
signed() { [ "$(status_of "$1")" = 6 ]; }
session_ended() {
  say "$1" status
  sleep 0.5
  [ "$(grep "^status${tab}" "$T/$1.out" | tail -n 1)" = "status${tab}3" ]
}

# --- restarted while idle ---------------------------------------------------------
add_soap_tasks 1 1 1 "$E1"
station_up idle "$CFG" soap1
say idle "select $sn"
say idle start
wait_for 120 signed 1
q "DELETE FROM engine_history" >/dev/null
pg halt
pg start
reconnected() { [ "$(q 'SELECT count(*) FROM engine_history WHERE statusid = 2')" -ge 1 ]; }
wait_for 60 reconnected
engine_status 2 || fail "engine status after the reconnection: $(q 'SELECT statusid FROM engines WHERE id = 1')"
add_soap_tasks 2 2 1 "$E1"
wait_for 60 signed 2
[ "$(signatures "$E1/doc2.pdf")" = 1 ] || fail "the task after the reconnection not signed once"
grep -qF "$(msg 10320)" "$T/idle.out" && fail "the reconnection reported a failure: $(cat "$T/idle.out")"
say idle stop
station_down idle

# --- left down ----------------------------------------------------------------------
station_up down "$CFG" soap1
say down "select $sn"
say down start
wait_for 60 engine_status 2
pg halt
gave_up() { grep -qxF "event${tab}3${tab}4${tab}${tab}$(msg 10320)" "$T/down.out"; }
wait_for 120 gave_up
wait_for 60 session_ended down
pg start
station_down down

# --- a column dropped ------------------------------------------------------------------
station_up column "$CFG" soap1
say column "select $sn"
say column start
wait_for 60 engine_status 2
q "ALTER TABLE tasks DROP COLUMN location" >/dev/null
broken() { grep -qxF "event${tab}3${tab}4${tab}${tab}$(msg 10108)" "$T/column.out"; }
wait_for 60 broken
wait_for 60 session_ended column
station_down column
grep -qF "$(msg 10320)" "$T/column.out" && fail "a live connection was rebuilt: $(cat "$T/column.out")"
echo ok
