#!/usr/bin/env bash
# RFC 3161 time stamps of whole files end to end: zvtool sign --mode 50
# through the signing layer's TimestampDocument and the build's signing
# library, against the loopback peer (tests/support) as the test PKI's TSA,
# over http and https. openssl ts -verify and zvtool verify judge the
# replies; the error-code catalogue gives every failure its text.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace timestamp
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT

make_pki
ripemd_providers
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
catalogue="$src/resources/xml/ERRORCODES-DE.xml"

openssl_options=()
for p in "${providers[@]+"${providers[@]}"}"; do openssl_options+=(--openssl-option "$p"); done
start_peer tsa --tsa "$P" --last-request "$T/last.tsq" "${openssl_options[@]+"${openssl_options[@]}"}"
start_peer tls --tls "$P/tls/server.crt" "$P/tls/server.key" --tsa "$P"
start_peer failing --status "500 Internal Server Error"

cat >"$T/peltoapi.conf" <<EOF
[Network]
ConnectTimeout = 10
Timeout = 60
[Trace]
File = $T/trace.log
Level = 4
EOF
# One second where the TSA stays silent, so that the suite stays fast.
printf '[Network]\nConnectTimeout = 1\nTimeout = 1\n' >"$T/short.conf"
printf '[Network]\nTimeout = 60\nCAFile = %s\n' "$P/root/ca.crt" >"$T/ca.conf"

cd "$T"
# stamp_ok DIGEST FILE: mode 50 makes FILE.tsr, which openssl accepts over
# FILE.
stamp_ok() {
  local digest=$1 file=$2 verdict
  zvtool_sign 0 --mode 50 --tsa "$url_tsa/tsa" --digest "$digest" "$file" "$file.tsr"
  verdict=$(openssl ts -verify "${providers[@]+"${providers[@]}"}" -data "$file" -in "$file.tsr" \
    -CAfile "$P/root/ca.crt" -untrusted "$P/chain.pem" 2>&1) || true
  grep -q "Verification: OK" <<<"$verdict" || fail "digest $digest, $file: $verdict"
}

# Sizes at and around the limit of the library's whole-file call, for each
# digest; above it the layer digests the file and sends the digest.
declare -A algorithm=([0]=sha1 [1]=sha256 [3]=sha512 [4]=ripemd160)
mkdir big
head -c 1024 /dev/urandom >big/1k
head -c 10000000 /dev/urandom >big/10000000
{ cat big/10000000; printf x; } >big/10000001
head -c 20000000 /dev/urandom >big/20000000
for size in 1k 10000000 10000001 20000000; do
  for digest in 0 1 3 4; do
    : >trace.log
    stamp_ok "$digest" "big/$size"
    openssl ts -query -in last.tsq -text >last.txt 2>&1
    grep -qi "Hash Algorithm: ${algorithm[$digest]}" last.txt || fail "digest $digest sent as: $(cat last.txt)"
    grep -q "Nonce: 0x" last.txt || fail "a request without nonce: $(cat last.txt)"
    grep -q "Certificate required: yes" last.txt || fail "a request without certReq: $(cat last.txt)"
    whole=$(grep -c "GetTimestampRFC3161[^F]" trace.log || true)
    digested=$(grep -c "GetTimestampRFC3161FromHash" trace.log || true)
    if [ "$size" = 10000001 ] || [ "$size" = 20000000 ]; then
      [ "$whole/$digested" = 0/1 ] || fail "$size bytes were not sent as a digest: $(cat trace.log)"
    else
      [ "$whole/$digested" = 1/0 ] || fail "$size bytes were not sent whole: $(cat trace.log)"
    fi
  done
done
rm -rf big

# Each way the TSA can fail: its code and the catalogue's text, no reply
# file, and back within the time-out.
echo "Ein Vertrag, mit einem Zeitstempel versehen." >doc.txt
zvtool_sign 0 --mode 50 --tsa "$url_tsa/tsa" doc.txt earlier.tsr # the reply the replay sends again
# A port where nobody listens any more.
start_peer gone
kill "${peers[-1]}"
wait "${peers[-1]}" 2>/dev/null || true
down=$(cat gone.port)
while IFS='|' read -r name url code conf; do
  [ -n "$name" ] || continue
  rm -f out.tsr
  start=$(date +%s)
  PELTOAPI_CONF="$T/$conf" zvtool_sign "$code" --mode 50 --tsa "$url" doc.txt out.tsr
  elapsed=$(($(date +%s) - start))
  text=$(xmllint --xpath "string(//error-description[id='$code']/full)" "$catalogue")
  [ -n "$text" ] || fail "$name: no catalogue text for $code"
  grep -qxF "message: $text" <<<"$sign_out" || fail "$name: not the catalogue's text: $sign_out"
  [ ! -e out.tsr ] || fail "$name: a reply file was written"
  # A time-out of one second, and slack for a busy machine.
  [ "$elapsed" -le 15 ] || fail "$name took ${elapsed}s"
