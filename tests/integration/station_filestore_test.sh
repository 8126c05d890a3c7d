#!/usr/bin/env bash
# The file-system scanner run by zvtool station with autostart on a store
# certificate, real folders and the rolling log file: documents dropped
# into a running station's input tree come out signed in the mirrored
# output tree (pdfsig, openssl cms judge them), bad ones in the mirrored
# error tree, and nothing is lost when the error folder cannot take them.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
start_workspace station_filestore
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
scanner_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf

# --- 200 PDFs into a running station, in the top folder and nested ones -----
station_up "$cfg"
await 60 '[ "$(log_count "$(msg 10305)")" -ge 1 ]'
for n in $(seq 1 200); do
  case $((n % 4)) in
  0) dir=$T/in ;;
  1) dir=$T/in/sales ;;
  2) dir=$T/in/sales/2024 ;;
  3) dir=$T/in/hr/a/b ;;
  esac
  mkdir -p "$dir"
  cp "$pdf" "$T/stage.pdf"
  mv "$T/stage.pdf" "$dir/doc$n.pdf"
done
await 600 '[ "$(find "$T/out" -name "doc*.pdf" | wc -l)" -eq 200 ]'
await 30 '[ "$(files_in "$T/in")" -eq 0 ]'
for n in $(seq 1 200); do
  case $((n % 4)) in
  0) sub= ;;
  1) sub=sales/ ;;
  2) sub=sales/2024/ ;;
  3) sub=hr/a/b/ ;;
  esac
  [ -f "$T/out/${sub}doc$n.pdf" ] || fail "doc$n.pdf not at out/${sub}"
done
for f in "$T/out/doc4.pdf" "$T/out/sales/doc1.pdf" "$T/out/sales/2024/doc2.pdf" "$T/out/hr/a/b/doc3.pdf"; do
  pdfsig "$f" 2>&1 | grep -q "Signature Validation: Signature is Valid" || fail "$f: $(pdfsig "$f" 2>&1)"
done
[ "$(files_in "$T/error")" -eq 0 ] || fail "documents in error/: $(find "$T/error" -type f)"
[ -z "$(find "$T" -name '.running.*' -o -name '*.processing')" ] || fail "markers or temporaries left"
# The batch events carry the counts: as many announced as signed, none failed.
announced=$(numbers 10340 | awk '{ s += $1 } END { print s }')
signed=$(numbers 10128 | awk '{ s += $1 } END { print s }')
failed=$(numbers 10128 | awk '{ s += $2 } END { print s }')
embedded=$(numbers 10130 | awk '{ s += $1 } END { print s }')
[ "$announced" = 200 ] && [ "$signed" = 200 ] && [ "$failed" = 0 ] && [ "$embedded" = 200 ] ||
  fail "batch counts: announced $announced, signed $signed, failed $failed, embedded $embedded"
[ "$(numbers 10340 | wc -l)" = "$(numbers 10128 | wc -l)" ] || fail "batches announced and ended differ"

# --- bad input: an encrypted PDF and a text named .pdf go to error/<sub>/ -----
mkdir -p "$T/in/bad"
qpdf --encrypt secret secret 256 -- "$pdf" "$T/bad-enc.pdf"
mv "$T/bad-enc.pdf" "$T/in/bad/enc.pdf"
printf 'not a PDF at all\n' >"$T/in/bad/text.pdf"
await 60 '[ -f "$T/error/bad/enc.pdf" ] && [ -f "$T/error/bad/text.pdf" ]'
[ ! -e "$T/in/bad/enc.pdf" ] && [ ! -e "$T/in/bad/text.pdf" ] || fail "bad input left in in/"
[ -z "$(find "$T/out/bad" -type f 2>/dev/null)" ] || fail "bad input left output: $(find "$T/out/bad" -type f)"
[ "$(logged "$T/in/bad/enc.pdf" 10138)" = 1 ] || fail "not one 10138 naming enc.pdf"
[ "$(logged "$T/in/bad/text.pdf" 10138)" = 1 ] || fail "not one 10138 naming text.pdf"

# With the error folder replaced by a regular file they stay in in/.
rm -rf "$T/error"
printf 'in the way\n' >"$T/error"
qpdf --encrypt secret secret 256 -- "$pdf" "$T/bad-enc.pdf"
mv "$T/bad-enc.pdf" "$T/in/bad/enc2.pdf"
before=$(log_count "$(msg 10139)")
await 60 '[ "$(log_count "$(msg 10139)")" -gt "$before" ]'
[ -f "$T/in/bad/enc2.pdf" ] || fail "enc2.pdf lost when the error folder could not take it"
station_down
rm -f "$T/error"
mkdir -p "$T/error"
rm -rf "$T/in/bad"

# --- 1,200 files, batch size 500: batches of 501, 501, 198 --------------------
copying=$T/copy.xml
cp "$cfg" "$copying"
set_value "$copying" mapping binary COPY
mkdir -p "$T/in/many"
for n in $(seq 10000 11199); do printf '%s\n' "$n" >"$T/in/many/f$n.bin"; done
before=$(numbers 10340 | wc -l)
station_up "$copying"
await 300 '[ "$(files_in "$T/in/many")" = 0 ] && [ "$(numbers 10128 | wc -l)" -ge $((before + 3)) ]'
station_down
[ "$(numbers 10340 | tail -n +$((before + 1)) | tr '\n' ' ')" = "501 501 198 " ] ||
  fail "batches: $(numbers 10340 | tail -n +$((before + 1)) | tr '\n' ' ')"
[ "$(files_in "$T/out/many")" = 1200 ] || fail "not 1200 copies in out/many"

# --- batch size 0: one file per pass ------------------------------------------
set_value "$copying" filestoreengine batchsize 0
mkdir -p "$T/in/zero"
for n in 1 2 3; do printf '%s\n' "$n" >"$T/in/zero/z$n.bin"; done
before=$(numbers 10340 | wc -l)
station_up "$copying"
await 60 '[ "$(files_in "$T/in/zero")" = 0 ]'
station_down
[ "$(numbers 10340 | tail -n +$((before + 1)) | tr '\n' ' ')" = "1 1 1 " ] ||
  fail "batch size 0: $(numbers 10340 | tail -n +$((before + 1)) | tr '\n' ' ')"
echo ok
