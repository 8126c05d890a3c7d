#!/usr/bin/env bash
# zvtool image2pdf: the layer's image conversion as the engines run it, on a
# TIFF made at test time and named as the engines name their output; what
# cannot be converted fails and leaves nothing behind.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/image2pdf.XXXXXX")
trap 'rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config" PELTOAPI_CONF="$T/peltoapi.conf"
zvtool="$ZV_BIN/zvtool"

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 22 >> stream' '0 g 10 10 50 30 re f' 'endstream endobj' \
  'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/source.pdf"
pdftoppm -mono -tiff -r 72 -singlefile "$T/source.pdf" "$T/scan"
tiffcp -c g4 "$T/scan.tif" "$T/scan.tif" "$T/two.tif"

"$zvtool" image2pdf "$T/two.tif" "$T/two.tif.pdf" || fail "conversion failed"
qpdf --check "$T/two.tif.pdf" >/dev/null || fail "qpdf finds errors"
pdfinfo "$T/two.tif.pdf" | grep -q '^Pages: *2$' || fail "not two pages"
pdfinfo "$T/two.tif.pdf" | grep -q '^Page size: *144 x 72 pts' || fail "page size is not the image's at 72 dpi"

# The engines' name for the output tells nothing: the content does.
cp "$T/source.pdf" "$T/not-an-image.tif"
if "$zvtool" image2pdf "$T/not-an-image.tif" "$T/out.pdf" 2>/dev/null; then fail "a PDF was converted"; fi
[ ! -e "$T/out.pdf" ] || fail "a failed conversion left an output"
before=$(sha256sum <"$T/two.tif")
if "$zvtool" image2pdf "$T/two.tif" "$T/two.tif" 2>/dev/null; then fail "the input was its own output"; fi
[ "$(sha256sum <"$T/two.tif")" = "$before" ] || fail "the input was changed"
echo "image2pdf: ok"
