#!/usr/bin/env bash
# zvtool image2pdf: the layer's image conversion as the engines run it, on a
# TIFF made at test time and named as the engines name their output; what
# cannot be converted fails and leaves nothing behind. zvtool sign --mode 40:
# the image converted and signed as a PDF, judged by pdfsig and zvtool verify.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace image2pdf

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 21 >> stream' '0 g 10 10 50 30 re f' 'endstream endobj' \
  'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/source.pdf"
pdftoppm -mono -tiff -r 72 -singlefile "$T/source.pdf" "$T/scan"
tiffcp -c g4 "$T/scan.tif" "$T/scan.tif" "$T/two.tif"

"$zvtool" image2pdf "$T/two.tif" "$T/two.tif.pdf" || fail "conversion failed"
qpdf --check "$T/two.tif.pdf" >/dev/null || fail "qpdf finds errors"
pdfinfo "$T/two.tif.pdf" | grep -q '^Pages: *2$' || fail "not two pages"
pdfinfo "$T/two.tif.pdf" | grep -q '^Page size: *595 x 842 pts' || fail "page size is not the image's at 72 dpi"

# The engines' name for the output tells nothing: the content does.
cp "$T/source.pdf" "$T/not-an-image.tif"
if "$zvtool" image2pdf "$T/not-an-image.tif" "$T/out.pdf" 2>/dev/null; then fail "a PDF was converted"; fi
[ ! -e "$T/out.pdf" ] || fail "a failed conversion left an output"
before=$(sha256sum <"$T/two.tif")
if "$zvtool" image2pdf "$T/two.tif" "$T/two.tif" 2>/dev/null; then fail "the input was its own output"; fi
[ "$(sha256sum <"$T/two.tif")" = "$before" ] || fail "the input was changed"
make_pki
use_pki_store
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
pdftoppm -jpeg -r 72 -singlefile "$T/source.pdf" "$T/photo"
for pdf_mode in "" 22; do
  for image in two.tif photo.jpg; do
    out="$T/$image.$pdf_mode.signed.pdf"
    zvtool_sign 0 --cert "$(serial digsig)" --mode 40 ${pdf_mode:+--pdf-mode "$pdf_mode"} "$T/$image" "$out"
    pdfsig -nssdir "sql:$T/nss" "$out" 2>/dev/null | grep -q "Signature is Valid." ||
      fail "$image, PDF mode ${pdf_mode:-20}: pdfsig does not find a valid signature"
    "$zvtool" verify "$out" | grep -q SUCCESS || fail "$image, PDF mode ${pdf_mode:-20}: zvtool verify"
  done
done
[ -z "$(find "$T" -maxdepth 1 -name '.*.image.pdf')" ] || fail "a converted image was left behind"
# Only the PDF modes sign a converted image.
for pdf_mode in 10 24 40 50; do
  set +e
  "$zvtool" sign --cert "$(serial digsig)" --mode 40 --pdf-mode "$pdf_mode" "$T/two.tif" "$T/wrong.pdf" >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" -eq 2 ] || fail "--pdf-mode $pdf_mode: exit $rc, not the usage code"
  [ ! -e "$T/wrong.pdf" ] || fail "--pdf-mode $pdf_mode: an output was written"
done
if "$zvtool" sign --cert "$(serial digsig)" --mode 40 "$T/not-an-image.tif" "$T/refused.pdf" >/dev/null 2>&1; then
  fail "mode 40 signed what is no image"
fi
[ ! -e "$T/refused.pdf" ] || fail "an image that cannot be converted was signed"
echo "image2pdf: ok"
