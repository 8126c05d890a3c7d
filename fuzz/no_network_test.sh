#!/usr/bin/env bash
# Under the harnesses' set-up no address that a checked file names is asked:
# a signature whose certificate names a CRL distribution point and an OCSP
# responder on a loopback listener goes through the cms harness with
# revocation checks, and the listener sees no connection; the same file
# checked by zvtool outside that set-up does reach it.
set -euo pipefail

T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/no_network.XXXXXX")
listener=
cleanup() {
  if [ -n "$listener" ]; then kill "$listener" 2>/dev/null || true; fi
  rm -rf "$T"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$T"

# Counts the connections to a loopback port of its own.
python3 - "$T/port" "$T/connections" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "a") as f:
        f.write("connection\n")
    c.close()
PY
listener=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || fail "the listener did not start"
port=$(cat port)
: >connections

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 30 -subj "/CN=Loopback CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Loopback Signer" 2>/dev/null
cat >signer.ext <<EXT
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
crlDistributionPoints = URI:http://127.0.0.1:$port/ca.crl
authorityInfoAccess = OCSP;URI:http://127.0.0.1:$port/ocsp
EXT
openssl x509 -req -in signer.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -extfile signer.ext \
  -out signer.crt 2>/dev/null
printf 'document\n' >doc.txt
openssl cms -sign -binary -in doc.txt -signer signer.crt -inkey signer.key -md sha256 -outform DER -out doc.p7s
mkdir trust inputs
cp ca.crt trust/
openssl rehash trust >/dev/null

n=$(wc -c <doc.txt)
for options in 2 7 11 15; do
  {
    printf "\\x$(printf %02x "$options")\\x00\\x$(printf %02x "$n")"
    cat doc.txt doc.p7s
  } >"inputs/options-$options"
done

# Outside the set-up the check asks the listener.
XDG_CONFIG_HOME=$T/config PELTOAPI_CONF=$T/peltoapi.conf PELTOAPI_TRUST=$T/trust PELTOAPI_STORE=$T/store \
  timeout 60 "$ZV_BIN/zvtool" verify --method 2 doc.txt doc.p7s >verify.out 2>&1 || true
[ -s connections ] || fail "the control check did not ask the listener: $(cat verify.out)"

# Under the harness, whatever the options, it does not.
: >connections
timeout 120 "$ZV_BIN/fuzz_cms" inputs >harness.out 2>&1 || fail "the harness failed: $(tail -20 harness.out)"
sleep 0.5
[ ! -s connections ] || fail "the harness asked the listener $(wc -l <connections) times"
echo "no_network: no address was asked"
