#!/usr/bin/env bash
# zvtool hash against openssl dgst: files around the digests' block and
# padding sizes and the reader's pieces, and one of 10 MB.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/hash.XXXXXX")
trap 'rm -rf "$T"' EXIT
zvtool="$ZV_BIN/zvtool"

# RIPEMD-160 may sit in OpenSSL's legacy provider only.
ripemd=(openssl dgst -ripemd160)
if ! printf abc | "${ripemd[@]}" >/dev/null 2>&1; then
  ripemd=(openssl dgst -provider legacy -provider default -ripemd160)
fi
printf abc | "${ripemd[@]}" >/dev/null 2>&1 || fail "openssl offers no RIPEMD-160"

reference() { # ALGO FILE
  local cmd
  case $1 in
    0) cmd=(openssl dgst -md5) ;;
    1) cmd=(openssl dgst -sha1) ;;
    2) cmd=(openssl dgst -sha256) ;;
    3) cmd=(openssl dgst -sha384) ;;
    4) cmd=(openssl dgst -sha512) ;;
    6) cmd=("${ripemd[@]}") ;;
  esac
  "${cmd[@]}" -r "$2" | cut -d' ' -f1 | tr a-f A-F
}

sizes=(1 55 56 63 64 65 111 112 127 128 129 383 384 385 511 512 513 1023 1024 1025 $((10 * 1024 * 1024)))
head -c $((10 * 1024 * 1024)) /dev/urandom >"$T/random"
files=()
for n in "${sizes[@]}"; do
  head -c "$n" "$T/random" >"$T/f$n"
  files+=("$T/f$n")
done
checked=0
for algo in 0 1 2 3 4 6; do
  want=()
  for f in "${files[@]}"; do want+=("$(reference "$algo" "$f")"); done
  # SHA-1 and SHA-256 on the processor's SHA instructions where it has
  # them, and on the portable code; every file through one zvtool.
  modes=(0)
  case $algo in 1 | 2) modes=(0 1) ;; esac
  for portable in "${modes[@]}"; do
    out=$(ZV_DIGEST_PORTABLE=$portable "$zvtool" hash "$algo" "${files[@]}") ||
      fail "zvtool hash $algo failed (ZV_DIGEST_PORTABLE=$portable)"
    mapfile -t got <<<"$out"
    [ "${#got[@]}" = "${#files[@]}" ] || fail "algorithm $algo: ${#got[@]} digests for ${#files[@]} files"
    for i in "${!files[@]}"; do
      [ "${got[$i]}" = "${want[$i]}" ] ||
        fail "algorithm $algo, ${sizes[$i]} bytes, ZV_DIGEST_PORTABLE=$portable: '${got[$i]}' != '${want[$i]}'"
      checked=$((checked + 1))
    done
  done
done

# An empty file, a folder and an unknown number give no digest.
: >"$T/empty"
for algo in 0 1 2 3 4 5 6; do
  set +e
  out=$("$zvtool" hash "$algo" "$T/empty" 2>/dev/null)
  rc=$?
  set -e
  [ "$rc" -eq 1 ] && [ -z "$out" ] || fail "empty file, algorithm $algo: rc $rc, '$out'"
done
for args in "2 $T" "7 $T/f1" "-1 $T/f1"; do
  set +e
  # shellcheck disable=SC2086
  out=$("$zvtool" hash $args 2>/dev/null)
  rc=$?
  set -e
  [ "$rc" -eq 1 ] && [ -z "$out" ] || fail "hash $args: rc $rc, '$out'"
done
# Among several files one without a digest: its line stays empty, the
# others are hashed, and the command fails.
set +e
out=$("$zvtool" hash 2 "$T/f1" "$T/empty" "$T/f64" 2>/dev/null)
rc=$?
set -e
[ "$rc" -eq 1 ] && [ "$out" = "$(reference 2 "$T/f1")"$'\n\n'"$(reference 2 "$T/f64")" ] ||
  fail "hash of three files with an empty one: rc $rc, '$out'"
echo "hash: $checked digests equal openssl dgst"
