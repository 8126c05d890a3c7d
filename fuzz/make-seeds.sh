#!/usr/bin/env bash
# make-seeds.sh OUT: the seeds that need keys, made afresh with the test PKI
# (scripts/make-test-pki.sh), openssl and zvtool ($ZV_BIN/zvtool):
#   OUT/cms/       signature and reply files framed for the cms harness:
#                  one byte of check options, the document's length (two
#                  bytes, big-endian), the document, the signature file
#   OUT/tsp_reply/ a request and a reply framed for the tsp_reply harness:
#                  the request's length (two bytes, big-endian), the request,
#                  the reply
#   OUT/timestamp_reply/
#                  the same framing for the signing layer's reply reader,
#                  with requests in the layer's own form (a nonce of eight
#                  octets)
#   OUT/pdf_check/, OUT/pdf_sign/, OUT/pdf_attach/, OUT/revision_compare/
#                  PDFs signed once and twice by zvtool
#   OUT/tiff_signatures/
#                  TIFFs (both byte orders) signed once and twice by zvtool
#   OUT/tiff_images/
#                  small TIFFs of every form the raster reader tells apart:
#                  pdftoppm's pages in tiffcp's compressions, strips and
#                  tiles, and written by hand: 4- and 16-bit gray, a palette,
#                  associated and unassociated alpha, tiles of odd width
# OUT is replaced.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
OUT=$1
src=$(cd "$(dirname "$0")/.." && pwd)
zvtool=${ZV_BIN:?ZV_BIN must name the folder of zvtool}/zvtool
. "$src/tests/integration/lib.sh"

rm -rf "$OUT"
mkdir -p "$OUT"/{cms,tsp_reply,timestamp_reply,pdf_check,pdf_sign,pdf_attach,revision_compare,tiff_signatures,tiff_images,work}
W=$OUT/work
export XDG_CONFIG_HOME=$W/config XDG_DATA_HOME=$W/data PELTOAPI_CONF=$W/peltoapi.conf
T=$W
make_pki
use_pki_store

cd "$W"
printf 'Zorvalis seed document\n' >doc.txt
for who in digsig qualified; do
  openssl cms -sign -binary -in doc.txt -signer "$P/signers/$who.crt" -inkey "$P/signers/$who.key" \
    -certfile "$P/chain.pem" -md sha256 -outform DER -out "$who.p7s"
  openssl cms -sign -binary -nodetach -in doc.txt -signer "$P/signers/$who.crt" -inkey "$P/signers/$who.key" \
    -certfile "$P/chain.pem" -md sha256 -outform DER -out "$who.p7m"
done
tsa_config "$W"
openssl ts -query -data doc.txt -sha256 -cert -out doc.tsq 2>/dev/null
openssl ts -reply -config tsa.cnf -queryfile doc.tsq -out doc.tsr 2>/dev/null
openssl ts -reply -config tsa.cnf -queryfile doc.tsq -token_out -out doc.tst 2>/dev/null

# frame OPTIONS FILE NAME: a cms harness input.
frame() {
  local options=$1 file=$2 name=$3 n
  n=$(wc -c <doc.txt)
  {
    printf "\\x$(printf %02x "$options")\\x$(printf %02x $((n >> 8)))\\x$(printf %02x $((n & 255)))"
    cat doc.txt "$file"
  } >"$OUT/cms/$name"
}
for f in digsig.p7s digsig.p7m qualified.p7s qualified.p7m doc.tsr doc.tst; do
  frame 0 "$f" "plain-$f"
  # chain model, revocation by CRL: the CRL the PKI's files hold, and the
  # refusing proxy for any address
  frame 7 "$f" "chain-crl-$f"
done

# reply_frame QUERY REPLY NAME: a tsp_reply harness input.
reply_frame() {
  local n
  n=$(wc -c <"$1")
  {
    printf "\\x$(printf %02x $((n >> 8)))\\x$(printf %02x $((n & 255)))"
    cat "$1" "$2"
  } >"$OUT/tsp_reply/$3"
}
for digest in sha1 sha256 sha512 ripemd160; do
  openssl ts -query -data doc.txt -"$digest" -cert -out "$digest.tsq" 2>/dev/null
  openssl ts -reply -config tsa.cnf -queryfile "$digest.tsq" -out "$digest.tsr" 2>/dev/null
  reply_frame "$digest.tsq" "$digest.tsr" "granted-$digest"
