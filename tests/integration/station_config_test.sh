#!/usr/bin/env bash
# What the station says about its configuration at start: an operation mode
# it does not know refuses the session and names the word, a certificate
# source that does not hold the autostart certificate names the <cspmode>
# to set, a configuration file that was not there is said to be created
# (not read), a damaged one to be kept, and the texts follow <language>.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/station_filestore_lib.sh"
start_workspace station-config

make_pki
use_pki_store
base="$T/base.xml"
scanner_config "$base"

# events FILE: the texts of the station's event lines in FILE.
events() { cut -f5 "$1"; }
# run_once CFG [COMMANDS]: the station on CFG until it has run COMMANDS and
# ended; its lines in $T/once.out.
run_once() {
  printf '%s\nstatus\nquit\n' "${2:-}" | timeout 120 "$zvtool" station --config "$1" --readers "$T/readers.xml" \
    --id Once >"$T/once.out" 2>"$T/once.err" || fail "station failed: $(tail -n 5 "$T/once.err")"
}
has_event() { events "$T/once.out" | grep -qF -- "$1"; }

# --- start refusals and hints: operation mode | cspmode | event | signed ---
# (autostart on the test PKI's store signer; "-" for no event expected)
rows=(
  "NETWORKS|WINDOWS_CERTSTORE|11044 NETWORKS|no"
  "FileStore|WINDOWS_CERTSTORE|-|yes"
  "FILESTORE|HALVORN_CSP|11045 $(serial digsig)|no"
)
for row in "${rows[@]}"; do
  IFS='|' read -r mode csp event signed <<<"$row"
  rm -rf "$T/in" "$T/out" "$T/error" "$T/log"
  mkdir -p "$T/in" "$T/out" "$T/error" "$T/log"
  cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/in/doc.pdf"
  cfg="$T/row.xml"
  cp "$base" "$cfg"
  sed -i "s|<operationmode>[^<]*</operationmode>|<operationmode>$mode</operationmode>|" "$cfg"
  sed -i "s|<cspmode>[^<]*</cspmode>|<cspmode>$csp</cspmode>|" "$cfg"
  if [ "$signed" = yes ]; then
    station_up "$cfg"
    await 60 '[ -f "$T/out/doc.pdf" ]'
    station_down
    [ ! -e "$T/in/doc.pdf" ] || fail "$mode: the signed document is still in in/"
    continue
  fi
  run_once "$cfg"
  grep -qx "status${tab}4" "$T/once.out" || fail "$mode/$csp: the instance is not stopped: $(tail -n 3 "$T/once.out")"
  if [ "$event" != - ]; then
    read -r id value <<<"$event"
    text=$("$zvtool" msg "$id")
    expected=${text//%s/$value}
    has_event "$expected" || fail "$mode/$csp: no event \"$expected\""$'\n'"$(events "$T/once.out")"
  fi
  [ "$(files_in "$T/out")" = 0 ] || fail "$mode/$csp: something was signed"
  [ -f "$T/in/doc.pdf" ] || fail "$mode/$csp: the document left in/"
  ! grep -q "^engine" "$T/once.out" || fail "$mode/$csp: an engine ran"
done

# --- the configuration file: missing, damaged, language ---
# A path that names no file: created with the defaults, and said so.
missing="$T/typo/zorvalis.xml"
run_once "$missing"
[ -f "$missing" ] || fail "the missing configuration was not created"
created=$("$zvtool" msg 11040)
has_event "${created//%s/$missing}" || fail "no event saying the configuration was created"
read_text=$("$zvtool" msg 10206)
! has_event "${read_text//%s/$missing}" || fail "a created configuration is reported as read"

# A damaged file is kept beside the defaults, and the event names the copy.
damaged="$T/damaged.xml"
head -c 3000 "$base" >"$damaged"
cp "$damaged" "$T/damaged.orig"
run_once "$damaged"
copies=("$damaged".damaged-*)
[ "${#copies[@]}" = 1 ] && [ -f "${copies[0]}" ] || fail "damaged copies: ${copies[*]}"
cmp -s "${copies[0]}" "$T/damaged.orig" || fail "the kept copy differs from the damaged file"
text=$("$zvtool" msg 11042)
text=${text/\%s/$damaged}
has_event "${text/\%s/${copies[0]}}" || fail "no event naming the kept copy"$'\n'"$(events "$T/once.out")"

# <language>: events and the daily file in English or German.
for row in "ENGLISH|The application was started." "GERMAN|Die Anwendung wurde gestartet."; do
  IFS='|' read -r language expected <<<"$row"
  cfg="$T/lang.xml"
  cp "$base" "$cfg"
  sed -i "s|<language>[^<]*</language>|<language>$language</language>|" "$cfg"
  set_value "$cfg" autostart active false
  rm -rf "$T/log"
  mkdir -p "$T/log"
  run_once "$cfg"
  has_event "$expected" || fail "$language: no event \"$expected\""$'\n'"$(events "$T/once.out" | head -n 3)"
  cat "$T"/log/Once-*.log | tr -d '\r' | grep -qxF "Message: $expected" ||
    fail "$language: the daily file lacks \"$expected\""
done
echo ok
