#!/usr/bin/env bash
# TIFF signatures end to end: zvtool sign with mode 70 (and 71 against the
# loopback peer as TSA) over TIFF files made now from a PDF with pdftoppm and
# tiffcp, in every compression and layout; tiffinfo must still read the
# result, openssl cms must accept each page's signature over the bytes
# zvtool tiff-extract gives, and zvtool verify must report each page. Then
# the faults: a changed pixel, a removed page, BigTIFF, damaged files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace tiffsign
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT

make_pki
use_pki_store
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
printf '[Network]\nConnectTimeout = 2\nTimeout = 30\n' >"$T/peltoapi.conf"
cd "$T"
signer=$(serial digsig)
owner=$(openssl x509 -noout -subject -nameopt multiline -in "$P/signers/digsig.crt" |
  sed -n 's/^ *commonName *= *//p')

# The pages: one rendered page, three times over, in colour and in black and
# white.
pdftoppm -r 50 -tiff -singlefile "$src/fuzz/seeds/pdf/one-page.pdf" colour
pdftoppm -r 50 -mono -tiff -singlefile "$src/fuzz/seeds/pdf/one-page.pdf" mono

# tiff_edit ACTION FILE OUT [PAGE]: OUT = FILE with one fault, made by
# walking the classic TIFF directory chain: "pixel" flips a byte of PAGE's
# first strip, "unlink" drops PAGE from the chain, "past-end" points PAGE's
# directory offset past the end of the file, "bigtiff" turns the version
# into BigTIFF's.
tiff_edit() {
  python3 - "$@" <<'PY'
import struct, sys
action, src, dst = sys.argv[1:4]
page = int(sys.argv[4]) if len(sys.argv) > 4 else 1
b = bytearray(open(src, 'rb').read())
e = '<' if b[:2] == b'II' else '>'
links, at = [4], struct.unpack_from(e + 'I', b, 4)[0]
dirs = []
while at:
    dirs.append(at)
    n = struct.unpack_from(e + 'H', b, at)[0]
    links.append(at + 2 + 12 * n)
    at = struct.unpack_from(e + 'I', b, links[-1])[0]
def entry(d, tag):
    n = struct.unpack_from(e + 'H', b, d)[0]
    for i in range(n):
        t, ty, c, v = struct.unpack_from(e + 'HHII', b, d + 2 + 12 * i)
        if t == tag:
            if ty == 3 and c == 1:
                v = struct.unpack_from(e + 'H', b, d + 2 + 12 * i + 8)[0]
            return ty, c, v
def first_strip(d):
    ty, c, v = entry(d, 273) or entry(d, 324)
    if c == 1:
        return v
    return struct.unpack_from(e + ('H' if ty == 3 else 'I'), b, v)[0]
if action == 'pixel':
    b[first_strip(dirs[page - 1]) + 2] ^= 0x5A
elif action == 'unlink':
    nxt = struct.unpack_from(e + 'I', b, links[page])[0]
    struct.pack_into(e + 'I', b, links[page - 1], nxt)
elif action == 'past-end':
    struct.pack_into(e + 'I', b, links[page - 1], len(b) + 4096)
elif action == 'bigtiff':
    struct.pack_into(e + 'H', b, 2, 43)
open(dst, 'wb').write(b)
PY
}

# results REPORT: the check results in report order, one line.
results() {
  local n i out=""
  n=$(value "$1" "count(//results/signature)")
  for ((i = 1; i <= n; i++)); do out+="$(value "$1" "//results/signature[$i]/status/checkresult") "; done
  echo "$out"
}

# extract_verifies FILE PAGE [N]: the page's signature, extracted, holds
# with openssl over the bytes it signs.
extract_verifies() {
  local file=$1 page=$2
  shift 2
  "$zvtool" tiff-extract "$file" "$page" "$@" --out "$file.p$page" ||
    fail "tiff-extract $file $page $*"
  openssl cms -verify -binary -inform DER -in "$file.p$page.p7s" -content "$file.p$page.data" \
    -CAfile "$P/chain.pem" -purpose any -out /dev/null 2>"$file.p$page.err" ||
    fail "openssl cms -verify refuses page $page of $file: $(cat "$file.p$page.err")"
}

