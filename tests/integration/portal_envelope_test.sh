#!/usr/bin/env bash
# The portal client's SOAP envelopes, built by soap_probe with the namespace
# sets and parameter tables of both service generations, read back by a
# namespace-aware parser (xmllint --xpath): names and prefixes, the order of
# the namespace declarations, xsi:type, xsi:nil and bare elements, the order
# and values of the parameters, the declaration and the ISO-8859-1 bytes.
# Then the same calls sent to the loopback peer in portal mode, by its
# process id, with a TRACE log of every run that must not hold the password.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace portal_envelope
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
probe="$ZV_BIN/soap_probe"
trace="$T/trace.log"
password='Pw-Sentinel-3b8d0a'
export PELTOTSA_CONF="$T/peltotsa.conf"
printf '[Network]\nConnectTimeout=2\nTimeout=5\n' >"$PELTOTSA_CONF"
unset http_proxy https_proxy all_proxy ALL_PROXY no_proxy NO_PROXY

SOAP=http://schemas.xmlsoap.org/soap/envelope/
ENC=http://schemas.xmlsoap.org/soap/encoding/
XSD=http://www.w3.org/2001/XMLSchema
XSI=http://www.w3.org/2001/XMLSchema-instance
TNS1=http://portal.example:8080/axis/services/TimeStamp_v2
TNS2=http://portal.example:8095/wsdl/vosk_basic.wsdl
gen1=(--ns soap "$SOAP" --ns soapenc "$ENC" --ns tns "$TNS1" --ns types "$TNS1/encodedTypes" --ns xsd "$XSD" --ns xsi "$XSI")
gen2=(--ns soap "$SOAP" --ns soapenc "$ENC" --ns tns "$TNS2" --ns xsd "$XSD" --ns xsi "$XSI")
# op1 NAME, op2 NAME: req, the request of kind 0 of operation NAME of the
# first or second generation.
op1() { req=(--request 0 m http://vastrelws_v2 "$1" ""); }
op2() { req=(--request 0 m http://portal.example "$1" ""); }

expect() { # expect WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got [$2], expected [$3]"
}

# envelope NAME ARGS...: $T/NAME.xml, the envelope soap_probe builds.
envelope() {
  local name=$1
  shift
  "$probe" --trace "$trace" envelope "$@" >"$T/$name.xml"
  xmllint --noout "$T/$name.xml" || fail "$name: xmllint refuses the envelope"
}

# q FILE XPATH: the result of XPATH over FILE; names are matched by local
# name and namespace URI (E and B: the envelope and the body element).
q() { xmllint --xpath "$2" "$1" 2>/dev/null || true; }
E="/*[local-name()='Envelope' and namespace-uri()='$SOAP']"
B="$E/*[local-name()='Body' and namespace-uri()='$SOAP']"

# --- first generation: doStamp with all its parameters --------------------
op1 doStamp
envelope dostamp "${gen1[@]}" "${req[@]}" --string user "Jos$(printf '\xc3\xa9')" \
  --string pass "$password" --string konto "" --bytes digests 3000
f="$T/dostamp.xml"
# Declaration: version, ISO-8859-1, standalone.
head -c 60 "$f" | grep -q '^<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"' ||
  fail "declaration: $(head -c 80 "$f")"
# The root's name, prefix and namespace declarations in the order added.
expect "root name" "$(q "$f" "name(/*)")" "soap:Envelope"
expect "root namespace" "$(q "$f" "namespace-uri(/*)")" "$SOAP"
decls=$(head -c 2000 "$f" | grep -o 'xmlns:[a-z]*=' | head -6 | tr -d '=' | paste -sd' ')
expect "declaration order" "$decls" "xmlns:soap xmlns:soapenc xmlns:tns xmlns:types xmlns:xsd xmlns:xsi"
for pair in "soapenc=$ENC" "tns=$TNS1" "types=$TNS1/encodedTypes" "xsd=$XSD" "xsi=$XSI"; do
  expect "namespace ${pair%%=*}" "$(q "$f" "string(/*/namespace::${pair%%=*})")" "${pair#*=}"
done
expect "body" "$(q "$f" "count($B)")" "1"
expect "encodingStyle" "$(q "$f" "string($B/@*[local-name()='encodingStyle' and namespace-uri()='$SOAP'])")" "$ENC"
op="$B/*[local-name()='doStamp' and namespace-uri()='http://vastrelws_v2']"
expect "operation" "$(q "$f" "name($op)")" "m:doStamp"
expect "parameter order" "$(q "$f" "concat(name($op/*[1]),' ',name($op/*[2]),' ',name($op/*[3]),' ',name($op/*[4]),' ',count($op/*))")" \
  "user pass konto digests 4"
ty="@*[local-name()='type' and namespace-uri()='$XSI']"
nil="@*[local-name()='nil' and namespace-uri()='$XSI']"
expect "user type" "$(q "$f" "string($op/user/$ty)")" "xsd:string"
expect "user value" "$(q "$f" "string($op/user)")" "Jos$(printf '\xc3\xa9')"
grep -q "Jos$(printf '\xe9')<" "$f" || fail "é is not the byte 0xE9"
expect "pass value" "$(q "$f" "string($op/pass)")" "$password"
expect "empty string nil" "$(q "$f" "concat($op/konto/$nil,'|',count($op/konto/$ty),'|',string($op/konto),'|',count($op/konto/node()))")" "true|0||0"
expect "bytes type" "$(q "$f" "string($op/digests/$ty)")" "xsd:base64Binary"
bytes=$(head -c 3000 < <(python3 -c 'import sys; sys.stdout.buffer.write(bytes(i % 256 for i in range(3000)))') | base64 -w0)
expect "3000 bytes on one Base64 line" "$(q "$f" "string($op/digests)")" "$bytes"

# --- second generation: sha256_timestamp and balance -----------------------
op2 sha256_timestamp
envelope sha "${gen2[@]}" "${req[@]}" --string username "a$(printf '\xe2\x82\xac')b" --string passwort "$password" \
  --int kontoNr -5 --bool dateiname 1 --bytes data 0
f="$T/sha.xml"
decls=$(head -c 2000 "$f" | grep -o 'xmlns:[a-z]*=' | head -5 | tr -d '=' | paste -sd' ')
expect "declaration order (2)" "$decls" "xmlns:soap xmlns:soapenc xmlns:tns xmlns:xsd xmlns:xsi"
expect "no types namespace" "$(q "$f" "count(/*/namespace::types)")" "0"
op="$B/*[local-name()='sha256_timestamp' and namespace-uri()='http://portal.example']"
expect "operation (2)" "$(q "$f" "name($op)")" "m:sha256_timestamp"
expect "parameters (2)" "$(q "$f" "concat(name($op/*[1]),' ',name($op/*[2]),' ',name($op/*[3]),' ',name($op/*[4]),' ',name($op/*[5]))")" \
  "username passwort kontoNr dateiname data"
expect "euro reads back" "$(q "$f" "string($op/username)")" "a$(printf '\xe2\x82\xac')b"
grep -q 'a&#x20AC;b\|a&#8364;b' "$f" || fail "€ is not a character reference: $(grep -o 'username.*username' "$f")"
expect "int -5" "$(q "$f" "concat($op/kontoNr/$ty,'|',$op/kontoNr)")" "xsd:int|-5"
expect "true" "$(q "$f" "concat($op/dateiname/$ty,'|',$op/dateiname)")" "xsd:boolean|1"
expect "0-length bytes bare" "$(q "$f" "concat(count($op/data/@*),'|',count($op/data/node()))")" "0|0"

# --- kind 2: the parameters straight into the body -------------------------
envelope kind2 "${gen2[@]}" --request 2 m http://portal.example ignored "" --string a 1 --int b 2
f="$T/kind2.xml"
expect "kind 2" "$(q "$f" "concat(count($B/*),' ',name($B/*[1]),' ',name($B/*[2]))")" "2 a b"
# --- kind 1: xsi:type on the operation element -----------------------------
envelope kind1 "${gen2[@]}" --request 1 tns urn:unused op "tns:OpType" --string a 1
f="$T/kind1.xml"
expect "kind 1" "$(q "$f" "concat(name($B/*[1]),'|',$B/*[1]/@*[local-name()='type' and namespace-uri()='$XSI'])")" "tns:op|tns:OpType"

# --- the same calls to the loopback portal ---------------------------------
"$ZV_BIN/loopback_peer" --portal "$src/tests/support/portal" --raw-requests "$T" --port-file "$T/portal.port" \
  >"$T/portal.log" 2>&1 &
peers+=("$!")
for _ in $(seq 200); do [ -s "$T/portal.port" ] && break; sleep 0.05; done
[ -s "$T/portal.port" ] || fail "portal did not start: $(cat "$T/portal.log")"
port=$(cat "$T/portal.port")
op1 checkZugang
"$probe" --trace "$trace" send http 127.0.0.1 "$port" axis/services/TimeStamp_v2 "${gen1[@]}" "${req[@]}" \
  --string user u --string pass "$password" --string konto 1 >"$T/answer" 2>"$T/error" || fail "send: $(cat "$T/error")"
expect "answer" "$(cat "$T/answer")" "$(tr -d '\r\n' <"$src/tests/support/portal/checkZugang.xml")"
# The body the server received is the envelope, byte for byte.
"$probe" envelope "${gen1[@]}" "${req[@]}" --string user u --string pass "$password" --string konto 1 >"$T/sent.xml"
sed -e '1,/^\r$/d' "$T/request-1.http" >"$T/received.xml"
cmp -s "$T/sent.xml" "$T/received.xml" || fail "the server received another body"
op2 balance
rc=0
"$probe" --trace "$trace" send http 127.0.0.1 "$port" status/404 "${gen2[@]}" "${req[@]}" \
  --string username u --string passwort "$password" --int kontoNr 1 >"$T/answer" 2>"$T/error" || rc=$?
expect "404" "$rc $(cat "$T/error")" "1 error: HTTP-Connection failed, error code = 404"

grep -q "entering getCall" "$trace" || fail "nothing traced"
grep -q "status code=404" "$trace" || fail "the transport was not traced"
! grep -qF "$password" "$trace" || fail "the password reached the trace"
echo "portal_envelope: all cases passed"
