#!/usr/bin/env bash
# The text index connector by signature mode through zvtool station: with
# time stamps (a loopback TSA) every document of a batch lies beside its
# ".tsr" in the document output folder and the source is gone, a TIFF as
# the PDF made from it; a detached signature lies beside its unsigned
# document, also beside the PDF made from an image.
set -euo pipefail
. "$(dirname "$0")/station_kofax_lib.sh"
start_workspace station_kofax_modes
peers=()
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true
  for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

cfg=$T/config.xml
kofax_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf

# --- time stamps: t1.pdf, t2.pdf, the PDF of scan.tif beside their .tsr; a
# detached n.bin ---------------------------------------------------------------
start_peer tsa --tsa "$P"
xml_set "$cfg" ".//mapping/pdf" SMIME_TIMESTAMP
xml_set "$cfg" ".//pdfsignature/tsa" "$url_tsa/tsa"
cp "$pdf" "$T/docs/t1.pdf"
cp "$pdf" "$T/docs/t2.pdf"
head -c 3000 /dev/urandom >"$T/docs/n.bin"
cp "$T/docs/n.bin" "$T/n.orig"
cp "$src/fuzz/seeds/tiff/one-page-ii.tif" "$T/docs/scan.tif"
for f in t1.pdf t2.pdf scan.tif n.bin; do printf '%s\r\n' "$(index_line Inv "$f" t TS 4 "$T/docs/$f")"; done >"$T/idx/ts.txt"
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 1 ]'
station_down
for f in t1.pdf t2.pdf; do
  [ ! -e "$T/docs/$f" ] || fail "source $f stays"
  cmp -s "$T/docout/$f" "$pdf" || fail "$f beside its time stamp is not the original"
  openssl ts -verify -data "$T/docout/$f" -in "$T/docout/$f.tsr" -CAfile "$P/chain.pem" \
    -untrusted "$P/tsa/tsa.crt" >/dev/null 2>&1 || fail "$f.tsr is no time stamp of $f"
done
# The image is stored as the PDF made from it, beside that PDF's time stamp.
pdfinfo "$T/docout/scan.tif.pdf" >/dev/null 2>&1 || fail "no PDF of scan.tif in the output folder: $(ls "$T/docout")"
openssl ts -verify -data "$T/docout/scan.tif.pdf" -in "$T/docout/scan.tif.pdf.tsr" -CAfile "$P/chain.pem" \
  -untrusted "$P/tsa/tsa.crt" >/dev/null 2>&1 || fail "scan.tif.pdf.tsr is no time stamp of scan.tif.pdf"
[ ! -e "$T/docs/scan.tif" ] && [ ! -e "$T/docs/scan.tif.pdf" ] || fail "scan.tif or its PDF stays: $(ls "$T/docs")"
cmp -s "$T/docout/n.bin" "$T/n.orig" || fail "n.bin beside its signature is not the original"
openssl cms -verify -binary -inform DER -noverify -content "$T/docout/n.bin" -in "$T/docout/n.bin.p7s" \
  -out /dev/null 2>/dev/null || fail "n.bin.p7s does not verify"
[ ! -e "$T/docs/n.bin" ] || fail "source n.bin stays"

# --- detached PDF signatures: the PDF of scan2.tif beside its .p7s -------------
xml_set "$cfg" ".//mapping/pdf" SMIME_DETACHED
cp "$src/fuzz/seeds/tiff/one-page-ii.tif" "$T/docs/scan2.tif"
printf '%s\r\n' "$(index_line Inv scan2 t DET 1 "$T/docs/scan2.tif")" >"$T/idx/det.txt"
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 2 ]'
station_down
pdfinfo "$T/docout/scan2.tif.pdf" >/dev/null 2>&1 || fail "no PDF of scan2.tif in the output folder: $(ls "$T/docout")"
openssl cms -verify -binary -inform DER -noverify -content "$T/docout/scan2.tif.pdf" \
  -in "$T/docout/scan2.tif.pdf.p7s" -out /dev/null 2>/dev/null || fail "scan2.tif.pdf.p7s does not verify"
[ ! -e "$T/docs/scan2.tif" ] && [ ! -e "$T/docs/scan2.tif.pdf" ] || fail "scan2.tif or its PDF stays: $(ls "$T/docs")"
echo "station_kofax_modes: ok"
