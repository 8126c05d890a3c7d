#!/usr/bin/env bash
# zvtool station as the web service connector restarted after a kill inside
# a claim (SQLite, or PostgreSQL with the argument "postgres"), judged by
# sqlite3/psql and pdfsig: the journal as such a kill leaves it (the claim
# made, its commit not recorded) beside the task's row as the database holds
# it. A claim that is still the station's own goes back to 2 and is signed;
# one that was rolled back and that another station has made since stays
# that station's. On PostgreSQL the row's version tells them apart; on
# SQLite a claim whose commit the journal does not hold is given back only
# while no other station serves the engine row.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=${1:-sqlite}
start_workspace "station_soap_claims_$kind"
. "$(dirname "$0")/zvpro_lib.sh"
. "$(dirname "$0")/soap_lib.sh"

soap_setup "$kind"
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (1, 'one', '$S/e1', 0)" >/dev/null
add_soap_tasks 1 3 1 "$S/e1"
journal=$XDG_STATE_HOME/halvorn/zorvalis/soapJ.journal
mkdir -p "$(dirname "$journal")"
digest() { sha256sum "$1" | cut -d' ' -f1 | tr a-f A-F; }
hexpath() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }
# The journal's lines of a task whose claim was made but whose commit was
# not recorded: entry TASK [TRANSACTION]
entry() {
  local file
  file=$(realpath "$S/e1/doc$1.pdf")
  printf 'B %s %s %s\nC %s%s\n' "$1" "$(digest "$file")" "$(hexpath "$file")" "$1" "${2:+ $2}"
}
is() { [ "$(status_of "$1")" = "$2" ]; }
run_station() {
  station_up j "$CFG" soapJ
  say j "select $sn"
  say j start
}
stop_station() {
  say j stop
  station_down j
}

# Task 1: this station's claim, committed just before the kill. Task 2: a
# claim of this station rolled back by the kill, and then made by another
# station. Task 3 waits.
if [ "$kind" = postgres ]; then
  mine=$(q "UPDATE tasks SET statusid = 4 WHERE id = 1 RETURNING txid_current()")
  q "UPDATE tasks SET statusid = 4 WHERE id = 2" >/dev/null
  { entry 1 "$mine"; entry 2 "$((mine + 1000))"; } >"$journal"
  run_station
  wait_for 300 is 1 6
  wait_for 300 is 3 6
  stop_station
  is 2 4 || fail "another station's claim was taken back: task 2 at $(status_of 2)"
  cmp -s "$S/e1/doc2.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "another station's task was signed"
else
  q "UPDATE tasks SET statusid = 4 WHERE id IN (1, 2)" >/dev/null
  { entry 1; entry 2; } >"$journal"
  # Another station serves the row: neither claim can be told apart.
  lock=$db.zorvalis-engine-1.lock
  exec {holder}>>"$lock"
  flock -s "$holder"
  run_station
  wait_for 300 is 3 6
  stop_station
  is 1 4 || fail "task 1 at $(status_of 1) while another station served the row"
  is 2 4 || fail "task 2 at $(status_of 2) while another station served the row"
  grep -q '^C 1$' "$journal" || fail "the entry of task 1 was not kept: $(cat "$journal")"
  # Alone, the station settles both as its own.
  exec {holder}>&-
  run_station
  wait_for 300 is 1 6
  wait_for 300 is 2 6
  stop_station
  [ "$(signatures "$S/e1/doc2.pdf")" = 1 ] || fail "doc2.pdf has $(signatures "$S/e1/doc2.pdf") signatures"
fi
for i in 1 3; do
  [ "$(signatures "$S/e1/doc$i.pdf")" = 1 ] || fail "doc$i.pdf has $(signatures "$S/e1/doc$i.pdf") signatures"
done
echo ok
