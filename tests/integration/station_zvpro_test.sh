#!/usr/bin/env bash
# zvtool station as node 7 of a spool database (SQLite, or PostgreSQL with
# the argument "postgres"), judged by sqlite3/psql and pdfsig: 50 tasks in
# two queues signed in place, the node's statuses through start, pause,
# resume, stop and quit; bad input (an encrypted PDF, paths outside the
# spool roots, an id that is no number); a missing node row and missing
# spool roots; a status update refused until a trigger is dropped; the
# password in no output or trace.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=${1:-sqlite}
start_workspace "station_zvpro_$kind"
. "$(dirname "$0")/zvpro_lib.sh"
tab=$'\t'
msg() { "$zvtool" msg "$1" | head -n 1; }
# 10243 with queue name and task id ("" for the text before the id).
received() {
  local text
  text=$(msg 10243)
  text=${text/\%s/$1}
  if [ -n "$2" ]; then echo "${text/\%d/$2}"; else echo "${text%%\%d*}"; fi
}

printf '%s\n' 'log4j.rootLogger=TRACE, file' \
  'log4j.appender.file=org.apache.log4j.FileAppender' \
  "log4j.appender.file.File=$T/trace.log" \
  'log4j.appender.file.Append=true' \
  'log4j.appender.file.layout=org.apache.log4j.PatternLayout' \
  'log4j.appender.file.layout.ConversionPattern=%-5p %c - %m%n' >"$T/trace.properties"
export ZV_LOG4CXX_CONFIG="$T/trace.properties"

zvpro_setup "$kind"
node_config "$T/node7.xml" 7
q "INSERT INTO sites (id, name) VALUES (1, 'North site');
   INSERT INTO engines (id, siteid, name, comment, statusid) VALUES (7, 1, 'node7', 'first floor', 0);
   INSERT INTO queues (id, name, comment) VALUES (1, 'Invoices', 'North'), (2, 'Letters', 'South')" >/dev/null
record_engine_statuses
add_tasks 1 25 7 1
add_tasks 26 50 7 9
all_signed() { [ "$(q 'SELECT count(*) FROM tasks WHERE engineid = 7 AND statusid = 3')" = 50 ]; }
node_status() { [ "$(q 'SELECT statusid FROM engines WHERE id = 7')" = "$1" ]; }

# --- the main path ----------------------------------------------------------
station_up main "$T/node7.xml" node7
say main "select $sn"
say main start
wait_for "${ZV_ZVPRO_WAIT:-600}" all_signed
say main pause
wait_for 30 node_status 4
say main resume
wait_for 30 node_status 2
say main stop
wait_for 30 node_status 3
station_down main
node_status 1 || fail "quit did not write status 1: $(q 'SELECT statusid FROM engines WHERE id = 7')"
history=$(q 'SELECT statusid FROM engine_history WHERE engineid = 7 ORDER BY n' | tr '\n' ' ')
[ "$history" = "3 2 4 2 3 1 " ] || fail "engine statuses: $history"
out=$(station_out main)
grep -qF "$(msg 10090 | sed 's/%s.*//')North site" <<<"$out" || fail "no 10090 with the site: $out"
grep -qF "node7 (first floor)" <<<"$out" || fail "no 10245 with the node: $out"
for ((i = 1; i <= 50; i++)); do
  n=$(signatures "$S/n7/doc$i.pdf")
  [ "$n" = 1 ] || fail "doc$i.pdf has $n signatures"
done
announced() { grep -cF "$(received "$1" "")" <<<"$out" || true; }
[ "$(announced 'Invoices(North)')" = 25 ] || fail "queue 1 not announced 25 times: $(announced 'Invoices(North)')"
[ "$(announced '<unknown>')" = 25 ] || fail "the queue without entry not announced as <unknown>"
grep -qxF "event${tab}0${tab}1${tab}$S/n7/doc26.pdf${tab}$(received '<unknown>' 26)" <<<"$out" ||
  fail "10243 of task 26: $out"

