#!/usr/bin/env bash
# The delivered error-code catalogue: xmllint accepts it, zvtool errcode reads
# it from the application home, and a planted catalogue with an external
# entity does not make zvtool read the entity.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/catalogue.XXXXXX")
trap 'rm -rf "$T"' EXIT
zvtool="$ZV_BIN/zvtool"
catalogue="$ZV_SOURCE_DIR/resources/xml/ERRORCODES-DE.xml"

xmllint --noout "$catalogue" || fail "xmllint refuses the catalogue"

# The build tree's application home holds the copy.
out=$("$zvtool" errcode -24) || fail "errcode -24 failed"
[[ $out == "4 "*Kartenleser* ]] || fail "errcode -24 gave '$out'"
out=$("$zvtool" errcode 8002) || fail "errcode 8002 failed"
[[ $out == "4 "*zertifikat* ]] || fail "errcode 8002 gave '$out'"
out=$("$zvtool" errcode -27) || fail "errcode -27 failed"
[[ $out == "3 "*Signaturfeld* ]] || fail "errcode -27 gave '$out'"
fallback=$(xmllint --xpath 'string(//error-description[id="1"]/full)' "$catalogue")
out=$("$zvtool" errcode 123456) || fail "errcode 123456 failed"
[ "$out" = "1 $fallback" ] || fail "an unknown code gave '$out', not the fallback"

# A planted catalogue in another application home.
mkdir -p "$T/home/xml"
secret="SECRET-$$-$RANDOM"
echo "$secret" >"$T/secret.txt"
cat >"$T/home/xml/ERRORCODES-DE.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE errorcodes [ <!ENTITY leak SYSTEM "file://$T/secret.txt"> ]>
<errorcodes><error-description><id>1</id><severity>ERROR</severity><full>[&leak;]</full></error-description></errorcodes>
XML
set +e
out=$(ZV_APP_HOME="$T/home" "$zvtool" errcode 1 2>"$T/err")
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "a catalogue with an external entity was accepted (rc $rc)"
if grep -q "$secret" <<<"$out" "$T/err"; then fail "the external entity was read"; fi
grep -q "cannot be read" "$T/err" || fail "no error message: $(cat "$T/err")"

# No catalogue at all.
mkdir -p "$T/empty-home"
set +e
ZV_APP_HOME="$T/empty-home" "$zvtool" errcode 1 >/dev/null 2>&1
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "a missing catalogue gave rc $rc"
echo "catalogue: all cases passed"
