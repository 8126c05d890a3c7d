#!/usr/bin/env bash
# The signing library is bound from the folder of libPeltoApiExt.so only.
# ZV_BIN and ZV_LIB name the build's bin/ and lib/, ZV_FAKES the folder of
# the fake libraries.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/binding.XXXXXX")
trap 'rm -rf "$T"' EXIT
mkdir -p "$T"

# Both halves present.
make_layout "$T/full"
out=$("$T/full/bin/zvtool" version) || fail "zvtool version failed with both libraries"
grep -q "signing library: Zorvalis peltoapi" <<<"$out" || fail "no version text: $out"
grep -q "card readers: supported" <<<"$out" || fail "card readers not supported: $out"

# Without the main library the process ends with the message and code 1,
# also when a library of that name lies in the current folder and on the
# search path.
make_layout "$T/nomain"
rm "$T/nomain/lib/libpeltoapi.so"
mkdir -p "$T/planted"
cp "$ZV_LIB/libpeltoapi.so" "$T/planted/"
set +e
err=$(cd "$T/planted" && LD_LIBRARY_PATH="$T/planted" "$T/nomain/bin/zvtool" version 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "exit code $rc without the main library"
grep -q "PeltoAPI.dll wurde nicht geladen. (2)" <<<"$err" || fail "no load-failure message: $err"
grep -qF "libpeltoapi.so was looked for in $T/nomain/lib" <<<"$err" || fail "the file and folder are not named: $err"

# Without the reader-side library the station works, without card readers.
make_layout "$T/nossl"
rm "$T/nossl/lib/libpeltoapissl.so"
out=$("$T/nossl/bin/zvtool" version) || fail "zvtool version failed without the reader-side library"
grep -q "card readers: not supported" <<<"$out" || fail "card readers claimed: $out"

# A reader-side library with only some names still binds those; unloading
# the layer frees the reader side before the main library.
make_layout "$T/fake"
cp "$ZV_FAKES/main/libpeltoapi.so" "$ZV_FAKES/reader/libpeltoapissl.so" "$T/fake/lib/"
"$T/fake/bin/zvtool" version >"$T/fake.out" || fail "fake libraries refused"
grep -q "signing library: fake signing library" "$T/fake.out" || fail "fake not bound: $(cat "$T/fake.out")"
grep -q "card readers: supported" "$T/fake.out" || fail "GetCertX509 of the fake not bound"
ZV_FAKE_TRACE="$T/trace" "$ZV_BIN/dlclose_probe" "$T/fake/lib/libPeltoApiExt.so" >/dev/null \
  || fail "loading and unloading the layer failed"
expected=$'load main\nload reader\nunload reader\nunload main'
[ "$(cat "$T/trace")" = "$expected" ] || fail "load order: $(cat "$T/trace")"
echo "binding: all cases passed"
