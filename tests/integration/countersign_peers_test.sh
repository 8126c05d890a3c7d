#!/usr/bin/env bash
# Documents as other producers and signers make them, signed again by
# zvtool sign --mode 20 and by poppler's pdfsig -add-signature: every
# earlier signature stays valid in zvtool verify and in pdfsig.
# - a field-locking signature whose FieldMDP transform names the catalog
#   (/Reference ... /Data), written here with openssl cms;
# - an A4 page whose reals carry 17 digits, which pdfsig writes again with
#   fewer when it adds its widget;
# - a form whose /DR is also the page's /Resources, to which pdfsig (or an
#   update written here) adds a font; a font the page's text names but its
#   resources lacked still breaks the signature.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace countersign-peers

make_pki
export PELTOAPI_TRUST="$T/trust" PELTOAPI_STORE="$P/store"
trust_folder "$T/trust" "$P/root/ca.crt"
mkdir -p "$T/nss"
cd "$T"
certutil -N --empty-password -d "sql:$T/nss"
pk12util -i "$P/store/digsig.p12" -d "sql:$T/nss" -W "$(cat "$P/passwords/digsig")" >/dev/null
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
nick="$(openssl x509 -noout -subject -nameopt multiline,-esc_msb,utf8 -in "$P/signers/digsig.crt" |
  sed -n 's/^ *commonName *= //p') - Zorvalis Test PKI"

zvtool_signs() {
  "$zvtool" sign --cert "$(serial digsig)" --mode 20 "$1" "$2" >sign.out 2>&1 ||
    fail "zvtool cannot sign $1: $(cat sign.out)"
}
pdfsig_signs() {
  pdfsig -add-signature -nssdir "sql:$T/nss" -nick "$nick" "$1" "$2" >sign.out 2>&1 ||
    fail "pdfsig cannot sign $1: $(cat sign.out)"
}
pdfsig_valid() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null | grep -c "Signature is Valid." || true; }
results() { # REPORT: the check results in report order, one line
  local n i out=""
  n=$(value "$1" "count(//results/signature)")
  for ((i = 1; i <= n; i++)); do out+="$(value "$1" "//results/signature[$i]/status/checkresult") "; done
  echo "$out"
}
# all_valid FILE COUNT: COUNT signatures, all valid in zvtool verify and pdfsig.
all_valid() {
  local expected
  expected=$(for ((i = 0; i < $2; i++)); do printf 'SUCCESS '; done)
  verify 0 "$1.xml" "$1"
  [ "$(results "$1.xml")" = "$expected" ] || fail "$1: zvtool verify: $(results "$1.xml")"
  [ "$(pdfsig_valid "$1")" = "$2" ] || fail "$1: pdfsig: $(pdfsig -nssdir "sql:$T/nss" "$1" 2>&1)"
}

# raw_pdf OUT CATALOG-ENTRIES PAGE-ENTRIES TEXT [OBJECT...]: a one-page PDF
# (1 catalog, 2 pages, 3 page, 4 its content TEXT, 5 and on the OBJECTs)
# with a cross-reference table that qpdf writes.
raw_pdf() {
  local out=$1 catalog=$2 page=$3 text=$4
  shift 4
  local objects=("<< /Type /Catalog /Pages 2 0 R $catalog >>" '<< /Type /Pages /Kids [3 0 R] /Count 1 >>'
    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R $page >>"
    "<< /Length ${#text} >>"$'\nstream\n'"$text"$'\nendstream' "$@")
  {
    printf '%%PDF-1.7\n'
    for i in "${!objects[@]}"; do printf '%s 0 obj\n%s\nendobj\n' "$((i + 1))" "${objects[$i]}"; done
    printf 'trailer\n<< /Root 1 0 R /Size %s >>\n%%%%EOF\n' "$((${#objects[@]} + 1))"
  } >raw.pdf
  qpdf --warning-exit-0 --compress-streams=n raw.pdf "$out" 2>/dev/null
  qpdf --check "$out" >/dev/null || fail "qpdf refuses $out"
}
text='BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET'
font='<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'

