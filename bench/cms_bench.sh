#!/usr/bin/env bash
# Detached CMS signatures of the signing library:
# - the peak memory of signing a 1 GB file, which must stay under 64 MB (the
#   document is streamed, never held);
# - documents per second for 1,000 signatures of a 100 KB file in one
#   process, next to a loop of `openssl cms -sign` over the same file with
#   the same key, digest and attributes.
#   bench/cms_bench.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?usage: cms_bench.sh BUILD_DIR}
. "$(dirname "$0")/lib.sh"
bench_start "$BUILD" cms_sign_loop cms-bench
S="$T/pki/signers"

big_mb=1024
limit_kb=$((64 * 1024))
head -c $((big_mb * 1024 * 1024)) /dev/zero | openssl enc -aes-128-ctr -pass pass:zv -nosalt -pbkdf2 >"$T/big" 2>/dev/null
/usr/bin/time -f %M -o "$T/peak" "$loop" "$index" "$T/big" "$T/big.p7s" 1 >/dev/null
peak=$(cat "$T/peak")
openssl cms -verify -binary -inform DER -in "$T/big.p7s" -content "$T/big" -CAfile "$T/pki/root/ca.crt" \
  -purpose any -out /dev/null 2>/dev/null || { echo "the signature of the large file does not verify" >&2; exit 1; }
rm -f "$T/big"
printf 'detached signature of %d MB: peak memory %d KB (limit %d KB)\n' "$big_mb" "$peak" "$limit_kb"

count=1000
head -c $((100 * 1024)) /dev/urandom >"$T/small"
own=$("$loop" "$index" "$T/small" "$T/small.p7s" "$count")
start=$(date +%s.%N)
for ((i = 0; i < count; i++)); do
  openssl cms -sign -binary -cades -nosmimecap -md sha256 -in "$T/small" -signer "$S/digsig.crt" -inkey "$S/digsig.key" \
    -certfile "$T/pki/chain.pem" -outform DER -out "$T/openssl.p7s"
done
end=$(date +%s.%N)
theirs=$(awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", n / (b - a) }')
printf '%d detached signatures of 100 KB: library in one process: %s; openssl cms -sign loop: %s documents/s\n' \
  "$count" "${own##*: }" "$theirs"

if [ "$peak" -ge "$limit_kb" ]; then
  echo "peak memory ${peak} KB is not under ${limit_kb} KB" >&2
  exit 1
fi
