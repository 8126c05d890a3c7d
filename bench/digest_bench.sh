#!/usr/bin/env bash
# Throughput of the station's own file digests next to openssl dgst on the
# same 256 MB file, and the peak memory of a digest run on a 16 MB and on the
# 256 MB file: the reader streams the file, so the peak must not grow with
# its size.
#   bench/digest_bench.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: digest_bench.sh BUILD_DIR}" digest-bench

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
