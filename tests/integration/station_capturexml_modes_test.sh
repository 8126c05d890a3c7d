#!/usr/bin/env bash
# The release-file connector's own settings through zvtool station with
# real folders, the rolling log file and the recording view: stop after
# index ends the session after the first stored batch; review of the first
# and the last document with probability 0 (the sampling keyed by the
# script), PDFs shown in the internal viewer only with that setting; and
# document backup, which backs up the release file and its definition too.
set -euo pipefail
. "$(dirname "$0")/station_capturexml_lib.sh"
start_workspace station_capturexml_modes
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
cxml_config "$cfg"

# --- stop after index ----------------------------------------------------------
stop=$T/stop.xml
cp "$cfg" "$stop"
xml_set "$stop" "./kofax_xml/behaviour/stopafterindex" true
pdf_docs a1 b1
release_xml 'ID="A"' "$(doc_node a1 X)" >"$T/idx/a.xml"
release_xml 'ID="B"' "$(doc_node b1 X)" >"$T/idx/b.xml"
station_up "$stop"
await 60 '[ "$(log_count "$(msg 10105)")" -ge 1 ]'
sleep 2.5
send status
await 30 'grep -q "^status${tab}3\$" "$T/station.out"'
station_down
[ "$(log_count "$(msg 10105)")" -eq 1 ] || fail "10105: $(log_count "$(msg 10105)")"
[ -f "$T/idxout/a.xml" ] && signed "$T/docout/a1.pdf" || fail "the first batch not stored"
[ -f "$T/idx/b.xml" ] && [ -f "$T/docs/b1.pdf" ] || fail "the second release file did not wait"
[ "$(logged b.xml 10340)" -eq 0 ] || fail "the second batch started"
rm -f "$T/idx/b.xml"

# --- review of the first and the last document; internal viewer ----------------
review=$T/review.xml
cp "$cfg" "$review"
xml_set "$review" "./kofax_xml/review/reviewdocuments" true
xml_set "$review" "./kofax_xml/review/probability" 0
xml_set "$review" "./kofax_xml/review/checkeverybatch" true
xml_set "$review" "./kofax_xml/review/reviewfirst" true
xml_set "$review" "./kofax_xml/review/reviewlast" true
xml_set "$review" "./kofax_xml/review/useinternalpdfviewer" true
pdf_docs v1 v2 v3
release_xml 'ID="V"' "$(doc_node v1 X)$(doc_node v2 X)$(doc_node v3 X)" >"$T/idx/v.xml"
station_up "$review" --random-seed 4711
await 60 '[ -f "$T/idxout/v.xml" ]'
station_down
numbers 10119 | grep -qx "2 3" || fail "10119: $(numbers 10119)"
mapfile -t reviewed < <(sed -n "s/^view${tab}ReviewDocument \(\/[^ ]*\) V  3 \([0-9]\) \([01]*\)\$/\1 \2 \3/p" "$T/station.out")
[ "${reviewed[*]}" = "$T/docs/v1.pdf 0 101 $T/docs/v3.pdf 2 101" ] || fail "reviews: ${reviewed[*]}"
for v in v1 v2 v3; do signed "$T/docout/$v.pdf" || fail "$v.pdf not signed"; done

# --- internal viewer off, document backup on -----------------------------------
backup=$T/backup.xml
cp "$review" "$backup"
xml_set "$backup" "./kofax_xml/review/useinternalpdfviewer" false
xml_set "$backup" "./kofax_xml/review/reviewlast" false
xml_set "$backup" "./kofax_xml/behaviour/backupdoc" true
pdf_docs w1
release_xml 'ID="W"' "$(doc_node w1 X)" >"$T/idx/W.XML"
printf '<!ELEMENT x ANY>\r\n' >"$T/idx/w.dtd"
: >"$T/station.out"
station_up "$backup" --random-seed 4711
await 60 '[ -f "$T/idxout/W.XML" ]'
station_down
grep -q "^view${tab}ReviewDocument $T/docs/w1.pdf W  1 0 100\$" "$T/station.out" ||
  fail "review of w1.pdf: $(grep ReviewDocument "$T/station.out")"
[ -f "$T/docbak/W.XML" ] && [ -f "$T/docbak/w.dtd" ] && [ -f "$T/docbak/w1.pdf" ] ||
  fail "document backup folder: $(ls "$T/docbak")"
cmp -s "$T/docbak/W.XML" "$T/idxout/W.XML" || fail "the release file's backup differs"
[ -f "$T/idxout/w.dtd" ] && [ "$(files_in "$T/idx")" -eq 0 ] || fail "the definition did not follow: $(ls "$T/idx")"
[ "$(logged "$T/idx/W.XML" 10164)" -eq 1 ] && [ "$(logged "$T/idx/w.dtd" 10164)" -eq 1 ] ||
  fail "no 10164 for the release file and its definition"
echo "station_capturexml_modes: ok"
