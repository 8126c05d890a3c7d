#!/usr/bin/env bash
# check_exports.sh LIBRARY CLASSES_FILE: every name the library's dynamic
# symbol table defines belongs to one of the listed classes (a member, its
# vtable or its type information), and each of REQUIRED (the remaining
# arguments, demangled names) is among them.
set -euo pipefail
lib=$1 classes=$2
shift 2
defined=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- | sed 's/@.*//' | sort -u)
[ -n "$defined" ] || { echo "$lib exports nothing"; exit 1; }
pattern=$(sed -e 's/[][\.*^$]/\\&/g' "$classes" | paste -sd'|')
stray=$(grep -Ev "^(($pattern)::|(vtable|typeinfo|typeinfo name) for ($pattern)$)" <<<"$defined" || true)
if [ -n "$stray" ]; then
  echo "$(basename "$lib") exports names outside $classes:"
  echo "$stray"
  exit 1
fi
for name in "$@"; do
  grep -qxF "$name" <<<"$defined" || { echo "$(basename "$lib") does not export $name"; exit 1; }
done
echo "$(wc -l <<<"$defined") names exported by $(basename "$lib"), all of the listed classes"
