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
#   OUT/pdf_check/, OUT/pdf_sign/, OUT/pdf_attach/
#                  PDFs signed once and twice by zvtool
#   OUT/tiff_signatures/
#                  TIFFs (both byte orders) signed once and twice by zvtool
# OUT is replaced.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
OUT=$1
src=$(cd "$(dirname "$0")/.." && pwd)
zvtool=${ZV_BIN:?ZV_BIN must name the folder of zvtool}/zvtool
. "$src/tests/integration/lib.sh"

rm -rf "$OUT"
mkdir -p "$OUT"/{cms,tsp_reply,timestamp_reply,pdf_check,pdf_sign,pdf_attach,tiff_signatures,work}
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
for h in pdf_check pdf_sign pdf_attach; do
  cp once.pdf twice.pdf padded-once.pdf encrypted-once.pdf "$OUT/$h/"
done
for t in one-page-ii two-pages-mm; do
  "$zvtool" sign --cert "$(serial digsig)" --mode 70 "$src/fuzz/seeds/tiff/$t.tif" "$OUT/tiff_signatures/$t-once.tif" >/dev/null
  "$zvtool" sign --cert "$(serial qualified)" --mode 70 "$OUT/tiff_signatures/$t-once.tif" \
    "$OUT/tiff_signatures/$t-twice.tif" >/dev/null
done
cd /
rm -rf "$W"
echo "seeds made in $OUT"
