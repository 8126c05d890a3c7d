#!/usr/bin/env bash
# The README's quick start, run as written: the demo on a virtual display,
# then a station with one's own PKCS#12 certificate signing a PDF into
# ~/zorvalis/out, then its remote console on 127.0.0.1 asked for its status
# with the account's password stored protected. The commands are taken from the README's marked blocks,
# so that the page and this test cannot drift apart. Only the first build
# (scripts/run.sh without --no-build) is left out: the test build stands in
# for build/.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_workspace quickstart
command -v xvfb-run >/dev/null || fail "xvfb-run is missing (scripts/deps.sh installs it)"

# block NAME: the shell block after <!-- quickstart:NAME --> in README.md.
block() {
  awk -v mark="<!-- quickstart:$1 -->" '
    $0 == mark { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$src/README.md"
}
for name in demo demo-headless own console; do
  [ -n "$(block "$name")" ] || fail "README.md has no quickstart:$name block"
done

# A fresh user in a clone of the repository whose build/ is the test build.
clone="$T/clone"
mkdir -p "$clone" "$T/home"
ln -s "$src/scripts" "$clone/scripts"
ln -s "$src/fuzz" "$clone/fuzz"
ln -s "$(cd "$ZV_BIN/.." && pwd)" "$clone/build"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME PELTOAPI_CONF PELTOAPI_STORE PELTOAPI_TRUST \
  PELTOAPI_PKCS11_MODULE ZORVALIS_CONSOLE_PASSWORD ZORVALIS_SPOOL_ROOTS ZV_APP_HOME
export HOME="$T/home" ZV_INSTALLATION_CONF="$T/no-installation.conf" ZV_MACHINE_KEY="$T/no-machine.key" \
  ZV_MACHINE_REGISTRY="$T/no-machine-registry.ini" ZV_USER_REGISTRY="$T/home/registry.ini"
# libxkbcommon duplicates strings with strndup from buffers without a final
# zero, which is allowed; the strict string checks would call it an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"
export XDG_RUNTIME_DIR="$T/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# --- 1. the demo, unattended (its folder kept out of the build tree) ---
block demo-headless >"$T/demo.sh"
(cd "$clone" && ZV_DEMO_DIR="$T/demo" timeout 300 bash -e "$T/demo.sh") >"$T/demo.out" 2>&1 ||
  fail "the demo failed: $(grep -m3 -A14 'ERROR: AddressSanitizer\|^run.sh' "$T/demo.out")"
grep -q "pdfsig: Signature is Valid" "$T/demo.out" || fail "the demo signed nothing: $(tail -n 20 "$T/demo.out")"

# --- 2. one's own certificate: a PKCS#12 with a password, and its root ---
P="$T/pki"
ZVTOOL="$ZV_BIN/zvtool" bash "$src/scripts/make-test-pki.sh" "$P" >/dev/null
export P12_PASSWORD='quick start 1'
openssl pkcs12 -export -inkey "$P/signers/digsig.key" -in "$P/signers/digsig.crt" -certfile "$P/chain.pem" \
  -passout env:P12_PASSWORD -out "$clone/signer.p12"
cp "$P/root/ca.crt" "$clone/root.pem"

block own >"$T/own.sh"
# The station the block leaves running is ended through its process group.
(cd "$clone" && setsid bash -c 'echo $$ >"$1"; exec bash -e "$2"' _ "$T/own.pgid" "$T/own.sh") >"$T/own.out" 2>&1 ||
  fail "the own-certificate block failed: $(tail -n 20 "$T/own.out")"
stop_station() {
  if [ -s "$T/own.pgid" ]; then
    kill -TERM -- "-$(cat "$T/own.pgid")" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 -- "-$(cat "$T/own.pgid")" 2>/dev/null || break; sleep 0.2; done
    kill -KILL -- "-$(cat "$T/own.pgid")" 2>/dev/null || true
    rm -f "$T/own.pgid"
  fi
}
trap 'stop_station; rm -rf "$T"' EXIT

signed="$HOME/zorvalis/out/first.pdf"
for _ in $(seq 1 600); do
  [ -z "$(ls -A "$HOME/zorvalis/error")" ] || fail "refused into error/: $(ls "$HOME/zorvalis/error"); $(cat "$HOME"/.local/share/halvorn/zorvalis/log/*.log | tr -d '\r' | grep '^Message' | tail -n 10)"
  [ -f "$signed" ] && break
  sleep 0.2
done
[ -f "$signed" ] || fail "no $signed within 120 s: $(cat "$HOME"/.local/share/halvorn/zorvalis/log/*.log 2>/dev/null | tr -d '\r' | grep '^Message' | tail -n 15)"
HOME="$T" pdfsig "$signed" 2>&1 | grep -q "Signature Validation: Signature is Valid" || fail "pdfsig: $(pdfsig "$signed" 2>&1)"
[ ! -e "$HOME/zorvalis/in/first.pdf" ] || fail "the document is still in in/"
ls "$HOME"/.local/share/halvorn/zorvalis/log/*.log >/dev/null 2>&1 || fail "no daily event file where the README says"
stop_station

# --- 3. the remote console on 127.0.0.1, going on from step 2's commands ---
# (the names step 2 defined: B, S, C and set_value)
export CONSOLE_PASSWORD='Konsole-2468'
{ block own | grep -E '^(B|S|C)=|^set_value\(\)'; block console; } >"$T/console.sh"
(cd "$clone" && setsid bash -c 'echo $$ >"$1"; exec timeout 300 bash -e "$2"' _ "$T/own.pgid" "$T/console.sh") \
  >"$T/console.out" 2>&1 || fail "the console block failed: $(tail -n 20 "$T/console.out"; cat "$HOME"/.local/share/halvorn/zorvalis/log/*.log 2>/dev/null | tr -d '\r' | grep '^Message' | tail -n 5)"
listening=$(ss -Hltn 'sport = :7890' 2>/dev/null || true)
stop_station
tr -d '\r' <"$T/console.out" >"$T/console.txt"
grep -q "AUTHENTICATED" "$T/console.txt" && grep -q "^STATUS" "$T/console.txt" ||
  fail "the console did not answer as documented: $(tail -n 20 "$T/console.txt")"
if command -v ss >/dev/null; then
  grep -q "127.0.0.1:7890" <<<"$listening" && ! grep -q "0.0.0.0:7890" <<<"$listening" ||
    fail "the console does not listen on 127.0.0.1 alone: $listening"
fi
echo ok