done
# A reply to another request: the reader must refuse it.
reply_frame sha1.tsq sha256.tsr other-request
reply_frame doc.tsq doc.tst bare-token

# The layer's requests: version 1, the imprint, the nonce 0x1122334455667788
# and certReq, every length in its short form.
bytes() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }
layer_request() {
  local oid=$1 digest=$2 out=$3 hex l h
  hex=$(openssl dgst -"$digest" -binary doc.txt | od -An -v -tx1 | tr -d ' \n')
  l=$((${#oid} / 2))
  h=$((${#hex} / 2))
  bytes "$(printf '30%02x020101' $((26 + l + h)))$(printf '30%02x30%02x06%02x' $((8 + l + h)) $((4 + l)) "$l")${oid}0500$(printf '04%02x' "$h")${hex}020811223344556677880101ff" >"$out"
}
layer_frame() {
  reply_frame "$1" "$2" "$3"
  mv "$OUT/tsp_reply/$3" "$OUT/timestamp_reply/$3"
}
while read -r digest oid; do
  layer_request "$oid" "$digest" "layer-$digest.tsq"
  openssl ts -reply -config tsa.cnf -queryfile "layer-$digest.tsq" -out "layer-$digest.tsr" 2>/dev/null
  layer_frame "layer-$digest.tsq" "layer-$digest.tsr" "granted-$digest"
done <<LIST
sha1 2b0e03021a
sha256 608648016503040201
sha384 608648016503040202
sha512 608648016503040203
ripemd160 2b24030201
LIST
# A true reply to another request of the same digest: another nonce.
layer_frame layer-sha256.tsq sha256.tsr other-nonce

cp "$src/fuzz/seeds/pdf/one-page.pdf" plain.pdf
"$zvtool" sign --cert "$(serial digsig)" --mode 20 --reason Seed plain.pdf once.pdf >/dev/null
"$zvtool" sign --cert "$(serial qualified)" --mode 20 once.pdf twice.pdf >/dev/null
# A signed document followed by NUL bytes, and one encrypted with an empty
# user password, signed in its encryption.
{ cat once.pdf; head -c 4096 /dev/zero; } >padded-once.pdf
cp "$src/fuzz/seeds/pdf/encrypted-rc4.pdf" encrypted.pdf
"$zvtool" sign --cert "$(serial digsig)" --mode 20 --reason Seed encrypted.pdf encrypted-once.pdf >/dev/null
for h in pdf_check pdf_sign pdf_attach revision_compare; do
  cp once.pdf twice.pdf padded-once.pdf encrypted-once.pdf "$OUT/$h/"
done
for t in one-page-ii two-pages-mm; do
  "$zvtool" sign --cert "$(serial digsig)" --mode 70 "$src/fuzz/seeds/tiff/$t.tif" "$OUT/tiff_signatures/$t-once.tif" >/dev/null
  "$zvtool" sign --cert "$(serial qualified)" --mode 70 "$OUT/tiff_signatures/$t-once.tif" \
    "$OUT/tiff_signatures/$t-twice.tif" >/dev/null
done
# The raster reader's seeds: a page of shapes at 10 dpi (28 x 14 pixels).
I=$OUT/tiff_images
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 70 >> stream' '0 g 10 10 50 30 re f 1 0 0 rg 80 20 40 60 re f 0.5 g 20 60 40 30 re f' \
  'endstream endobj' 'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >shapes-raw.pdf
qpdf --warning-exit-0 shapes-raw.pdf shapes.pdf 2>/dev/null
pdftoppm -mono -tiff -r 10 -singlefile shapes.pdf mono
pdftoppm -gray -tiff -r 10 -singlefile shapes.pdf gray
pdftoppm -tiff -r 10 -singlefile shapes.pdf rgb
cp mono.tif "$I/mono.tif"
tiffcp -c g4 mono.tif "$I/g4-one-strip.tif"
tiffcp -c g4 -r 3 mono.tif "$I/g4-strips.tif"
tiffcp -c g4 -f lsb2msb mono.tif "$I/g4-fill-order-2.tif"
tiffcp -c g4 -t -w 16 -l 16 mono.tif "$I/g4-tiles.tif"
tiffcp -c packbits -t -w 16 -l 16 gray.tif "$I/gray-tiles.tif"
tiffcp -c lzw -r 5 rgb.tif "$I/rgb-lzw-strips.tif"
tiffcp -c jpeg -r 16 rgb.tif "$I/rgb-jpeg.tif"
tiffcp -c zip -t -w 16 -l 16 rgb.tif "$I/rgb-tiles.tif"
tiffcp "$I/g4-one-strip.tif" gray.tif "$I/rgb-lzw-strips.tif" "$I/three-pages.tif"
python3 - "$I" <<'PY'
import struct, sys
out = sys.argv[1]

def tiff(name, width, height, bits, photometric, rows, samples=1, extra=None, tile=None, colormap=None):
    """An uncompressed little-endian TIFF; `rows` the packed samples, in
    strips of all rows or in tiles of `tile` (width, height) pixels."""
    row_bytes = (width * bits * samples + 7) // 8
    if tile:
        tw, th = tile
        tile_row = (tw * bits * samples + 7) // 8
        blocks = []
        for y0 in range(0, height, th):
            for x0 in range(0, width, tw):
                block = b''
                for y in range(y0, y0 + th):
                    line = rows[y * row_bytes:(y + 1) * row_bytes] if y < height else b''
                    start = x0 * bits * samples // 8
                    block += line[start:start + tile_row].ljust(tile_row, b'\0')
                blocks.append(block)
    else:
        blocks = [rows]
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * samples), (259, 3, [1]),
               (262, 3, [photometric]), (277, 3, [samples])]
    if extra is not None:
        entries.append((338, 3, [extra]))
    if colormap:
        entries.append((320, 3, colormap))
    data = 8
    offsets = []
    for b in blocks:
        offsets.append(data)
        data += len(b)
    if tile:
        entries += [(322, 4, [tile[0]]), (323, 4, [tile[1]]), (324, 4, offsets), (325, 4, [len(b) for b in blocks])]
    else:
        entries += [(273, 4, offsets), (278, 4, [height]), (279, 4, [len(blocks[0])])]
    entries.sort()
    ifd = data + data % 2
    body = b''.join(blocks) + b'\0' * (ifd - data)
    spill = ifd + 2 + 12 * len(entries) + 4
    table, extra_bytes = b'', b''
    for tag, kind, values in entries:
        packed = b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        if len(packed) <= 4:
            table += struct.pack('<HHI', tag, kind, len(values)) + packed.ljust(4, b'\0')
        else:
            table += struct.pack('<HHII', tag, kind, len(values), spill + len(extra_bytes))
            extra_bytes += packed
    with open(f'{out}/{name}', 'wb') as f:
        f.write(b'II*\0' + struct.pack('<I', ifd) + body + struct.pack('<H', len(entries)) + table +
                b'\0\0\0\0' + extra_bytes)

ramp = bytes(x * 16 + y for y in range(4) for x in range(8))
tiff('gray16.tif', 8, 4, 16, 1, b''.join(struct.pack('<H', v * 257) for v in ramp))
tiff('gray16-min-is-white-tiles.tif', 20, 18, 16, 0,
     b''.join(struct.pack('<H', (x * y) % 65536) for y in range(18) for x in range(20)), tile=(16, 16))
tiff('gray4-tiles.tif', 20, 18, 4, 1, bytes((x * 17 + y) % 256 for y in range(18) for x in range(10)), tile=(16, 16))
tiff('gray2.tif', 9, 3, 2, 0, bytes([0x1b, 0xe4, 0x80] * 3))
tiff('bilevel-tiles-odd-width.tif', 20, 10, 1, 0, bytes([0xaa, 0x55, 0xf0] * 10), tile=(8, 8))
tiff('palette.tif', 8, 4, 8, 3, bytes(x % 2 for x in range(32)),
     colormap=[65535, 0] + [0] * 254 + [0] * 256 + [0, 65535] + [0] * 254)
half = bytes([128, 0, 0, 128] * 4 + [0, 0, 255, 255] * 4) * 4
tiff('rgba-associated.tif', 8, 4, 8, 2, half, samples=4, extra=1)
tiff('rgba-unassociated.tif', 8, 4, 8, 2, half, samples=4, extra=2)
tiff('gray-alpha.tif', 8, 4, 8, 1, bytes([x * 8, 255 - x * 8][i % 2] for x in range(32) for i in range(2)),
     samples=2, extra=2)
PY
cd /
rm -rf "$W"
echo "seeds made in $OUT"
