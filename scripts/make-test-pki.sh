#!/usr/bin/env bash
# make-test-pki.sh DIR: a test PKI made afresh at test time (no key is ever
# committed), with openssl and `zvtool protect`.
#
# DIR must not exist or be empty. It receives:
#   root/         root CA: ca.crt, ca.key
#   inter/        intermediate CA: ca.crt, ca.key, crl.pem (revokes "revoked")
#   signers/NAME.{key,crt}  end-entity signers issued by the intermediate:
#       qualified  keyUsage nonRepudiation, qcStatements with QcCompliance,
#                  alias "Erika Mustermann (qualifiziert)"
#       digsig     keyUsage digitalSignature only, no alias
#       expired    valid 2020-01-01 to 2021-01-01
#       notyet     valid 2090-01-01 to 2099-12-31
#       umlaut     CN and O with umlauts and a comma, an OU holding ", O=",
#                  alias "Jürgen Müller, Köln"
#       revoked    listed in inter/crl.pem
#   tsa/tsa.{key,crt}    extendedKeyUsage timeStamping (critical)
#   tls/server.{key,crt} a TLS server issued by the root: extendedKeyUsage
#                        serverAuth, subjectAltName IP 127.0.0.1 and DNS
#                        localhost (for the loopback peers' https)
#   ocsp/ocsp.{key,crt}  extendedKeyUsage OCSPSigning
#   chain.pem            intermediate + root
#   store/        the certificate store: NAME.p12 + NAME.crt for every signer;
#                 "qualified" and "umlaut" have a password kept in a
#                 protected NAME.p12.pin, the others none
#   trust/        the trust anchor (root) with hash links
#   passwords/NAME       the clear passwords, for tests only
#
# The PIN files are protected for the current user: run it with the
# XDG_CONFIG_HOME the tests use. zvtool is $ZVTOOL, else $ZV_BIN/zvtool,
# else the one on PATH.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
DIR=$1
if [ -e "$DIR" ] && [ -n "$(ls -A "$DIR")" ]; then
  echo "$0: $DIR is not empty" >&2
  exit 2
fi
ZVTOOL=${ZVTOOL:-}
if [ -z "$ZVTOOL" ]; then
  if [ -n "${ZV_BIN:-}" ] && [ -x "$ZV_BIN/zvtool" ]; then
    ZVTOOL=$ZV_BIN/zvtool
  else
    ZVTOOL=$(command -v zvtool || true)
  fi
fi
[ -n "$ZVTOOL" ] || { echo "$0: zvtool not found (set ZVTOOL)" >&2; exit 2; }

umask 077
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
mkdir -p "$DIR"/{root,inter,signers,tsa,ocsp,tls,store,trust,passwords,work}
W=$DIR/work
# The configuration names the database folder of the issuing CA.
export CA_DIR=$DIR/root

# One configuration for both CAs; each has its own database folder.
cat >"$W/ca.cnf" <<'EOF'
[ ca ]
default_ca = this_ca

[ this_ca ]
dir = $ENV::CA_DIR
database = $dir/index.txt
new_certs_dir = $dir/issued
serial = $dir/serial
crlnumber = $dir/crlnumber
rand_serial = yes
default_md = sha256
default_days = 3650
default_crl_days = 3650
policy = policy_any
unique_subject = no
copy_extensions = none
string_mask = utf8only
utf8 = yes

[ policy_any ]
commonName = supplied

[ req ]
distinguished_name = req_dn
string_mask = utf8only
utf8 = yes
prompt = no
[ req_dn ]
CN = unused

