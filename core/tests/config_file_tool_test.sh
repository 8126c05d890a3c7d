#!/usr/bin/env bash
# zvtool config write and config dump: the default configuration file
# against a golden file written from the format tables, judged by xmllint,
# and read back the way the program reads its file at start.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$ZV_TEST_TMP"
scratch=$(mktemp -d "$ZV_TEST_TMP/config-file-tool-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME=/home/op/.local/share
export XDG_STATE_HOME=/home/op/.local/state
export ZV_APP_HOME=/opt/zorvalis/share/zorvalis
export ZV_INSTALLATION_CONF="$scratch/zorvalis.conf"
export ZV_MACHINE_KEY="$scratch/no-machine.key"
export ZV_MACHINE_REGISTRY="$scratch/no-registry.ini"
export ZORVALIS_CONSOLE_PASSWORD='s3cret-pw'
unset XDG_RUNTIME_DIR ZV_USER_REGISTRY

zvtool() { "$ZV_BIN/zvtool" "$@"; }
mask() { sed -E 's#protected="([a-z]+)">[A-Za-z0-9+/=]+<#protected="\1">@PROTECTED@<#' "$1"; }

out="$scratch/out"
[ "$(zvtool config write "$out")" = "$out/config2.xml" ] || fail "config write did not name its file"
file="$out/config2.xml"
cmp <(mask "$file") "$ZV_GOLDEN_FILE" || {
  diff -u "$ZV_GOLDEN_FILE" <(mask "$file") | cat -A | head -40 >&2 || true
  fail "default file differs from the golden file"
}
xmllint --noout --nonet "$file" || fail "xmllint refuses the default file"
[ "$(stat -c %a "$file")" = 600 ] || fail "mode $(stat -c %a "$file"), not 600"
! grep -q 's3cret-pw' "$file" || fail "clear password in the file"
[ "$(grep -c 'protected="true"' "$file")" = 1 ] || fail "not exactly one protected value"

# An existing file is not replaced.
before=$(sha256sum <"$file")
set +e
zvtool config write "$out" >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "config write over an existing file: exit $rc, not 1"
[ "$(sha256sum <"$file")" = "$before" ] || fail "an existing file was replaced"

# Read back: the listing of the defaults, the secret decrypted.
expected=$(sed -e "s|^ConfigFileName=@SETTINGSHOME@/|ConfigFileName=$out/|" \
  -e 's|^RemoteConnDescriptor.Users\[0\].Password=$|RemoteConnDescriptor.Users[0].Password=********|' "$ZV_GOLDEN_LISTING")
diff -u <(printf '%s\n' "$expected") <(zvtool config dump "$file") || fail "dump differs from the defaults"
[ "$(sha256sum <"$file")" = "$before" ] || fail "reading changed the file"

# Dumping only shows: a file cut in the middle, or no file at all, is
# reported and left exactly as it is, without a copy or defaults.
head -c 3000 "$file" >"$scratch/cut"
cp "$scratch/cut" "$file"
set +e
listing=$(zvtool config dump "$file" 2>"$scratch/stderr")
rc=$?
set -e
[ "$rc" = 1 ] || fail "dump of a damaged file: exit $rc, not 1"
[ -z "$listing" ] || fail "dump of a damaged file printed a listing"
grep -qF "$file cannot be parsed" "$scratch/stderr" || fail "dump does not say the file cannot be parsed"
cmp "$file" "$scratch/cut" || fail "dump changed the damaged file"
[ "$(find "$out" -name '*.damaged-*' | wc -l)" = 0 ] || fail "dump made a .damaged- copy"
set +e
zvtool config dump "$out/typo.xml" >/dev/null 2>"$scratch/stderr"
rc=$?
set -e
[ "$rc" = 1 ] || fail "dump of a missing file: exit $rc, not 1"
grep -qF "$out/typo.xml does not exist" "$scratch/stderr" || fail "dump does not say the file is missing"
[ ! -e "$out/typo.xml" ] || fail "dump created the missing file"

for args in "config write" "config dump" "config write a b"; do
  set +e
  # shellcheck disable=SC2086
  zvtool $args >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "zvtool $args: exit $rc, not 2"
done
echo "ok"
