#!/usr/bin/env bash
# The network connector of zvtool station, driven through the remote
# console by the loopback client of tests/support: documents signed in
# place on request (judged by pdfsig and openssl), names that must not reach
# outside the input folder, locked and refused documents, and a stop on the
# station's standard input while a request is signing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace station_network
make_pki
use_pki_store
. "$(dirname "$0")/network_lib.sh"
network_python station_network_test.py
