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
network_python station_swap_network_test.py
