#!/usr/bin/env bash
# The De-Mail reader (through zvtool demail) over messages that the model in
# make_fixtures.py makes now with the test PKI, judged by openssl: the header
# data it finds verifies against the message's b= (RSA signature, detached
# CMS, or SHA-256 of an unsigned message), the signer certificate decodes to
# the DER of the signer's certificate, the body digest gives bh=, and the
# LF twin of each message gives the same header data and body.
set -euo pipefail
source "$ZV_SOURCE_DIR/tests/integration/lib.sh"
start_workspace demail-fixtures
make_pki
F=$T/fixtures
python3 "$src/demail/tests/make_fixtures.py" "$P" "$F"
openssl x509 -in "$P/signers/qualified.crt" -pubkey -noout >"$T/signer.pub"

checked=0
for kind_file in "$F"/*.kind; do
  name=$(basename "$kind_file" .kind)
  kind=$(cat "$kind_file")
  for variant in eml lf.eml; do
    out=$T/out/$name.$variant
    mkdir -p "$out"
    "$zvtool" demail dump "$F/$name.$variant" "$out" >"$out/report" || fail "$name.$variant: zvtool demail failed"
    report=$(cat "$out/report")
    grep -qx "de-mail: yes" <<<"$report" || fail "$name.$variant: not a De-Mail: $report"
    grep -qx "algorithm: sha256" <<<"$report" || fail "$name.$variant: algorithm: $report"
    cmp -s "$out/header-data" "$F/$name.header-data" || fail "$name.$variant: header data differs from the model's"
    cmp -s "$out/body-input" "$F/$name.body-input" || fail "$name.$variant: body digest input differs from the model's"
    bh=$(cat "$F/$name.bh")
    grep -qx "bh: $bh" <<<"$report" || fail "$name.$variant: bh= not read: $report"
    grep -qx "body-sha256: $bh" <<<"$report" || fail "$name.$variant: the body digest does not give bh=: $report"
    case $kind in
      rsa | ecdsa)
        grep -qx "signed: yes" <<<"$report" || fail "$name.$variant: not signed: $report"
        openssl x509 -in "$F/$name.signer.pem" -pubkey -noout >"$out/signer.pub"
        openssl dgst -sha256 -verify "$out/signer.pub" -signature "$out/b.bin" "$out/header-data" >/dev/null \
          || fail "$name.$variant: the $kind signature does not verify over the header data"
        ;;
      cms)
        grep -qx "signed: yes" <<<"$report" || fail "$name.$variant: not signed: $report"
        openssl cms -verify -binary -inform DER -in "$out/b.bin" -content "$out/header-data" \
          -CAfile "$P/chain.pem" -purpose any -out /dev/null 2>"$out/cms.err" \
          || fail "$name.$variant: the CMS does not verify over the header data: $(cat "$out/cms.err")"
        ;;
      unsigned)
        grep -qx "signed: no" <<<"$report" || fail "$name.$variant: signed: $report"
        openssl dgst -sha256 -binary "$out/header-data" | cmp -s - "$out/b.bin" \
          || fail "$name.$variant: b= is not the SHA-256 of the header data"
        ;;
    esac
    if [ "$kind" != unsigned ]; then
      openssl x509 -in "$F/$name.signer.pem" -outform DER -out "$out/signer.der"
      cmp -s "$out/cert.der" "$out/signer.der" || fail "$name.$variant: the signer certificate differs"
    fi
    checked=$((checked + 1))
  done
  cmp -s "$T/out/$name.eml/header-data" "$T/out/$name.lf.eml/header-data" || fail "$name: LF twin header data"
  cmp -s "$T/out/$name.eml/body-input" "$T/out/$name.lf.eml/body-input" || fail "$name: LF twin body"
done
[ "$checked" -gt 0 ] || fail "no fixture was made"

# A tampered covered field no longer verifies: the check above can fail.
sed 's/^X-De-Mail-Sender: erika@example.org/X-De-Mail-Sender: mallory@example.org/' "$F/rsa.eml" >"$T/tampered.eml"
mkdir -p "$T/out/tampered"
"$zvtool" demail dump "$T/tampered.eml" "$T/out/tampered" >/dev/null
if openssl dgst -sha256 -verify "$T/signer.pub" -signature "$T/out/tampered/b.bin" \
    "$T/out/tampered/header-data" >/dev/null 2>&1; then
  fail "a tampered message verifies"
fi

# The message as the middle item of a mailbox reads as it does alone.
{ printf 'From erika@example.org Mon Jan  1 10:00:00 2024\r\nX-Junk: 1\r\n\r\njunk\r\n'; } >"$T/box"
start=$(stat -c %s "$T/box")
cat "$F/cms.eml" >>"$T/box"
end=$(stat -c %s "$T/box")
printf 'From other\r\nX-Junk: 2\r\n\r\nmore\r\n' >>"$T/box"
mkdir -p "$T/out/box"
"$zvtool" demail dump "$T/box" "$T/out/box" "$start" "$end" >/dev/null
cmp -s "$T/out/box/header-data" "$F/cms.header-data" || fail "mailbox item: header data"
cmp -s "$T/out/box/body-input" "$F/cms.body-input" || fail "mailbox item: body"
echo "demail fixtures: $checked messages verified"
