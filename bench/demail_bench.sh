#!/usr/bin/env bash
# The De-Mail reader on large files, from the page cache:
# - LoadDeMail of a 1 GiB message with CR LF line ends plus the SHA-256 of
#   its body as the integrity check computes it (the station's own digest),
#   beside sha256sum of the same file;
# - GetMailBoxItems over a 3 GiB mailbox of 1 MiB messages, beside
#   sha256sum of the same file.
# Throughput in MB/s (10^6 bytes) and the peak memory of each run; the
# target is a peak far below the file size: at most PEAK_LIMIT_KB (64 MB),
# whatever the size.
#   bench/demail_bench.sh BUILD_DIR
# The files (4 GiB) are made in a folder under ZV_BENCH_TMP (default the
# build folder) and removed at the end.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: demail_bench.sh BUILD_DIR}" demail-bench
speed="${1}/bin/demail_speed"
[ -x "$speed" ] || { echo "no $speed" >&2; exit 2; }
peak_limit_kb=${PEAK_LIMIT_KB:-65536}

header() {
  printf 'From: a@example.org\r\nTo: b@example.org\r\nSubject: %s\r\nDate: Mon, 1 Jan 2024 10:00:00 +0100\r\n' "$1"
  printf 'X-De-Mail-Version: 1.0\r\nX-De-Mail-Integrity: a=sha256; bh=; h=from:to:subject:date; b=;\r\n q=dns/txt\r\n\r\n'
}
# Lines of 86 bytes with CR LF; whole lines, so that the next separator
# line begins a line.
line=$'Dies ist eine Zeile des Nachrichtentexts, lang genug fuer eine gewoehnliche Zeile...\r'
lines() { head -n $(($1 / 86)) < <(yes "$line"); }

# The 1 GiB message.
{ header "one large message"; lines $((1024 * 1024 * 1024)); } >"$T/message.eml"
# A 1 MiB message with its separator line, 64 of them, 48 times: 3 GiB.
{ printf 'From a@example.org Mon Jan  1 10:00:00 2024\n'; header "mailbox item"; lines $((1024 * 1024)); } >"$T/item"
for _ in $(seq 64); do cat "$T/item"; done >"$T/chunk"
for _ in $(seq 48); do cat "$T/chunk"; done >"$T/box"
rm "$T/item" "$T/chunk"
cat "$T/message.eml" "$T/box" >/dev/null

now() { date +%s.%N; }
# timed OUT CMD...: runs CMD with its output in OUT; prints "seconds peak-KB".
timed() {
  local out=$1 start end
  shift
  start=$(now)
  /usr/bin/time -f %M -o "$T/peak" "$@" >"$out"
  end=$(now)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$T/peak")"
}
rate() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? bytes / s / 1e6 : 0) }'; }

missed=0
printf '%-34s %10s %10s %12s %14s\n' run "file MB" "MB/s" "peak KB" "sha256sum MB/s"
report() { # NAME FILE SECONDS PEAK SHA_SECONDS
  local size
  size=$(stat -c %s "$2")
  printf '%-34s %10.0f %10s %12s %14s\n' "$1" "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$(rate "$size" "$3")" \
    "$4" "$(rate "$size" "$5")"
  if [ "$4" -gt "$peak_limit_kb" ]; then
    echo "  peak memory over ${peak_limit_kb} KB" >&2
    missed=1
  fi
}

read -r secs peak < <(timed "$T/load.out" "$speed" load "$T/message.eml")
read -r sha_secs _ < <(timed /dev/null sha256sum "$T/message.eml")
report "LoadDeMail + body SHA-256, 1 GiB" "$T/message.eml" "$secs" "$peak" "$sha_secs"

read -r secs peak < <(timed "$T/items.out" "$speed" items "$T/box")
read -r sha_secs _ < <(timed /dev/null sha256sum "$T/box")
report "GetMailBoxItems, 3 GiB" "$T/box" "$secs" "$peak" "$sha_secs"
count=$(cut -d' ' -f1 "$T/items.out")
[ "$count" -eq $((64 * 48)) ] || { echo "GetMailBoxItems found $count items, not $((64 * 48))" >&2; missed=1; }
exit "$missed"
