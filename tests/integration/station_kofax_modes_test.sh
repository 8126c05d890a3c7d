#!/usr/bin/env bash
# The text index connector by signature mode through zvtool station: with
# time stamps (a loopback TSA) every document of a batch lies beside its
# ".tsr" in the document output folder and the source is gone; a detached
# signature lies beside its unsigned document.
set -euo pipefail
. "$(dirname "$0")/station_kofax_lib.sh"
start_workspace station_kofax_modes
peers=()
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true
  for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

cfg=$T/config.xml
kofax_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf

# --- time stamps: t1.pdf, t2.pdf beside their .tsr; a detached n.bin -----------
start_peer tsa --tsa "$P"
xml_set "$cfg" ".//mapping/pdf" SMIME_TIMESTAMP
xml_set "$cfg" ".//pdfsignature/tsa" "$url_tsa/tsa"
cp "$pdf" "$T/docs/t1.pdf"
cp "$pdf" "$T/docs/t2.pdf"
head -c 3000 /dev/urandom >"$T/docs/n.bin"
cp "$T/docs/n.bin" "$T/n.orig"
for f in t1.pdf t2.pdf n.bin; do printf '%s\r\n' "$(index_line Inv "$f" t TS 3 "$T/docs/$f")"; done >"$T/idx/ts.txt"
station_up "$cfg"
await 120 '[ "$(files_in "$T/idxout")" -eq 1 ]'
station_down
for f in t1.pdf t2.pdf; do
  [ ! -e "$T/docs/$f" ] || fail "source $f stays"
  cmp -s "$T/docout/$f" "$pdf" || fail "$f beside its time stamp is not the original"
  openssl ts -verify -data "$T/docout/$f" -in "$T/docout/$f.tsr" -CAfile "$P/chain.pem" \
    -untrusted "$P/tsa/tsa.crt" >/dev/null 2>&1 || fail "$f.tsr is no time stamp of $f"
done
cmp -s "$T/docout/n.bin" "$T/n.orig" || fail "n.bin beside its signature is not the original"
openssl cms -verify -binary -inform DER -noverify -content "$T/docout/n.bin" -in "$T/docout/n.bin.p7s" \
  -out /dev/null 2>/dev/null || fail "n.bin.p7s does not verify"
[ ! -e "$T/docs/n.bin" ] || fail "source n.bin stays"
echo "station_kofax_modes: ok"
