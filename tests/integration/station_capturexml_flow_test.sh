#!/usr/bin/env bash
# The release-file connector's batch outcomes and bad release files through
# zvtool station with real folders and the rolling log file: strategy 0
# with the second of two documents missing; release files that cannot be
# read (a document without DOCID, a DOCID out of the document folder, the
# same name twice), one without documents, one whose comment never ends
# and one whose batch class has no ID; and an index output folder that
# cannot take the release file.
set -euo pipefail
. "$(dirname "$0")/station_capturexml_lib.sh"
start_workspace station_capturexml_flow
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
cxml_config "$cfg"
invalid="Ungültige Indexdatei!"

# --- strategy 0 and bad release files, one listing -----------------------------
pdf_docs s1 b1 n1
release_xml 'ID="S0"' "$(doc_node s1 A)$(doc_node s2 A)" >"$T/idx/s.xml"
printf '<!ELEMENT x ANY>\r\n' >"$T/idx/s.dtd"
release_xml 'ID="BAD"' "$(doc_node b1 A)$(printf '      <kfx:DOCUMENT DOCUMENTCLASSNAME="A">\r\n      </kfx:DOCUMENT>\r\n')" \
  >"$T/idx/bad1.xml"
release_xml 'ID="OUT"' "$(doc_node ../../x A)" >"$T/idx/bad2.xml"
release_xml 'ID="NONE"' "" >"$T/idx/nodoc.xml"
release_xml 'Name="no id"' "$(doc_node n1 A)" >"$T/idx/noid.xml"
{ printf '<!-- never ended\r\n'; release_xml 'ID="C"' "$(doc_node b1 A)"; } >"$T/idx/open.xml"

station_up "$cfg"
await 120 '[ -f "$T/idxerr/s.xml" ] && [ -f "$T/idxerr/bad2.xml" ] && [ "$(logged noid.xml 10227)" -eq 1 ]'
# The same name again: a second file in the error folder.
release_xml 'ID="BAD"' "$(printf '      <kfx:DOCUMENT>\r\n      </kfx:DOCUMENT>\r\n')" >"$T/idx/bad1.xml"
await 60 '[ -f "$T/idxerr/bad1_1.xml" ]'
sleep 2.5
station_down

# Strategy 0: the first document's output removed, its source in the error
# folder; release file and definition in the index error folder.
[ ! -e "$T/docout/s1.pdf" ] || fail "s1's output of the rejected batch stays"
[ -f "$T/docerr/s1.pdf" ] && [ ! -e "$T/docs/s1.pdf" ] || fail "s1.pdf not moved to the error folder"
[ "$(logged "$T/docs/s2.pdf" 10191)" -eq 1 ] || fail "no 10191 for the missing s2.pdf"
[ -f "$T/idxerr/s.dtd" ] && [ ! -e "$T/idx/s.dtd" ] || fail "the definition did not follow its release file"
[ "$(viewed 10222 20 s.xml)" -eq 1 ] && [ "$(viewed 10223 20 s.xml)" -eq 1 ] || fail "10222/10223 with module 20"
numbers 10223 | grep -qx "2 1" || fail "10223: $(numbers 10223)"

# Unreadable release files: one event each, in the error folder, nothing of
# them signed or touched.
[ -f "$T/idxerr/bad1.xml" ] && [ -f "$T/idxerr/bad1_1.xml" ] || fail "index error folder: $(ls "$T/idxerr")"
[ "$(grep -c "^event${tab}3${tab}20${tab}bad1.xml${tab}${invalid}\$" "$T/station.out")" -eq 2 ] ||
  fail "events for bad1.xml: $(grep bad1 "$T/station.out")"
[ "$(grep -c "^event${tab}3${tab}20${tab}bad2.xml${tab}${invalid}\$" "$T/station.out")" -eq 1 ] ||
  fail "events for bad2.xml"
[ "$(log_count "$invalid")" -eq 3 ] || fail "logged invalid files: $(log_count "$invalid")"
cmp -s "$T/docs/b1.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "b1.pdf of an unreadable release file touched"
[ ! -e "$T/docout/b1.pdf" ] && [ ! -e "$T/docerr/b1.pdf" ] || fail "b1.pdf handed on"
[ "$(logged bad1.xml 10340)" -eq 0 ] && [ "$(logged bad2.xml 10340)" -eq 0 ] || fail "an unreadable batch started"

# No document, or a comment without end: the file stays, no event.
[ -f "$T/idx/nodoc.xml" ] && [ -f "$T/idx/open.xml" ] || fail "a release file without documents went"
grep -qE "${tab}(nodoc|open)\.xml${tab}" "$T/station.out" && fail "an event for a release file without documents"

# No batch ID: the first DOCID names the batch.
log_text | grep -qxF "$(msg 10340 | sed 's/%s/n1/; s/%d/1/')" || fail "no 10340 for batch n1"
signed "$T/docout/n1.pdf" || fail "n1.pdf not signed"
[ -f "$T/idxout/noid.xml" ] || fail "noid.xml not stored"

# --- the index output folder cannot take the release file ----------------------
rm -f "$T/idx/nodoc.xml" "$T/idx/open.xml"
pdf_docs g1 r1
release_xml 'ID="G"' "$(doc_node g1 A)" >"$T/idx/g.xml"
station_up "$cfg"
await 60 '[ -f "$T/idxout/g.xml" ]'
mv "$T/idxout" "$T/idxout.away"
printf 'not a folder\n' >"$T/idxout"
release_xml 'ID="R"' "$(doc_node r1 A)" >"$T/idx/r.xml"
printf '<!ELEMENT x ANY>\r\n' >"$T/idx/r.dtd"
await 60 '[ "$(logged "$T/idx/r.xml" 10134)" -eq 1 ]'
sleep 2.5
station_down
[ "$(logged "$T/idx/r.xml" 10134)" -eq 1 ] || fail "r.xml reported again: $(logged "$T/idx/r.xml" 10134)"
[ -f "$T/idx/r.xml" ] && [ -f "$T/idx/r.dtd" ] || fail "r.xml or its definition left: $(ls "$T/idx")"
[ "$(logged r.xml 10340)" -eq 1 ] || fail "r.xml read again"
signed "$T/docout/r1.pdf" || fail "r1.pdf not stored"
echo "station_capturexml_flow: ok"
