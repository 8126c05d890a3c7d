#!/usr/bin/env bash
# The run command against this build's programs: without a display it says
# so and makes nothing; under xvfb-run its smoke run on a fresh demo folder
# signs the sample (pdfsig judges it again here), saves a screenshot (kept as
# artefacts/gui/run-smoke.png) that shows the sample's success row, and
# touches nothing of the caller's settings;
# a second run reuses the demo set-up as it is.
set -euo pipefail
build=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "${ZV_TEST_TMP:-/tmp}"
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/run-smoke-XXXXXX")
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The caller's own settings: folders that must stay empty.
mkdir -p "$T/own/config" "$T/own/data" "$T/own/state"
export HOME=$T/own XDG_CONFIG_HOME=$T/own/config XDG_DATA_HOME=$T/own/data XDG_STATE_HOME=$T/own/state
export ZV_BUILD_DIR=$build ZV_DEMO_DIR=$T/demo
# libxkbcommon duplicates strings with strndup from buffers without a final
# zero, which is allowed; the strict string checks would call it an overflow.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0"

set +e
out=$(env -u DISPLAY bash "$src/scripts/run.sh" --smoke --no-build 2>&1)
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "no display, yet success: $out"
grep -q "no display" <<<"$out" || fail "no display, but no word of it: $out"
[ ! -e "$T/demo" ] || fail "no display, yet a demo folder was made"

smoke() {
  set +e
  out=$(xvfb-run -a bash "$src/scripts/run.sh" --smoke --no-build 2>&1)
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "smoke run failed ($rc): $out"
}

smoke
[ "$(find "$T/demo/out" -name 'sample-*.pdf' | wc -l)" = 1 ] || fail "signed files: $(ls -R "$T/demo/out")"
signed=$(find "$T/demo/out" -name 'sample-*.pdf')
HOME=$T/demo pdfsig "$signed" 2>&1 | grep -q "Signature Validation: Signature is Valid" ||
  fail "$signed: $(HOME=$T/demo pdfsig "$signed" 2>&1)"
grep -qF "$T/demo/in" <<<"$out" || fail "the input folder was not printed: $out"
shot=$T/demo/screenshot.png
[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "screenshot is no PNG"
# The rows the program showed before and after the screenshot (the same):
# the success row of the signed sample among them, in the picture of the
# main window they name.
rows=$T/demo/screenshot.rows
[ -f "$rows" ] || fail "no rows beside the screenshot"
name=$(basename "$signed")
awk -F'\t' -v name="$name" '$1 == "row" && $2 == "Erfolgreich" && $3 == "Signatur" && index($5, name) &&
  index($6, "Signaturerstellung erfolgreich") == 1 { found = 1 }
  END { exit !found }' "$rows" || fail "the screenshot shows no success row of $name: $(cat "$rows")"
read -r width height < <(od -An -tu1 -j16 -N8 "$shot" |
  awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
sed -n '1p' "$rows" | grep -qE "^window 0x[0-9a-f]+ ${width}x${height}\$" ||
  fail "the screenshot (${width}x${height}) is not of the window the rows name: $(sed -n '1p' "$rows")"
mkdir -p "$build/artefacts/gui"
cp "$shot" "$build/artefacts/gui/run-smoke.png"
cp "$rows" "$build/artefacts/gui/run-smoke.rows"
[ -z "$(find "$T/own" -mindepth 2)" ] || fail "the caller's settings were touched: $(find "$T/own" -mindepth 2)"

# Later runs keep the demo PKI, the store and the settings.
root=$(sha256sum <"$T/demo/pki/root/ca.crt")
sleep 1
smoke
[ "$(sha256sum <"$T/demo/pki/root/ca.crt")" = "$root" ] || fail "the demo PKI was made again"
[ "$(find "$T/demo/out" -name 'sample-*.pdf' | wc -l)" = 2 ] || fail "second run: $(ls -R "$T/demo/out")"
echo "ok: $(sed -n 's/^signed: //p' <<<"$out")"
