#!/usr/bin/env bash
# zvtool config defaults and zvtool context against values written down from
# the settings tables.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$ZV_TEST_TMP"
scratch=$(mktemp -d "$ZV_TEST_TMP/config-tool-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export TMPDIR="$scratch/tmp"
mkdir -p "$TMPDIR"
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME=/home/op/.local/share
export XDG_STATE_HOME=/home/op/.local/state
export ZV_APP_HOME=/opt/zorvalis/share/zorvalis
export ZV_INSTALLATION_CONF="$scratch/zorvalis.conf"
unset ZORVALIS_CONSOLE_PASSWORD XDG_RUNTIME_DIR

out=$("$ZV_BIN/zvtool" config defaults)
home=$(sed -n 's|^ConfigFileName=\(.*\)/config2\.xml$|\1|p' <<<"$out")
[[ $home == "$TMPDIR"/zvtool-* ]] || fail "settings home '$home' is not a temporary folder"
[ ! -e "$home" ] || fail "the temporary settings home was left behind"
[ ! -e "$XDG_CONFIG_HOME" ] || fail "the real settings folder was touched"
diff -u "$ZV_GOLDEN" <(sed "s|^ConfigFileName=$home/|ConfigFileName=@SETTINGSHOME@/|" <<<"$out") \
  || fail "defaults differ from the golden file"

# The console password comes from the installation and is never printed.
out=$(ZORVALIS_CONSOLE_PASSWORD='s3cret-pw' "$ZV_BIN/zvtool" config defaults)
grep -qx 'RemoteConnDescriptor.Users\[0\].Password=\*\*\*\*\*\*\*\*' <<<"$out" || fail "password not masked"
! grep -q 's3cret-pw' <<<"$out" || fail "password printed"
printf 'ConsolePassword=from-file\n' >"$ZV_INSTALLATION_CONF"
out=$("$ZV_BIN/zvtool" config defaults)
grep -qx 'RemoteConnDescriptor.Users\[0\].Password=\*\*\*\*\*\*\*\*' <<<"$out" || fail "installation file not read"
[ "$(grep -c '^RemoteConnDescriptor.Users\[[0-9]*\].Name=' <<<"$out")" = 1 ] || fail "not exactly one account"

context() {
  "$ZV_BIN/zvtool" context "$@"
}
expect_context() {
  local expected=$1
  shift
  diff -u <(printf '%s' "$expected") <(context "$@") || fail "context $*"
}
expect_context 'InstanceId=
Configfile=/B/config2.xml
ReaderConfigLocation=/B/readers.xml
ApplicationHome=/A
SettingsHome=/B
RessourcePath=/A/xml
Language=DE
Appname=Zorvalis
Version=2.1.48
' /A /B
expect_context 'InstanceId=
Configfile=/B/cfglite.xml
ReaderConfigLocation=/B/readers.xml
ApplicationHome=/A
SettingsHome=/B
RessourcePath=/A/xml
Language=DE
Appname=Zorvalis
Version=2.1.48
' --reduced /A /B
expect_context 'InstanceId=
Configfile=/B//config2.xml
ReaderConfigLocation=/B//readers.xml
ApplicationHome=/A/
SettingsHome=/B/
RessourcePath=/A//xml
Language=DE
Appname=Zorvalis
Version=2.1.48
' /A/ /B/

for args in "config" "config dump" "context /A" "context --reduced /A" "context /A /B /C"; do
  set +e
  # shellcheck disable=SC2086
  "$ZV_BIN/zvtool" $args >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "zvtool $args: exit $rc, not 2"
done
echo "ok"
