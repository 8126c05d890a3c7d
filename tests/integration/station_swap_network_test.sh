#!/usr/bin/env bash
# The network connector against a console user who can write its input
# folder and swaps a link to a private outside file in for the document
# while it is signed (station_swap_network_test.py).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace station_swap_network
make_pki
use_pki_store
. "$(dirname "$0")/network_lib.sh"
cfg=$T/config.xml
readers=$T/readers.xml
network_config "$cfg"

lib=$T/inject
sign_inject_folder "$lib"
export ZV_NET_CFG=$cfg ZV_NET_READERS=$readers ZV_NET_T=$T ZV_NET_INJECT=$lib ZVTOOL=$zvtool ZV_NET_SRC=$src
PYTHONPATH="$src/tests/support" timeout 900 python3 "$(dirname "$0")/station_swap_network_test.py"
