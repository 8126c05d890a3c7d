#!/usr/bin/env bash
# The station's own digests:
# - SHA-1 and SHA-256 in memory, on the processor's SHA instructions and on
#   the portable code, next to `openssl speed -evp` in the same run: 16 KB
#   messages for one second each, ZV_BENCH_ROUNDS interleaved rounds (5),
#   median and range in MB/s (10^6 bytes), and the ratio of the medians,
#   like with like: per wall-clock second beside `openssl speed -elapsed`,
#   per CPU second beside `openssl speed` (which counts its CPU time); the
#   target is SHA-256 at 0.5 of OpenSSL's per CPU second or more on a
#   processor with SHA instructions;
# - throughput of the file digests next to openssl dgst on the same 256 MB
#   file, and the peak memory of a digest run on a 16 MB and on the 256 MB
#   file: the reader streams the file, so the peak must not grow with its
#   size.
#   bench/digest_bench.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: digest_bench.sh BUILD_DIR}" digest-bench
speed="${1}/bin/digest_speed"
[ -x "$speed" ] || { echo "no $speed" >&2; exit 2; }

rounds=${ZV_BENCH_ROUNDS:-5}
sha_target=0.5
# "median min max" of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.0f %.0f %.0f\n", m, v[1], v[NR] }'
}
openssl_rate() { # ALGO [-elapsed]: bytes per CPU (wall) second of 16 KB messages
  openssl speed ${2:-} -evp "$1" -bytes 16384 -seconds 1 -mr 2>/dev/null | awk -F: '/^\+F:/ { print $4 }'
}
accelerated=0
for ((r = 1; r <= rounds; r++)); do
  for algo in sha1 sha256; do
    for engine in fastest portable; do
      read -r rate acc cpu < <("$speed" "$algo" "$engine" 1)
      echo "$rate" >>"$T/$algo.$engine.wall"
      echo "$cpu" >>"$T/$algo.$engine.cpu"
      [ "$engine" = portable ] || accelerated=$acc
    done
    openssl_rate "$algo" -elapsed >>"$T/$algo.openssl.wall"
    openssl_rate "$algo" >>"$T/$algo.openssl.cpu"
  done
done
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1e6 }'; }
if [ "$accelerated" -eq 1 ]; then fastest="SHA instructions"; else fastest="portable, no SHA instructions"; fi
echo "SHA in memory, 16 KB messages, $rounds rounds: MB/s median (min-max); ratio of the medians to openssl speed -evp"
echo "(per wall second beside openssl speed -elapsed, per CPU second beside openssl speed; the CPU ratio is judged)"
echo "fastest code on this processor: $fastest"
short=0
for algo in sha1 sha256; do
  for clock in wall cpu; do
    read -r om omin omax < <(summary <"$T/$algo.openssl.$clock")
    for engine in fastest portable; do
      read -r m min max < <(summary <"$T/$algo.$engine.$clock")
      ratio=$(awk -v a="$m" -v b="$om" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      printf '%-7s %-9s per %-4s %9s (%s-%s)  openssl %9s (%s-%s)  ratio %s\n' "$algo" "$engine" "$clock" "$(mb "$m")" \
        "$(mb "$min")" "$(mb "$max")" "$(mb "$om")" "$(mb "$omin")" "$(mb "$omax")" "$ratio"
      if [ "$algo" = sha256 ] && [ "$engine" = fastest ] && [ "$clock" = cpu ] && [ "$accelerated" -eq 1 ] &&
        awk -v r="$ratio" -v t="$sha_target" 'BEGIN { exit !(r < t) }'; then
        short=1
      fi
    done
  done
done
if [ "$short" -ne 0 ]; then
  echo "SHA-256 on the SHA instructions is below $sha_target of openssl speed per CPU second" >&2
  exit 1
fi

big_mb=256
small_mb=16
head -c $((big_mb * 1024 * 1024)) /dev/urandom >"$T/big"
head -c $((small_mb * 1024 * 1024)) "$T/big" >"$T/small"
cat "$T/big" "$T/small" >/dev/null  # into the page cache, so disks do not count

ripemd=(-ripemd160)
if ! printf abc | openssl dgst -ripemd160 >/dev/null 2>&1; then
  ripemd=(-provider legacy -provider default -ripemd160)
fi

now() { date +%s.%N; }
rate() { awk -v mb="$1" -v s="$2" 'BEGIN { printf "%.1f", (s > 0 ? mb / s : 0) }'; }

# run FILE CMD...: prints "seconds peak-KB" of one run.
run() {
  local file=$1
  shift
  local start end
  start=$(now)
  /usr/bin/time -f %M -o "$T/peak" "$@" "$file" >/dev/null
  end=$(now)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$T/peak")"
}

names=(MD5 SHA-1 SHA-256 SHA-384 SHA-512 RIPEMD-128 RIPEMD-160)
openssl_args=("-md5" "-sha1" "-sha256" "-sha384" "-sha512" "" "${ripemd[*]}")
printf '%-11s %14s %14s %16s %16s\n' digest "zvtool MB/s" "openssl MB/s" "peak KB ${small_mb}MB" "peak KB ${big_mb}MB"
grows=0
for algo in 0 1 2 3 4 5 6; do
  read -r secs peak_big < <(run "$T/big" "$zvtool" hash "$algo")
  read -r _ peak_small < <(run "$T/small" "$zvtool" hash "$algo")
  own=$(rate "$big_mb" "$secs")
  theirs="-"
  if [ -n "${openssl_args[$algo]}" ]; then
    # shellcheck disable=SC2086
    read -r osecs _ < <(run "$T/big" openssl dgst ${openssl_args[$algo]})
    theirs=$(rate "$big_mb" "$osecs")
  fi
  printf '%-11s %14s %14s %16s %16s\n' "${names[$algo]}" "$own" "$theirs" "$peak_small" "$peak_big"
  # A few hundred KB of noise are allowed; a buffered file would add MBs.
  if [ "$peak_big" -gt $((peak_small + 1024)) ]; then grows=1; fi
done
if [ "$grows" -ne 0 ]; then
  echo "peak memory grows with the file size" >&2
  exit 1
fi
echo "peak memory does not depend on the file size"
