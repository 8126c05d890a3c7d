#!/usr/bin/env bash
# Signature files made by openssl (cms -sign detached and enveloping, ts
# -reply) checked end to end: zvtool verify through the signing layer and
# the build's signing library, with xmllint as the judge of every report.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace verify-cms

make_pki
export PELTOAPI_TRUST="$T/trust"
trust_folder "$T/trust" "$P/root/ca.crt"
trust_folder "$T/trust-crl" "$P/root/ca.crt" "$P/inter/crl.pem"

cd "$T"
echo "Ein Vertrag über 100 €." >doc.txt
sed 's/100/900/' doc.txt >changed.txt
signer() { echo "-signer $P/signers/$1.crt -inkey $P/signers/$1.key -certfile $P/inter/ca.crt"; }
# Names that tell nothing: the library goes by content.
openssl cms -sign -binary -in doc.txt -outform DER -out sig.processing $(signer digsig)
openssl cms -sign -binary -nodetach -in doc.txt -outform DER -out doc.p7m.processing $(signer qualified)
openssl cms -sign -binary -in doc.txt -outform DER -out revoked.p7s $(signer revoked)
tsa_config "$T"
openssl ts -query -data doc.txt -sha256 -cert -out doc.tsq
openssl ts -reply -config tsa.cnf -queryfile doc.tsq -out stamp.processing 2>/dev/null


for sig in sig.processing stamp.processing; do
  verify 0 "$sig.xml" doc.txt "$sig"
  [ "$(value "$sig.xml" //checkresult)" = SUCCESS ] || fail "$sig: $(value "$sig.xml" //resultdescription)"
  verify 1 "$sig-changed.xml" changed.txt "$sig"
  [ "$(value "$sig-changed.xml" //checkresult)" = FAILURE ] || fail "$sig over a changed document did not fail"
done
[ "$(value sig.processing.xml //details/signer)" = "Max Muster" ] || fail "signer of the detached signature"
[ "$(value sig.processing.xml //details/digestalgo)" = SHA256 ] || fail "digest of the detached signature"
[ "$(value stamp.processing.xml //details/signer)" = "Zorvalis Test TSA" ] || fail "signer of the time stamp"
[ "$(value sig.processing-changed.xml //resultdescription)" != "" ] || fail "no description of the failure"

# The enveloping signature: on its own, and beside its document.
verify 0 p7m.xml doc.p7m.processing
[ "$(value p7m.xml //checkresult)" = SUCCESS ] || fail "p7m: $(value p7m.xml //resultdescription)"
[ "$(value p7m.xml //details/signer)" = "Erika Mustermann" ] || fail "signer of the p7m: $(value p7m.xml //details/signer)"
verify 0 p7m-doc.xml doc.txt doc.p7m.processing
verify 1 p7m-changed.xml changed.txt doc.p7m.processing
[ "$(value p7m-changed.xml //checkresult)" = FAILURE ] || fail "p7m beside a changed document did not fail"

# Signatures of our own signing library, by a store certificate.
export PELTOAPI_STORE="$P/store"
qualified=$(openssl x509 -noout -serial -in "$P/signers/qualified.crt" | cut -d= -f2)
"$zvtool" sign --cert "$qualified" --mode 10 doc.txt own.p7s >own.log 2>&1 || fail "sign mode 10: $(cat own.log)"
"$zvtool" sign --cert "$qualified" --mode 11 --digest 2 doc.txt own.p7m >own.log 2>&1 || fail "sign mode 11: $(cat own.log)"
verify 0 own-p7s.xml doc.txt own.p7s
verify 0 own-p7m.xml own.p7m
[ "$(value own-p7m.xml //details/digestalgo)" = SHA384 ] || fail "digest of our p7m: $(value own-p7m.xml //details/digestalgo)"
verify 1 own-changed.xml changed.txt own.p7s

# Revocation by CRL, asked for with method 2.
verify 0 revoked-plain.xml doc.txt revoked.p7s
PELTOAPI_TRUST="$T/trust-crl" verify 1 revoked-crl.xml --method 2 doc.txt revoked.p7s
grep -q "gesperrt" revoked-crl.xml || fail "revocation not named: $(value revoked-crl.xml //resultdescription)"
PELTOAPI_TRUST="$T/trust-crl" verify 0 good-crl.xml --method 2 doc.txt sig.processing
[ "$(value good-crl.xml //checkresult)" = SUCCESS ] || fail "a good signer with its CRL"

# Every status in bit form that a check returns has its catalogue entry.
catalogue="$src/resources/xml/ERRORCODES-DE.xml"
for code in -2147481600 -2147221504 -2146959360; do
  [ "$(xmllint --xpath "count(//error-description[id='$code'])" "$catalogue")" = 1 ] || fail "no catalogue entry for $code"
done
echo "verify-cms: all cases passed"
