#!/usr/bin/env bash
# Detached CMS signatures (SHA-256) of the signing library, each figure next
# to its anchor measured in the same run, ZV_BENCH_ROUNDS interleaved rounds
# (default 5), median and range:
# - signatures of a 100 KB file per second in one process and one session,
#   written to tmpfs ($ZV_BENCH_TMPFS, default /dev/shm) and to disk (the
#   build folder, or $ZV_BENCH_TMP), next to the RSA-2048 signatures per
#   second of `openssl speed rsa2048`. Target on tmpfs:
#   0.6 of the RSA rate;
# - throughput of the signature of a 1 GiB file (from the page cache) next
#   to `openssl speed -evp sha256` on 16 KB blocks, target 0.8 of it, and
#   its peak memory, which must stay at most 64 MB (the document is
#   streamed, never held).
# Every figure is wall-clock time (openssl speed with -elapsed, which
# otherwise counts its CPU time only), so that a busy machine slows both
# sides of a ratio alike; the signatures of the small file are printed per
# CPU second beside `openssl speed`'s own CPU figure as well. The library
# leaves its outputs to the page cache (the engines make them durable), so
# the disk figure is that of the file system without fsync. Exits 1 when a
# target is missed.
#   bench/cms_bench.sh BUILD_DIR
# ZV_BENCH_CMS_COUNT sets the signatures per round on tmpfs (default 1000;
# a fifth of it on disk).
set -euo pipefail
BUILD=${1:?usage: cms_bench.sh BUILD_DIR}
. "$(dirname "$0")/lib.sh"
bench_start "$BUILD" cms_sign_loop cms-bench

rounds=${ZV_BENCH_ROUNDS:-5}
count=${ZV_BENCH_CMS_COUNT:-1000}
disk_count=$(((count + 4) / 5))
small_target=0.6
big_target=0.8
limit_kb=$((64 * 1024))

fast=$(mktemp -d "${ZV_BENCH_TMPFS:-/dev/shm}/cms-bench.XXXXXX")
trap 'rm -rf "$T" "$fast"' EXIT
disk="$T/disk"
mkdir "$disk"
fast_fs=$(stat -f -c %T "$fast")
disk_fs=$(stat -f -c %T "$disk")

# "median min max" of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
below() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r < t) }'; }
# signs DIR COUNT: "WALL CPU", documents per second and per CPU second of
# COUNT signatures of DIR/small.
signs() { sign_loop_rates "$("$loop" "$index" "$1/small" "$1/small.p7s" "$2")"; }
verify() { # P7S CONTENT
  openssl cms -verify -binary -inform DER -in "$1" -content "$2" -CAfile "$T/pki/root/ca.crt" -purpose any \
    -out /dev/null 2>/dev/null || { echo "the signature $1 does not verify" >&2; exit 1; }
}

head -c $((100 * 1024)) /dev/urandom >"$fast/small"
cp "$fast/small" "$disk/small"
big="$T/big"
head -c $((1024 * 1024 * 1024)) /dev/zero | openssl enc -aes-128-ctr -pass pass:zv -nosalt -pbkdf2 >"$big" 2>/dev/null
cat "$big" >/dev/null # into the page cache, so that the disk does not count

for ((r = 1; r <= rounds; r++)); do
  read -r w c < <(signs "$fast" "$count")
  echo "$w" >>"$T/fast"
  echo "$c" >>"$T/fast.cpu"
  read -r w c < <(rsa2048_rates 3)
  [ -n "$c" ] || exit 1
  echo "$w" >>"$T/rsa"
  echo "$c" >>"$T/rsa.cpu"
  read -r w c < <(signs "$disk" "$disk_count")
  echo "$w" >>"$T/disk.rates"
  # The loop's own time of the signature, without the start of the process
  # and the opening of the session.
  took=$(/usr/bin/time -v -o "$T/time" "$loop" "$index" "$big" "$T/big.p7s" 1 | awk '{ print $4 }')
  awk -v s="$took" 'BEGIN { printf "%.1f\n", (s > 0 ? 1024 * 1048576 / s / 1e6 : 0) }' >>"$T/big.rates"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$T/time" >>"$T/peaks"
  openssl speed -elapsed -evp sha256 -bytes 16384 -seconds 1 -mr 2>/dev/null |
    awk -F: '/^\+F:/ { printf "%.1f\n", $4 / 1e6 }' >>"$T/sha256"
done
verify "$fast/small.p7s" "$fast/small"
verify "$disk/small.p7s" "$disk/small"
verify "$T/big.p7s" "$big"

short=0
read -r rm rmin rmax < <(summary <"$T/rsa")
read -r rcm rcmin rcmax < <(summary <"$T/rsa.cpu")
echo "CMS detached signatures (SHA-256, RSA-2048), $rounds rounds: median (min-max)"
printf 'openssl speed -elapsed rsa2048: %8s (%s-%s) signatures/s\n' "$rm" "$rmin" "$rmax"
printf 'openssl speed rsa2048:          %8s (%s-%s) signatures per CPU second\n' "$rcm" "$rcmin" "$rcmax"
for where in fast disk; do
  if [ "$where" = fast ]; then file="$T/fast" fs=$fast_fs n=$count; else file="$T/disk.rates" fs=$disk_fs n=$disk_count; fi
  read -r m min max < <(summary <"$file")
  q=$(ratio "$m" "$rm")
  printf '100 KB in one process, %-6s %8s (%s-%s) documents/s (%d a round), ratio to RSA %s' \
    "$fs:" "$m" "$min" "$max" "$n" "$q"
  if [ "$where" = fast ]; then
    printf ' (target %s)' "$small_target"
    if [ "$fs" != tmpfs ]; then
      printf ' not on tmpfs: target not judged'
    elif below "$q" "$small_target"; then
      printf ' BELOW TARGET'
      short=1
    fi
  fi
  printf '\n'
done
read -r cm cmin cmax < <(summary <"$T/fast.cpu")
printf '100 KB in one process, %-6s %8s (%s-%s) documents per CPU second, ratio to RSA per CPU second %s (not judged)\n' \
  "$fast_fs:" "$cm" "$cmin" "$cmax" "$(ratio "$cm" "$rcm")"
read -r bm bmin bmax < <(summary <"$T/big.rates")
read -r sm smin smax < <(summary <"$T/sha256")
q=$(ratio "$bm" "$sm")
printf '1 GiB detached signature:   %8s (%s-%s) MB/s; openssl speed -evp sha256 %s (%s-%s) MB/s; ratio %s (target %s)' \
  "$bm" "$bmin" "$bmax" "$sm" "$smin" "$smax" "$q" "$big_target"
if below "$q" "$big_target"; then
  printf ' BELOW TARGET'
  short=1
fi
printf '\n'
peak=$(sort -n "$T/peaks" | tail -1)
printf '1 GiB detached signature:   peak memory %d KB (limit %d KB)\n' "$peak" "$limit_kb"
if [ "$peak" -gt "$limit_kb" ]; then
  echo "peak memory ${peak} KB is over ${limit_kb} KB" >&2
  short=1
fi
exit "$short"
