#!/usr/bin/env bash
# zvtool verify: against the signing library of the build (whose checks do
# not answer yet, so every check fails) and against the scripted main
# library of the tests, with xmllint as the judge of every report.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/verify.XXXXXX")
trap 'rm -rf "$T"' EXIT

# run EXPECTED_RC OUT ARGS...: zvtool verify ARGS, its report in OUT (stderr
# in OUT.err), which xmllint must accept.
run() {
  local expected=$1 out=$2
  shift 2
  local rc=0
  "$zvtool" verify "$@" >"$out" 2>"$out.err" || rc=$?
  [ "$rc" -eq "$expected" ] || fail "verify $* gave rc $rc, not $expected: $(cat "$out.err")"
  xmllint --noout "$out" || fail "xmllint refuses the report of verify $*"
}
value() { xmllint --xpath "string($2)" "$1"; }

# --- the library of the build -------------------------------------------------
zvtool="$ZV_BIN/zvtool"
echo "kein CMS" >"$T/doc.txt"
printf '%%PDF-1.7\n%%%%EOF\n' >"$T/doc.pdf"
printf 'II*\0garbage' >"$T/doc.tif"

run 1 "$T/env.xml" "$T/doc.txt"
[ "$(value "$T/env.xml" //checkresult)" = FAILURE ] || fail "enveloping check of a text file did not fail"
run 1 "$T/det.xml" "$T/doc.txt" "$T/doc.txt"
[ "$(value "$T/det.xml" //checkresult)" = FAILURE ] || fail "detached check of a text file did not fail"
[ "$(value "$T/det.xml" //document/hash)" = "$(sha256sum "$T/doc.txt" | cut -d' ' -f1 | tr a-f A-F)" ] ||
  fail "the report's digest is not the document's SHA-256"
run 1 "$T/pdf.xml" "$T/doc.pdf"
[ "$(value "$T/pdf.xml" 'count(//results/signature)')" = 0 ] || fail "a PDF without checked signatures has items"
grep -q "doc.pdf" "$T/pdf.xml.err" || fail "no word on the PDF's signatures: $(cat "$T/pdf.xml.err")"
run 1 "$T/tif.xml" "$T/doc.tif"

set +e
"$zvtool" verify >/dev/null 2>&1; [ $? -eq 2 ] || fail "verify without a document is no usage error"
"$zvtool" verify --model x "$T/doc.txt" >/dev/null 2>&1; [ $? -eq 2 ] || fail "--model x is no usage error"
"$zvtool" verify a b c >/dev/null 2>&1; [ $? -eq 2 ] || fail "three files are no usage error"
"$zvtool" verify "$T/missing" >/dev/null 2>&1; [ $? -eq 1 ] || fail "a missing document did not fail"
set -e

# --- the scripted library ---------------------------------------------------------
mkdir -p "$T/layout/bin" "$T/layout/lib"
cp "$ZV_BIN/zvtool" "$T/layout/bin/"
cp "$ZV_LIB/libPeltoApiExt.so" "$ZV_LIB/libZorvalisCore.so" "$ZV_LIB/libPeltoDemail.so" "$ZV_LIB/libZvXml.so" "$ZV_LIB/libZvTrace.so" "$ZV_LIB/libZvTraceLog4cxx.so" "$ZV_LIB/libZvToolCommands.so" "$ZV_FAKE_MAIN" "$T/layout/lib/"
zvtool="$T/layout/bin/zvtool"
export ZV_APP_HOME="$ZV_SHARE"

cat >"$T/dates.pdf" <<'PDF'
%PDF-1.7
@count 2
@0 NAME Anna
@0 DATE D:20070807142221+02'00'
@0 status 0
@0 desc Unterschrift ist gültig.
@1 NAME Bernd & Co <GmbH>
@1 DATE D:20070807142221-05'00'
@1 status 0x80000800
@1 desc egal
PDF
# The signature time is the moment the date names, whatever the zone here.
for zone in UTC America/New_York Europe/Berlin; do
  out="$T/dates-${zone//\//-}.xml"
  TZ=$zone run 0 "$out" "$T/dates.pdf"
  [ "$(value "$out" '//signature[@id="0"]/details/timestamp')" = "07.08.2007, 12:22:21" ] ||
    fail "+02'00' under TZ=$zone: $(value "$out" '//signature[@id="0"]/details/timestamp')"
  [ "$(value "$out" '//signature[@id="1"]/details/timestamp')" = "07.08.2007, 19:22:21" ] ||
    fail "-05'00' under TZ=$zone: $(value "$out" '//signature[@id="1"]/details/timestamp')"
