#!/usr/bin/env bash
# lrelease finds no unfinished text in the language files given.
set -euo pipefail
lrelease=$1; shift
mkdir -p "${ZV_TEST_TMP:-/tmp}"
tmp=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/ts-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp"
for ts in "$@"; do
  out=$("$lrelease" "$ts" -qm "$tmp/out.qm" 2>&1)
  echo "$out"
  if ! grep -qE '\(([0-9]+) finished and 0 unfinished\)' <<<"$out"; then
    echo "unfinished texts in $ts" >&2
    exit 1
  fi
  if grep -q "<translation type=" "$ts"; then
    echo "texts marked unfinished or obsolete in $ts" >&2
    exit 1
  fi
done
