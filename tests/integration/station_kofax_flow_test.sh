#!/usr/bin/env bash
# The text index connector's batch outcomes through zvtool station with real
# folders and the rolling log file: strategy 0 with a missing document,
# strategy 1 with a document that cannot be signed (an encrypted PDF), a
# stop in the middle of a batch (signing slowed by the injecting library)
# and a batch stored at the next start, and bad input: document paths out of
# the document folder (also through a link), a batch class "../x", and a
# hand-dropped spool file with an invalid first line under review.
set -euo pipefail
. "$(dirname "$0")/station_kofax_lib.sh"
start_workspace station_kofax_flow
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kofax_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf
doc() { cp "$pdf" "$T/docs/$1"; }

# --- strategy 0, second of three missing; bad paths; batch class ../x ---------
# s1.bin gets a detached signature: its .p7s goes with the reject.
head -c 2000 /dev/urandom >"$T/docs/s1.bin"
doc s3.pdf
mkdir -p "$T/outside"
cp "$pdf" "$T/outside/o.pdf"
cp "$pdf" "$T/outside/p.pdf"
ln -s "$T/outside/p.pdf" "$T/docs/link.pdf"
doc x1.pdf
{
  printf '%s\r\n' "$(index_line Inv 1 t S0 3 "$T/docs/s1.bin")"
  printf '%s\r\n' "$(index_line Inv 2 t S0 3 "$T/docs/s2.pdf")"
  printf '%s\r\n' "$(index_line Inv 3 t S0 3 "$T/docs/s3.pdf")"
  printf '%s\r\n' "$(index_line Inv 4 t BAD 1 "$T/outside/o.pdf")"
  printf '%s\r\n' "$(index_line Inv 5 t LINK 1 "$T/docs/link.pdf")"
  printf '%s\r\n' "$(index_line ../x 6 t CLS 1 "$T/docs/x1.pdf")"
} >"$T/idx/index.txt"
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxerr")" -eq 3 ] && [ "$(files_in "$T/idxout")" -eq 1 ]'
station_down

[ "$(logged "$T/docs/s2.pdf" 10191)" -eq 1 ] || fail "no 10191 for the missing document"
[ "$(logged "$T/docs/s2.pdf" 10247)" -eq 1 ] || fail "no 10247 for the missing document"
[ ! -e "$T/docout/s1.bin.p7s" ] && [ ! -e "$T/docout/s1.bin" ] || fail "s1's signature of the rejected batch stays"
[ -f "$T/docerr/s1.bin" ] && [ -f "$T/docerr/s3.pdf" ] || fail "sources of the rejected batch not in the error folder"
[ ! -e "$T/docs/s1.bin" ] && [ ! -e "$T/docs/s3.pdf" ] || fail "sources of the rejected batch stay"
numbers 10223 | grep -qx "3 1" || fail "10223 of S0: $(numbers 10223)"

[ "$(logged "$T/outside/o.pdf" 10165)" -eq 1 ] || fail "no 10165 for a path outside"
[ "$(logged "$T/docs/link.pdf" 10165)" -eq 1 ] || fail "no 10165 for a link out"
cmp -s "$T/outside/o.pdf" "$pdf" && cmp -s "$T/outside/p.pdf" "$pdf" || fail "an outside file was touched"
[ -L "$T/docs/link.pdf" ] || fail "the link was moved"
[ "$(find "$T/docerr" "$T/docout" -name 'o.pdf' -o -name 'p.pdf' -o -name 'link.pdf' | wc -l)" -eq 0 ] ||
  fail "an outside document was handed on"

mapfile -t cls < <(cd "$T/idxout" && ls)
[[ ${cls[0]} =~ ^_\._x[0-9]{14}_[0-9]+\.txt$ ]] || fail "spool name of class ../x: ${cls[*]}"
[ "$(find "$T" -maxdepth 1 -name 'x*' | wc -l)" -eq 0 ] || fail "a spool file left the spool folder"
pdfsig "$T/docout/x1.pdf" 2>&1 | grep -q "Signature is Valid" || fail "x1.pdf not signed"

