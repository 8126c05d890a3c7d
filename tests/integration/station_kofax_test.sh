#!/usr/bin/env bash
# The text index connector run by zvtool station with autostart on a store
# certificate, real folders and the rolling log file: an index file is
# split into spool files of its complete batches (glued lines, batch names
# differing in case, an empty field), an incomplete batch stays in the
# index file, and the complete batches are signed and stored.
set -euo pipefail
. "$(dirname "$0")/station_kofax_lib.sh"
start_workspace station_kofax
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kofax_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf
for d in a1 a2 b1 c1; do cp "$pdf" "$T/docs/$d.pdf"; done

a1=$(index_line Inv 1 14:03 BatchA 2 "$T/docs/a1.pdf")
a2=$(index_line Inv 2 14:03 batcha 2 "$T/docs/a2.pdf")
a2w=$(index_line Inv 2 14:03 BatchA 2 "$T/docs/a2.pdf")
b1=$(index_line Inv 3 "" BatchB 1 "$T/docs/b1.pdf")
c1=$(index_line Inv 4 14:05 BatchC 3 "$T/docs/c1.pdf")
printf '%s\r\n%s%s\n%s\n' "$a1" "$a2" "$b1" "$c1" >"$T/idx/index.txt"

station_up "$cfg"
await 60 '[ "$(logged index.txt 10180)" -eq 2 ]'
await 120 '[ "$(files_in "$T/idxout")" -eq 2 ]'
station_down

# The spool files, now in the index output folder, in written form.
mapfile -t spooled < <(cd "$T/idxout" && ls)
[ "${#spooled[@]}" -eq 2 ] || fail "spool files: ${spooled[*]}"
[[ ${spooled[0]} =~ ^Inv[0-9]{14}_0\.txt$ ]] || fail "first spool name ${spooled[0]}"
[ "${spooled[1]}" = "${spooled[0]%_0.txt}_1.txt" ] || fail "second spool name ${spooled[1]}"
[ "$(cat "$T/idxout/${spooled[0]}")" = "$(printf '%s\r\n%s\r' "$a1" "$a2w")" ] || fail "batch A: $(cat -A "$T/idxout/${spooled[0]}")"
[ "$(cat "$T/idxout/${spooled[1]}")" = "$(printf '%s\r' "$b1")" ] || fail "batch B: $(cat -A "$T/idxout/${spooled[1]}")"
[ "$(wc -l <"$T/idxbak/index.txt")" -eq 3 ] || fail "index backup: $(cat "$T/idxbak/index.txt")"
[ "$(cat "$T/idx/index.txt")" = "$(printf '%s\r' "$c1")" ] || fail "index file: $(cat -A "$T/idx/index.txt")"
[ "$(files_in "$T/spool")" -eq 0 ] || fail "spool folder not empty"

for d in a1 a2 b1; do
  [ ! -e "$T/docs/$d.pdf" ] || fail "source $d.pdf still there"
  pdfsig "$T/docout/$d.pdf" 2>&1 | grep -q "Signature Validation: Signature is Valid" ||
    fail "$d.pdf: $(pdfsig "$T/docout/$d.pdf" 2>&1)"
  [ -f "$T/docbak/$d.pdf" ] || fail "no backup of $d.pdf"
done
[ -f "$T/docs/c1.pdf" ] || fail "c1.pdf of the incomplete batch went"
[ "$(logged "${spooled[0]}" 10227)" -eq 1 ] || fail "batch A not stored: $(log_text | tail -n 30)"
[ "$(logged "${spooled[1]}" 10227)" -eq 1 ] || fail "batch B not stored"
echo "station_kofax: ok"
