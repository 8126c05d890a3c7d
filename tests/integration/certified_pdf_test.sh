#!/usr/bin/env bash
# Certified PDFs end to end: documents certified at test time (an author
# signature made by openssl cms, whose signature dictionary carries a DocMDP
# transform with /P 1, 2 or 3 and which the catalog names in /Perms
# /DocMDP) signed by zvtool sign --mode 20 and by poppler's pdfsig, judged by
# zvtool verify and pdfsig. And the form that zvtool sign writes into a
# document without one: a later signer that rewrites only the form object
# keeps every field in it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace certified-pdf

make_pki
export PELTOAPI_TRUST="$T/trust" PELTOAPI_STORE="$P/store"
trust_folder "$T/trust" "$P/root/ca.crt"
cd "$T"

# pdfsig signs with the keys of an NSS database, which trusts the root for
# its own checks.
mkdir nss
certutil -N --empty-password -d "sql:$T/nss"
pk12util -i "$P/store/qualified.p12" -d "sql:$T/nss" -W "$(cat "$P/passwords/qualified")" >/dev/null
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
nick=$(openssl x509 -noout -subject -nameopt multiline,-esc_msb,utf8 -in "$P/signers/qualified.crt" |
  sed -n 's/^ *commonName *= //p')" - Zorvalis Test PKI"
pdfsig_signs() {
  pdfsig -add-signature -nssdir "sql:$T/nss" -nick "$nick" "$1" "$2" 2>/dev/null || fail "pdfsig cannot sign $1"
}
zvtool_signs() { zvtool_sign 0 --cert "$(serial digsig)" --mode 20 "$1" "$2"; }
pdfsig_valid() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null | grep -c "Signature is Valid." || true; }
results() { # REPORT: the check results in report order, one line
  local n i out=""
  n=$(value "$1" "count(//results/signature)")
  for ((i = 1; i <= n; i++)); do out+="$(value "$1" "//results/signature[$i]/status/checkresult") "; done
  echo "$out"
}

# write_pdf OUT OBJECT...: a PDF whose objects 1, 2, ... are OBJECTs, with a
# cross-reference table; its catalog is object 1.
write_pdf() {
  local out=$1 n=0 object offsets=()
  shift
  printf '%%PDF-1.7\n%%\xe2\xe3\xcf\xd3\n' >"$out"
  for object in "$@"; do
    n=$((n + 1))
    offsets+=("$(stat -c %s "$out")")
    printf '%s 0 obj\n%s\nendobj\n' "$n" "$object" >>"$out"
  done
  local xref
  xref=$(stat -c %s "$out")
  { printf 'xref\n0 %s\n0000000000 65535 f\r\n' "$((n + 1))"
    printf '%010d 00000 n\r\n' "${offsets[@]}"
    printf 'trailer\n<< /Size %s /Root 1 0 R >>\nstartxref\n%s\n%%%%EOF\n' "$((n + 1))" "$xref"; } >>"$out"
}

page='BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET'
font='<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
page_object='<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>'

# certify P OUT: a one-page document certified by the test PKI's signer
# digsig with DocMDP permission P. The signature value is made by openssl
# cms over the bytes the byte range names, then written into /Contents.
certify() {
  local p=$1 out=$2 capacity=12000 open after size hex
  write_pdf "$out" \
    '<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R /Perms << /DocMDP 8 0 R >> >>' \
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>' \
    "$page_object /Annots [6 0 R] >>" \
    "<< /Length ${#page} >>"$'\nstream\n'"$page"$'\nendstream' \
    "$font" \
    '<< /Type /Annot /Subtype /Widget /FT /Sig /T (Autor) /F 132 /Rect [0 0 0 0] /P 3 0 R /V 8 0 R >>' \
    '<< /Fields [6 0 R] /SigFlags 3 >>' \
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached /ByteRange [0 0000000000 0000000000 0000000000] /Contents <$(head -c $((2 * capacity)) /dev/zero | tr '\0' 0)> /M (D:20260101120000+01'00') /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams /P $p /V /1.2 >> >>] >>"
  open=$(grep -abo '/Contents <0' "$out" | head -n 1 | cut -d: -f1)
  open=$((open + 10))
  after=$((open + 2 * capacity + 2))
  size=$(stat -c %s "$out")
  LC_ALL=C sed -i "s|/ByteRange \[0 0000000000 0000000000 0000000000\]|/ByteRange [0 $(printf '%010d %010d %010d' "$open" "$after" "$((size - after))")]|" "$out"
  { head -c "$open" "$out"; tail -c "+$((after + 1))" "$out"; } >"$out.covered"
  openssl cms -sign -binary -cades -md sha256 -nosmimecap -in "$out.covered" -outform DER -out "$out.p7s" \
    -signer "$P/signers/digsig.crt" -inkey "$P/signers/digsig.key" -certfile "$P/inter/ca.crt" ||
    fail "openssl cms cannot sign $out"
  hex=$(od -An -v -tx1 "$out.p7s" | tr -d ' \n')
  [ "${#hex}" -le $((2 * capacity)) ] || fail "the certification of $out does not fit"
  printf '%s' "$hex" | dd of="$out" bs=1 seek=$((open + 1)) conv=notrunc status=none
  rm "$out.covered" "$out.p7s"
  [ "$(stat -c %s "$out")" = "$size" ] || fail "writing the certification changed the size of $out"
  qpdf --check "$out" >/dev/null || fail "qpdf refuses $out"
  [ "$(pdfsig_valid "$out")" = 1 ] || fail "pdfsig: $(pdfsig -nssdir "sql:$T/nss" "$out" 2>&1)"
}

