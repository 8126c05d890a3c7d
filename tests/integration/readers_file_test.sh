#!/usr/bin/env bash
# zvtool readers-file: the card-reader list built on the signature provider
# as the core builds it, with a reader-side library that reports the readers
# named in $ZV_FAKE_READERS ($ZV_FAKE_READER_LIB); xmllint judges the files.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace readers-file
make_layout "$T/layout"
cp "$ZV_FAKE_READER_LIB" "$T/layout/lib/libpeltoapissl.so"
zvtool="$T/layout/bin/zvtool"
umlaut=$'Leser \xc3\x9c & Co'

# No list file: it is written with the attached readers, folders included.
for readers in "" "Desk" "Desk
$umlaut"; do
  rm -rf "$T/home"
  export ZV_FAKE_READERS=$readers
  "$zvtool" readers-file "$T/home/settings/readers.xml" >/dev/null || fail "no file, readers '$readers': failed"
  mapfile -t names <<<"$readers"
  [ -n "$readers" ] || names=()
  check_reader_list "$T/home/settings/readers.xml" "${names[@]}"
done

# A readable list is kept byte for byte, also one without entries, and
# --refresh replaces it with the attached readers.
export ZV_FAKE_READERS=$'Desk\n'"$umlaut"
mkdir -p "$T/kept"
for content in $'<readers>\n  <reader><id>7</id><alias>Front</alias><name>Desk</name></reader>\n</readers>\n' \
  '<readers/>' '<other/>'; do
  printf '%s' "$content" >"$T/kept/readers.xml"
  cp "$T/kept/readers.xml" "$T/kept/before"
  "$zvtool" readers-file "$T/kept/readers.xml" >"$T/out" || fail "readable file: failed"
  cmp -s "$T/kept/before" "$T/kept/readers.xml" || fail "readable file changed: $content"
  [ "$(ls "$T/kept")" = "$(printf 'before\nreaders.xml')" ] || fail "readable file: $(ls "$T/kept")"
done
grep -qx $'7\tFront\tDesk' <(printf '<readers><reader><id>7</id><alias>Front</alias><name>Desk</name></reader></readers>' \
  >"$T/kept/readers.xml" && "$zvtool" readers-file "$T/kept/readers.xml") || fail "readable file not listed"
"$zvtool" readers-file "$T/kept/readers.xml" --refresh >/dev/null || fail "--refresh failed"
check_reader_list "$T/kept/readers.xml" Desk "$umlaut"

# A malformed list is kept byte for byte beside it and replaced.
mkdir -p "$T/bad"
printf '<readers>\r\n    <reader>\r\n        <id>0</id>\r\n        <alias>Hand-made' >"$T/bad/readers.xml"
cp "$T/bad/readers.xml" "$T/bad.orig"
"$zvtool" readers-file "$T/bad/readers.xml" >/dev/null 2>"$T/err" || fail "malformed file: failed"
copies=("$T"/bad/readers.xml.damaged-*)
[ ${#copies[@]} = 1 ] && [[ ${copies[0]##*/} =~ ^readers\.xml\.damaged-[0-9]{14}$ ]] || fail "copies: ${copies[*]}"
cmp -s "$T/bad.orig" "${copies[0]}" || fail "the damaged copy differs"
[ "$(stat -c %a "${copies[0]}")" = 600 ] || fail "the damaged copy's mode"
check_reader_list "$T/bad/readers.xml" Desk "$umlaut"

# An external entity is not read: the file counts as malformed.
printf 'TOP-SECRET-TEXT' >"$T/secret"
printf '<!DOCTYPE readers [<!ENTITY x SYSTEM "file://%s">]>\n<readers><reader><id>0</id><alias>&x;</alias></reader></readers>\n' \
  "$T/secret" >"$T/bad/readers.xml"
out=$("$zvtool" readers-file "$T/bad/readers.xml" 2>&1) || fail "entity file: failed"
! grep -q TOP-SECRET <<<"$out" || fail "the entity was read: $out"
! grep -q TOP-SECRET "$T/bad/readers.xml" || fail "the entity reached the file"
check_reader_list "$T/bad/readers.xml" Desk "$umlaut"

# Wrong calls.
for args in "readers-file:2" "readers-file a b:2" "readers-file --refresh:2"; do
  set +e
  # shellcheck disable=SC2086
  "$zvtool" ${args%:*} >/dev/null 2>&1
  rc=$?
  set -e
  [ "$rc" = "${args##*:}" ] || fail "zvtool ${args%:*}: exit $rc"
done
# A list that cannot be stored: --refresh says so.
printf x >"$T/plain"
set +e
"$zvtool" readers-file "$T/plain/readers.xml" --refresh >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "unwritable list: exit $rc"
echo ok
