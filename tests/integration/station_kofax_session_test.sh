#!/usr/bin/env bash
# The text index connector under the station's session commands, with real
# folders and the rolling log file: an index file of the same name written
# again right after its first pass (both passes within one second) gives
# two spool files of distinct names and each batch is signed once; a pause
# in the middle of a batch holds it after the document in hand and a resume
# stores it; a stop rolls it back and a start in the same station stores it.
set -euo pipefail
. "$(dirname "$0")/station_kofax_lib.sh"
start_workspace station_kofax_session
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kofax_config "$cfg"
# The index folder is read without a pause between passes.
xml_set "$cfg" "./kofax/behaviour/idxpriority" 0
pdf=$src/fuzz/seeds/pdf/one-page.pdf
doc() { cp "$pdf" "$T/docs/$1"; }
valid() { pdfsig "$1" 2>&1 | grep -q "Signature Validation: Signature is Valid" || fail "$1: $(pdfsig "$1" 2>&1)"; }
result_of() { grep -c "^result${tab}$1${tab}0$" "$T/station.out" || true; }

# --- the same index file twice in one second -----------------------------------
doc r1.pdf
doc r2.pdf
printf '%s\r\n' "$(index_line Inv 1 t R1 1 "$T/docs/r1.pdf")" >"$T/stage1"
printf '%s\r\n' "$(index_line Inv 2 t R2 1 "$T/docs/r2.pdf")" >"$T/stage2"
station_up "$cfg"
await 60 '{ send status; sleep 0.3; grep -qx "status${tab}1" "$T/station.out"; }'
# Written at the start of a second, so that both passes fall into it.
while [ "$(date +%N | cut -c1)" != 0 ]; do sleep 0.02; done
mv "$T/stage1" "$T/idx/index.txt"
while [ -e "$T/idx/index.txt" ]; do sleep 0.005; done
mv "$T/stage2" "$T/idx/index.txt"
await 120 '[ "$(files_in "$T/idxout")" -eq 2 ]'
mapfile -t spooled < <(cd "$T/idxout" && ls)
[ "${spooled[0]}" != "${spooled[1]}" ] || fail "one spool name twice"
for f in "${spooled[@]}"; do [[ $f =~ ^Inv[0-9]{14}_[0-9]+\.txt$ ]] || fail "spool name $f"; done
if [ "${spooled[0]%_*}" = "${spooled[1]%_*}" ]; then
  # One second: the second pass takes the next counter.
  [ "${spooled[0]##*_}" = 0.txt ] && [ "${spooled[1]##*_}" = 1.txt ] || fail "counters: ${spooled[*]}"
else
  echo "note: the two passes fell into different seconds (${spooled[*]})"
fi
[ "$(logged index.txt 10180)" -eq 2 ] || fail "10180 not twice"
for n in 1 2; do
  [ "$(logged "$T/docs/r$n.pdf" 10298)" -eq 1 ] || fail "r$n.pdf not signed exactly once"
  valid "$T/docout/r$n.pdf"
  [ ! -e "$T/docs/r$n.pdf" ] || fail "source r$n.pdf stays"
done
[ "$(wc -l <"$T/idxbak/index.txt")" -eq 2 ] || fail "index backup: $(cat "$T/idxbak/index.txt")"
[ "$(files_in "$T/idx")" -eq 0 ] || fail "left in the index folder: $(ls "$T/idx")"
[ "$(files_in "$T/idxerr")" -eq 0 ] || fail "a batch was rejected"

# --- pause in the middle of a batch, then resume ------------------------------
station_down
lib=$T/inject
sign_inject_folder "$lib"
for n in 1 2 3 4; do doc "p$n.pdf"; done
for n in 1 2 3 4; do printf '%s\r\n' "$(index_line Inv "p$n" t PAUSE 4 "$T/docs/p$n.pdf")"; done >"$T/idx/pause.txt"
ZV_SIGN_INJECT=delay:1500 LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/docout/p1.pdf" ]'
send pause
# The document in hand is finished; then nothing moves.
sleep 4
held=$(find "$T/docout" -name 'p*.pdf' | wc -l)
sleep 3
[ "$(find "$T/docout" -name 'p*.pdf' | wc -l)" -eq "$held" ] || fail "signing went on while paused"
[ "$held" -lt 4 ] || fail "the pause came too late to show anything"
[ "$(numbers 10296 | wc -l)" -eq 0 ] || fail "the pause rolled the batch back"
[ "$(find "$T/spool" -name 'Inv*.txt' | wc -l)" -eq 1 ] || fail "the spool file of PAUSE moved: $(ls "$T/spool")"
send resume
await 120 '[ "$(files_in "$T/idxout")" -eq 3 ]'
for n in 1 2 3 4; do
  valid "$T/docout/p$n.pdf"
  [ ! -e "$T/docs/p$n.pdf" ] || fail "source p$n.pdf stays"
  [ "$(logged "$T/docs/p$n.pdf" 10298)" -eq 1 ] || fail "p$n.pdf not announced once"
done
[ "$(files_in "$T/docerr")" -eq 0 ] || fail "the pause failed documents: $(ls "$T/docerr")"

# --- stop in the middle of a batch, then start in the same station -------------
for n in 1 2 3; do doc "s$n.pdf"; done
for n in 1 2 3; do printf '%s\r\n' "$(index_line Inv "s$n" t STOP 3 "$T/docs/s$n.pdf")"; done >"$T/idx/stop.txt"
await 60 '[ -f "$T/docout/s1.pdf" ]'
send stop
await 60 '[ "$(numbers 10225 | wc -l)" -ge 1 ]'
numbers 10296 | grep -Eqx '[12] 3' || fail "10296 of STOP: $(numbers 10296)"
for n in 1 2 3; do
  [ -f "$T/docs/s$n.pdf" ] || fail "source s$n.pdf went at the stop"
  [ ! -e "$T/docout/s$n.pdf" ] || fail "output s$n.pdf stays after the rollback"
done
send start
await 120 '[ "$(files_in "$T/idxout")" -eq 4 ]'
[ "$(result_of start)" -ge 1 ] || fail "start refused: $(grep result "$T/station.out")"
for n in 1 2 3; do
  valid "$T/docout/s$n.pdf"
  [ ! -e "$T/docs/s$n.pdf" ] || fail "source s$n.pdf stays after the second start"
done
[ "$(files_in "$T/spool")" -eq 0 ] || fail "spool folder not empty"
station_down
echo "station_kofax_session: ok"
