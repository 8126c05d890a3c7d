#!/usr/bin/env bash
# zorvalis-certstore against a test PKI made now: import with a password
# from standard input, list, remove; refusals leave the store untouched;
# modes are owner-only; the password shows up nowhere.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace certstore
unset PELTOAPI_STORE
tool="$ZV_BIN/zorvalis-certstore"
store="$XDG_DATA_HOME/halvorn/certstore"

make_pki
S="$T/pki/signers"
pass='Betriebs-Passwort 7'
PASS=$pass openssl pkcs12 -export -inkey "$S/digsig.key" -in "$S/digsig.crt" -certfile "$T/pki/chain.pem" \
  -name 'Max Muster (Betrieb)' -passout env:PASS -out "$T/max.p12"
openssl pkcs12 -export -inkey "$S/umlaut.key" -in "$S/umlaut.crt" -passout pass: -out "$T/ohne.p12"

# An empty store lists nothing.
[ -z "$("$tool" list)" ] || fail "empty store listed something"

# Import with the password on standard input; NAME from the file name.
out=$(printf '%s\n' "$pass" | "$tool" import --password-stdin "$T/max.p12" 2>&1) || fail "import failed: $out"
[ "$(stat -c %a "$store")" = 700 ] || fail "store folder mode $(stat -c %a "$store")"
for f in max.p12 max.crt max.p12.pin; do
  [ -f "$store/$f" ] || fail "$f not written"
  [ "$(stat -c %a "$store/$f")" = 600 ] || fail "$f mode $(stat -c %a "$store/$f")"
done
grep -q "BEGIN TRUSTED CERTIFICATE" "$store/max.crt" || fail "no alias in max.crt"
[ "$(openssl x509 -in "$store/max.crt" -noout -alias)" = "Max Muster (Betrieb)" ] || fail "alias"
cmp -s "$store/max.p12" "$T/max.p12" || fail "stored PKCS#12 differs from the imported one"
[ "$("$ZV_BIN/zvtool" unprotect "$(cat "$store/max.p12.pin")")" = "$pass" ] || fail "PIN file does not open"

# A PKCS#12 without password: no PIN file; a NAME of its own.
printf '\n' | "$tool" import --password-stdin "$T/ohne.p12" "Jürgen" >/dev/null || fail "import without password"
[ ! -e "$store/Jürgen.p12.pin" ] || fail "PIN file for a PKCS#12 without password"
list=$("$tool" list)
[ "$(wc -l <<<"$list")" = 2 ] || fail "list: $list"
grep -q $'^0\tJürgen\tJürgen Müller, Prokurist\t.*\tno password$' <<<"$list" || fail "list: $list"
grep -q $'^1\tmax\tMax Muster (Betrieb)\t.*\tpassword in PIN file$' <<<"$list" || fail "list: $list"

# Refusals change nothing.
before=$(ls -la "$store")
expect_fail() { # expect_fail WHAT INPUT ARGS...
  local what=$1 input=$2
  shift 2
  set +e
  err=$(printf '%s' "$input" | "$tool" "$@" 2>&1 >/dev/null)
  rc=$?
  set -e
  [ "$rc" -ne 0 ] || fail "$what was accepted"
  [ -n "$err" ] || fail "$what: no message"
  grep -qF "$pass" <<<"$err" && fail "$what: password in the message"
  return 0
}
expect_fail "wrong password" $'falsch\n' import --password-stdin "$T/max.p12" other
expect_fail "taken name" "$pass"$'\n' import --password-stdin "$T/max.p12" max
expect_fail "name with a slash" "$pass"$'\n' import --password-stdin "$T/max.p12" ../evil
expect_fail "hidden name" "$pass"$'\n' import --password-stdin "$T/max.p12" .x
expect_fail "missing file" "$pass"$'\n' import --password-stdin "$T/none.p12" none
expect_fail "not a PKCS#12" "$pass"$'\n' import --password-stdin "$S/digsig.crt" crt
expect_fail "no password on stdin" "" import --password-stdin "$T/max.p12" empty
expect_fail "unknown name" "" remove nobody
[ "$before" = "$(ls -la "$store")" ] || fail "a refused command changed the store"
[ ! -e "$T/evil.crt" ] || fail "a name escaped the store"

# Without a terminal and without --password-stdin it does not hang.
set +e
err=$(timeout 10 setsid "$tool" import "$T/max.p12" tty </dev/null 2>&1)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "import without terminal: rc $rc: $err"
grep -q "password-stdin" <<<"$err" || fail "no hint at --password-stdin: $err"

# The settings file names the store; the environment overrides it.
printf '[Store]\nFolder=%s\n' "$T/other-store" >"$PELTOAPI_CONF"
[ -z "$("$tool" list)" ] || fail "store of the settings file not used"
PELTOAPI_STORE=$store "$tool" list | grep -q max || fail "PELTOAPI_STORE not used"
rm "$PELTOAPI_CONF"

"$tool" remove max >/dev/null || fail "remove failed"
[ ! -e "$store/max.crt" ] && [ ! -e "$store/max.p12" ] && [ ! -e "$store/max.p12.pin" ] || fail "remove left files"
[ "$("$tool" list | wc -l)" = 1 ] || fail "list after remove"
set +e
"$tool" frobnicate >/dev/null 2>&1
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "unknown command: rc $rc"
echo "certstore: all cases passed"
