#!/usr/bin/env bash
# Signing with card keys end to end, as the station signs in card-reader
# mode: zvtool sign --reader N --cert SERIAL --pin-stdin for every mode and
# zvtool timestamp-pdf --reader, with an RSA and an EC key pair generated on
# a SoftHSM2 token (pkcs11-tool --keypairgen) and certificates of the test
# PKI over their public keys. pdfsig, openssl cms and zvtool verify judge
# the results. Through the failure-injecting module: the token going away
# gives -24 with its catalogue text and no output, and signs again once it
# is back; a time stamp needs no token. The private keys stay on the token.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace cardsign
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
export TZ=Europe/Berlin
. "$src/tests/support/softhsm_tokens.sh"

make_pki
use_pki_store
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
root="$P/root/ca.crt"
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$root" -d "sql:$T/nss"
start_peer tsa --tsa "$P"
tsa="$url_tsa/tsa"
printf '[Network]\nConnectTimeout = 2\nTimeout = 30\n' >"$PELTOAPI_CONF"

PIN='Karten-Pin 1357'
softhsm_init "$T/hsm"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
softhsm_token "Karte K" "$PIN"
softhsm_keypair "Karte K" "$PIN" "$P" rsa 31 "/C=DE/O=Zorvalis Test GmbH/CN=Karten RSA" "$T/rsa.pem"
softhsm_keypair "Karte K" "$PIN" "$P" ec 32 "/C=DE/O=Zorvalis Test GmbH/CN=Karten EC" "$T/ec.pem"
softhsm_cert "Karte K" "$PIN" "$P/inter/ca.crt" 00
INJECT=$ZV_TEST_MODULES/libzv_p11_inject.so
[ -f "$INJECT" ] || fail "no failure-injecting module at $INJECT"
export PELTOAPI_PKCS11_MODULE=$INJECT ZV_P11_INJECT=$T/inject.ctl
: >"$ZV_P11_INJECT"
count() { sed -n "s/^$1=//p" "$ZV_P11_INJECT" | tail -1; }

cd "$T"
cp "$src/fuzz/seeds/pdf/one-page.pdf" doc.pdf
cp "$src/fuzz/seeds/tiff/two-pages-mm.tif" doc.tif
cp "$src/fuzz/seeds/tiff/one-page-ii.tif" image.tif
echo "Ein Vertrag, mit der Karte unterschrieben." >doc.txt
lost_text=$(xmllint --xpath 'string(//*[id="-24"]/full)' "$src/resources/xml/ERRORCODES-DE.xml")
[ -n "$lost_text" ] || fail "the catalogue has no text for -24"

# card_sign EXPECTED ARGS...: zvtool sign --reader 0 ARGS with the PIN on
# standard input.
card_sign() {
  local expected=$1
  shift
  zvtool_sign "$expected" --reader 0 --pin-stdin "$@" <<<"$PIN"
}
# pdf_valid PDF: pdfsig finds one valid signature, and zvtool verify SUCCESS.
pdf_valid() {
  local pdf=$1 report
  report=$(pdfsig -nssdir "sql:$T/nss" "$pdf" 2>&1) || true
  [ "$(grep -c "Signature is Valid." <<<"$report" || true)" = 1 ] || fail "$pdf: pdfsig: $report"
  verify_success "$pdf"
}
# verify_success FILE [SIGFILE]: every signature zvtool verify reports is
# SUCCESS.
verify_success() {
  local name=${2:-$1} results
  verify 0 "$name.xml" "$@"
  results=$(xmllint --xpath '//checkresult/text()' "$name.xml" | sort -u)
  [ "$results" = SUCCESS ] || fail "$*: zvtool verify: $results: $(value "$name.xml" //resultdescription)"
}

