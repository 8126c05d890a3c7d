#!/usr/bin/env bash
# The network connector of zvtool station, driven through the remote
# console by the loopback client of tests/support: documents signed in
# place on request (judged by pdfsig and openssl), names that must not reach
# outside the input folder, locked and refused documents, and a stop on the
# station's standard input while a request is signing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace station_network
# The machine's installation settings stay out of the test.
export ZV_INSTALLATION_CONF="$T/zorvalis.conf"
: >"$ZV_INSTALLATION_CONF"
unset ZORVALIS_CONSOLE_PASSWORD

make_pki
use_pki_store

# set_value FILE PARENT ELEMENT VALUE: the element inside the first PARENT.
set_value() {
  sed -i "/<$2>/,/<\/$2>/{s|<$3>[^<]*</$3>|<$3>$4</$3>|; s|<$3/>|<$3>$4</$3>|}" "$1"
}

cfg=$T/config.xml
readers=$T/readers.xml
export ZV_CONSOLE_PASSWORD='Sesam-0effne!'
printf 'quit\n' | ZORVALIS_CONSOLE_PASSWORD=$ZV_CONSOLE_PASSWORD timeout 60 "$zvtool" station --config "$cfg" \
  --readers "$readers" >/dev/null
mkdir -p "$T/in" "$T/backup"
sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"
sed -i 's|<operationmode>[^<]*</operationmode>|<operationmode>NETWORK</operationmode>|' "$cfg"
set_value "$cfg" autostart active true
set_value "$cfg" autostart certificate "$(serial digsig)"
set_value "$cfg" mapping pdf PDF_SIG
set_value "$cfg" networkengine basedir "$T/in"
set_value "$cfg" networkengine backupdir "$T/backup"
set_value "$cfg" networkengine backupdoc true
grep -q "<basedir>$T/in</basedir>" "$cfg" || fail "input folder not set: $(cat "$cfg")"

lib=$T/inject
sign_inject_folder "$lib"
export ZV_NET_CFG=$cfg ZV_NET_READERS=$readers ZV_NET_T=$T ZV_NET_INJECT=$lib ZVTOOL=$zvtool ZV_NET_SRC=$src
PYTHONPATH="$src/tests/support" timeout 900 python3 "$(dirname "$0")/station_network_test.py"
