#!/usr/bin/env bash
# zvtool station as ZvPro nodes on one spool database (PostgreSQL, or
# SQLite with the argument "sqlite"), judged by psql/sqlite3 and pdfsig:
# a second station on a node another station serves does not start, names
# the node and writes nothing into the node's row, while a station on
# another node runs beside them; once the first station has quit, the
# second starts. On PostgreSQL also: a station whose connection was dropped
# and whose node another station took meanwhile ends its session before it
# signs; the server stopped while a node polls ends its session without a
# half-written file, and a later session finishes the node's tasks; two
# nodes with their own instance ids and journals sign 200 tasks while one
# of them is killed ten times and restarted, and every task ends at 3 with
# exactly one signature.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=${1:-postgres}
start_workspace "station_zvpro_nodes_$kind"
. "$(dirname "$0")/zvpro_lib.sh"
tab=$'\t'
msg() { "$zvtool" msg "$1" | head -n 1; }

zvpro_setup "$kind"
node_config "$T/node7.xml" 7
node_config "$T/node8.xml" 8
q "INSERT INTO sites (id, name) VALUES (1, 'North site');
   INSERT INTO engines (id, siteid, name, comment, statusid) VALUES (7, 1, 'node7', 'first', 0), (8, 1, 'node8', 'second', 0);
   INSERT INTO queues (id, name, comment) VALUES (1, 'Invoices', 'North')" >/dev/null
count() { q "SELECT count(*) FROM tasks WHERE id BETWEEN $1 AND $2 AND statusid = 3"; }
at_least() { [ "$(count "$1" "$2")" -ge "$3" ]; }
# Each PDF of tasks FIRST..LAST in FOLDER: exactly one signature, or (with
# "or-none") none and the bytes of the original.
check_pdfs() {
  local first=$1 last=$2 folder=$3 mode=${4:-} i n
  for ((i = first; i <= last; i++)); do
    n=$(signatures "$folder/doc$i.pdf")
    if [ "$n" = 0 ] && [ "$mode" = or-none ]; then
      cmp -s "$folder/doc$i.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "doc$i.pdf is neither signed nor as it was"
    elif [ "$n" != 1 ]; then
      fail "doc$i.pdf has $n signatures"
    fi
  done
  [ -z "$(find "$folder" -name '*.processing')" ] || fail "temporary files left: $(find "$folder" -name '*.processing')"
}

# --- one station per node -------------------------------------------------------------
guarded=$(msg 11050)
guarded=${guarded/\%d/7}
guarded=${guarded/\%d/1}
guard_event="event${tab}3${tab}4${tab}${tab}$guarded"
refused() { grep -qxF "$guard_event" "$T/$1.out"; }
node_status() { q "SELECT statusid FROM engines WHERE id = $1"; }
session_status() {
  say "$1" status
  sleep 0.5
  [ "$(grep "^status${tab}" "$T/$1.out" | tail -n 1)" = "status${tab}$2" ]
}
add_tasks 2001 2010 7 1 "$S/g7"
add_tasks 2101 2110 8 1 "$S/g8"
station_up first "$T/node7.xml" first7
say first "select $sn"
say first start
wait_for 300 at_least 2001 2010 10
[ "$(node_status 7)" = 2 ] || fail "node 7 not running: $(node_status 7)"
station_up second "$T/node7.xml" second7
say second "select $sn"
say second start
wait_for 120 refused second
echo "second station on node 7: $(grep -xF "$guard_event" "$T/second.out")"
station_up other "$T/node8.xml" other8
say other "select $sn"
say other start
wait_for 300 at_least 2101 2110 10
# Its session never ran: the instance stays initialised (4).
wait_for 60 session_status second 4
# The refused station wrote nothing into the row of the node it does not
# hold, neither when refused nor when it quits.
station_down second
[ "$(node_status 7)" = 2 ] || fail "the refused station changed node 7's status to $(node_status 7)"
! refused first || fail "the first station was refused"
! refused other || fail "the station on node 8 was refused"
say other stop
station_down other
say first stop
station_down first
# The node is free again once its station has quit.
add_tasks 2011 2020 7 1 "$S/g7"
station_up second "$T/node7.xml" second7
say second "select $sn"
say second start
wait_for 300 at_least 2001 2020 20
! refused second || fail "the second station was refused after the first had quit"
say second stop
station_down second
check_pdfs 2001 2020 "$S/g7"
check_pdfs 2101 2110 "$S/g8"
if [ "$kind" = sqlite ]; then
  [ -e "$db.zorvalis-node-1-7.lock" ] || fail "no lock file beside the database"
  echo ok
  exit 0
