#!/usr/bin/env bash
# zvtool attach: a file embedded into a PDF in an incremental update, judged
# by qpdf; failures leave the PDF as it was.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/attach.XXXXXX")
trap 'rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config" PELTOAPI_CONF="$T/peltoapi.conf"
zvtool="$ZV_BIN/zvtool"

# A one-page document, cross-reference table made by qpdf.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj' \
  'trailer << /Root 1 0 R /Size 4 >>' '%%EOF' >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/table.pdf"
qpdf --object-streams=generate "$T/table.pdf" "$T/streams.pdf"
printf 'Anlage mit Umlauten: äöü\n' >"$T/anlage.txt"
head -c 100000 /dev/urandom >"$T/daten.bin"
# Copied into the output in several chunks, the last one partial.
head -c 3145729 /dev/urandom >"$T/gross.bin"
: >"$T/leer.txt"

for kind in table streams; do
  pdf="$T/$kind-out.pdf"
  cp "$T/$kind.pdf" "$pdf"
  "$zvtool" attach "$pdf" "$T/anlage.txt" || fail "$kind: attach failed"
  "$zvtool" attach "$pdf" "$T/anlage.txt" || fail "$kind: second attach failed"
  "$zvtool" attach "$pdf" "$T/daten.bin" || fail "$kind: binary attach failed"
  "$zvtool" attach "$pdf" "$T/gross.bin" || fail "$kind: large attach failed"
  "$zvtool" attach "$pdf" "$T/leer.txt" || fail "$kind: empty attach failed"
  qpdf --check "$pdf" >/dev/null || fail "$kind: qpdf --check"
  # Incremental: the original bytes come first, unchanged.
  cmp -s -n "$(stat -c %s "$T/$kind.pdf")" "$T/$kind.pdf" "$pdf" || fail "$kind: original bytes changed"
  list=$(qpdf --list-attachments "$pdf")
  for name in "anlage.txt" "anlage.txt (2)" "daten.bin" "gross.bin" "leer.txt"; do
    grep -qF "$name ->" <<<"$list" || fail "$kind: $name not listed: $list"
  done
  qpdf --show-attachment="anlage.txt (2)" "$pdf" | cmp -s - "$T/anlage.txt" || fail "$kind: text content differs"
  for name in daten.bin gross.bin leer.txt; do
    qpdf --show-attachment="$name" "$pdf" | cmp -s - "$T/$name" || fail "$kind: content of $name differs"
  done
  [ "$(qpdf --show-npages "$pdf")" = 1 ] || fail "$kind: page count"
done

# An attachment made by another program stays beside ours.
qpdf "$T/table.pdf" --add-attachment "$T/daten.bin" --key=fremd.bin -- "$T/foreign.pdf"
"$zvtool" attach "$T/foreign.pdf" "$T/anlage.txt" || fail "attach beside a foreign attachment"
list=$(qpdf --list-attachments "$T/foreign.pdf")
grep -qF "fremd.bin ->" <<<"$list" && grep -qF "anlage.txt ->" <<<"$list" || fail "foreign: $list"

# Failures change nothing.
cp "$T/table.pdf" "$T/keep.pdf"
for bad in "$T" "$T/missing.txt"; do
  if "$zvtool" attach "$T/keep.pdf" "$bad" 2>/dev/null; then fail "attached $bad"; fi
  cmp -s "$T/keep.pdf" "$T/table.pdf" || fail "failed attach of $bad changed the PDF"
done
cp "$T/anlage.txt" "$T/kein.pdf"
if "$zvtool" attach "$T/kein.pdf" "$T/daten.bin" 2>/dev/null; then fail "attached to a non-PDF"; fi
cmp -s "$T/kein.pdf" "$T/anlage.txt" || fail "a non-PDF was changed"
ls -A "$T" | grep -q '^\.' && fail "temporary files left: $(ls -A "$T" | grep '^\.')"
echo "attach: all cases passed"
