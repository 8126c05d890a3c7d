#!/usr/bin/env bash
# Revocation checks of zvtool verify against the build's signing library:
# the openssl OCSP responder on loopback answers for the test PKI's
# intermediate, a closed loopback port stands for a responder that is down,
# and the intermediate's CRL revokes one signer. A revocation status that
# cannot be had is a warning, never a success; a revoked signer fails; the
# report says which checks ran.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace verify-revocation

make_pki
export PELTOAPI_STORE="$P/store"
trust_folder "$T/trust" "$P/root/ca.crt"
trust_folder "$T/trust-crl" "$P/root/ca.crt" "$P/inter/crl.pem"
cd "$T"
printf '[Network]\nConnectTimeout=5\nTimeout=10\n[Trace]\nFile=%s\nLevel=7\n' "$T/trace.log" >"$PELTOAPI_CONF"

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
ocsp_port=$(free_port)
closed_url="http://127.0.0.1:$(free_port)/"
openssl ocsp -index "$P/inter/index.txt" -port "$ocsp_port" -rsigner "$P/ocsp/ocsp.crt" -rkey "$P/ocsp/ocsp.key" \
  -CA "$P/inter/ca.crt" -ignore_err >ocsp.log 2>&1 &
responder=$!
trap 'kill "$responder" 2>/dev/null || true; rm -rf "$T"' EXIT
for _ in $(seq 200); do
  grep -q "waiting for OCSP client connections" ocsp.log && break
  sleep 0.05
done
grep -q "waiting for OCSP client connections" ocsp.log || fail "the OCSP responder did not start: $(cat ocsp.log)"
ocsp_url="http://127.0.0.1:$ocsp_port/"

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 43 >> stream' 'BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET' 'endstream endobj' \
  'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >raw.pdf
qpdf --warning-exit-0 --compress-streams=n raw.pdf doc.pdf 2>/dev/null
for signer in digsig revoked; do
  zvtool_sign 0 --cert "$(serial "$signer")" --mode 20 doc.pdf "$signer.pdf"
done

# NAME SIGNER TRUST METHOD URL RESULT CRL OCSP WORD: zvtool verify --method
# METHOD [--url URL] with the trust folder TRUST; its check result, the
# report's crl-check and ocsp-check, and a word its description holds
# ("-" for none).
while read -r name signer trust method url result crl ocsp word; do
  export PELTOAPI_TRUST="$T/$trust"
  args=(--method "$method")
  address="${url}_url"
  [ "$url" = - ] || args+=(--url "${!address}")
  rc=0
  [ "$result" != FAILURE ] || rc=1
  verify "$rc" "$name.xml" "${args[@]}" "$signer.pdf"
  [ "$(value "$name.xml" //status/checkresult)" = "$result" ] ||
    fail "$name: $(value "$name.xml" //status/checkresult), not $result:" \
      "$(value "$name.xml" //resultdescription); trace: $(grep -a OCSP trace.log | tail -n 3)"
  [ "$(value "$name.xml" //crl-check)" = "$crl" ] || fail "$name: crl-check is $(value "$name.xml" //crl-check)"
  [ "$(value "$name.xml" //ocsp-check)" = "$ocsp" ] || fail "$name: ocsp-check is $(value "$name.xml" //ocsp-check)"
  if [ "$word" != - ]; then
    value "$name.xml" //resultdescription | grep -q -- "$word" ||
      fail "$name: the description does not say '$word': $(value "$name.xml" //resultdescription)"
  fi
  echo "verify revocation: $name gives $result"
done <<'ROWS'
ocsp-good      digsig  trust     8 ocsp   SUCCESS false true  -
ocsp-down      digsig  trust     8 closed WARNING false true  OCSP
ocsp-revoked   revoked trust     8 ocsp   FAILURE false true  gesperrt
ocsp-revoked-down revoked trust  8 closed WARNING false true  OCSP
crl-good       digsig  trust-crl 2 -      SUCCESS true  false -
crl-revoked    revoked trust-crl 2 -      FAILURE true  false gesperrt
crl-missing    digsig  trust     2 -      WARNING true  false Sperrliste
plain          revoked trust     1 -      SUCCESS false false -
ROWS