fi

# --- a dropped connection, the node taken meanwhile --------------------------------
# The first station's engine connection holds the node; dropped by the
# server, the node is free, a second station takes it (paused at once), and
# the first station, about to sign the next task, finds its node taken on a
# new connection: it ends its session without signing.
station_up first "$T/node7.xml" first7
say first "select $sn"
say first start
running7() { [ "$(node_status 7)" = 2 ]; }
wait_for 120 running7
q "SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = 'advisory'" >/dev/null
free7() { [ "$(q "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'")" = 0 ]; }
wait_for 60 free7
station_up second "$T/node7.xml" second7
say second "select $sn"
say second start
wait_for 120 running7
say second pause
paused7() { [ "$(node_status 7)" = 4 ]; }
wait_for 120 paused7
add_tasks 2021 2030 7 1 "$S/g7"
wait_for 120 refused first
wait_for 60 session_status first 3
[ "$(count 2021 2030)" = 0 ] || fail "the station that lost its node signed $(count 2021 2030) tasks"
[ "$(node_status 7)" = 4 ] || fail "the station that lost its node wrote status $(node_status 7) into its row"
say second resume
wait_for 300 at_least 2021 2030 10
say second stop
station_down second
station_down first
check_pdfs 2021 2030 "$S/g7"

# --- the server stopped while the node polls -------------------------------------
add_tasks 1 30 7 1 "$S/stop"
station_up stop "$T/node7.xml" node7
say stop "select $sn"
say stop start
wait_for 300 at_least 1 30 3
bash "$src/tests/support/postgres.sh" halt "$pgdir" >/dev/null
ended() { grep -qxF "event${tab}3${tab}8${tab}${tab}$(msg 10108)" "$T/stop.out"; }
wait_for 120 ended
# The status of the instance once the poll after the failure has ended
# the session.
stopped() {
  say stop status
  sleep 0.5
  [ "$(grep "^status${tab}" "$T/stop.out" | tail -n 1)" = "status${tab}3" ]
}
wait_for 60 stopped
check_pdfs 1 30 "$S/stop" or-none
bash "$src/tests/support/postgres.sh" start "$pgdir" >/dev/null
station_down stop
# A new session signs what is left, and no task twice.
station_up stop2 "$T/node7.xml" node7
say stop2 "select $sn"
say stop2 start
wait_for 300 at_least 1 30 30
say stop2 stop
station_down stop2
check_pdfs 1 30 "$S/stop"

# --- two nodes, one of them killed ten times -----------------------------------------
add_tasks 1001 1100 7 1 "$S/a"
add_tasks 1101 1200 8 1 "$S/b"
station_up a "$T/node7.xml" node7
say a "select $sn"
say a start
# Node 8 is killed inside a signing call, after a few documents of each
# run: the failure-injecting signing library holds every call (hold:DIR)
# until the test lets it go or kills the station, so how far a run gets is
# told by its documents, not by how fast this machine signs them.
sign_inject_folder "$T/inject"
hold=$T/hold
for kill in 1 2 3 4 5 6 7 8 9 10; do
  rm -rf "$hold"
  mkdir -p "$hold"
  station_wrapper=(env "ZV_SIGN_INJECT=hold:$hold" "LD_LIBRARY_PATH=$T/inject")
  station_up b "$T/node8.xml" node8
  station_wrapper=()
  say b "select $sn"
  say b start
  let_go=$((kill % 4))
  for ((call = 1; call <= let_go + 1; call++)); do
    held() { [ -e "$hold/held-$call" ]; }
    wait_for 300 held
    if [ "$call" -le "$let_go" ]; then rm -f "$hold/held-$call"; fi
  done
  station_kill b
done
# The kills came while node 8 still had tasks to sign.
[ "$(count 1101 1200)" -lt 100 ] || fail "node 8 was done before the last kill"
station_up b "$T/node8.xml" node8
say b "select $sn"
say b start
wait_for 900 at_least 1001 1200 200
say a stop
say b stop
station_down a
station_down b
check_pdfs 1001 1100 "$S/a"
check_pdfs 1101 1200 "$S/b"
[ "$(q 'SELECT count(*) FROM tasks WHERE statusid <> 3')" = 0 ] || fail "tasks not at 3: $(q 'SELECT id, statusid FROM tasks WHERE statusid <> 3')"
echo ok
