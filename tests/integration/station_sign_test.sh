#!/usr/bin/env bash
# zvtool station signing documents through the test engine and the common
# procedure with a store certificate of the test PKI; through the
# failure-injecting signing library, a refusal the catalogue marks fatal.
set -euo pipefail
. "$(dirname "$0")/station_lib.sh"
start_station_workspace station_sign
station_seconds=120

printf 'quit\n' | station --config "$cfg" --readers "$readers" >/dev/null
sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"
sed -i 's|<checksignatures>[^<]*</checksignatures>|<checksignatures>true</checksignatures>|' "$cfg"
make_pki
use_pki_store
sn=$(serial digsig)
mkdir -p "$T/in" "$T/out" "$T/error"
printf 'first document\n' >"$T/in/a.bin"
printf 'second document\n' >"$T/in/b.bin"

# A detached signature, checked after signing and judged by openssl.
out=$(printf 'select %s\nstart\nsign %s %s %s %s\nstop\nquit\n' "$sn" "$T/in" "$T/out" "$T/error" "$T/in/a.bin" |
  station --config "$cfg" --readers "$readers" --test-engine)
grep -qxF "result${tab}sign${tab}1 13 0" <<<"$out" || fail "a.bin not signed: $out"
grep -qF "$(msg 10221)" <<<"$out" || fail "no check after signing: $out"
openssl cms -verify -binary -inform DER -noverify -content "$T/in/a.bin" -in "$T/out/a.bin.p7s" -out /dev/null \
  2>/dev/null || fail "a.bin.p7s does not verify"
[ -z "$(find "$T" -name '*.processing')" ] || fail "a temporary file was left: $(find "$T" -name '*.processing')"

# A limit of three documents: the third is signed, then 10105 ends the
# session; the fourth finds no session to sign in.
limit=$T/limit.xml
cp "$cfg" "$limit"
sed -i "/<constraint>/,/<\/constraint>/{s|<mode>[^<]*</mode>|<mode>DOCUMENT_COUNT</mode>|; s|<limit>[^<]*</limit>|<limit>3</limit>|}" "$limit"
for n in 1 2 3 4; do printf 'document %s\n' "$n" >"$T/in/d$n.bin"; done
out=$( {
  printf 'select %s\nstart\n' "$sn"
  for n in 1 2 3 4; do printf 'sign %s %s %s %s\n' "$T/in" "$T/out" "$T/error" "$T/in/d$n.bin"; done
  printf 'status\nquit\n'
} | station --config "$limit" --readers "$readers" --test-engine)
[ "$(grep -c "^result${tab}sign${tab}1 13 0$" <<<"$out")" = 3 ] || fail "not three signed: $out"
[ "$(grep -c "^event.*$(msg 10105 | head -1)" <<<"$out")" = 1 ] || fail "not one 10105: $out"
grep -qxF "status${tab}3" <<<"$out" || fail "the limit did not end the session: $out"
grep -qxF "result${tab}sign${tab}unsigned" <<<"$out" || grep -qxF "error${tab}no test engine" <<<"$out" ||
  fail "the fourth document was handed on: $out"
[ ! -e "$T/out/d4.bin.p7s" ] || fail "the fourth document was signed"

# A refusal marked fatal ends the session: 10138, abort, 10162, return 4.
lib=$T/inject
sign_inject_folder "$lib"
out=$(printf 'select %s\nstart\nsign %s %s %s %s\nstatus\nquit\n' "$sn" "$T/in" "$T/out" "$T/error" "$T/in/b.bin" |
  ZV_SIGN_INJECT=fail:-3005:1 LD_LIBRARY_PATH="$lib" station --config "$cfg" --readers "$readers" --test-engine)
grep -qxF "result${tab}sign${tab}4 22 -3005" <<<"$out" || fail "fatal refusal not reported: $out"
grep -q "^event${tab}4${tab}1${tab}$T/in/b.bin${tab}$(msg 10162 | head -1)" <<<"$out" || fail "no 10162: $out"
grep -q "^event${tab}3${tab}1${tab}$T/in/b.bin${tab}.*-3005" <<<"$out" || fail "no 10138 with the code: $out"
grep -qxF "status${tab}3" <<<"$out" || fail "the session did not end: $out"
[ ! -e "$T/out/b.bin.p7s" ] || fail "a refused signature reached its final name"

# In place, a refusal that left an output (code 8000, an error) does not
# replace the document; elsewhere that output reaches its final name as the
# library left it, and the refusal is reported either way.
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/in/c.pdf"
cp "$T/in/c.pdf" "$T/c.orig"
sed -i 's|<pdf>[^<]*</pdf>|<pdf>PDF_SIG</pdf>|' "$cfg"
out=$(printf 'select %s\nstart\nsign %s %s %s %s\nstop\nquit\n' "$sn" "$T/in" "$T/in" "$T/error" "$T/in/c.pdf" |
  ZV_SIGN_INJECT=fail:8000:1:output LD_LIBRARY_PATH="$lib" station --config "$cfg" --readers "$readers" --test-engine)
grep -qxF "result${tab}sign${tab}5 22 8000" <<<"$out" || fail "in-place refusal not reported: $out"
grep -q "^event${tab}3${tab}1${tab}$T/in/c.pdf${tab}.*8000" <<<"$out" || fail "no 10138 with the code: $out"
cmp -s "$T/in/c.pdf" "$T/c.orig" || fail "the refused output replaced the document in place"
[ -z "$(find "$T/in" -name '*.processing')" ] || fail "a temporary file was left in place"

# Elsewhere the refused output takes the final name only where nothing lies
# yet: an earlier document's result of that name stays as it was.
refuse_into_out() {
  printf 'select %s\nstart\nsign %s %s %s %s\nstop\nquit\n' "$sn" "$T/in" "$T/out" "$T/error" "$T/in/$1" |
    ZV_SIGN_INJECT=fail:8000:1:output LD_LIBRARY_PATH="$lib" station --config "$cfg" --readers "$readers" --test-engine
}
mkdir -p "$T/out"
printf 'an earlier result\n' >"$T/out/c.pdf"
out=$(refuse_into_out c.pdf)
grep -qxF "result${tab}sign${tab}5 22 8000" <<<"$out" || fail "refusal not reported: $out"
[ "$(cat "$T/out/c.pdf")" = "an earlier result" ] || fail "a refused output replaced an earlier result"
cp "$T/c.orig" "$T/in/d.pdf"
out=$(refuse_into_out d.pdf)
grep -qxF "result${tab}sign${tab}5 22 8000" <<<"$out" || fail "refusal not reported: $out"
[ -s "$T/out/d.pdf" ] || fail "the refused output did not reach its free final name"
[ -z "$(find "$T/out" -name '*.processing')" ] || fail "a temporary file was left in the output folder"
echo ok