done <<EOF
rejection|$url_tsa/reject|-3043|peltoapi.conf
grantedWithMods|$url_tsa/mods|-3043|peltoapi.conf
garbage|$url_tsa/garbage|-3044|peltoapi.conf
a 20 KB reply|$url_tsa/big|-3025|peltoapi.conf
wrong nonce|$url_tsa/replay|-3044|peltoapi.conf
wrong imprint|$url_tsa/other-digest|-3044|peltoapi.conf
an HTTP error|$url_failing/tsa|-3042|peltoapi.conf
TSA down|http://127.0.0.1:$down/tsa|-3041|short.conf
TSA slower than the time-out|$url_tsa/slow|-3041|short.conf
an ftp:// address|ftp://127.0.0.1:$(cat tsa.port)/tsa|-3040|peltoapi.conf
EOF
# A reply file that was there stays as it was when the request fails.
echo "earlier reply" >kept.tsr
zvtool_sign -3043 --mode 50 --tsa "$url_tsa/reject" doc.txt kept.tsr
[ "$(cat kept.tsr)" = "earlier reply" ] || fail "a failed request touched the existing output"

# https: the server's certificate chains to the test root only when CAFile
# names it.
PELTOAPI_CONF="$T/ca.conf" zvtool_sign 0 --mode 50 --tsa "$url_tls/tsa" doc.txt https.tsr
[ -s https.tsr ] || fail "no reply over https"
zvtool_sign -3041 --mode 50 --tsa "$url_tls/tsa" doc.txt refused.tsr
[ ! -e refused.tsr ] || fail "a reply file without a trusted TSA certificate"

# The reply checks over the document with a trust folder of one plain PEM
# file, both as a signature file and as a time-stamp reply; a flipped byte
# fails both.
mkdir trust-plain
cp "$P/root/ca.crt" trust-plain/root.pem
zvtool_sign 0 --mode 50 --tsa "$url_tsa/tsa" doc.txt doc.txt.tsr
cp doc.txt flipped.txt
printf 'e' | dd of=flipped.txt bs=1 seek=0 count=1 conv=notrunc 2>/dev/null
cmp -s doc.txt flipped.txt && fail "the byte was not flipped"
for form in "" --tsr; do
  PELTOAPI_TRUST="$T/trust-plain" verify 0 "good$form.xml" $form doc.txt doc.txt.tsr
  [ "$(value "good$form.xml" //checkresult)" = SUCCESS ] || fail "verify $form: $(value "good$form.xml" //resultdescription)"
  [ "$(value "good$form.xml" //details/signer)" = "Zorvalis Test TSA" ] || fail "verify $form: the TSA is not the signer"
  PELTOAPI_TRUST="$T/trust-plain" verify 1 "flipped$form.xml" $form flipped.txt doc.txt.tsr
  [ "$(value "flipped$form.xml" //checkresult)" = FAILURE ] || fail "verify $form: a flipped byte did not fail"
done
# --tsr takes time-stamp replies only.
openssl cms -sign -binary -in doc.txt -outform DER -out doc.p7s -signer "$P/signers/digsig.crt" \
  -inkey "$P/signers/digsig.key" -certfile "$P/inter/ca.crt"
PELTOAPI_TRUST="$T/trust-plain" verify 1 p7s-as-tsr.xml --tsr doc.txt doc.p7s

# The output is the input: through a symbolic link and through "dir/../"
# -35, and nothing is written; names that differ in case are two files.
mkdir same
cd same
cp ../doc.txt doc.txt
mkdir sub
ln -s doc.txt link.tsr
cp doc.txt "$T/before.txt"
ls -A >"$T/before.list"
zvtool_sign -35 --mode 50 --tsa "$url_tsa/tsa" doc.txt link.tsr
zvtool_sign -35 --mode 50 --tsa "$url_tsa/tsa" doc.txt sub/../doc.txt
cmp -s doc.txt "$T/before.txt" || fail "the input was changed"
[ -L link.tsr ] || fail "the link was replaced"
ls -A >"$T/after.list"
cmp -s "$T/before.list" "$T/after.list" || fail "files were written: $(diff "$T/before.list" "$T/after.list")"
zvtool_sign 0 --mode 50 --tsa "$url_tsa/tsa" doc.txt DOC.TXT
cmp -s doc.txt "$T/before.txt" || fail "the input was changed by a name in another case"
cd "$T"

# The input and the output's folder.
zvtool_sign -1012 --mode 50 --tsa "$url_tsa/tsa" missing.txt missing.tsr
zvtool_sign -36 --mode 50 --tsa "$url_tsa/tsa" doc.txt no-such-folder/doc.tsr
[ ! -e no-such-folder ] || fail "the output's folder was made"

# Mode 50 needs the TSA's address, no certificate.
set +e
"$zvtool" sign --mode 50 doc.txt x.tsr >usage.out 2>&1
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "mode 50 without --tsa: exit $rc"
for peer in tsa tls failing; do
  if grep -q "loopback_peer:" "$T/$peer.log"; then fail "peer $peer: $(cat "$T/$peer.log")"; fi
done
echo "timestamp: all cases passed"