# --- bad input ------------------------------------------------------------------
mkdir -p "$T/outside"
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$S/locked.pdf"
cp "$S/locked.pdf" "$T/locked.orig"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/outside/out.pdf"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/outside/target.pdf"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/outside/orig.pdf"
ln -s "$T/outside/target.pdf" "$S/link.pdf"
mkdir -p "$S/sub"
ln -s "$T/outside" "$S/sub/out"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$S/abc.pdf"
q "INSERT INTO tasks (id, queueid, filename, engineid, statusid) VALUES
   (101, 1, '$S/locked.pdf', 7, 1), (102, 1, '$T/outside/out.pdf', 7, 1), (103, 1, '$S/link.pdf', 7, 1),
   (104, 1, '$S/sub/out/target.pdf', 7, 1), (105, 1, '$S/../outside/out.pdf', 7, 1)" >/dev/null
if [ "$kind" = sqlite ]; then
  q "INSERT INTO tasks (id, queueid, filename, engineid, statusid) VALUES ('abc', 1, '$S/abc.pdf', 7, 1)"
fi
bad_done() { [ "$(q 'SELECT count(*) FROM tasks WHERE id BETWEEN 101 AND 105 AND statusid = 4')" = 5 ]; }
station_up bad "$T/node7.xml" node7
say bad "select $sn"
say bad start
wait_for 120 bad_done
# Two more polls for the row that is skipped.
sleep 5
say bad stop
station_down bad
out=$(station_out bad)
cmp -s "$S/locked.pdf" "$T/locked.orig" || fail "the refused encrypted PDF changed"
for f in out.pdf target.pdf; do
  cmp -s "$T/outside/$f" "$T/outside/orig.pdf" || fail "the file outside the spool roots changed: $f"
done
for path in "$T/outside/out.pdf" "$S/link.pdf" "$S/sub/out/target.pdf" "$S/../outside/out.pdf"; do
  grep -qF "event${tab}3${tab}1${tab}$path${tab}$(msg 10165)" <<<"$out" || fail "no 10165 for $path: $out"
done
if [ "$kind" = sqlite ]; then
  [ "$(grep -c "^event${tab}3${tab}8${tab}$S/abc.pdf${tab}" <<<"$out")" = 1 ] || fail "id abc not reported once: $out"
  [ "$(q "SELECT statusid FROM tasks WHERE id = 'abc'")" = 1 ] || fail "the row with id abc changed"
  [ "$(signatures "$S/abc.pdf")" = 0 ] || fail "the file of id abc was signed"
fi

# --- a status update refused until a trigger is dropped -------------------------------
add_tasks 201 201 7 1
if [ "$kind" = sqlite ]; then
  q "CREATE TRIGGER block BEFORE UPDATE OF statusid ON tasks BEGIN SELECT RAISE(ABORT, 'blocked'); END;"
else
  q "CREATE FUNCTION block() RETURNS trigger AS \$\$ BEGIN RAISE EXCEPTION 'blocked'; END; \$\$ LANGUAGE plpgsql;
     CREATE TRIGGER block BEFORE UPDATE ON tasks FOR EACH ROW EXECUTE FUNCTION block();" >/dev/null
fi
station_up trig "$T/node7.xml" node7
say trig "select $sn"
say trig start
refused() { grep -qxF "event${tab}3${tab}8${tab}${tab}$(msg 10108)" "$T/trig.out"; }
wait_for 120 refused
sleep 6
[ "$(signatures "$S/n7/doc201.pdf")" = 1 ] || fail "task 201 signed again while its update failed"
[ "$(q 'SELECT statusid FROM tasks WHERE id = 201')" = 1 ] || fail "task 201 not at 1 while blocked"
if [ "$kind" = sqlite ]; then q 'DROP TRIGGER block'; else q 'DROP TRIGGER block ON tasks' >/dev/null; fi
task_signed() { [ "$(q 'SELECT statusid FROM tasks WHERE id = 201')" = 3 ]; }
wait_for 60 task_signed
say trig stop
station_down trig
[ "$(signatures "$S/n7/doc201.pdf")" = 1 ] || fail "task 201 has not exactly one signature"
[ "$(grep -cxF "event${tab}3${tab}8${tab}${tab}$(msg 10108)" "$T/trig.out")" = 1 ] ||
  fail "10108 not once: $(cat "$T/trig.out")"

