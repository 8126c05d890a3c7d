#!/usr/bin/env bash
# zvtool station as engine row 1 of the web service connector's spool
# database (SQLite, or PostgreSQL with the argument "postgres"), judged by
# sqlite3/psql, pdfsig and qpdf: tasks signed in place with their reason and
# location, the engine's statuses through start, pause, resume, stop and
# quit; the e-mail proxy mode; bad input (an encrypted PDF, paths out of the
# spool folder or the spool roots, a missing file); missing spool roots and
# a missing engine row; the password in no output or trace.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
kind=${1:-sqlite}
start_workspace "station_soap_$kind"
. "$(dirname "$0")/zvpro_lib.sh"
. "$(dirname "$0")/soap_lib.sh"
tab=$'\t'
msg() { "$zvtool" msg "$1" | head -n 1; }
# A value of the document's signature dictionary, as UTF-8 text.
sig_value() {
  qpdf --json=2 --json-key=qpdf "$2" | python3 -c '
import json, sys
key = "/" + sys.argv[1]
for obj in json.load(sys.stdin)["qpdf"][1].values():
    value = obj.get("value") if isinstance(obj, dict) else None
    if isinstance(value, dict) and value.get("/Type") == "/Sig" and key in value:
        text = value[key]
        print(text[2:] if text.startswith("u:") else bytes.fromhex(text[2:]).decode("latin-1"))
' "$1"
}

printf '%s\n' 'log4j.rootLogger=TRACE, file' \
  'log4j.appender.file=org.apache.log4j.FileAppender' \
  "log4j.appender.file.File=$T/trace.log" \
  'log4j.appender.file.Append=true' \
  'log4j.appender.file.layout=org.apache.log4j.PatternLayout' \
  'log4j.appender.file.layout.ConversionPattern=%-5p %c - %m%n' >"$T/trace.properties"
export ZV_LOG4CXX_CONFIG="$T/trace.properties"

soap_setup "$kind"
E1=$S/e1
mkdir -p "$E1/sub"
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (1, 'Connector one', '$E1', 0)" >/dev/null
record_engine_statuses
if [ "$kind" = sqlite ]; then
  q "CREATE TABLE task_history (n INTEGER PRIMARY KEY, taskid INTEGER, statusid INTEGER);
     CREATE TRIGGER task_status AFTER UPDATE OF statusid ON tasks
     BEGIN INSERT INTO task_history (taskid, statusid) VALUES (NEW.id, NEW.statusid); END;"
  newline="char(10)"
else
  q "CREATE TABLE task_history (n SERIAL PRIMARY KEY, taskid BIGINT, statusid INTEGER);
     CREATE FUNCTION task_status() RETURNS trigger AS \$\$
     BEGIN INSERT INTO task_history (taskid, statusid) VALUES (NEW.id, NEW.statusid); RETURN NEW; END;
     \$\$ LANGUAGE plpgsql;
     CREATE TRIGGER task_status AFTER UPDATE OF statusid ON tasks FOR EACH ROW EXECUTE FUNCTION task_status();"
  newline="chr(10)"
fi >/dev/null

# --- the main path: reason and location from the row, else the configured ones
# id|local name|reason|location|reason expected|location expected
cases=(
  "1|doc1.pdf|Approved   |Berlin |Approved|Berlin"
  "2|doc2.pdf|||$configured_reason|$configured_location"
  "3|doc3.pdf|Geprüft für Müller|Köln|Geprüft für Müller|Köln"
  "4|sub/x.pdf|   |Hamburg|$configured_reason|Hamburg"
  "5|doc5.pdf|Line%NLForged|%NL|Line Forged|$configured_location"
)
joint="' || $newline || '"
for c in "${cases[@]}"; do
  IFS='|' read -r id local reason location _ _ <<<"$c"
  cp "$src/fuzz/seeds/pdf/one-page.pdf" "$E1/$local"
  sqlreason="'${reason//%NL/$joint}'"
  sqllocation="'${location//%NL/$joint}'"
  q "INSERT INTO tasks (id, localfilename, filename, reason, location, engineid, statusid)
     VALUES ($id, '$local', 'mail-$id.pdf', $sqlreason, $sqllocation, 1, 2)" >/dev/null
