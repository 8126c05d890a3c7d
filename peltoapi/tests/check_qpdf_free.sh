#!/usr/bin/env bash
# check_qpdf_free.sh OBJECT...: the objects whose names end in the file
# names given after "--" refer to no symbol of qpdf (the reader of
# signatures without qpdf and what it calls must run with qpdf not loaded).
# Usage: check_qpdf_free.sh NAME... -- OBJECT...
set -euo pipefail
names=()
while [ "$1" != "--" ]; do names+=("$1"); shift; done
shift
checked=0
status=0
for object in "$@"; do
  for name in "${names[@]}"; do
    case $object in
      */"$name")
        checked=$((checked + 1))
        # Our own functions may take qpdf's inline QPDFObjGen; any other
        # undefined name of qpdf's is a reference into the library.
        found=$(nm -C -u "$object" | grep -v ' peltoapi::' | grep -iE 'qpdf' || true)
        if [ -n "$found" ]; then
          echo "$name refers to qpdf:"
          echo "$found"
          status=1
        fi
        ;;
    esac
  done
done
if [ "$checked" -ne "${#names[@]}" ]; then
  echo "found $checked of the ${#names[@]} objects named"
  exit 1
fi
[ "$status" -eq 0 ] && echo "${#names[@]} objects refer to no symbol of qpdf"
exit "$status"
