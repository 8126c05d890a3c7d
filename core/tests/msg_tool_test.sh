#!/usr/bin/env bash
# zvtool msg and zvtool cmdline: what the tools print, one line per text.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
zv() { "$ZV_BIN/zvtool" "$@"; }

[ "$(zv msg 10115 --lang en)" = "Ready" ] || fail "10115 en"
[ "$(zv msg 10115 --lang de)" = "Bereit" ] || fail "10115 de"
[ "$(zv msg 10115)" = "Bereit" ] || fail "German is the language at load"
[ "$(zv msg 9999)" = "----Error in Stringtable----" ] || fail "unknown id"
[ "$(zv msg 10001 --lang en)" = "???" ] || fail "id without text"
for bad in "" "abc" "-1" "4294967296" "10115 --lang fr" "10115 --lang" "--all x"; do
  # shellcheck disable=SC2086
  if zv msg $bad >/dev/null 2>&1; then fail "msg $bad accepted"; fi
done

all=$(zv msg --all)
# One line per id, three tab-separated fields, ids ascending and unique.
awk -F'\t' 'NF != 3 { exit 1 }' <<<"$all" || fail "a line without exactly three fields"
cut -f1 <<<"$all" | sort -n -c -u || fail "ids not ascending or not unique"
grep -qxF $'10000\tHalvorn Pelto Zorvalis\tHalvorn Pelto Zorvalis' <<<"$all" || fail "10000"
grep -qxF $'10001\t\t' <<<"$all" || fail "an id without text is not empty in both"
grep -qF $'10094\tExamining the signature directory failed. Please examine your configuration. \\n\t' <<<"$all" \
  || fail "line feed not escaped"
grep -qF $'10235\tWelcome on Host %s.\\r\\nYou are connected' <<<"$all" || fail "CR LF not escaped"
grep -qF $'\tDas \xc3\x9cberpr\xc3\xbcfen Ihres Signaturzertifikates schlug fehl.' <<<"$all" || fail "UTF-8"

out=$(zv cmdline '/CONFIGFILE=/home/a b/c.xml' /READERS=/etc/x/readers.xml /profiles=p.xml \
  '/ID=../x' /LOGGING=True stray '/X=a\b	c' 2>/dev/null)
expected='ConfigFile=/home/a b/c.xml
ReaderList=/etc/x/readers.xml
Profile=p.xml
AppId=Zorvalis
ExtendedLogging=true
Element[0]=CONFIGFILE	/home/a b/c.xml
Element[1]=READERS	/etc/x/readers.xml
Element[2]=profiles	p.xml
Element[3]=ID	../x
Element[4]=LOGGING	True
Element[5]=X	a\\b\tc'
[ "$out" = "$expected" ] || fail "cmdline: $(diff <(echo "$expected") <(echo "$out"))"
zv cmdline /ID=a/b 2>&1 >/dev/null | grep -q "WARN.*instance id" || fail "rejected id not traced"
[ "$(zv cmdline /ID=inst1 2>/dev/null | grep '^AppId=')" = "AppId=inst1" ] || fail "id not taken"

echo "ok"
