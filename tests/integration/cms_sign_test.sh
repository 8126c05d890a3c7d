#!/usr/bin/env bash
# zvtool sign with signature modes 10 (detached) and 11 (enveloping),
# through the signing layer and our signing library, judged by openssl cms:
# every digest, the attributes of the signer, an expired or not yet valid
# signer refused before the library is asked, inputs that cannot be read
# refused with the library's code. A failed signature leaves no output.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace cmssign

make_pki
use_pki_store
root="$P/root/ca.crt"
ripemd_providers

# sign EXPECTED_CODE ARGS...: zvtool_sign, and a severity and a message
# printed with success too.
sign() {
  zvtool_sign "$@"
  shift
  grep -q "^severity: [0-9]" <<<"$sign_out" || fail "sign $*: no severity: $sign_out"
  grep -q "^message: ." <<<"$sign_out" || fail "sign $*: no message: $sign_out"
}

# A binary document: CR, LF and NUL bytes must survive as they are.
head -c 300000 /dev/urandom >"$T/Vertrag.pdf"
printf 'Zeile 1\r\nZeile 2\n\0Ende' >>"$T/Vertrag.pdf"
signer=$(serial qualified)
names=(sha1 sha256 sha384 sha512 ripemd160)

for digest in 0 1 2 3 4; do
  p7s="$T/d$digest.p7s"
  p7m="$T/e$digest.p7m"
  sign 0 --cert "$signer" --mode 10 --digest "$digest" --reason Freigabe --location Köln "$T/Vertrag.pdf" "$p7s"
  sign 0 --cert "$signer" --mode 11 --digest "$digest" "$T/Vertrag.pdf" "$p7m"

  openssl cms -verify -binary -inform DER -in "$p7s" -content "$T/Vertrag.pdf" -CAfile "$root" -purpose any \
    "${providers[@]}" -out /dev/null 2>"$T/err" || fail "detached, digest $digest: $(cat "$T/err")"
  # DER: the file is one element with a definite length.
  openssl asn1parse -inform DER -in "$p7s" >/dev/null || fail "detached, digest $digest: no DER"
  [ "$(head -c 2 "$p7s" | od -An -tx1 | tr -d ' ')" != 3080 ] || fail "detached, digest $digest: indefinite length"

  rm -f "$T/x"
  openssl cms -verify -inform DER -in "$p7m" -out "$T/x" -CAfile "$root" -purpose any "${providers[@]}" \
    2>"$T/err" || fail "enveloping, digest $digest: $(cat "$T/err")"
  cmp -s "$T/x" "$T/Vertrag.pdf" || fail "enveloping, digest $digest: content differs from the input"

  for f in "$p7s" "$p7m"; do
    printed=$(openssl cms -cmsout -print -inform DER -in "$f")
    for attribute in contentType messageDigest signingTime id-smime-aa-signingCertificateV2; do
      grep -q "object: $attribute " <<<"$printed" || fail "$f: no $attribute attribute"
    done
    grep -A1 "digestAlgorithm:" <<<"$printed" | grep -q "algorithm: ${names[$digest]} " \
      || fail "$f: digest is not ${names[$digest]}"
    # The signer and its chain: signer, intermediate and root.
    [ "$(grep -c "subject: .*CN=Zorvalis Test \(Root\|Signing\) CA" <<<"$printed")" -eq 2 ] \
      || fail "$f: chain not included"
  done
done

# Without --digest: SHA-256.
sign 0 --cert "$signer" --mode 10 "$T/Vertrag.pdf" "$T/default.p7s"
openssl cms -cmsout -print -inform DER -in "$T/default.p7s" | grep -A1 "digestAlgorithm:" | grep -q "sha256 " \
  || fail "default digest is not SHA-256"

# Signers outside their validity: 8002 before the library is asked.
for who in expired notyet; do
  for mode in 10 11; do
    sign 8002 --cert "$(serial $who)" --mode "$mode" "$T/Vertrag.pdf" "$T/$who.$mode"
    [ ! -e "$T/$who.$mode" ] || fail "$who, mode $mode: output left behind"
  done
done

# Inputs that cannot be read: a FIFO without a writer (must not block) and
# a path through a regular file.
mkfifo "$T/fifo"
for mode in 10 11; do
  sign -3020 --cert "$signer" --mode "$mode" "$T/fifo" "$T/fifo.$mode"
  sign -3020 --cert "$signer" --mode "$mode" "$T/Vertrag.pdf/inner" "$T/inner.$mode"
  sign -3020 --cert "$signer" --mode "$mode" "$T/missing" "$T/missing.$mode"
  sign -3022 --cert "$signer" --mode "$mode" "$T/Vertrag.pdf" "$T/Vertrag.pdf"
  for f in "$T/fifo.$mode" "$T/inner.$mode" "$T/missing.$mode"; do
    [ ! -e "$f" ] || fail "$f left behind"
  done
done
cmp -s "$T/Vertrag.pdf" "$T/x" || fail "the input changed"
# Nothing else in the folder: no temporary file survived a failure.
extra=$(cd "$T" && ls -A | grep -v -x -e Vertrag.pdf -e x -e err -e fifo -e default.p7s -e config -e data -e pki \
  -e 'd[0-4].p7s' -e 'e[0-4].p7m' || true)
[ -z "$extra" ] || fail "left behind: $extra"
echo "cms sign: all cases passed"
