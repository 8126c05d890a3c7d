#!/usr/bin/env bash
# The Kodak Capture Pro connector's batch outcomes through zvtool station
# with real folders and the rolling log file: a TIFF held open by a writer
# under strategy 1 (it alone goes to the error folder) and strategy 0 (the
# whole batch and its index file go there, what was signed and the output
# folder it made are removed), and a stop in the middle of a batch with two
# more index files listed (the batch rolled back, the others and the
# backup folder untouched).
set -euo pipefail
. "$(dirname "$0")/station_kodak_lib.sh"
start_workspace station_kodak_flow
trap 'exec 3>&- 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kodak_config "$cfg"
xml_set "$cfg" "./kodak/behaviour/backupdoc" false

# --- strategy 1: the held TIFF alone to err/S1/ -----------------------------------
lenient=$T/lenient.xml
cp "$cfg" "$lenient"
xml_set "$lenient" "./kodak/behaviour/errorstrategy" REJECT_DOCUMENT
kodak_batch "$T/in/S1" a.pdf b.tif c.pdf
kodak_index "$T/in/s1.xml" S1 "$T/in/S1"
exec 3>>"$T/in/S1/b.tif"
station_up "$lenient"
await 120 '[ -f "$T/out/s1.xml" ]'
station_down
exec 3>&-
pdf_signed "$T/out/S1/a.pdf"
pdf_signed "$T/out/S1/c.pdf"
[ -f "$T/err/S1/b.tif" ] && [ ! -e "$T/out/S1/b.tif" ] || fail "held b.tif not in err/S1 alone"
[ "$(logged "$T/in/S1/b.tif" 11009)" -eq 1 ] || fail "no 11009 for the held TIFF"
[ ! -e "$T/in/S1" ] && [ ! -e "$T/in/s1.xml" ] || fail "S1 left something in the input folder"

# --- strategy 0: all three and the index file to err/ ------------------------------
kodak_batch "$T/in/S0" a.pdf b.tif c.pdf
kodak_index "$T/in/s0.xml" S0 "$T/in/S0"
exec 3>>"$T/in/S0/b.tif"
station_up "$cfg"
await 120 '[ -f "$T/err/s0.xml" ]'
station_down
exec 3>&-
for f in a.pdf b.tif c.pdf; do [ -f "$T/err/S0/$f" ] || fail "$f not in err/S0"; done
cmp -s "$T/err/S0/a.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "err/S0/a.pdf is not the source"
[ ! -e "$T/out/S0" ] || fail "out/S0 stays: $(find "$T/out/S0")"
[ ! -e "$T/in/S0" ] && [ ! -e "$T/in/s0.xml" ] || fail "S0 left something in the input folder"
[ "$(numbers 10223)" = "3 1" ] || fail "10223: $(numbers 10223)"

# --- J4 keeps an earlier batch's outputs in a folder of the batch's name -------------
mkdir -p "$T/out/S2"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/out/S2/earlier.pdf"
kodak_batch "$T/in/S2" a.pdf b.tif
kodak_index "$T/in/s2.xml" S2 "$T/in/S2"
exec 3>>"$T/in/S2/b.tif"
station_up "$cfg"
await 120 '[ -f "$T/err/s2.xml" ]'
station_down
exec 3>&-
[ -f "$T/out/S2/earlier.pdf" ] || fail "an earlier batch's output went with the rejected S2"
[ ! -e "$T/out/S2/a.pdf" ] || fail "the rejected S2's output stays"

# --- stop during a batch, two more index files listed ------------------------------
xml_set "$cfg" "./kodak/behaviour/backupdoc" true
kodak_batch "$T/in/M1" m1.pdf m2.pdf m3.pdf
kodak_batch "$T/in/M2" n1.pdf
kodak_batch "$T/in/M3" o1.pdf
kodak_index "$T/in/m1.xml" M1 "$T/in/M1"
kodak_index "$T/in/m2.xml" M2 "$T/in/M2"
kodak_index "$T/in/m3.xml" M3 "$T/in/M3"
# Backup copies of an earlier run of M2 and M3, which no step of this one may
# touch.
mkdir -p "$T/bak/M2" "$T/bak/M3"
for f in M2/n1.pdf M3/o1.pdf m2.xml m3.xml; do printf 'earlier %s\n' "$f" >"$T/bak/$f"; done
( cd "$T" && find in bak -mindepth 1 -exec stat -c '%n %s %Y' {} + | grep -v -e '^in/M1' -e '^in/m1.xml' -e '^bak/M1' -e '^bak/m1.xml' | sort ) >"$T/before"
lib=$T/inject
sign_inject_folder "$lib"
ZV_SIGN_INJECT=delay:1500 LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/out/M1/m1.pdf" ]'
send stop
await 60 '[ "$(numbers 10225 | wc -l)" -ge 1 ]'
send quit
exec 7>&-
wait "$station_pid" || fail "station failed: $(cat "$T/station.err")"
station_pid=
( cd "$T" && find in bak -mindepth 1 -exec stat -c '%n %s %Y' {} + | grep -v -e '^in/M1' -e '^in/m1.xml' -e '^bak/M1' -e '^bak/m1.xml' | sort ) >"$T/after"
diff "$T/before" "$T/after" >&2 || fail "the stop touched other index files or backups"
[ "$(numbers 10225 | wc -l)" -eq 1 ] || fail "more than one rollback: $(numbers 10225)"
[ "$(log_count "$(msg 10340 | sed 's/%s.*//')M2")" -eq 0 ] || fail "M2 was read after the stop"
for f in m1 m2 m3; do
  cmp -s "$T/in/M1/$f.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "source $f.pdf changed at the stop"
  [ ! -e "$T/out/M1/$f.pdf" ] || fail "output $f.pdf stays after the rollback"
  [ ! -e "$T/bak/M1/$f.pdf" ] || fail "backup $f.pdf stays after the rollback"
done
[ -f "$T/in/m1.xml" ] && [ -f "$T/bak/m1.xml" ] || fail "index file or its backup of M1 went"
[ ! -e "$T/out/M1" ] || fail "out/M1 made by the rolled back batch stays"
echo "station_kodak_flow: ok"
