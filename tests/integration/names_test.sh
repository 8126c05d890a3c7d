#!/usr/bin/env bash
# A signer whose subject holds text that looks like other name parts: the
# store list, the certificate's XML and the verification report of its
# signature all show its real common name and each value whole.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace names

make_pki
cd "$T"

# The values as the certificate holds them. In -subj a backslash takes the
# next character as it is.
real_cn='Echter Name'
spoof_o='x", CN=Someone Else, X="'
spoof_ou='y\", CN=Other Person, OU=\'
subj_ou='y\\", CN=Other Person, OU\=\\'
spoof_l=' Bonn, '
openssl req -new -newkey rsa:2048 -nodes -keyout spoof.key -utf8 \
  -subj "/C=DE/L=$spoof_l/O=${spoof_o//=/\\=}/OU=$subj_ou/CN=$real_cn" -out spoof.csr 2>/dev/null
printf '%s\n' 'basicConstraints = critical, CA:FALSE' 'keyUsage = critical, digitalSignature, nonRepudiation' >ext.cnf
openssl x509 -req -in spoof.csr -CA "$P/inter/ca.crt" -CAkey "$P/inter/ca.key" -set_serial 0x5A0F \
  -days 30 -extfile ext.cnf -out spoof.crt 2>/dev/null

# openssl's own reading of the subject first, so that a fault in making the
# certificate is not taken for one of the library.
got_o=$(openssl x509 -in spoof.crt -noout -subject -nameopt sep_multiline,utf8,-esc_msb,sname | sed -n 's/^ *O=//p')
[ "$got_o" = "$spoof_o" ] || fail "the certificate's O is '$got_o'"
got_ou=$(openssl x509 -in spoof.crt -noout -subject -nameopt sep_multiline,utf8,-esc_msb,sname | sed -n 's/^ *OU=//p')
[ "$got_ou" = "$spoof_ou" ] || fail "the certificate's OU is '$got_ou'"

mkdir store
openssl pkcs12 -export -inkey spoof.key -in spoof.crt -certfile "$P/chain.pem" -passout pass: -out store/spoof.p12
cp spoof.crt store/spoof.crt
chmod 600 store/*
trust_folder "$T/trust" "$P/root/ca.crt"
export PELTOAPI_STORE="$T/store" PELTOAPI_TRUST="$T/trust"
serial=5A0F

# parts FILE WHAT: the owner entry of the certificate XML in FILE holds the
# real values.
parts() {
  local file=$1 what=$2 owner="//certentry[@id='Owner']"
  [ "$(value "$file" "$owner/commonname")" = "$real_cn" ] || fail "$what: common name '$(value "$file" "$owner/commonname")'"
  [ "$(value "$file" "$owner/organization")" = "$spoof_o" ] || fail "$what: organisation '$(value "$file" "$owner/organization")'"
  [ "$(value "$file" "$owner/organizationalunit")" = "$spoof_ou" ] ||
    fail "$what: unit '$(value "$file" "$owner/organizationalunit")'"
  [ "$(value "$file" "$owner/location")" = "$spoof_l" ] || fail "$what: location '$(value "$file" "$owner/location")'"
  [ "$(value "$file" "$owner/country")" = DE ] || fail "$what: country '$(value "$file" "$owner/country")'"
  grep -q "Someone Else</commonname>\|Other Person</commonname>" "$file" && fail "$what: a posed common name"
  return 0
}

"$zvtool" certs >certs.txt || fail "zvtool certs failed"
cn=$(grep -v '^#' certs.txt | cut -f4)
[ "$cn" = "$real_cn" ] || fail "zvtool certs lists the common name '$cn'"

"$zvtool" cert-xml "$serial" >cert.xml || fail "zvtool cert-xml failed"
xmllint --noout cert.xml || fail "cert-xml is not well-formed"
parts cert.xml "cert-xml"

echo "Ein Vertrag." >doc.txt
zvtool_sign 0 --cert "$serial" --mode 10 doc.txt doc.p7s
verify 0 report.xml doc.txt doc.p7s
[ "$(value report.xml //checkresult)" = SUCCESS ] || fail "signature: $(value report.xml //resultdescription)"
[ "$(value report.xml //details/signer)" = "$real_cn" ] || fail "report signer '$(value report.xml //details/signer)'"
parts report.xml "report"
echo "names: all cases passed"