for p in 1 2 3; do certify "$p" "certified$p.pdf"; done
verify 0 certified1.xml certified1.pdf
[ "$(results certified1.xml)" = "SUCCESS " ] || fail "the certification alone: $(results certified1.xml)"

# P=1: zvtool refuses with the code of its own (an error of this document,
# not of the session) and writes nothing.
before=$(ls -A)
zvtool_sign -3035 --cert "$(serial digsig)" --mode 20 certified1.pdf refused.pdf
grep -qx "severity: 3" <<<"$sign_out" || fail "the refusal's severity: $sign_out"
grep -q "^message: Die Zertifizierung" <<<"$sign_out" || fail "the refusal's message: $sign_out"
[ "$(ls -A)" = "$before" ] || fail "a refused signature left a file: $(ls -A)"

# P=2 and P=3: signed as any other document; both signatures hold, in
# pdfsig's view and ours.
for p in 2 3; do
  zvtool_signs "certified$p.pdf" "signed$p.pdf"
  [ "$(pdfsig_valid "signed$p.pdf")" = 2 ] || fail "P=$p: $(pdfsig -nssdir "sql:$T/nss" "signed$p.pdf" 2>&1)"
  verify 0 "signed$p.xml" "signed$p.pdf"
  [ "$(results "signed$p.xml")" = "SUCCESS SUCCESS " ] || fail "P=$p signed: $(results "signed$p.xml")"
  # An attachment is no change a certification allows: refused, the
  # document stays as it was.
  cp "signed$p.pdf" "attach$p.pdf"
  printf 'Anlage\n' >anlage.txt
  ! "$zvtool" attach "attach$p.pdf" anlage.txt >/dev/null 2>&1 || fail "P=$p: attached into a certified document"
  cmp -s "signed$p.pdf" "attach$p.pdf" || fail "P=$p: a refused attachment changed the document"
done

# Signed by another tool: under P=1 the certification fails (and only it);
# under P=2 both hold.
pdfsig_signs certified1.pdf other1.pdf
verify 1 other1.xml other1.pdf
[ "$(results other1.xml)" = "FAILURE SUCCESS " ] || fail "P=1 signed by pdfsig: $(results other1.xml)"
grep -aq "nach dieser Zertifizierung" other1.xml || fail "P=1 signed by pdfsig: not reported as such: $(cat other1.xml)"
pdfsig_signs certified2.pdf other2.pdf
verify 0 other2.xml other2.pdf
[ "$(results other2.xml)" = "SUCCESS SUCCESS " ] || fail "P=2 signed by pdfsig: $(results other2.xml)"
echo "certified_pdf: certifications pass"

# A document without a form signed by zvtool, then by pdfsig, then by zvtool
# again: every signature is listed and valid. The form zvtool made is an
# object of its own.
write_pdf plain.pdf '<< /Type /Catalog /Pages 2 0 R >>' '<< /Type /Pages /Kids [3 0 R] /Count 1 >>' \
  "$page_object >>" "<< /Length ${#page} >>"$'\nstream\n'"$page"$'\nendstream' "$font"
zvtool_signs plain.pdf plain1.pdf
qpdf --show-object=1 plain1.pdf | grep -Eq '/AcroForm [0-9]+ 0 R' ||
  fail "the new form is no object of its own: $(qpdf --show-object=1 plain1.pdf)"
pdfsig_signs plain1.pdf plain2.pdf
zvtool_signs plain2.pdf plain3.pdf
verify 0 plain.xml plain3.pdf
[ "$(results plain.xml)" = "SUCCESS SUCCESS SUCCESS " ] || fail "zvtool, pdfsig, zvtool: $(results plain.xml)"
[ "$(pdfsig_valid plain3.pdf)" = 3 ] || fail "pdfsig: $(pdfsig -nssdir "sql:$T/nss" plain3.pdf 2>&1)"

# A form held directly in the catalog, with a text field: it moves into an
# object of its own with its field, and pdfsig's field joins both.
write_pdf direct.pdf \
  '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) >> >>' \
  '<< /Type /Pages /Kids [3 0 R] /Count 1 >>' "$page_object /Annots [6 0 R] >>" \
  "<< /Length ${#page} >>"$'\nstream\n'"$page"$'\nendstream' "$font" \
  '<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) /Rect [72 560 272 580] /P 3 0 R >>'
zvtool_signs direct.pdf direct1.pdf
pdfsig_signs direct1.pdf direct2.pdf
verify 0 direct.xml direct2.pdf
[ "$(results direct.xml)" = "SUCCESS SUCCESS " ] || fail "a form in the catalog: $(results direct.xml)"
form=$(qpdf --show-object=1 direct2.pdf | sed -nE 's/.*\/AcroForm ([0-9]+) 0 R.*/\1/p')
[ -n "$form" ] || fail "the form stayed in the catalog: $(qpdf --show-object=1 direct2.pdf)"
grep -q '/Fields \[ 6 0 R ' <<<"$(qpdf --show-object="$form" direct2.pdf)" ||
  fail "the text field left the form: $(qpdf --show-object="$form" direct2.pdf)"
echo "certified_pdf: all cases passed"
