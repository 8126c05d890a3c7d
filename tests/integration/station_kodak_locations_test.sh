#!/usr/bin/env bash
# Batch locations that do not lie below the Kodak Capture Pro connector's
# document input folder, under both error strategies, through zvtool
# station: a folder elsewhere, a path leaving the input folder with "..",
# a sibling folder whose name begins with the input folder's, the input
# folder itself and a link to an outside folder. Each gives 11016 and ends
# the session; nothing is signed, moved or deleted anywhere, and the index
# file stays. A link inside a location's tree is no batch file: it is
# reported, neither it nor what it points to is touched, and the location
# stays.
set -euo pipefail
. "$(dirname "$0")/station_kodak_lib.sh"
start_workspace station_kodak_locations
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
kodak_config "$cfg"
kodak_batch "$T/other" o.pdf
kodak_batch "$T/other/b" ob.pdf
kodak_batch "$T/inbox/b" x.pdf
kodak_batch "$T/in/B1" y.pdf
ln -s "$T/other" "$T/in/link"
locations=(/srv/other/b "$T/in/../other" "$T/inbox/b" "$T/in" "$T/in/link")

# snapshot: every entry of the work folders with its kind, size and content.
snapshot() {
  (cd "$T" && find in out err bak other inbox -printf '%p %y %s\n' | sort &&
    find in out err bak other inbox -type f -exec md5sum {} + | sort)
}

for strategy in REJECT_BATCH REJECT_DOCUMENT; do
  xml_set "$cfg" "./kodak/behaviour/errorstrategy" "$strategy"
  station_up "$cfg"
  n=0
  for location in "${locations[@]}"; do
    kodak_index "$T/in/bad.xml" BAD "$location"
    before=$(snapshot)
    n=$((n + 1))
    [ "$n" -eq 1 ] || send start
    await 60 '[ "$(logged "$location" 11016)" -ge 1 ]'
    send status
    await 30 '[ "$(grep -c "^status${tab}3" "$T/station.out")" -ge '"$n"' ]'
    [ "$(snapshot)" = "$before" ] || fail "$strategy, $location: something changed"$'\n'"$(diff <(echo "$before") <(snapshot))"
    rm "$T/in/bad.xml"
  done
  station_down
  [ "$(log_count "$(msg 11015 | sed 's/%s.*//')")" -eq 0 ] || fail "$strategy: a document was announced"
  [ "$(files_in "$T/out")" -eq 0 ] && [ "$(files_in "$T/err")" -eq 0 ] && [ "$(files_in "$T/bak")" -eq 0 ] ||
    fail "$strategy: something was handed on"
  severities=$(grep -F "$(msg 11016 | sed 's/(%s.*//')" "$T/station.out" | cut -f2,3 | sort -u)
  [ "$severities" = "4${tab}17" ] || fail "$strategy: 11016 severity and module: $severities"
  rm -f "$T"/log/*
done
# --- a link to an outside file in the tree, strategy 1 ---------------------------
ln -s "$T/other/o.pdf" "$T/in/B1/z-link.pdf"
kodak_index "$T/in/b1.xml" B1 "$T/in/B1"
station_up "$cfg"
await 120 '[ -f "$T/out/b1.xml" ]'
station_down
pdf_signed "$T/out/B1/y.pdf"
[ "$(logged "$T/in/B1/z-link.pdf" 10165)" -eq 1 ] || fail "no 10165 for the link in the tree"
[ -L "$T/in/B1/z-link.pdf" ] && [ "$(readlink "$T/in/B1/z-link.pdf")" = "$T/other/o.pdf" ] || fail "the link was touched"
cmp -s "$T/other/o.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "the link's target was touched"
[ ! -e "$T/in/B1/y.pdf" ] || fail "y.pdf stays in the input folder"
[ "$(find "$T/out" "$T/err" -name 'z-link.pdf' -o -name 'o.pdf' | wc -l)" -eq 0 ] || fail "the link was handed on"
echo "station_kodak_locations: ok"