done
add_soap_tasks 6 20 1 "$E1"
main_done() { [ "$(q 'SELECT count(*) FROM tasks WHERE engineid = 1 AND statusid = 6')" = 20 ]; }
engine_status() { [ "$(q 'SELECT statusid FROM engines WHERE id = 1')" = "$1" ]; }

station_up main "$CFG" soap1
say main "select $sn"
say main start
wait_for "${ZV_SOAP_WAIT:-600}" main_done
say main pause
wait_for 30 engine_status 3
say main resume
wait_for 30 engine_status 2
say main stop
wait_for 30 engine_status 3
station_down main
engine_status 1 || fail "quit did not write status 1: $(q 'SELECT statusid FROM engines WHERE id = 1')"
history=$(q 'SELECT statusid FROM engine_history WHERE engineid = 1 ORDER BY n' | tr '\n' ' ')
[ "$history" = "3 2 3 2 3 1 " ] || fail "engine statuses: $history"
for ((i = 1; i <= 20; i++)); do
  steps=$(q "SELECT statusid FROM task_history WHERE taskid = $i ORDER BY n" | tr '\n' ' ')
  [ "$steps" = "4 6 " ] || fail "task $i went through: $steps"
done
out=$(station_out main)
grep -qF "Connector one" <<<"$out" || fail "no 10091 with the engine row's name: $out"
for c in "${cases[@]}"; do
  IFS='|' read -r id local _ _ reason location <<<"$c"
  file=$E1/$local
  [ "$(signatures "$file")" = 1 ] || fail "$local not signed once"
  pdfsig "$file" 2>&1 | grep -q "Signature is Valid" || fail "$local: $(pdfsig "$file" 2>&1)"
  [ "$(sig_value Reason "$file")" = "$reason" ] || fail "$local: reason '$(sig_value Reason "$file")', not '$reason'"
  [ "$(sig_value Location "$file")" = "$location" ] ||
    fail "$local: location '$(sig_value Location "$file")', not '$location'"
done
text=$(msg 10244)
text=${text/\%s/sub/x.pdf}
grep -qF "event${tab}0${tab}1${tab}mail-4.pdf${tab}${text/\%d/4}" <<<"$out" || fail "no 10244 for task 4: $out"
for ((i = 6; i <= 20; i++)); do
  [ "$(signatures "$E1/doc$i.pdf")" = 1 ] || fail "doc$i.pdf not signed once"
done
[ ! -e "$E1/x.pdf" ] || fail "sub/x.pdf was not signed in place"

# --- mode 3 runs the same engine ---------------------------------------------------
soap_config "$T/smtp.xml" 1 SMTP
add_soap_tasks 31 32 1 "$E1"
smtp_done() { [ "$(q 'SELECT count(*) FROM tasks WHERE id IN (31, 32) AND statusid = 6')" = 2 ]; }
station_up smtp "$T/smtp.xml" soap1
say smtp "select $sn"
say smtp start
wait_for 120 smtp_done
say smtp stop
station_down smtp
for i in 31 32; do
  [ "$(signatures "$E1/doc$i.pdf")" = 1 ] || fail "mode 3: doc$i.pdf not signed once"
done
grep -qF "$(msg 10091 | sed 's/%s.*//')Connector one" "$T/smtp.out" || fail "mode 3 did not run the connector"
created=$(msg 10132)
grep -qF "${created/\%s/$(msg 10325)}" "$T/smtp.out" || fail "mode 3 not under the name 10325: $(cat "$T/smtp.out")"

