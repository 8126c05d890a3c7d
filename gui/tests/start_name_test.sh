#!/usr/bin/env bash
# The start name chooses the presentation before anything else: ZorvalisGUI
# makes its default configuration as config2.xml, ZorvalisLite as cfglite.xml.
# Tracing is set up before anything traces: log4cxx never complains.
set -euo pipefail
bin=$1
mkdir -p "${ZV_TEST_TMP:-/tmp}"
tmp=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/start-name-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

for pair in ZorvalisGUI:config2.xml:cfglite.xml ZorvalisLite:cfglite.xml:config2.xml; do
  IFS=: read -r name made other <<<"$pair"
  home=$tmp/$name
  mkdir -p "$home"
  XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data ZV_USER_REGISTRY=$home/registry.ini \
    PELTOAPI_STORE=$home/store QT_QPA_PLATFORM=offscreen "$bin/$name" >"$home/out.txt" 2>&1 &
  pid=$!
  settings=$home/config/halvorn/zorvalis
  for _ in $(seq 1 300); do
    [ -f "$settings/$made" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$home/out.txt"; echo "$name ended early" >&2; exit 1; }
    sleep 0.1
  done
  kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
  [ -f "$settings/$made" ] || { echo "$name made no $made" >&2; exit 1; }
  [ ! -e "$settings/$other" ] || { echo "$name made $other" >&2; exit 1; }
  if grep -q '^log4cxx:' "$home/out.txt"; then
    cat "$home/out.txt"; echo "$name: log4cxx complained" >&2; exit 1
  fi
  echo "$name: $made"
done