done
out="$T/dates-UTC.xml"
[ "$(value "$out" '//signature[@id="1"]/details/signer')" = "Bernd & Co <GmbH>" ] || fail "signer name mangled"
# ISO-8859-1 as declared: "gültig" holds the single byte 0xFC.
LC_ALL=C grep -q $'Unterschrift ist g\xfcltig\\.' "$out" || fail "the report is not ISO-8859-1"

# The options reach the library.
cat >"$T/args.pdf" <<'PDF'
%PDF-1.7
@count 1
@0 status 0
@0 desc $ARGS
PDF
# A method with the CRL check asks for the revocation check too, and the
# report says the CRL check ran.
run 0 "$T/args.xml" --method 2 --model 0 --url "http://ocsp.example/" "$T/args.pdf"
[ "$(value "$T/args.xml" //resultdescription)" = "object=31 method=2 model=0 url=http://ocsp.example/" ] ||
  fail "options not passed: $(value "$T/args.xml" //resultdescription)"
[ "$(value "$T/args.xml" //validitymodel)" = shell ] || fail "model 0 is not reported as shell"
[ "$(value "$T/args.xml" //crl-check)" = true ] || fail "--method 2: crl-check is $(value "$T/args.xml" //crl-check)"
run 0 "$T/plain.xml" --method 1 "$T/args.pdf"
[ "$(value "$T/plain.xml" //resultdescription)" = "object=15 method=1 model=1 url=" ] ||
  fail "options not passed: $(value "$T/plain.xml" //resultdescription)"
[ "$(value "$T/plain.xml" //crl-check)" = false ] || fail "--method 1: crl-check is $(value "$T/plain.xml" //crl-check)"

# The OCSP server without a usable answer: a warning, never a success.
printf '@-1 status 0x80000800\n@-1 desc %s\n' \
  $'Unterschrift ist g\xc3\xbcltig.      Keine korrekte Antwort des OCSP Servers.' >"$T/ocsp.p7s"
run 0 "$T/ocsp.xml" --method 8 "$T/doc.pdf" "$T/ocsp.p7s"
[ "$(value "$T/ocsp.xml" //checkresult)" = WARNING ] || fail "OCSP without answer: $(value "$T/ocsp.xml" //checkresult)"
value "$T/ocsp.xml" //resultdescription | grep -q "OCSP" || fail "the warning does not name OCSP: $(cat "$T/ocsp.xml")"
[ "$(value "$T/ocsp.xml" //ocsp-check)" = true ] || fail "--method 8: ocsp-check is $(value "$T/ocsp.xml" //ocsp-check)"

# A detached signature: a warning still passes, a negative code does not.
echo "Dokument" >"$T/doc.bin"
printf '@-1 status 0x80040000\n@-1 desc Warnung: Sperrliste alt\n@-1 cert.DISPLAYNAME Erika\n' >"$T/warn.p7s"
run 0 "$T/warn.xml" "$T/doc.bin" "$T/warn.p7s"
[ "$(value "$T/warn.xml" //checkresult)" = WARNING ] || fail "warning not reported"
[ "$(value "$T/warn.xml" //details/signer)" = Erika ] || fail "signer of the detached signature missing"
printf '@-1 status -5\n@-1 desc Fehler -5: kaputt\n' >"$T/bad.p7s"
run 1 "$T/bad.xml" "$T/doc.bin" "$T/bad.p7s"
[ "$(value "$T/bad.xml" //resultdescription)" = kaputt ] || fail "description of -5: $(value "$T/bad.xml" //resultdescription)"

# A TIFF goes to the TIFF check, anything else to the enveloping one.
{ printf 'II*\0\n'; printf '@count 1\n@0 status 0\n'; } >"$T/signed.tif"
run 0 "$T/tiff.xml" "$T/signed.tif"
[ "$(value "$T/tiff.xml" 'count(//results/signature)')" = 1 ] || fail "TIFF signature not checked"
printf '@-1 status 0x80080000\n@-1 desc Warnung: nicht qualifiziert\n' >"$T/signed.p7m"
run 0 "$T/p7m.xml" "$T/signed.p7m"
[ "$(value "$T/p7m.xml" //checkresult)" = WARNING ] || fail "enveloping check not run"
echo "verify: all cases passed"
