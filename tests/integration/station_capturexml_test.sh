#!/usr/bin/env bash
# The release-file connector run by zvtool station with autostart on a
# store certificate, the default XPaths, real folders and the rolling log
# file: a release file with a document type definition beside it, a
# commented-out document and two documents (one with an empty class) is
# signed and stored, and the release file and its definition leave the
# index input folder for the index output folder; the batch's events carry
# module 20, named in the log file.
set -euo pipefail
. "$(dirname "$0")/station_capturexml_lib.sh"
start_workspace station_capturexml
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
cxml_config "$cfg"
pdf_docs c0 d1 d2
release_xml 'ID="Batch 7" Name="Rechnungen"' \
  "$(printf '<!--\r\n%s-->\r\n%s%s' "$(doc_node c0 Rechnung)" "$(doc_node d1 Rechnung)" "$(doc_node d2 '')")" \
  >"$T/idx/release.xml"
printf '<!ELEMENT kfx:XMLRELEASE ANY>\r\n' >"$T/idx/release.dtd"

station_up "$cfg"
await 120 '[ "$(logged release.xml 10227)" -eq 1 ]'
station_down

for d in d1 d2; do
  signed "$T/docout/$d.pdf" || fail "$d.pdf not signed: $(pdfsig "$T/docout/$d.pdf" 2>&1)"
  [ ! -e "$T/docs/$d.pdf" ] || fail "source $d.pdf stays"
done
cmp -s "$T/docs/c0.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "the commented-out document was touched"
[ ! -e "$T/docout/c0.pdf" ] || fail "the commented-out document was signed"
[ -f "$T/idxout/release.xml" ] && [ -f "$T/idxout/release.dtd" ] || fail "index output: $(ls "$T/idxout")"
[ "$(files_in "$T/idx")" -eq 0 ] || fail "left in the index input folder: $(ls "$T/idx")"
[ "$(files_in "$T/idxerr")" -eq 0 ] || fail "index error folder: $(ls "$T/idxerr")"

# The batch: its name is the batch class's ID, two documents.
log_text | grep -qxF "$(msg 10340 | sed 's/%s/Batch 7/; s/%d/2/')" || fail "no 10340 for Batch 7, 2"
numbers 10298 | grep -qx "2 2" || fail "10298: $(numbers 10298)"
module=$(msg 11027)
[ "$module" = "Capture XML-Module" ] || [ "$module" = "Capture XML Modul" ] || fail "name of module 20: $module"
for id in 10226 10227; do
  [ "$(modules_of release.xml "$id")" = "$module" ] || fail "module of $id in the log: $(modules_of release.xml "$id")"
  [ "$(viewed "$id" 20 release.xml)" -eq 1 ] || fail "the view has no $id with module 20"
done
for d in d1 d2; do
  [ "$(modules_of "$T/docs/$d.pdf" 10298)" = "$module" ] || fail "module of 10298 for $d"
done
echo "station_capturexml: ok"
