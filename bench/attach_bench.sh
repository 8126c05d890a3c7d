#!/usr/bin/env bash
# Peak memory of `zvtool attach` embedding a 100 MiB file into a one-page
# PDF. The file is copied into the output in chunks, so the peak must stay
# under the file's size plus 64 MiB (and is expected to be far below it).
#   bench/attach_bench.sh BUILD_DIR
# ZV_BENCH_ATTACH_MB sets the size of the file (default 100).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: attach_bench.sh BUILD_DIR}" attach-bench
mb=${ZV_BENCH_ATTACH_MB:-100}
limit_mb=$((mb + 64))

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj' \
  'trailer << /Root 1 0 R /Size 4 >>' '%%EOF' >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/doc.pdf" 2>/dev/null
head -c $((mb * 1024 * 1024)) /dev/urandom >"$T/anlage.bin"
cat "$T/anlage.bin" >/dev/null # into the page cache, so that the disk does not count

start=$(date +%s.%N)
/usr/bin/time -v -o "$T/time" "$zvtool" attach "$T/doc.pdf" "$T/anlage.bin"
end=$(date +%s.%N)
peak_kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$T/time")
[ -n "$peak_kb" ] || { echo "no peak memory in the report of /usr/bin/time" >&2; exit 1; }

qpdf --check "$T/doc.pdf" >/dev/null || { echo "qpdf --check refuses the output" >&2; exit 1; }
qpdf --show-attachment=anlage.bin "$T/doc.pdf" | cmp -s - "$T/anlage.bin" \
  || { echo "the attachment does not come back as it was" >&2; exit 1; }

peak_mb=$(((peak_kb + 1023) / 1024))
printf 'peak memory: %d MiB for a %d MiB attachment (limit %d MiB)\n' "$peak_mb" "$mb" "$limit_mb"
printf 'attaching %d MiB took %s s\n' "$mb" "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')"
if [ "$peak_mb" -ge "$limit_mb" ]; then
  echo "peak memory ${peak_mb} MiB is not under ${limit_mb} MiB" >&2
  exit 1
fi
