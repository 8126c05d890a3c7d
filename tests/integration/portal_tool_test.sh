#!/usr/bin/env bash
# zvtool portal against the loopback peer in portal mode: the four
# operations of both service generations, the password read from standard
# input, exit codes, and a first-generation timestamp whose answer carries a
# reply of openssl ts -reply as the test PKI's TSA: the token written to the
# file passes openssl ts -verify over the digest. A TRACE log of every run
# must not hold the password.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace portal_tool
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
password='Pw-Sentinel-71c2f4'
export PELTOTSA_CONF="$T/peltotsa.conf"
printf '[Network]\nConnectTimeout=2\nTimeout=5\n' >"$PELTOTSA_CONF"
unset http_proxy https_proxy all_proxy ALL_PROXY no_proxy NO_PROXY
printf '%s\n' 'log4j.rootLogger=TRACE, file' \
  'log4j.appender.file=org.apache.log4j.FileAppender' \
  "log4j.appender.file.File=$T/trace.log" \
  'log4j.appender.file.Append=true' \
  'log4j.appender.file.layout=org.apache.log4j.PatternLayout' \
  'log4j.appender.file.layout.ConversionPattern=%-5p %c - %m%n' >"$T/trace.properties"
export ZV_LOG4CXX_CONFIG="$T/trace.properties"

make_pki
mkdir -p "$T/tsa" "$T/answers" "$T/faults"
tsa_config "$T/tsa"
cp "$src"/tests/support/portal/*.xml "$T/answers/"
cp "$src/tests/support/portal/fault.xml" "$T/faults/"

digest=$(printf 'portal tool document' | openssl dgst -sha256 -r | cut -d' ' -f1)
(cd "$T/tsa" && openssl ts -query -sha256 -digest "$digest" -cert -out q.tsq 2>/dev/null &&
  openssl ts -reply -config tsa.cnf -queryfile q.tsq -out r.tsr 2>/dev/null &&
  openssl ts -reply -in r.tsr -token_out -out token.der 2>/dev/null) || fail "openssl could not make the reply"
sed "s|<signature xsi:type=\"xsd:base64Binary\">[^<]*<|<signature xsi:type=\"xsd:base64Binary\">$(base64 -w0 "$T/tsa/r.tsr")<|" \
  "$src/tests/support/portal/doStamp.xml" >"$T/answers/doStamp.xml"

start_peer portal --portal "$T/answers"
start_peer faults --portal "$T/faults"

# run EXPECTED_RC OUT ARGS...: zvtool portal ARGS with the password on stdin.
run() {
  local expected=$1 out=$2 rc=0
  shift 2
  printf '%s\n' "$password" | "$zvtool" portal "$@" >"$T/$out" 2>"$T/$out.err" || rc=$?
  [ "$rc" -eq "$expected" ] || fail "portal $* gave rc $rc, not $expected: $(cat "$T/$out" "$T/$out.err")"
}
expect_out() { # expect_out OUT TEXT
  [ "$(cat "$T/$1")" = "$2" ] || fail "$1: got [$(cat "$T/$1")], expected [$2]"
}

u1="$url_portal/axis/services/TimeStamp_v2"
u2="$url_portal/wsdl/vosk_basic.wsdl"
run 0 c1 check --gen 1 --url "$u1" --user jo --account 4711
expect_out c1 $'result: true\nerror: '
run 0 c2 check --gen 2 --url "$u2" --user jo --account 4711
expect_out c2 $'result: true\nerror: '
run 0 k1 credits --gen 1 --url "$u1" --user jo --account 4711
expect_out k1 $'result: 250\nerror: '
run 0 k2 credits --gen 2 --url "$u2" --user jo --account 4711
expect_out k2 $'result: 42\nerror: '
run 0 t2 test --gen 2 --url "$u2"
expect_out t2 $'result: portal test answer\nerror: '

# The first generation's timestamp: the reply's token, which openssl accepts.
run 0 s1 timestamp --gen 1 --url "$u1" --user jo --account 4711 --out "$T/token.der" "$digest"
cmp "$T/token.der" "$T/tsa/token.der" || fail "the token is not the reply's token"
verdict=$(openssl ts -verify -digest "$digest" -token_in -in "$T/token.der" -CAfile "$P/root/ca.crt" \
  -untrusted "$P/chain.pem" 2>&1) || true
grep -q "Verification: OK" <<<"$verdict" || fail "openssl ts -verify: $verdict"

# Faults and transport failures: the error text and exit code 1.
ufault="$url_faults/x"
run 1 f1 check --gen 1 --url "$ufault" --user jo --account 1
expect_out f1 $'result: false\nerror: unknown operation'
run 1 f2 credits --gen 2 --url "$ufault" --user jo --account 1
expect_out f2 $'result: 0\nerror: unknown operation\\nthe test portal answers only the operations of its response files'
run 1 f3 timestamp --gen 2 --url "$ufault" --user jo --account 1 --out "$T/none.der" 00ff
[ ! -e "$T/none.der" ] || fail "a token file after a fault"
run 1 n1 credits --gen 1 --url "$url_portal/status/404" --user jo --account 1
expect_out n1 $'result: -1\nerror: HTTP-Connection failed, error code = 404'

# Usage: no password in arguments, one endpoint option, a digest in hex.
run 2 e1 check --gen 1 --user jo --account 1 --password x
run 2 e2 check --gen 3 --user jo --account 1
run 2 e3 check --gen 1 --url "$u1" --host h --user jo --account 1
run 2 e4 timestamp --gen 1 --url "$u1" --user jo --account 1 --out "$T/x" xyz
run 2 e5 test --gen 1 --url "$u1"

[ -s "$T/trace.log" ] || fail "nothing was traced"
grep -q "entering checkAccount" "$T/trace.log" || fail "the trace misses the engines"
if grep -q "$password" "$T/trace.log"; then fail "the password reached the trace"; fi
echo "portal tool: ok"
