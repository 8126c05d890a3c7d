#!/usr/bin/env bash
# The text index connector by signature mode through zvtool station: in a
# time-stamp-only session (a loopback TSA) every document of a batch lies
# beside its ".tsr" in the document output folder and its source is gone;
# an image converted to PDF is stored as that PDF beside its time stamp or
# its detached signature; a detached signature lies beside its unsigned
# document.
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
tif=$src/fuzz/seeds/tiff/one-page-ii.tif
start_peer tsa --tsa "$P"
xml_set "$cfg" ".//pdfsignature/tsa" "$url_tsa/tsa"
# stamped FILE: FILE.tsr in the output folder is a time stamp of FILE there.
stamped() {
  openssl ts -verify -data "$T/docout/$1" -in "$T/docout/$1.tsr" -CAfile "$P/chain.pem" \
    -untrusted "$P/tsa/tsa.crt" >/dev/null 2>&1 || fail "$1.tsr is no time stamp of $1"
}
# detached FILE: FILE.p7s in the output folder is a signature of FILE there.
detached() {
  openssl cms -verify -binary -inform DER -noverify -content "$T/docout/$1" -in "$T/docout/$1.p7s" \
    -out /dev/null 2>/dev/null || fail "$1.p7s does not verify"
}
# batch FILE NAME DOCUMENT...: the index file FILE with the batch NAME.
batch() {
  local file=$1 name=$2 size=$(($# - 2)) d
  shift 2
  for d in "$@"; do printf '%s\r\n' "$(index_line Inv "$d" t "$name" "$size" "$T/docs/$d")"; done >"$T/idx/$file"
}

# --- time stamps only: every kind of document beside its .tsr ------------------
for kind in pdf image xml binary; do xml_set "$cfg" ".//mapping/$kind" SMIME_TIMESTAMP; done
cp "$pdf" "$T/docs/t1.pdf"
cp "$pdf" "$T/docs/t2.pdf"
cp "$tif" "$T/docs/t3.tif"
head -c 3000 /dev/urandom >"$T/docs/t4.bin"
cp "$T/docs/t4.bin" "$T/t4.orig"
batch ts.txt TS t1.pdf t2.pdf t3.tif t4.bin
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 1 ]'
station_down
[ "$(log_count "$(msg 10362)")" -ge 1 ] || fail "not a time-stamp-only session"
for f in t1.pdf t2.pdf t3.tif t4.bin; do
  [ ! -e "$T/docs/$f" ] || fail "source $f stays"
  stamped "$f"
done
cmp -s "$T/docout/t1.pdf" "$pdf" || fail "t1.pdf beside its time stamp is not the original"
cmp -s "$T/docout/t3.tif" "$tif" || fail "t3.tif beside its time stamp is not the original"
cmp -s "$T/docout/t4.bin" "$T/t4.orig" || fail "t4.bin beside its time stamp is not the original"

# --- images converted: the PDF beside its time stamp; a detached c2.bin --------
xml_set "$cfg" ".//mapping/image" CONVERT_IMAGE
xml_set "$cfg" ".//mapping/binary" SMIME_DETACHED
cp "$tif" "$T/docs/c1.tif"
head -c 3000 /dev/urandom >"$T/docs/c2.bin"
cp "$T/docs/c2.bin" "$T/c2.orig"
batch conv.txt CONV c1.tif c2.bin
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 2 ]'
station_down
pdfinfo "$T/docout/c1.tif.pdf" >/dev/null 2>&1 || fail "no PDF of c1.tif in the output folder: $(ls "$T/docout")"
stamped c1.tif.pdf
[ ! -e "$T/docs/c1.tif" ] && [ ! -e "$T/docs/c1.tif.pdf" ] || fail "c1.tif or its PDF stays: $(ls "$T/docs")"
cmp -s "$T/docout/c2.bin" "$T/c2.orig" || fail "c2.bin beside its signature is not the original"
detached c2.bin
[ ! -e "$T/docs/c2.bin" ] || fail "source c2.bin stays"

# --- detached PDF signatures: the PDF of d1.tif beside its .p7s ----------------
xml_set "$cfg" ".//mapping/pdf" SMIME_DETACHED
cp "$tif" "$T/docs/d1.tif"
batch det.txt DET d1.tif
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 3 ]'
station_down
pdfinfo "$T/docout/d1.tif.pdf" >/dev/null 2>&1 || fail "no PDF of d1.tif in the output folder: $(ls "$T/docout")"
detached d1.tif.pdf
[ ! -e "$T/docs/d1.tif" ] && [ ! -e "$T/docs/d1.tif.pdf" ] || fail "d1.tif or its PDF stays: $(ls "$T/docs")"
echo "station_kofax_modes: ok"