# --- a field-locking signature -------------------------------------------------
# Written as such producers write it: the form an object of its own, the
# signature's FieldMDP transform naming the catalog as its /Data, the value
# a detached CMS over the byte ranges.
python3 - "$P" locked.pdf <<'PY'
import subprocess, sys
pki, out = sys.argv[1], sys.argv[2]
contents = 2 * 16384
objects = [
    b"<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] >>",
    b"<< /Length 43 >>\nstream\nBT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Autor) /F 132 /Rect [0 0 0 0] /P 3 0 R /V 7 0 R"
    b" /Lock << /Type /SigFieldLock /Action /All >> >>",
    b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
    b" /ByteRange [0 0000000000 0000000000 0000000000] /Contents <" + b"0" * contents + b">"
    b" /M (D:20240131120000+01'00') /Reference [<< /Type /SigRef /TransformMethod /FieldMDP"
    b" /TransformParams << /Type /TransformParams /Action /All /V /1.2 >> /Data 1 0 R >>] >>",
    b"<< /Fields [6 0 R] /SigFlags 3 >>",
]
pdf = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for i, body in enumerate(objects):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(objects) + 1)
pdf += b"".join(b"%010d 00000 n\r\n" % o for o in offsets)
pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
start = pdf.index(b"/Contents <") + 10
end = start + contents + 2
placeholder = b"[0 0000000000 0000000000 0000000000]"
at = pdf.index(placeholder)
pdf[at:at + len(placeholder)] = b"[0 %010d %010d %010d]" % (start, end, len(pdf) - end)
open(out + ".tbs", "wb").write(bytes(pdf[:start] + pdf[end:]))
value = subprocess.run(["openssl", "cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER",
                        "-in", out + ".tbs", "-signer", pki + "/signers/digsig.crt",
                        "-inkey", pki + "/signers/digsig.key", "-certfile", pki + "/chain.pem"],
                       check=True, capture_output=True).stdout
hexed = value.hex().upper().encode()
assert len(hexed) <= contents
pdf[start + 1:start + 1 + len(hexed)] = hexed
open(out, "wb").write(pdf)
PY
qpdf --check locked.pdf >/dev/null || fail "qpdf refuses locked.pdf"
all_valid locked.pdf 1
zvtool_signs locked.pdf locked-zvtool.pdf
all_valid locked-zvtool.pdf 2
pdfsig_signs locked.pdf locked-pdfsig.pdf
all_valid locked-pdfsig.pdf 2
pdfsig_signs locked-zvtool.pdf locked-both.pdf
all_valid locked-both.pdf 3
echo "countersign: a field-locking signature stays valid"

# --- reals with 17 digits --------------------------------------------------------
raw_pdf a4.pdf '' "/MediaBox [0 0 595.27560000000005 841.88976000000002] /CropBox [0.0 0.0 595.303937007874 \
841.889763779528] /Resources << /Font << /F1 5 0 R >> >>" "$text" "$font"
zvtool_signs a4.pdf a4-zvtool.pdf
pdfsig_signs a4-zvtool.pdf a4-both.pdf
# pdfsig wrote the page again, with its own digits.
tail -c +"$(($(stat -c %s a4-zvtool.pdf) + 1))" a4-both.pdf >a4-update.bin
grep -aq "/MediaBox" a4-update.bin || fail "pdfsig did not write the page again"
! grep -aq "595.27560000000005" a4-update.bin || fail "pdfsig kept the 17 digits: the case is not made"
all_valid a4-both.pdf 2
pdfsig_signs a4-both.pdf a4-three.pdf
all_valid a4-three.pdf 3
echo "countersign: a page with 17-digit reals stays valid"

# --- /DR shared with the page's /Resources -----------------------------------------
# The page's text uses /F1. In "shared" the dictionary has it; in "lacking"
# it has /F2 only, so that a later /F1 would change what the page shows.
raw_pdf shared.pdf '/AcroForm << /Fields [] /DR 5 0 R /DA (/F1 0 Tf 0 g) >>' \
  '/MediaBox [0 0 595 842] /Resources 5 0 R' "$text" '<< /Font << /F1 6 0 R >> /ProcSet [/PDF /Text] >>' "$font"
raw_pdf lacking.pdf '/AcroForm << /Fields [] /DR 5 0 R >>' '/MediaBox [0 0 595 842] /Resources 5 0 R' \
  "$text" '<< /Font << /F2 6 0 R >> >>' "$font"
