#!/usr/bin/env bash
# zvtool portal against the loopback peer in portal mode: the four
# operations of both service generations, the password read from standard
# input (ISO-8859-1 as well as UTF-8), exit codes (also of the test call
# after a failure), escaped output, and a first-generation timestamp whose answer carries a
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

# The test call fails whenever the transport or the service failed: a
# status other than 200 and 500, a redirect, a time-out (the peer trickles
# its answer past the 5 s of the settings), an answer over the size bound,
# a SOAP fault; the text is the transport's or the fault's.
for path in status/404 redirect slow huge; do
  run 1 "tf-${path%%/*}" test --gen 2 --url "$url_portal/$path"
  grep -q '^error: .' "$T/tf-${path%%/*}" || fail "test over /$path: no error: $(cat "$T/tf-${path%%/*}")"
done
expect_out tf-status $'result: \nerror: HTTP-Connection failed, error code = 404'
run 1 tf-fault test --gen 2 --url "$ufault"
expect_out tf-fault $'result: \nerror: unknown operation'

# What the portal answers is printed escaped: a C1 control (CSI) in the
# test answer reaches the terminal as text.
mkdir -p "$T/controls"
sed 's|<testReturn>[^<]*</testReturn>|<testReturn>red \xc2\x9b31m answer</testReturn>|' \
  "$src/tests/support/portal/test.xml" >"$T/controls/test.xml"
start_peer controls --portal "$T/controls"
run 0 tc test --gen 2 --url "$url_controls/x"
expect_out tc $'result: red \\xc2\\x9b31m answer\nerror: '

# A password that is no UTF-8 is sent as the ISO-8859-1 text it is, as the
# same password in UTF-8; what ISO-8859-1 cannot carry is refused before
# anything is sent.
start_peer latin --portal "$T/answers" --last-request "$T/latin.request"
for pw in $'Passw\xf6rt' $'Passw\xc3\xb6rt'; do
  rm -f "$T/latin.request"
  rc=0
  printf '%s\n' "$pw" | "$zvtool" portal check --gen 1 --url "$url_latin/x" --user jo --account 1 >"$T/l1" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "check with an ISO-8859-1 password: exit $rc: $(cat "$T/l1")"
  grep -qaF "$(printf '<pass xsi:type="xsd:string">Passw\xf6rt</pass>')" "$T/latin.request" \
    || fail "the password is not sent as ISO-8859-1: $(cat -v "$T/latin.request")"
done
rm -f "$T/latin.request"
rc=0
printf 'Euro\xe2\x82\xac\n' | "$zvtool" portal credits --gen 2 --url "$url_latin/x" --user jo --account 1 \
  >"$T/l2" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "a password ISO-8859-1 cannot carry: exit $rc"
grep -qx "error: the password holds a character that the portal's ISO-8859-1 envelope cannot carry; nothing was sent" \
  "$T/l2" || fail "a password ISO-8859-1 cannot carry: $(cat "$T/l2")"
[ ! -e "$T/latin.request" ] || fail "a request was sent with a password ISO-8859-1 cannot carry"
rc=0
"$zvtool" portal check --gen 1 --url "$u1" --user jo --account 1 </dev/null >"$T/l3" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "no password line: exit $rc: $(cat "$T/l3")"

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
