#!/usr/bin/env bash
# The remote console of a signing instance run by zvtool station, driven by
# the loopback client of tests/support: transcripts byte for byte, the line
# protocol's framing, one client at a time, the guards (idle time-out,
# delays after wrong passwords, escaped outside text, overlong lines) and
# sessions started and stopped from the console on the test engine.
set -euo pipefail
. "$(dirname "$0")/../../tests/integration/lib.sh"
start_workspace console_station
export TZ=UTC
# The machine's installation settings stay out of the test.
export ZV_INSTALLATION_CONF="$T/zorvalis.conf"
: >"$ZV_INSTALLATION_CONF"
unset ZORVALIS_CONSOLE_PASSWORD

make_pki
use_pki_store

cfg=$T/config.xml
readers=$T/readers.xml
# The default account takes its password from the installation when the
# defaults are made; the file keeps it protected.
export ZV_CONSOLE_PASSWORD='Sesam-0effne!'
printf 'quit\n' | ZORVALIS_CONSOLE_PASSWORD=$ZV_CONSOLE_PASSWORD timeout 60 "$zvtool" station --config "$cfg" \
  --readers "$readers" >/dev/null
grep -q "<remoteconnector>" "$cfg" || fail "no console settings in the configuration: $(cat "$cfg")"
sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"

export ZV_CONSOLE_CFG=$cfg ZV_CONSOLE_READERS=$readers ZV_CONSOLE_PKI=$P ZV_CONSOLE_T=$T ZVTOOL=$zvtool
PYTHONPATH="$src/tests/support" timeout 600 python3 "$(dirname "$0")/console_station_test.py"