# --- hand-dropped spool file, invalid first line, review on: rejected ---------
review=$T/review.xml
cp "$cfg" "$review"
xml_set "$review" "./kofax/review/reviewdocuments" true
xml_set "$review" "./kofax/review/probability" 100
printf 'review yes\n' >"$T/answers"
doc h1.pdf
printf 'no entry here\r\n%s\r\n' "$(index_line Inv 7 t HAND 2 "$T/docs/h1.pdf")" >"$T/spool/hand.txt"
# An earlier batch of that name lies in the index error folder already.
printf 'earlier\r\n' >"$T/idxerr/hand.txt"
station_up "$review" --answers "$T/answers"
await 60 '[ -f "$T/idxerr/hand_1.txt" ]'
station_down
[ -f "$T/docerr/h1.pdf" ] || fail "h1.pdf of the rejected hand-dropped batch not in the error folder"
[ "$(cat "$T/idxerr/hand.txt")" = "$(printf 'earlier\r')" ] || fail "the earlier hand.txt was replaced"
[ ! -e "$T/spool/hand.txt" ] || fail "hand.txt stays in the spool folder"
[ "$(logged hand.txt 10340)" -eq 1 ] || fail "the batch of hand.txt ran $(logged hand.txt 10340) times"

# --- strategy 1: one of three cannot be signed (encrypted PDF) ------------------
lenient=$T/lenient.xml
cp "$cfg" "$lenient"
xml_set "$lenient" "./kofax/behaviour/errorstrategy" REJECT_DOCUMENT
doc e1.pdf
qpdf --encrypt user owner 256 -- "$pdf" "$T/docs/e2.pdf"
doc e3.pdf
for n in 1 2 3; do printf '%s\r\n' "$(index_line Inv "e$n" t S1 3 "$T/docs/e$n.pdf")"; done >"$T/idx/lenient.txt"
before=$(files_in "$T/idxout")
station_up "$lenient"
await 120 '[ "$(files_in "$T/idxout")" -gt '"$before"' ]'
station_down
for n in 1 3; do
  pdfsig "$T/docout/e$n.pdf" 2>&1 | grep -q "Signature is Valid" || fail "e$n.pdf not signed"
  [ ! -e "$T/docs/e$n.pdf" ] || fail "source e$n.pdf stays"
done
[ -f "$T/docerr/e2.pdf" ] && [ ! -e "$T/docs/e2.pdf" ] || fail "the failed e2.pdf not in the error folder"
[ ! -e "$T/docout/e2.pdf" ] || fail "an output of the failed e2.pdf stays"
[ "$(logged "$T/docs/e2.pdf" 10247)" -eq 0 ] || fail "strategy 1 rejected the batch at e2.pdf"
[ "$(log_text | grep -cxF "$(msg 10227 | sed 's/%s/S1/; s/%d/3/')")" -eq 1 ] || fail "batch S1 not stored once"

# --- stop in the middle of a batch, then a new start stores it -----------------
lib=$T/inject
sign_inject_folder "$lib"
# m1.bin gets a detached signature, m2.pdf and m3.pdf embedded ones.
head -c 2000 /dev/urandom >"$T/docs/m1.bin"
for n in 2 3; do doc "m$n.pdf"; done
for m in m1.bin m2.pdf m3.pdf; do printf '%s\r\n' "$(index_line Inv "$m" t MID 3 "$T/docs/$m")"; done >"$T/idx/mid.txt"
ZV_SIGN_INJECT=delay:1500 LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/docout/m1.bin.p7s" ]'
send stop
await 60 '[ "$(numbers 10225 | wc -l)" -ge 1 ]'
send quit
exec 7>&-
wait "$station_pid" || fail "station failed: $(cat "$T/station.err")"
station_pid=
[ "$(numbers 10296 | wc -l)" -eq 1 ] || fail "no 10296"
[ "$(log_text | grep -cF "$(msg 10224 | sed 's/%s.*//')MID")" -eq 1 ] || fail "no 10224 for MID"
for m in m1.bin m2.pdf m3.pdf; do
  [ -f "$T/docs/$m" ] || fail "source $m went at the stop"
  [ ! -e "$T/docout/$m" ] || fail "output $m stays after the rollback"
  [ ! -e "$T/docbak/$m" ] || fail "backup $m stays after the rollback"
done
[ ! -e "$T/docout/m1.bin.p7s" ] || fail "the signature of m1.bin stays after the rollback"
[ "$(find "$T/spool" -name 'Inv*.txt' | wc -l)" -eq 1 ] || fail "the spool file of MID is not kept: $(ls "$T/spool")"
station_up "$cfg"
await 120 '[ -f "$T/docout/m3.pdf" ] && [ "$(find "$T/spool" -name "*.txt" | wc -l)" -eq 0 ]'
station_down
for m in m1.bin m2.pdf m3.pdf; do [ ! -e "$T/docs/$m" ] || fail "$m stays after the second start"; done
[ -f "$T/docout/m1.bin" ] && [ -f "$T/docout/m1.bin.p7s" ] || fail "m1.bin not beside its signature"
echo "station_kofax_flow: ok"
