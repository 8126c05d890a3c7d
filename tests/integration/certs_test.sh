#!/usr/bin/env bash
# The store certificates as the station sees them (zvtool certs, cert-xml,
# session) against what openssl says of the same files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace certs
export TZ=Europe/Berlin

make_pki
use_pki_store

"$zvtool" certs >"$T/certs.txt" || fail "zvtool certs failed"
names=(digsig expired notyet qualified revoked umlaut)
[ "$(grep -vc '^#' "$T/certs.txt")" -eq ${#names[@]} ] || fail "store lists $(grep -vc '^#' "$T/certs.txt") certificates"

i=0
for name in "${names[@]}"; do
  crt="$T/pki/store/$name.crt"
  IFS=$'\t' read -r index serial fp cn until expired signing qualified < <(grep -v '^#' "$T/certs.txt" | sed -n "$((i + 1))p")
  [ "$index" = "$i" ] || fail "$name: index $index"
  want_serial=$(openssl x509 -in "$crt" -noout -serial | sed 's/^serial=//')
  [ "$serial" = "$want_serial" ] || fail "$name: serial $serial, openssl $want_serial"
  want_fp=$(openssl x509 -in "$crt" -noout -fingerprint -sha1 | sed 's/^.*=//; s/://g')
  [ "$fp" = "$want_fp" ] || fail "$name: fingerprint $fp, openssl $want_fp"
  want_cn=$(openssl x509 -in "$crt" -noout -subject -nameopt sep_multiline,utf8,-esc_msb,sname |
    sed -n 's/^ *CN=//p')
  [ "$cn" = "$want_cn" ] || fail "$name: common name '$cn', openssl '$want_cn'"
  end=$(openssl x509 -in "$crt" -noout -enddate | sed 's/^notAfter=//')
  want_until=$(date -d "$end" +'%Y.%m.%d %H:%M:%S')
  [ "$until" = "$want_until" ] || fail "$name: valid until $until, openssl $want_until"
  [ "$signing" = yes ] || fail "$name: signing not permitted"
  [ "$expired" = "$([ "$name" = expired ] && echo yes || echo no)" ] || fail "$name: expired=$expired"
  # Qualified exactly when the certificate carries qcStatements.
  want_qualified=no
  openssl x509 -in "$crt" -noout -text | grep -q "qcStatements\|1\.3\.6\.1\.5\.5\.7\.1\.3" && want_qualified=yes
  [ "$qualified" = "$want_qualified" ] || fail "$name: qualified=$qualified, openssl says $want_qualified"

  # The certificate's XML is well-formed, also with umlauts and commas.
  "$zvtool" cert-xml "$serial" >"$T/$name.xml" || fail "$name: cert-xml"
  xmllint --noout "$T/$name.xml" || fail "$name: cert-xml is not well-formed"
  i=$((i + 1))
done

# The umlaut signer's name and organisation arrive whole.
grep -q "<displayname>Jürgen Müller, Köln</displayname>" "$T/umlaut.xml" || fail "umlaut alias: $(grep displayname "$T/umlaut.xml")"
grep -q "<commonname>Jürgen Müller, Prokurist</commonname>" "$T/umlaut.xml" || fail "umlaut CN: $(grep commonname "$T/umlaut.xml")"
grep -q "<organization>Bäcker &amp; Söhne, Köln</organization>" "$T/umlaut.xml" || fail "umlaut O: $(grep '<organization>' "$T/umlaut.xml")"
grep -q "<organizationalunit>Team, O=Gefälscht</organizationalunit>" "$T/umlaut.xml" || fail "umlaut OU: $(grep '<organizationalunit>' "$T/umlaut.xml")"

# A serial given in lower case finds the certificate.
q_serial=$(grep -v '^#' "$T/certs.txt" | sed -n 4p | cut -f2)
"$zvtool" cert-xml "$(tr 'A-F' 'a-f' <<<"$q_serial")" >/dev/null || fail "lower-case serial not found"

# Sessions: with the protected PIN file and without a password; a wrong PIN
# file opens nothing and crashes nothing.
"$zvtool" session "$q_serial" | grep -q "session: open" || fail "qualified: no session"
d_serial=$(grep -v '^#' "$T/certs.txt" | sed -n 1p | cut -f2)
"$zvtool" session "$d_serial" | grep -q "session: open" || fail "digsig: no session"
"$zvtool" protect "falsches Passwort" >"$T/pki/store/qualified.p12.pin"
set +e
out=$("$zvtool" session "$q_serial" 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "wrong PIN file: exit code $rc"
grep -q "session: not open" <<<"$out" || fail "wrong PIN file: $out"
grep -q "falsches" <<<"$out" && fail "the PIN shows in the output"
echo "certs: all cases passed"