[ ext_root ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ ext_inter ]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[ ext_qualified ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
# qcStatements: SEQUENCE { SEQUENCE { id-etsi-qcs-QcCompliance } }
1.3.6.1.5.5.7.1.3 = DER:300A3008060604008E460101

[ ext_digsig ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[ ext_tsa ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[ ext_tls ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[ ext_ocsp ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = OCSPSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF

new_ca_db() {
  mkdir -p "$1/issued"
  : >"$1/index.txt"
  echo 1000 >"$1/crlnumber"
}

# issue CA_DIR EXT SUBJECT KEY_OUT CERT_OUT [extra openssl-ca options]
issue() {
  local ca=$1 ext=$2 subject=$3 key=$4 cert=$5
  shift 5
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$key" 2>/dev/null
  openssl req -new -config "$W/ca.cnf" -utf8 -key "$key" -subj "$subject" -out "$W/req.csr"
  CA_DIR=$ca openssl ca -batch -config "$W/ca.cnf" -utf8 -preserveDN -notext \
    -cert "$ca/ca.crt" -keyfile "$ca/ca.key" -extensions "$ext" \
    -in "$W/req.csr" -out "$cert" "$@" 2>/dev/null
}

# Root CA, self-signed.
new_ca_db "$DIR/root"
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$DIR/root/ca.key" 2>/dev/null
openssl req -new -x509 -config "$W/ca.cnf" -utf8 -key "$DIR/root/ca.key" -days 7300 \
  -subj "/C=DE/O=Zorvalis Test PKI/CN=Zorvalis Test Root CA" -extensions ext_root \
  -out "$DIR/root/ca.crt"

# Intermediate CA.
new_ca_db "$DIR/inter"
issue "$DIR/root" ext_inter "/C=DE/O=Zorvalis Test PKI/OU=Signaturdienste/CN=Zorvalis Test Signing CA" \
  "$DIR/inter/ca.key" "$DIR/inter/ca.crt" -days 5000
cat "$DIR/inter/ca.crt" "$DIR/root/ca.crt" >"$DIR/chain.pem"

S=$DIR/signers
issue "$DIR/inter" ext_qualified \
  "/C=DE/ST=Bayern/L=München/O=Zorvalis Test GmbH/OU=Signatur/CN=Erika Mustermann/serialNumber=PN-4711/emailAddress=erika@example.org" \
  "$S/qualified.key" "$S/qualified.crt" -days 1500
issue "$DIR/inter" ext_digsig "/C=DE/O=Zorvalis Test GmbH/CN=Max Muster" \
  "$S/digsig.key" "$S/digsig.crt" -days 1500
issue "$DIR/inter" ext_digsig "/C=DE/O=Zorvalis Test GmbH/CN=Abgelaufen Alt" \
  "$S/expired.key" "$S/expired.crt" -startdate 20200101000000Z -enddate 20210101000000Z
issue "$DIR/inter" ext_digsig "/C=DE/O=Zorvalis Test GmbH/CN=Noch Nicht Gueltig" \
  "$S/notyet.key" "$S/notyet.crt" -startdate 20900101000000Z -enddate 20991231235959Z
issue "$DIR/inter" ext_qualified \
  "/C=DE/L=Köln/O=Bäcker & Söhne, Köln/OU=Team, O=Gefälscht/CN=Jürgen Müller, Prokurist" \
  "$S/umlaut.key" "$S/umlaut.crt" -days 1500
issue "$DIR/inter" ext_digsig "/C=DE/O=Zorvalis Test GmbH/CN=Gesperrt Wider" \
  "$S/revoked.key" "$S/revoked.crt" -days 1500

issue "$DIR/inter" ext_tsa "/C=DE/O=Zorvalis Test PKI/CN=Zorvalis Test TSA" \
  "$DIR/tsa/tsa.key" "$DIR/tsa/tsa.crt" -days 1500
issue "$DIR/inter" ext_ocsp "/C=DE/O=Zorvalis Test PKI/CN=Zorvalis Test OCSP Responder" \
  "$DIR/ocsp/ocsp.key" "$DIR/ocsp/ocsp.crt" -days 1500

issue "$DIR/root" ext_tls "/C=DE/O=Zorvalis Test PKI/CN=localhost" \
  "$DIR/tls/server.key" "$DIR/tls/server.crt" -days 1500

# The CRL of the intermediate, revoking one signer.
CA_DIR=$DIR/inter openssl ca -batch -config "$W/ca.cnf" -cert "$DIR/inter/ca.crt" \
  -keyfile "$DIR/inter/ca.key" -revoke "$S/revoked.crt" -crl_reason keyCompromise 2>/dev/null
CA_DIR=$DIR/inter openssl ca -batch -config "$W/ca.cnf" -cert "$DIR/inter/ca.crt" \
  -keyfile "$DIR/inter/ca.key" -gencrl -out "$DIR/inter/crl.pem" 2>/dev/null

# The store. A password only for the signers that have one; the PIN file
# holds it in protected form.
declare -A PASSWORD=([qualified]='Geheim-Pin 123!' [umlaut]='Schlüssel§4711')
declare -A ALIAS=([qualified]='Erika Mustermann (qualifiziert)' [umlaut]='Jürgen Müller, Köln')
for name in qualified digsig expired notyet umlaut revoked; do
  pass=${PASSWORD[$name]:-}
  printf '%s' "$pass" >"$DIR/passwords/$name"
  PASS=$pass openssl pkcs12 -export -inkey "$S/$name.key" -in "$S/$name.crt" \
    -certfile "$DIR/chain.pem" -passout env:PASS -out "$DIR/store/$name.p12"
  if [ -n "${ALIAS[$name]:-}" ]; then
    openssl x509 -in "$S/$name.crt" -setalias "${ALIAS[$name]}" -out "$DIR/store/$name.crt"
  else
    cp "$S/$name.crt" "$DIR/store/$name.crt"
  fi
  if [ -n "$pass" ]; then
    "$ZVTOOL" protect "$pass" >"$DIR/store/$name.p12.pin"
  fi
done
chmod 600 "$DIR"/store/*

cp "$DIR/root/ca.crt" "$DIR/trust/zorvalis-test-root.pem"
openssl rehash "$DIR/trust" >/dev/null 2>&1 || true
rm -rf "$W"
echo "test PKI in $DIR"