ripemd_providers
for kind in rsa ec; do
  cert=$(openssl x509 -noout -serial -in "$kind.pem" | cut -d= -f2)
  "$zvtool" certs --reader 0 | grep -q "$cert" || fail "zvtool certs --reader 0 does not list the $kind certificate"

  # .p7s with every digest; EC has no ECDSA with RIPEMD-160 in CMS.
  for digest in 0 1 2 3 4; do
    if [ "$kind" = ec ] && [ "$digest" = 4 ]; then
      card_sign -3030 --cert "$cert" --mode 10 --digest 4 doc.txt "$kind-4.p7s"
      [ ! -e "$kind-4.p7s" ] || fail "an EC signature with RIPEMD-160 left an output"
      continue
    fi
    card_sign 0 --cert "$cert" --mode 10 --digest "$digest" doc.txt "$kind-$digest.p7s"
    openssl cms -verify -binary -inform DER -in "$kind-$digest.p7s" -content doc.txt -CAfile "$root" \
      -purpose any -out /dev/null "${providers[@]}" 2>"$kind-$digest.err" ||
      fail "openssl cms refuses the $kind .p7s with digest $digest: $(cat "$kind-$digest.err")"
    verify_success doc.txt "$kind-$digest.p7s"
  done
  card_sign 0 --cert "$cert" --mode 11 doc.txt "$kind.p7m"
  openssl cms -verify -inform DER -in "$kind.p7m" -out "$kind.content" -CAfile "$root" -purpose any 2>/dev/null ||
    fail "openssl cms refuses the $kind .p7m"
  cmp -s "$kind.content" doc.txt || fail "the $kind .p7m does not carry the document"
  verify_success "$kind.p7m"

  card_sign 0 --cert "$cert" --mode 20 --reason Freigabe doc.pdf "$kind-20.pdf"
  card_sign 0 --cert "$cert" --mode 21 --tsa "$tsa" doc.pdf "$kind-21.pdf"
  card_sign 0 --cert "$cert" --mode 22 doc.pdf "$kind-22.pdf"
  card_sign 0 --cert "$cert" --mode 23 --tsa "$tsa" doc.pdf "$kind-23.pdf"
  card_sign 0 --cert "$cert" --mode 40 --pdf-mode 20 image.tif "$kind-40.pdf"
  for mode in 20 21 22 23 40; do pdf_valid "$kind-$mode.pdf"; done
  for mode in 21 23; do
    pdfsig -nssdir "sql:$T/nss" -dump "$kind-$mode.pdf" >/dev/null 2>&1 || true
    [ -s "$kind-$mode.pdf.sig0" ] || fail "mode $mode with the $kind key: pdfsig -dump wrote no signature"
    listing=$(openssl asn1parse -inform DER -in "$kind-$mode.pdf.sig0" 2>/dev/null || true)
    grep -q ":id-smime-aa-timeStampToken" <<<"$listing" || fail "mode $mode with the $kind key: no signature time stamp"
  done

  # The layer's time stamp in three steps, with the card's session.
  zvtool_out=$("$zvtool" timestamp-pdf --reader 0 --pin-stdin --cert "$cert" --tsa "$tsa" doc.pdf "$kind-5.pdf" \
    <<<"$PIN" 2>&1) || fail "timestamp-pdf with the $kind key: $zvtool_out"
  pdf_valid "$kind-5.pdf"

  card_sign 0 --cert "$cert" --mode 70 doc.tif "$kind-70.tif"
  card_sign 0 --cert "$cert" --mode 71 --tsa "$tsa" doc.tif "$kind-71.tif"
  for mode in 70 71; do verify_success "$kind-$mode.tif"; done
done

# Mode 50 in card-reader mode: a time stamp of the file.
zvtool_sign 0 --reader 0 --mode 50 --tsa "$tsa" doc.txt doc.tsr
verify_success doc.txt doc.tsr

# --- the token goes away -----------------------------------------------------
rsa=$(openssl x509 -noout -serial -in rsa.pem | cut -d= -f2)
for gone in C_SignInit=CKR_DEVICE_REMOVED C_Sign=CKR_TOKEN_NOT_PRESENT C_SignInit=CKR_SESSION_HANDLE_INVALID \
  C_Sign=CKR_SESSION_CLOSED C_SignInit=CKR_DEVICE_ERROR C_Sign=CKR_TOKEN_NOT_RECOGNIZED; do
  p11inject_set "$ZV_P11_INJECT" "${gone%%=*}" "${gone#*=}"
  for mode in 10 20 70; do
    in=doc.txt
    [ "$mode" = 20 ] && in=doc.pdf
    [ "$mode" = 70 ] && in=doc.tif
    card_sign -24 --cert "$rsa" --mode "$mode" "$in" "gone-$mode"
    grep -qxF "message: $lost_text" <<<"$sign_out" || fail "$gone, mode $mode: not the catalogue's text: $sign_out"
    [ -z "$(ls -A . | grep "gone-$mode" || true)" ] || fail "$gone, mode $mode: output left: $(ls -A .)"
  done
  p11inject_set "$ZV_P11_INJECT" "${gone%%=*}" none
  card_sign 0 --cert "$rsa" --mode 20 doc.pdf back.pdf
  pdf_valid back.pdf
  rm back.pdf back.pdf.xml
done

# A time stamp needs no key: with the token and its reader gone it is made.
for f in C_GetSlotList C_GetSlotInfo C_GetTokenInfo C_OpenSession C_Login C_SignInit C_Sign; do
  p11inject_set "$ZV_P11_INJECT" "$f" CKR_DEVICE_REMOVED
done
zvtool_sign 0 --reader 0 --mode 50 --tsa "$tsa" doc.txt gone.tsr
verify_success doc.txt gone.tsr
for f in C_GetSlotList C_GetSlotInfo C_GetTokenInfo C_OpenSession C_Login C_SignInit C_Sign; do
  p11inject_set "$ZV_P11_INJECT" "$f" none
done

# --- the private keys stayed on the token ------------------------------------
[ -z "$(count private_key_reads)" ] || fail "private-key attributes were read: $(count private_key_reads)"
objects=$(pkcs11-tool --module "$(softhsm_module)" --token-label "Karte K" --login --pin "$PIN" --list-objects 2>&1)
[ "$(grep -c '^Private Key Object' <<<"$objects")" = 2 ] || fail "not two private keys: $objects"
while read -r line; do
  grep -q "sensitive" <<<"$line" && grep -q "never extractable" <<<"$line" ||
    fail "a private key is not sensitive and never extractable: $line"
done < <(grep -A4 '^Private Key Object' <<<"$objects" | grep 'Access:')
[ "$(grep -A4 '^Private Key Object' <<<"$objects" | grep -c 'Access:')" = 2 ] || fail "no access line: $objects"
echo "card signing: all cases passed"
