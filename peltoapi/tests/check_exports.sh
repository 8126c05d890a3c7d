#!/usr/bin/env bash
# check_exports.sh LIBRARY NAMES_FILE: the library's dynamic symbol table
# defines exactly the names of the list, nothing else.
set -euo pipefail
lib=$1 names=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort)
expected=$(sort "$names")
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ from $names (< expected, > actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) names exported by $(basename "$lib"), as listed"
