#!/usr/bin/env bash
# zvtool stations as web service connectors on one PostgreSQL spool, judged
# by psql and pdfsig: two engine rows served by two stations, plus a third
# station configured by mistake with the first one's engine row, sign every
# task exactly once; a station killed twenty times while it signs 200 tasks
# (ten kills inside held signing calls, ten at random moments), each kill
# followed by a restart, leaves every task at 6 or 7 and every signed file
# with exactly one signature.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=postgres
start_workspace station_soap_stations
. "$(dirname "$0")/zvpro_lib.sh"
. "$(dirname "$0")/soap_lib.sh"

soap_setup postgres
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (1, 'one', '$S/e1', 0), (2, 'two', '$S/e2', 0)" >/dev/null
soap_config "$T/engine2.xml" 2
count() { q "SELECT count(*) FROM tasks WHERE id BETWEEN $1 AND $2 AND statusid IN ($3)"; }
# Every PDF of tasks FIRST..LAST in FOLDER has exactly one signature, or
# (with "or-none") none and the bytes of the original.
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

# --- two rows, three stations ---------------------------------------------------------
add_soap_tasks 1 60 1 "$S/e1"
add_soap_tasks 101 160 2 "$S/e2"
station_up a "$CFG" soapA
station_up b "$T/engine2.xml" soapB
station_up c "$CFG" soapC
for s in a b c; do say $s "select $sn"; done
for s in a b c; do say $s start; done
all_done() { [ "$(count 1 160 6)" = 120 ]; }
wait_for "${ZV_SOAP_WAIT:-900}" all_done
for s in a b c; do say $s stop; done
for s in a b c; do station_down $s; done
[ "$(count 1 160 '2, 4, 7')" = 0 ] || fail "tasks left: $(q 'SELECT id, statusid FROM tasks WHERE statusid <> 6')"
check_pdfs 1 60 "$S/e1"
check_pdfs 101 160 "$S/e2"

# --- twenty kills during 400 tasks ------------------------------------------------------
# Ten kills land while the station is inside a signing call, after a random
# number of documents of that run: the failure-injecting signing library
# holds every call (hold:DIR) until the test lets it go or kills the
# station. Ten more land at random moments of a run that signs at full
# speed, so that they meet the claims (the database's transaction and the
# journal) as often as the signing.
add_soap_tasks 201 600 1 "$S/k"
q "UPDATE engines SET spooldir = '$S/k' WHERE id = 1" >/dev/null
finished() { [ "$(count 201 600 '6, 7')" = 400 ]; }
lib=$T/inject
sign_inject_folder "$lib"
hold=$T/hold
mkdir -p "$hold"
station_wrapper=(env "ZV_SIGN_INJECT=hold:$hold" "LD_LIBRARY_PATH=$lib")
for ((kill = 1; kill <= 10; kill++)); do
  rm -f "$hold"/held-*
  station_up k "$CFG" soapK
  say k "select $sn"
  say k start
  let_go=$((RANDOM % 5))
  for ((call = 1; call <= let_go + 1; call++)); do
    held() { [ -e "$hold/held-$call" ] || finished; }
    wait_for 300 held
    if [ "$call" -le "$let_go" ]; then rm -f "$hold/held-$call"; fi
  done
  station_kill k
done
station_wrapper=()
inside=0
for ((kill = 1; kill <= 10; kill++)); do
  station_up k "$CFG" soapK
  say k "select $sn"
  say k start
  before=$(count 201 600 '6, 7')
  moved() { [ "$(count 201 600 '6, 7')" -gt "$before" ] || finished; }
  wait_for 300 moved
  sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
  finished || inside=$((inside + 1))
  station_kill k
done
# The kills came while tasks were still waiting: how many documents a run
# at full speed signs before its kill is up to the machine, so at least
# half of them.
[ "$inside" -ge 5 ] || fail "only $inside of the random kills came while tasks were waiting"
station_up k "$CFG" soapK
say k "select $sn"
say k start
wait_for 600 finished
say k stop
station_down k
[ "$(count 201 600 '2, 4')" = 0 ] || fail "tasks left: $(q 'SELECT id, statusid FROM tasks WHERE statusid IN (2, 4)')"
for ((i = 201; i <= 600; i++)); do
  if [ "$(q "SELECT statusid FROM tasks WHERE id = $i")" = 6 ]; then
    [ "$(signatures "$S/k/doc$i.pdf")" = 1 ] || fail "doc$i.pdf at 6 has $(signatures "$S/k/doc$i.pdf") signatures"
  fi
done
check_pdfs 201 600 "$S/k" or-none
echo ok