# --- what a killed station left in its journal ------------------------------------------
# 401: claimed, its signed result replaced the file, and the service set the
# task back to 2; 402: claimed, killed before the result took the file's
# place; 403: recorded but killed before the claim, while another station
# took the task; 404: the outcome decided, the update not done.
add_soap_tasks 401 404 1 "$E1"
sha() { sha256sum "$1" | cut -d' ' -f1 | tr a-f A-F; }
hexpath() { printf %s "$(realpath "$1")" | od -An -tx1 | tr -d ' \n'; }
cp "$E1/doc1.pdf" "$E1/doc401.pdf"
# The temporary the killed process (station soap1, a process id no longer
# running) left, and one of another station, which stays.
( : ) & dead=$!; wait "$dead"
cp "$E1/doc402.pdf" "$E1/doc402.pdf.soap1-$dead.processing"
cp "$E1/doc402.pdf" "$E1/doc402.pdf.soap2-$dead.processing"
cp "$E1/doc403.pdf" "$T/doc403.orig"
cp "$E1/doc404.pdf" "$T/doc404.orig"
q "UPDATE tasks SET statusid = 4 WHERE id IN (402, 403, 404)" >/dev/null
journal=$XDG_STATE_HOME/halvorn/zorvalis/soap1.journal
{
  printf 'B 401 %s %s\nC 401\nR 401 %s\n' "$(sha "$src/fuzz/seeds/pdf/one-page.pdf")" "$(hexpath "$E1/doc401.pdf")" \
    "$(sha "$E1/doc401.pdf")"
  printf 'B 402 %s %s\nC 402\n' "$(sha "$E1/doc402.pdf")" "$(hexpath "$E1/doc402.pdf")"
  printf 'B 403 %s %s\n' "$(sha "$E1/doc403.pdf")" "$(hexpath "$E1/doc403.pdf")"
  printf 'B 404 %s %s\nC 404\nS 404 7\n' "$(sha "$E1/doc404.pdf")" "$(hexpath "$E1/doc404.pdf")"
} >>"$journal"
settled() { [ "$(q 'SELECT statusid FROM tasks WHERE id BETWEEN 401 AND 404 ORDER BY id' | tr '\n' ' ')" = "6 6 4 7 " ]; }
station_up settle "$CFG" soap1
say settle "select $sn"
say settle start
wait_for 120 settled
sleep 5
say settle stop
station_down settle
settled || fail "settled as: $(q 'SELECT statusid FROM tasks WHERE id BETWEEN 401 AND 404 ORDER BY id' | tr '\n' ' ')"
[ "$(signatures "$E1/doc401.pdf")" = 1 ] || fail "task 401 was signed again"
[ "$(signatures "$E1/doc402.pdf")" = 1 ] || fail "task 402 not signed once"
[ ! -e "$E1/doc402.pdf.soap1-$dead.processing" ] || fail "the temporary file of task 402 was left"
[ -e "$E1/doc402.pdf.soap2-$dead.processing" ] || fail "the temporary file of another station was removed"
rm "$E1/doc402.pdf.soap2-$dead.processing"
cmp -s "$E1/doc403.pdf" "$T/doc403.orig" || fail "task 403 of another station was signed"
cmp -s "$E1/doc404.pdf" "$T/doc404.orig" || fail "task 404 was signed"

# --- bad input -----------------------------------------------------------------------
mkdir -p "$T/outside" "$S/other"
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$E1/locked.pdf"
cp "$E1/locked.pdf" "$T/locked.orig"
for f in out.pdf target.pdf orig.pdf; do cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/outside/$f"; done
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$S/x.pdf"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$S/other/y.pdf"
ln -s "$T/outside/target.pdf" "$E1/link.pdf"
ln -s "$T/outside" "$E1/sub/out"
# Engine row 2 names a spool folder outside the roots; row 3 a folder below
# them whose documents link out.
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (2, 'Outside', '$T/outside', 0)" >/dev/null
# id|engine|local name|file refused (as announced)
bad=(
  "101|1|locked.pdf|"
  "102|1|../x.pdf|../x.pdf"
  "103|1|link.pdf|link.pdf"
  "104|1|sub/out/target.pdf|sub/out/target.pdf"
  "105|1|missing.pdf|missing.pdf"
  "106|1|../other/y.pdf|../other/y.pdf"
  "107|2|out.pdf|out.pdf"
)
for c in "${bad[@]}"; do
  IFS='|' read -r id engine local _ <<<"$c"
  q "INSERT INTO tasks (id, localfilename, filename, reason, location, engineid, statusid)
     VALUES ($id, '$local', 'bad-$id', '', '', $engine, 2)" >/dev/null
