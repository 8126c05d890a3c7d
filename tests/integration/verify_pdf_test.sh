#!/usr/bin/env bash
# The signatures inside PDFs checked end to end by zvtool verify, through
# the signing layer and the build's signing library: documents signed by
# zvtool sign --mode 20 and by poppler's pdfsig with the test PKI's signers,
# changed afterwards inside a signed revision, by an update written by hand
# and by zvtool attach. pdfsig, pdfdetach and qpdf give their own view of
# the same files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace verify-pdf

make_pki
export PELTOAPI_TRUST="$T/trust"
trust_folder "$T/trust" "$P/root/ca.crt"
mkdir -p "$T/nss"
cd "$T"

# pdfsig signs with the keys of an NSS database, which trusts the root for
# its own checks.
certutil -N --empty-password -d "sql:$T/nss"
for s in digsig qualified umlaut; do
  pk12util -i "$P/store/$s.p12" -d "sql:$T/nss" -W "$(cat "$P/passwords/$s")" >/dev/null
done
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
export PELTOAPI_STORE="$P/store"
common_name() { openssl x509 -noout -subject -nameopt multiline,-esc_msb,utf8 -in "$P/signers/$1.crt" |
  sed -n 's/^ *commonName *= //p'; }
# sign_with TOOL IN OUT SIGNER: SIGNER is a signer of the test PKI.
sign_with() {
  if [ "$1" = pdfsig ]; then
    pdfsig -add-signature -nssdir "sql:$T/nss" -nick "$(common_name "$4") - Zorvalis Test PKI" "$2" "$3" 2>/dev/null ||
      fail "pdfsig cannot sign $2 as $4"
  else
    "$zvtool" sign --cert "$(serial "$4")" --mode 20 "$2" "$3" >sign.out 2>&1 ||
      fail "zvtool cannot sign $2 as $4: $(cat sign.out)"
  fi
}
pdfsig_valid() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null | grep -c "Signature is Valid." || true; }

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 43 >> stream' 'BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET' 'endstream endobj' \
  'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >raw.pdf
qpdf --warning-exit-0 --compress-streams=n raw.pdf doc.pdf 2>/dev/null

results() { # REPORT: the check results in report order, one line
  local n i out=""
  n=$(value "$1" "count(//results/signature)")
  for ((i = 1; i <= n; i++)); do out+="$(value "$1" "//results/signature[$i]/status/checkresult") "; done
  echo "$out"
}

for tool in zvtool pdfsig; do
  mkdir "$T/$tool"
  cd "$T/$tool"
  cp ../doc.pdf .
  # Three signatures: three successes in signing order, with their signers.
  sign_with "$tool" doc.pdf one.pdf digsig
  sign_with "$tool" one.pdf two.pdf qualified
  sign_with "$tool" two.pdf three.pdf umlaut
  verify 0 three.xml three.pdf
  [ "$(results three.xml)" = "SUCCESS SUCCESS SUCCESS " ] || fail "three signatures: $(results three.xml)"
  [ "$(pdfsig_valid three.pdf)" = 3 ] || fail "pdfsig: $(pdfsig -nssdir "sql:$T/nss" three.pdf 2>&1)"
  i=0
  for signer in digsig qualified umlaut; do
    name=$(common_name "$signer")
    [ "$(value three.xml "//results/signature[@id=$i]/certificate/certentry[@id='Owner']/commonname")" = "$name" ] ||
      fail "signature $i is not by $name"
    i=$((i + 1))
  done

  # One byte changed inside the first revision: every signature over it fails,
  # and pdfsig agrees.
  LC_ALL=C sed 's/Vertrag 100/Vertrag 900/' three.pdf >flipped.pdf
  [ "$(stat -c %s flipped.pdf)" = "$(stat -c %s three.pdf)" ] && ! cmp -s flipped.pdf three.pdf ||
    fail "the byte was not changed"
  verify 1 flipped.xml flipped.pdf
  [ "$(value flipped.xml "//results/signature[@id=0]/status/checkresult")" = FAILURE ] ||
    fail "a changed first revision: $(results flipped.xml)"
  [ "$(pdfsig_valid flipped.pdf)" = 0 ] || fail "pdfsig calls the changed document valid"

  # An update written by hand replaces the page's text after the first
  # signature, and a second signature follows: pdfsig finds both signatures'
  # bytes intact, but the first no longer shows what was signed.
  content=$(qpdf --show-pages one.pdf | awk '/content:/ { getline; print $1; exit }')
  trailer=$(qpdf --show-object=trailer one.pdf)
  root=$(sed -E 's/.*\/Root ([0-9]+ [0-9]+ R).*/\1/' <<<"$trailer")
  size=$(sed -E 's/.*\/Size ([0-9]+).*/\1/' <<<"$trailer")
  prev=$(tail -c 64 one.pdf | tr '\r' '\n' | grep -a -A2 startxref | grep -E '^[0-9]+$' | head -n 1)
  cp one.pdf changed.pdf
  text='BT /F1 24 Tf 72 700 Td (Vertrag 900) Tj ET'
  at=$(stat -c %s changed.pdf)
  printf '\n%s 0 obj\n<< /Length %s >>\nstream\n%s\nendstream\nendobj\n' "$content" "${#text}" "$text" >>changed.pdf
  xref=$(stat -c %s changed.pdf)
  printf 'xref\n0 1\n0000000000 65535 f \n%s 1\n%010d 00000 n \ntrailer\n<< /Size %s /Root %s /Prev %s >>\nstartxref\n%s\n%%%%EOF\n' \
    "$content" "$((at + 1))" "$size" "$root" "$prev" "$xref" >>changed.pdf
  qpdf --check changed.pdf >/dev/null || fail "qpdf refuses the hand-written update"
  sign_with "$tool" changed.pdf changed-signed.pdf qualified
  [ "$(pdfsig_valid changed-signed.pdf)" = 2 ] || fail "pdfsig: $(pdfsig -nssdir "sql:$T/nss" changed-signed.pdf 2>&1)"
  verify 1 changed.xml changed-signed.pdf
  [ "$(results changed.xml)" = "FAILURE SUCCESS " ] || fail "page changed after signing: $(results changed.xml)"

  # An attachment keeps every signature valid, in pdfsig's view and ours.
  cp three.pdf attached.pdf
  printf 'Anlage zum Vertrag\n' >anlage.txt
  "$zvtool" attach attached.pdf anlage.txt || fail "attach failed"
  [ "$(pdfsig_valid attached.pdf)" = 3 ] || fail "pdfsig after attach: $(pdfsig -nssdir "sql:$T/nss" attached.pdf 2>&1)"
  pdfdetach -list attached.pdf | grep -q "anlage.txt" || fail "pdfdetach: $(pdfdetach -list attached.pdf)"
  verify 0 attached.xml attached.pdf
  [ "$(results attached.xml)" = "SUCCESS SUCCESS SUCCESS " ] || fail "after attach: $(results attached.xml)"
  echo "verify_pdf: signatures by $tool pass"
done
echo "verify_pdf: all cases passed"
