#!/usr/bin/env bash
# make_pki_template.sh DIR: one test PKI of scripts/make-test-pki.sh for a
# whole test run, in DIR/pki, with the settings home whose user key protects
# its PIN files in DIR/config. Test programs and scripts copy it (with
# ZV_TEST_PKI_TEMPLATE naming DIR) instead of making keys of their own; DIR
# appears complete or not at all.
set -euo pipefail
dir=$1
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rm -rf "$dir.new"
mkdir -p "$dir.new"
XDG_CONFIG_HOME="$dir.new/config" ZVTOOL="${ZVTOOL:?ZVTOOL names the zvtool to run}" \
  bash "$src/scripts/make-test-pki.sh" "$dir.new/pki" </dev/null >"$dir.new/make.log"
rm -rf "$dir"
mv "$dir.new" "$dir"