# shared_fonts FILE: the fonts of the dictionary that is both the form's /DR
# and the first page's /Resources, sorted; "not shared" when they differ.
shared_fonts() {
  python3 - "$1" <<'PY'
import json, subprocess, sys
objects = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", sys.argv[1]], check=True,
                                    capture_output=True).stdout)["qpdf"][1]
value = lambda v: objects["obj:" + v]["value"] if isinstance(v, str) and v.endswith(" R") else v
catalog = value(objects["trailer"]["value"]["/Root"])
page = value(value(catalog["/Pages"])["/Kids"][0])
form = value(catalog["/AcroForm"])
if page["/Resources"] != form["/DR"]:
    print("not shared")
else:
    print(" ".join(sorted(value(value(form["/DR"])["/Font"]))))
PY
}
# add_font IN OUT NAME: OUT is IN with an update that adds a font NAME to the
# shared dictionary (the form's /DR), as a later signer adds the font of its
# text.
add_font() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, re, subprocess, sys
src, out, name = sys.argv[1:]
data = open(src, "rb").read()
objects = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", src], check=True,
                                    capture_output=True).stdout)["qpdf"][1]
root = objects["trailer"]["value"]["/Root"]
form = objects["obj:" + root]["value"]["/AcroForm"]
if isinstance(form, str):
    form = objects["obj:" + form]["value"]
shared = form["/DR"]
number = int(shared.split()[0])
shown = subprocess.run(["qpdf", "--show-object=%d" % number, src], check=True, capture_output=True).stdout.strip()
trailer = subprocess.run(["qpdf", "--show-object=trailer", src], check=True, capture_output=True).stdout
size = int(re.search(rb"/Size (\d+)", trailer).group(1))
root = re.search(rb"/Root (\d+ \d+ R)", trailer).group(1)
prev = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
body = shown.replace(b"/Font <<", b"/Font << " + name.encode() + b" %d 0 R" % size, 1)
assert body != shown
update = bytearray(b"\n")
at_dict = len(data) + len(update)
update += b"%d 0 obj\n" % number + body + b"\nendobj\n"
atnew = len(data) + len(update)
update += b"%d 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>\nendobj\n" % size
xref = len(data) + len(update)
update += b"xref\n%d 1\n%010d 00000 n\r\n%d 1\n%010d 00000 n\r\n" % (number, at_dict, size, atnew)
update += b"trailer\n<< /Size %d /Root %s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size + 1, root, prev, xref)
open(out, "wb").write(data + update)
PY
  qpdf --check "$2" >/dev/null || fail "qpdf refuses $2"
}
# pdfsig adds the font of its text to /DR, and so to the page's resources.
zvtool_signs shared.pdf shared-zvtool.pdf
pdfsig_signs shared-zvtool.pdf shared-both.pdf
[ "$(shared_fonts shared-zvtool.pdf)" = "/F1" ] || fail "shared-zvtool.pdf: $(shared_fonts shared-zvtool.pdf)"
[[ "$(shared_fonts shared-both.pdf)" == "/F1 /"* ]] || fail "pdfsig added no font: $(shared_fonts shared-both.pdf)"
all_valid shared-both.pdf 2
zvtool_signs shared-both.pdf shared-three.pdf
all_valid shared-three.pdf 3

zvtool_signs lacking.pdf lacking-zvtool.pdf
add_font lacking-zvtool.pdf lacking-free.pdf /ZaDb
zvtool_signs lacking-free.pdf lacking-free-signed.pdf
all_valid lacking-free-signed.pdf 2
add_font lacking-zvtool.pdf lacking-named.pdf /F1
zvtool_signs lacking-named.pdf lacking-named-signed.pdf
verify 1 lacking-named.xml lacking-named-signed.pdf
[ "$(results lacking-named.xml)" = "FAILURE SUCCESS " ] ||
  fail "a font the page names was added: $(results lacking-named.xml)"
grep -aq "nach dieser Unterschrift unzul" lacking-named.xml || fail "not reported as changed: $(cat lacking-named.xml)"
echo "countersign: a form sharing the page's resources stays valid"
