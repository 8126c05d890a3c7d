#!/usr/bin/env bash
# Time-stamped signatures end to end, through the signing layer and the
# build's signing library against the loopback peer as the test PKI's TSA:
# zvtool sign with modes 21 and 23 (PAdES-B-T) and a .p7s with a signature
# time stamp, and zvtool timestamp-pdf, the layer's PDF time stamp in three
# steps with its own RFC 3161 client, over http and https. pdfsig, openssl
# cms, openssl ts -verify and zvtool verify judge the results.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace tssign
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT

make_pki
use_pki_store
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
root="$P/root/ca.crt"
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$root" -d "sql:$T/nss"

start_peer tsa --tsa "$P"
start_peer tls --tls "$P/tls/server.crt" "$P/tls/server.key" --tsa "$P"
start_peer gone
kill "${peers[-1]}"
wait "${peers[-1]}" 2>/dev/null || true
down="http://127.0.0.1:$(cat "$T/gone.port")/tsa"

printf '[Network]\nConnectTimeout = 2\nTimeout = 30\n' >"$T/peltoapi.conf"
printf '[Network]\nTimeout = 30\nCAFile = %s\n' "$root" >"$T/ca.conf"

cd "$T"
cp "$src/fuzz/seeds/pdf/one-page.pdf" doc.pdf
echo "Ein Vertrag, mit einem Zeitstempel versehen." >doc.txt
signer=$(serial digsig)

# timestamp_of CMS OUT: the signature time stamp of the DER SignedData CMS
# (its first signer) into OUT.tst, and the signature value it stamps into
# OUT.value; fails when there is none.
timestamp_of() {
  local cms=$1 out=$2 listing value token off hl l
  listing=$(openssl asn1parse -inform DER -in "$cms" 2>/dev/null) || true
  grep -q ":id-smime-aa-timeStampToken" <<<"$listing" || fail "$cms: no signature time stamp"
  # The signature value, the attribute's [1] and SEQUENCE, its type, SET
  # and the token: in this order in the listing.
  value=$(grep -B3 ":id-smime-aa-timeStampToken" <<<"$listing" | head -1)
  token=$(grep -A2 ":id-smime-aa-timeStampToken" <<<"$listing" | tail -1)
  grep -q "OCTET STRING" <<<"$value" || fail "$cms: no signature value before the time stamp: $value"
  read -r off hl l < <(sed -E 's/^ *([0-9]+):.*hl= *([0-9]+) +l= *([0-9]+).*/\1 \2 \3/' <<<"$value")
  dd if="$cms" of="$out.value" iflag=skip_bytes,count_bytes skip=$((off + hl)) count="$l" status=none
  read -r off hl l < <(sed -E 's/^ *([0-9]+):.*hl= *([0-9]+) +l= *([0-9]+).*/\1 \2 \3/' <<<"$token")
  dd if="$cms" of="$out.tst" iflag=skip_bytes,count_bytes skip="$off" count=$((hl + l)) status=none
}

# token_holds CMS ALGO: the time stamp of CMS verifies with openssl against
# the digest (ALGO) of the signature value it carries.
token_holds() {
  local cms=$1 algo=$2 digest verdict
  timestamp_of "$cms" "$cms"
  digest=$(openssl dgst -"$algo" -r "$cms.value" | cut -d' ' -f1)
  verdict=$(openssl ts -verify -token_in -in "$cms.tst" -digest "$digest" -CAfile "$root" \
    -untrusted "$P/chain.pem" 2>&1) || true
  grep -q "Verification: OK" <<<"$verdict" || fail "$cms: the token does not verify: $verdict"
}

# pdf_cms PDF: the CMS of its signature 0, as pdfsig -dump writes it, in
# PDF.cms; printed by openssl cms in PDF.print.
pdf_cms() {
  local pdf=$1 dir
  dir=$(mktemp -d "$T/dump.XXXXXX")
  (cd "$dir" && pdfsig -nssdir "sql:$T/nss" -dump "$T/$pdf" >/dev/null 2>&1) || true
  [ -s "$dir/$pdf.sig0" ] || fail "$pdf: pdfsig -dump wrote no signature"
  cp "$dir/$pdf.sig0" "$pdf.cms"
  openssl cms -cmsout -print -inform DER -in "$pdf.cms" >"$pdf.print" || fail "$pdf: openssl cms cannot read it"
}

# pdf_valid PDF: pdfsig finds one valid signature, and zvtool verify SUCCESS.
pdf_valid() {
  local pdf=$1 report
  report=$(pdfsig -nssdir "sql:$T/nss" "$pdf" 2>&1) || true
  [ "$(grep -c "Signature is Valid." <<<"$report" || true)" = 1 ] || fail "$pdf: pdfsig: $report"
  verify 0 "$pdf.xml" "$pdf"
  [ "$(value "$pdf.xml" //checkresult)" = SUCCESS ] || fail "$pdf: zvtool verify: $(value "$pdf.xml" //resultdescription)"
}