# signed_ok FILE PAGES SIGNATURES: tiffinfo reads every page without an
# error, the counts are as given, and zvtool verify reports every signature
# as a success by the signer.
signed_ok() {
  local file=$1 pages=$2 sigs=$3 info expect="" i
  info=$(tiffinfo "$file" 2>&1) || fail "tiffinfo $file: $info"
  ! grep -qi "error" <<<"$info" || fail "tiffinfo reports errors on $file: $info"
  [ "$(grep -c "^TIFF Directory" <<<"$info")" = "$pages" ] || fail "tiffinfo: not $pages pages in $file"
  verify 0 "$file.xml" "$file"
  for ((i = 0; i < sigs; i++)); do expect+="SUCCESS "; done
  [ "$(results "$file.xml")" = "$expect" ] || fail "$file: $(results "$file.xml")"
  for ((i = 0; i < sigs; i++)); do
    [ "$(value "$file.xml" "//results/signature[@id=$i]/certificate/certentry[@id='Owner']/commonname")" = "$owner" ] ||
      fail "$file: signature $i is not by $owner"
  done
}

# The compressions and layouts, each three pages in one file.
while read -r name source options; do
  tiffcp $options "$source.tif" "$source.tif" "$source.tif" "$name.tif"
  zvtool_sign 0 --cert "$signer" --mode 70 "$name.tif" "$name-signed.tif"
  signed_ok "$name-signed.tif" 3 3
  for page in 1 2 3; do extract_verifies "$name-signed.tif" "$page"; done
done <<'EOF_TABLE'
g4        mono   -c g4
none      colour -c none
lzw       colour -c lzw
deflate   colour -c zip
jpeg      colour -c jpeg -r 16
tiled     colour -c lzw -t -w 64 -l 64
strips    mono   -c none -r 8
EOF_TABLE

# Signed twice: six signatures, page by page; the first round still holds,
# by zvtool verify and by openssl for each round of a page.
zvtool_sign 0 --cert "$signer" --mode 70 g4-signed.tif twice.tif
signed_ok twice.tif 3 6
extract_verifies twice.tif 2 1
extract_verifies twice.tif 2 2
cmp -s twice.tif.p2.data g4-signed.tif.p2.data || fail "the second round signs other bytes than the first"

# One byte of page 2's image data changed: page 2 fails, pages 1 and 3 hold.
tiff_edit pixel g4-signed.tif pixel.tif 2
verify 1 pixel.xml pixel.tif
[ "$(results pixel.xml)" = "SUCCESS FAILURE SUCCESS " ] || fail "a changed pixel on page 2: $(results pixel.xml)"

# A page removed: the page count is signed, so every remaining signature
# fails. tiffcp keeps no private tag, so the copy it makes of the other
# pages carries no signature at all.
tiff_edit unlink g4-signed.tif removed.tif 2
verify 1 removed.xml removed.tif
[ "$(results removed.xml)" = "FAILURE FAILURE " ] || fail "a removed page: $(results removed.xml)"
tiffcp g4-signed.tif,0,2 tiffcp-removed.tif
verify 1 tiffcp-removed.xml tiffcp-removed.tif
[ "$(value tiffcp-removed.xml "count(//results/signature[status/checkresult='SUCCESS'])")" = 0 ] ||
  fail "tiffcp's copy without page 2 still holds: $(results tiffcp-removed.xml)"

# Files that are not signed: a code, and nothing at the output.
head -c $(($(stat -c %s g4.tif) / 2)) g4.tif >truncated.tif
tiff_edit past-end g4.tif past-end.tif 2
tiff_edit bigtiff g4.tif big.tif
printf 'no TIFF at all' >text.tif
for bad in truncated:-3024 past-end:-3024 big:-3023 text:-3023; do
  zvtool_sign "${bad#*:}" --cert "$signer" --mode 70 "${bad%%:*}.tif" "${bad%%:*}-signed.tif"
  [ ! -e "${bad%%:*}-signed.tif" ] || fail "${bad%%:*}: an output was left"
done

# A signed file cut short: the check answers the code of a damaged file.
head -c $(($(stat -c %s g4-signed.tif) - 100)) g4-signed.tif >signed-truncated.tif
verify 1 signed-truncated.xml signed-truncated.tif
grep -q -- "-3024" signed-truncated.xml.err || fail "a cut signed file: $(cat signed-truncated.xml.err)"

# Mode 71: each page's CMS carries a signature time stamp, and every page
# holds. A TSA that is gone fails the call, and nothing is written.
start_peer tsa --tsa "$P"
start_peer gone
kill "${peers[-1]}"
wait "${peers[-1]}" 2>/dev/null || true
zvtool_sign -3041 --cert "$signer" --mode 71 --tsa "http://127.0.0.1:$(cat "$T/gone.port")/tsa" g4.tif unstamped.tif
[ ! -e unstamped.tif ] || fail "a failed time stamp left an output"
zvtool_sign 0 --cert "$signer" --mode 71 --tsa "$url_tsa/tsa" g4.tif stamped.tif
signed_ok stamped.tif 3 3
for page in 1 2 3; do
  extract_verifies stamped.tif "$page"
  openssl cms -cmsout -print -inform DER -in "stamped.tif.p$page.p7s" >"stamped.tif.p$page.print"
  grep -q "id-smime-aa-timeStampToken" "stamped.tif.p$page.print" ||
    fail "page $page of stamped.tif carries no time stamp"
done
echo "tiff signatures: ok"
