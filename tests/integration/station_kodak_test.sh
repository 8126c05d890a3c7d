#!/usr/bin/env bash
# The Kodak Capture Pro connector run by zvtool station with autostart on a
# store certificate, real folders, the rolling log file and the recording
# view: a batch of two PDFs and a TIFF with backup on and review of the
# first and the last PDF is signed and stored below the batch's sub-folder,
# its index file moved to the output folder and its batch folder removed;
# a batch location with files in two sub-folders has every file signed.
set -euo pipefail
. "$(dirname "$0")/station_kodak_lib.sh"
start_workspace station_kodak
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kodak_config "$cfg"
xml_set "$cfg" "./kodak/review/reviewdocuments" true
xml_set "$cfg" "./kodak/review/probability" 0
xml_set "$cfg" "./kodak/review/checkeverybatch" true
printf 'review yes\n' >"$T/answers"

# --- two PDFs and a TIFF, backup and review of the first and last PDF ----------
kodak_batch "$T/in/B1" a.pdf b.tif c.pdf
cp "$T/in/B1/b.tif" "$T/b.orig"
kodak_index "$T/in/b1.xml" B1 "$T/in/B1"
cp "$T/in/b1.xml" "$T/b1.orig"
# --- files in two sub-folders ----------------------------------------------------
kodak_batch "$T/in/B2" one/x.pdf two/y.pdf two/deeper/z.pdf
kodak_index "$T/in/b2.xml" B2 "$T/in/B2"

station_up "$cfg" --answers "$T/answers"
await 120 '[ -f "$T/out/b1.xml" ] && [ -f "$T/out/b2.xml" ]'
station_down

[ "$(numbers 10119)" = "2 3"$'\n'"2 3" ] || fail "10119 of B1 and B2: $(numbers 10119)"
log_text | grep -F "$(msg 10120 | sed 's/%s.*//')B1 " | grep -qF " 66.67 " ||
  fail "10120 of B1: $(log_text | grep -F "$(msg 10120 | cut -c1-20)")"
mapfile -t reviewed < <(sed -n 's/^view\tReviewDocument \([^ ]*\) B1 .*/\1/p' "$T/station.out")
[ "${reviewed[*]}" = "$T/in/B1/a.pdf $T/in/B1/c.pdf" ] || fail "reviewed: ${reviewed[*]}"
grep -qF "ReviewDocument $T/in/B1/a.pdf B1 scan7 3 0 " "$T/station.out" || fail "review arguments: $(grep ReviewDocument "$T/station.out")"

for f in a.pdf c.pdf; do
  pdf_signed "$T/out/B1/$f"
  cmp -s "$T/bak/B1/$f" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "no backup of $f below bak/B1"
done
verify 0 "$T/b.xml" "$T/out/B1/b.tif"
[ "$(xmllint --xpath '//checkresult/text()' "$T/b.xml" | sort -u)" = SUCCESS ] || fail "b.tif: $(cat "$T/b.xml")"
cmp -s "$T/bak/B1/b.tif" "$T/b.orig" || fail "no backup of b.tif below bak/B1"
cmp -s "$T/bak/b1.xml" "$T/b1.orig" || fail "no backup of the index file at the top of bak"
cmp -s "$T/out/b1.xml" "$T/b1.orig" || fail "the index file in out is not the index file"
[ ! -e "$T/in/b1.xml" ] && [ ! -e "$T/in/B1" ] || fail "index file or batch folder of B1 stays"
[ "$(files_in "$T/err")" -eq 0 ] || fail "something in the error folder: $(find "$T/err")"
for id in 10119 10120 11015 10226 10227; do
  modules=$(events_module $id | sort -u)
  [ "$modules" = 17 ] || fail "events $id with modules: $modules"
done
[ "$(events_module 11015 | wc -l)" -eq 6 ] || fail "documents announced: $(events_module 11015 | wc -l)"

for f in one/x.pdf two/y.pdf two/deeper/z.pdf; do pdf_signed "$T/out/B2/$f"; done
[ ! -e "$T/in/B2" ] || fail "batch folder B2 stays: $(find "$T/in/B2")"
[ "$(numbers 10227)" = "3"$'\n'"3" ] || fail "10227: $(numbers 10227)"
[ "$(ls "$T/in")" = "" ] || fail "left in the input folder: $(ls "$T/in")"
echo "station_kodak: ok"