done
soap_config "$T/engine2.xml" 2
bad_done() { [ "$(q 'SELECT count(*) FROM tasks WHERE id BETWEEN 101 AND 106 AND statusid = 7')" = 6 ]; }
station_up bad "$CFG" soap1
say bad "select $sn"
say bad start
wait_for 120 bad_done
say bad stop
station_down bad
bad2_done() { [ "$(status_of 107)" = 7 ]; }
station_up bad2 "$T/engine2.xml" soap2
say bad2 "select $sn"
say bad2 start
wait_for 120 bad2_done
say bad2 stop
station_down bad2
out=$(cat "$T/bad.out" "$T/bad2.out")
cmp -s "$E1/locked.pdf" "$T/locked.orig" || fail "the refused encrypted PDF changed"
for f in out.pdf target.pdf; do
  cmp -s "$T/outside/$f" "$T/outside/orig.pdf" || fail "a file outside the spool folder changed: $f"
done
for f in "$S/x.pdf" "$S/other/y.pdf"; do
  [ "$(signatures "$f")" = 0 ] || fail "$f outside the spool folder was signed"
done
for c in "${bad[@]}"; do
  IFS='|' read -r id _ _ refused <<<"$c"
  [ -z "$refused" ] || grep -qF "event${tab}3${tab}1${tab}$refused${tab}$(msg 10165)" <<<"$out" ||
    fail "no 10165 for $refused: $out"
done

# --- no spool roots, no engine row ----------------------------------------------
add_soap_tasks 301 301 1 "$E1"
soap_config "$T/engine99.xml" 99
out=$(printf 'select %s\nstart\nstatus\nquit\n' "$sn" |
  timeout 120 "$zvtool" station --config "$T/engine99.xml" --readers "$readers" --id soap99)
grep -qF "event${tab}4${tab}8${tab}${tab}$(msg 10089)" <<<"$out" || fail "no fatal 10089: $out"
grep -qF "event${tab}3${tab}4${tab}${tab}$(msg 10321)" <<<"$out" || fail "no 10321: $out"
grep -qxF "result${tab}start${tab}3" <<<"$out" || fail "the start without engine row did not fail: $out"
cp "$ZV_INSTALLATION_CONF" "$T/installation.keep"
: >"$ZV_INSTALLATION_CONF"
out=$(printf 'select %s\nstart\nstatus\nquit\n' "$sn" |
  timeout 120 "$zvtool" station --config "$CFG" --readers "$readers" --id soap1)
grep -qF "event${tab}3${tab}4${tab}SpoolRoots${tab}$(msg 10094)" <<<"$out" || fail "no 10094 naming SpoolRoots: $out"
grep -qxF "result${tab}start${tab}3" <<<"$out" || fail "the start without spool roots did not fail: $out"
[ "$(status_of 301)" = 2 ] || fail "task 301 was touched"
[ "$(signatures "$E1/doc301.pdf")" = 0 ] || fail "task 301 was signed"
cp "$T/installation.keep" "$ZV_INSTALLATION_CONF"

# --- the password -------------------------------------------------------------------
[ -s "$T/trace.log" ] || fail "nothing was traced"
for f in "$T"/*.out "$T"/*.err "$T/trace.log" $(find "$T/data" -type f 2>/dev/null); do
  if grep -qF "$dbpassword" "$f"; then fail "the password reached $f"; fi
done
echo ok