# --- what a killed station left in its journal ------------------------------------------
# 401: its signed result replaced the file, the status was not written yet;
# 402: killed before the result took the file's place (a temporary file
# left); 403: the outcome decided, the update not done.
add_tasks 401 403 7 1
sha() { sha256sum "$1" | cut -d' ' -f1 | tr a-f A-F; }
hexpath() { printf %s "$1" | od -An -tx1 | tr -d ' \n'; }
cp "$S/n7/doc1.pdf" "$S/n7/doc401.pdf"
( : ) & dead=$!; wait "$dead"
cp "$S/n7/doc402.pdf" "$S/n7/doc402.pdf.node7-$dead.processing"
journal=$XDG_STATE_HOME/halvorn/zorvalis/node7.journal
{
  printf 'B 401 %s %s\nR 401 %s\n' "$(sha "$src/fuzz/seeds/pdf/one-page.pdf")" "$(hexpath "$S/n7/doc401.pdf")" \
    "$(sha "$S/n7/doc401.pdf")"
  printf 'B 402 %s %s\nR 402 %s\n' "$(sha "$S/n7/doc402.pdf")" "$(hexpath "$S/n7/doc402.pdf")" \
    "$(sha "$S/n7/doc1.pdf")"
  printf 'B 403 %s %s\nS 403 4\n' "$(sha "$S/n7/doc403.pdf")" "$(hexpath "$S/n7/doc403.pdf")"
} >>"$journal"
cp "$S/n7/doc403.pdf" "$T/doc403.orig"
settled() { [ "$(q 'SELECT statusid FROM tasks WHERE id BETWEEN 401 AND 403 ORDER BY id' | tr '\n' ' ')" = "3 3 4 " ]; }
station_up settle "$T/node7.xml" node7
say settle "select $sn"
say settle start
wait_for 120 settled
say settle stop
station_down settle
[ "$(signatures "$S/n7/doc401.pdf")" = 1 ] || fail "task 401 was signed again"
[ "$(signatures "$S/n7/doc402.pdf")" = 1 ] || fail "task 402 not signed once"
cmp -s "$S/n7/doc403.pdf" "$T/doc403.orig" || fail "task 403 was signed"
[ ! -e "$S/n7/doc402.pdf.node7-$dead.processing" ] || fail "the temporary file of task 402 was left"
[ "$(grep -c "doc40[13].pdf${tab}$(received 'Invoices(North)' '')" "$T/settle.out")" = 0 ] ||
  fail "a settled task was announced: $(cat "$T/settle.out")"

# --- no node row, no spool roots -------------------------------------------------------
add_tasks 301 301 7 1
node_config "$T/node99.xml" 99
out=$(printf 'select %s\nstart\nstatus\nquit\n' "$sn" |
  timeout 120 "$zvtool" station --config "$T/node99.xml" --readers "$readers" --id node99)
grep -qF "event${tab}3${tab}4${tab}${tab}$(msg 10312)" <<<"$out" || fail "no 10312: $out"
grep -qxF "result${tab}start${tab}3" <<<"$out" || fail "the start without node row did not fail: $out"
: >"$ZV_INSTALLATION_CONF"
out=$(printf 'select %s\nstart\nstatus\nquit\n' "$sn" |
  timeout 120 "$zvtool" station --config "$T/node7.xml" --readers "$readers" --id node7)
grep -qF "event${tab}3${tab}4${tab}SpoolRoots${tab}$(msg 10094)" <<<"$out" || fail "no 10094 naming SpoolRoots: $out"
grep -qxF "result${tab}start${tab}3" <<<"$out" || fail "the start without spool roots did not fail: $out"
[ "$(q 'SELECT statusid FROM tasks WHERE id = 301')" = 1 ] || fail "task 301 was touched"
[ "$(signatures "$S/n7/doc301.pdf")" = 0 ] || fail "task 301 was signed"

# --- the password -------------------------------------------------------------------
[ -s "$T/trace.log" ] || fail "nothing was traced"
for f in "$T"/*.out "$T"/*.err "$T/trace.log" $(find "$T/data" -type f 2>/dev/null); do
  if grep -qF "$dbpassword" "$f"; then fail "the password reached $f"; fi
done
echo ok