# Modes 21 and 23: PAdES-B-T whose token stamps the signature value; the
# next document signed without an address carries none.
for mode in 21 23; do
  zvtool_sign 0 --cert "$signer" --mode "$mode" --tsa "$url_tsa/tsa" --reason Freigabe doc.pdf "m$mode.pdf"
  pdf_valid "m$mode.pdf"
  pdf_cms "m$mode.pdf"
  grep -q "object: id-smime-aa-timeStampToken " "m$mode.pdf.print" || fail "mode $mode: no time stamp attribute"
  token_holds "m$mode.pdf.cms" sha256
done
zvtool_sign 0 --cert "$signer" --mode 20 doc.pdf m20.pdf
pdf_cms m20.pdf
! grep -q "id-smime-aa-timeStampToken" m20.pdf.print || fail "mode 20 after mode 21: a time stamp"

# The TSA down for mode 21: its code, and no output.
zvtool_sign -3041 --cert "$signer" --mode 21 --tsa "$down" doc.pdf down.pdf
[ ! -e down.pdf ] || fail "mode 21 without its TSA left an output"
# An address the library refuses: its code before anything is signed.
zvtool_sign -3040 --cert "$signer" --mode 21 --tsa "ftp://127.0.0.1/tsa" doc.pdf ftp.pdf
[ ! -e ftp.pdf ] || fail "mode 21 with an ftp address left an output"

# A .p7s with a signature time stamp, checked as a signature file.
zvtool_sign 0 --cert "$signer" --mode 10 --tsa "$url_tsa/tsa" doc.txt doc.p7s
openssl cms -cmsout -print -inform DER -in doc.p7s | grep -q "object: id-smime-aa-timeStampToken " ||
  fail ".p7s: no time stamp attribute"
token_holds doc.p7s sha256
verify 0 p7s.xml doc.txt doc.p7s
[ "$(value p7s.xml //checkresult)" = SUCCESS ] || fail ".p7s: zvtool verify: $(value p7s.xml //resultdescription)"

# The layer's three steps: the library's value, the layer's own client's
# token over its digest, the library's merge.
for digest in 1:sha256 3:sha512; do
  n=${digest%%:*}
  set +e
  out=$("$zvtool" timestamp-pdf --cert "$signer" --tsa "$url_tsa/tsa" --digest "$n" --reason Freigabe \
    --location Köln doc.pdf "five$n.pdf" 2>&1)
  rc=$?
  set -e
  [ "$rc" = 0 ] || fail "timestamp-pdf --digest $n: $out"
  pdf_valid "five$n.pdf"
  pdf_cms "five$n.pdf"
  grep -q "object: id-smime-aa-timeStampToken " "five$n.pdf.print" || fail "timestamp-pdf: no time stamp attribute"
  token_holds "five$n.pdf.cms" "${digest#*:}"
  # Without the trust anchor: the signer's and the intermediate certificate.
  ! grep -q "subject: .*CN=Zorvalis Test Root CA" "five$n.pdf.print" || fail "timestamp-pdf: the root is carried"
done

# timestamp_pdf CODE OUT ARGS...: zvtool timestamp-pdf with that code and no
# output on failure.
timestamp_pdf() {
  local code=$1 out=$2 result
  shift 2
  set +e
  result=$("$zvtool" timestamp-pdf --cert "$signer" "$@" doc.pdf "$out" 2>&1)
  set -e
  grep -qx "code: $code" <<<"$result" || fail "timestamp-pdf $*: not $code: $result"
  if [ "$code" != 0 ]; then [ ! -e "$out" ] || fail "timestamp-pdf $*: an output after $code"; fi
}
timestamp_pdf 8005 sha384.pdf --tsa "$url_tsa/tsa" --digest 2
timestamp_pdf 8000 noaddress.pdf --tsa "127.0.0.1/tsa"
timestamp_pdf 8001 rejected.pdf --tsa "$url_tsa/reject"
timestamp_pdf 8001 down.pdf --tsa "$down"
# https: a token with CAFile naming the test root, 8001 without it.
PELTOAPI_CONF="$T/ca.conf" timestamp_pdf 0 https.pdf --tsa "$url_tls/tsa"
pdf_valid https.pdf
timestamp_pdf 8001 untrusted.pdf --tsa "$url_tls/tsa"

for peer in tsa tls; do
  if grep -q "loopback_peer:" "$T/$peer.log"; then fail "peer $peer: $(cat "$T/$peer.log")"; fi
done
echo "timestamped_sign: all cases passed"
