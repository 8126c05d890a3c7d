#!/usr/bin/env bash
# The signatures inside PDFs checked end to end by zvtool verify, through
# the signing layer and the build's signing library: documents signed by
# zvtool sign --mode 20 and by poppler's pdfsig with the test PKI's signers,
# changed afterwards inside a signed revision, by an update written by hand
# and by zvtool attach. pdfsig, pdfdetach and qpdf give their own view of
# the same files. A table of later revisions (each an update of a document
# signed by zvtool) shows what a later revision may change.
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

# append_update IN OUT OBJECT...: OUT is IN followed by an update written by
# hand: each OBJECT is "N BODY", the body of object N 0 (new or replacing
# one of IN's), then a cross-reference table and a trailer that keeps IN's
# root.
append_update() {
  local in=$1 out=$2 trailer root size prev at xref n object entries=""
  shift 2
  trailer=$(qpdf --show-object=trailer "$in")
  root=$(sed -E 's/.*\/Root ([0-9]+ [0-9]+ R).*/\1/' <<<"$trailer")
  size=$(sed -E 's/.*\/Size ([0-9]+).*/\1/' <<<"$trailer")
  prev=$(tail -c 64 "$in" | tr '\r' '\n' | grep -a -A2 startxref | grep -E '^[0-9]+$' | head -n 1)
  cp "$in" "$out"
  for object in "$@"; do
    n=${object%% *}
    at=$(stat -c %s "$out")
    printf '\n%s 0 obj\n%s\nendobj\n' "$n" "${object#* }" >>"$out"
    entries+=$(printf '%s 1\n%010d 00000 n ' "$n" "$((at + 1))")$'\n'
    [ "$n" -lt "$size" ] || size=$((n + 1))
  done
  xref=$(stat -c %s "$out")
  printf 'xref\n0 1\n0000000000 65535 f \n%strailer\n<< /Size %s /Root %s /Prev %s >>\nstartxref\n%s\n%%%%EOF\n' \
    "$entries" "$size" "$root" "$prev" "$xref" >>"$out"
  qpdf --check "$out" >/dev/null || fail "qpdf refuses the update written into $out"
}
# next_object FILE: the number a new object of an update of FILE takes.
next_object() { sed -E 's/.*\/Size ([0-9]+).*/\1/' <<<"$(qpdf --show-object=trailer "$1")"; }
# with_entry DICTIONARY ENTRY: the dictionary (as qpdf shows it) with ENTRY added.
with_entry() { printf '%s %s >>' "${1%>>*}" "$2"; }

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
  text='BT /F1 24 Tf 72 700 Td (Vertrag 900) Tj ET'
  append_update one.pdf changed.pdf "$content << /Length ${#text} >>"$'\nstream\n'"$text"$'\nendstream'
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

# Later revisions of a document signed by zvtool, one update each, judged by
# zvtool verify. Only further signatures (widgets of new signature fields,
# also pdfsig's with its font in the form's resources) and attachments keep
# the signature valid.
mkdir "$T/later"
cd "$T/later"
cp ../doc.pdf plain.pdf
# The page is also listed in the embedded-files name tree: as a value, and
# as a node.
for listing in value:'/Names [(seite) 3 0 R]' kid:'/Kids [3 0 R]'; do
  printf '%s\n' '%PDF-1.4' "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << ${listing#*:} >> >> >> endobj" \
    '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
    '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj' \
    '4 0 obj << /Length 43 >> stream' 'BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET' 'endstream endobj' \
    'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >raw.pdf
  qpdf --warning-exit-0 --compress-streams=n raw.pdf "named-${listing%%:*}.pdf" 2>/dev/null
done

page_of() { qpdf --show-pages "$1" | awk '/^page 1:/ { print $3; exit }'; }
root_of() { sed -E 's/.*\/Root ([0-9]+) 0 R.*/\1/' <<<"$(qpdf --show-object=trailer "$1")"; }
form_of() { sed -E 's/.*\/AcroForm ([0-9]+) 0 R.*/\1/' <<<"$(qpdf --show-object="$(root_of "$1")" "$1")"; }
# Changes: CHANGE IN OUT writes OUT, IN with one later revision.
crop() { local p; p=$(page_of "$1"); append_update "$1" "$2" "$p $(with_entry "$(qpdf --show-object="$p" "$1")" '/CropBox [0 0 300 300]')"; }
open_action() {
  local r; r=$(root_of "$1")
  append_update "$1" "$2" "$r $(with_entry "$(qpdf --show-object="$r" "$1")" '/OpenAction << /S /JavaScript /JS (app.alert(1)) >>')"
}
form_entry() { # ENTRY IN OUT
  local f; f=$(form_of "$2")
  [[ $f =~ ^[0-9]+$ ]] || fail "the signed form of $2 is no object of its own"
  append_update "$2" "$3" "$f $(with_entry "$(qpdf --show-object="$f" "$2")" "$1")"
}
xfa() { form_entry '/XFA (<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/"/>)' "$@"; }
need_appearances() { form_entry '/NeedAppearances true' "$@"; }
square() {
  local p n; p=$(page_of "$1"); n=$(next_object "$1")
  append_update "$1" "$2" "$p $(qpdf --show-object="$p" "$1" | sed -E "s|/Annots \[([^]]*)\]|/Annots [\1 $n 0 R ]|")" \
    "$n << /Type /Annot /Subtype /Square /Rect [50 650 500 760] /C [1 1 1] /IC [1 1 1] /P $p 0 R >>"
}
zvtool_signs() { sign_with zvtool "$1" "$2" qualified; }
pdfsig_signs() { sign_with pdfsig "$1" "$2" qualified; }
attaches() { cp "$1" "$2" && printf 'Anlage\n' >anlage.txt && "$zvtool" attach "$2" anlage.txt >/dev/null || fail "attach failed"; }

# NAME BASE CHANGE RESULTS: RESULTS are zvtool verify's check results; a
# FAILURE must be the report of a change after signing.
while read -r name base change expected; do
  sign_with zvtool "$base.pdf" "$name-signed.pdf" digsig
  "$change" "$name-signed.pdf" "$name.pdf"
  rc=0
  [ "${expected%% *}" = SUCCESS ] || rc=1
  verify "$rc" "$name.xml" "$name.pdf"
  [ "$(results "$name.xml")" = "$expected " ] || fail "$name: $(results "$name.xml"), not $expected"
  if [ "$rc" = 1 ]; then
    grep -aq "nach dieser Unterschrift unzul" "$name.xml" || fail "$name: not reported as changed: $(cat "$name.xml")"
  fi
  if [ "$change" = pdfsig_signs ]; then
    [ "$(pdfsig_valid "$name.pdf")" = 2 ] || fail "$name: $(pdfsig -nssdir "sql:$T/nss" "$name.pdf" 2>&1)"
  fi
done <<'ROWS'
value-cropped    named-value crop             FAILURE
kid-cropped      named-kid   crop             FAILURE
open-action      plain       open_action      FAILURE
xfa              plain       xfa              FAILURE
need-appearances plain       need_appearances FAILURE
square           plain       square           FAILURE
kid-signed       named-kid   zvtool_signs     SUCCESS SUCCESS
signed-twice     plain       zvtool_signs     SUCCESS SUCCESS
attached         plain       attaches         SUCCESS
pdfsig-signed    plain       pdfsig_signs     SUCCESS SUCCESS
ROWS
echo "verify_pdf: all cases passed"
