#!/usr/bin/env bash
# zvtool protect / unprotect: round trip, tampering, another user's key, the
# secret from standard input, and values bound to the element they go to.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/protect.XXXXXX")
trap 'rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"
zvtool="$ZV_BIN/zvtool"
clear='Grüße aus Köln: ÄÖÜ ß'

protected=$("$zvtool" protect "$clear") || fail "protect failed"
[ "$protected" != "$clear" ] || fail "protect returned the clear text"
back=$("$zvtool" unprotect "$protected") || fail "unprotect failed"
[ "$back" = "$clear" ] || fail "round trip gave '$back'"

key="$XDG_CONFIG_HOME/halvorn/secret.key"
[ "$(stat -c %a "$key")" = 600 ] || fail "key file mode $(stat -c %a "$key")"
[ "$(stat -c %a "$XDG_CONFIG_HOME/halvorn")" = 700 ] || fail "key folder mode"

# One changed character: an error and no clear text.
i=$(( ${#protected} / 2 ))
c=${protected:$i:1}
if [ "$c" = A ]; then r=B; else r=A; fi
tampered="${protected:0:$i}$r${protected:$((i + 1))}"
set +e
out=$("$zvtool" unprotect "$tampered" 2>"$T/err")
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "tampered value accepted"
[ -z "$out" ] || fail "tampered value printed '$out'"
grep -q "zvtool unprotect:" "$T/err" || fail "no error message for a tampered value"
grep -q "Köln" "$T/err" && fail "clear text in the error message"

# Another user's settings home: another key, so no clear text either.
set +e
out=$(XDG_CONFIG_HOME="$T/other" "$zvtool" unprotect "$protected" 2>"$T/err2")
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "value opened under another XDG_CONFIG_HOME"
[ -z "$out" ] || fail "other home printed '$out'"
[ ! -e "$T/other/halvorn/secret.key" ] || fail "unprotect created a key"
# From standard input (the first line), bound to an element: it opens for
# that element only; a value without element is the older form and opens
# anywhere.
console=core/remoteconnector/users/user-account/password
bound=$(printf '%s\n' "$clear" | "$zvtool" protect --element "$console" -) || fail "protect - failed"
[ "$(printf '%s\n' "$bound" | "$zvtool" unprotect --element "$console" -)" = "$clear" ] || fail "bound round trip"
set +e
out=$("$zvtool" unprotect --element core/logging/logger/passwd "$bound" 2>"$T/err3")
rc=$?
set -e
[ "$rc" -ne 0 ] && [ -z "$out" ] || fail "a value bound to the console password opened as the log database's"
grep -q "another element" "$T/err3" || fail "no message naming the element: $(cat "$T/err3")"
[ "$("$zvtool" unprotect --element "$console" "$protected" 2>"$T/err4")" = "$clear" ] || fail "older form refused"
grep -q "older form" "$T/err4" || fail "the older form is not named"

# Put where it belongs, the value opens in the configuration; in another
# element it does not.
export ZV_INSTALLATION_CONF="$T/zorvalis.conf" ZORVALIS_CONSOLE_PASSWORD='s3cret-pw'
: >"$ZV_INSTALLATION_CONF"
"$zvtool" config write "$T/cfg" >/dev/null
for element in "$console" core/logging/emailsettings/passwd; do
  value=$(printf 'Neu-Passwort-1\n' | "$zvtool" protect --element "$element" -)
  sed -E "s#(<password protected=\"true\">)[^<]*(</password>)#\1$value\2#" "$T/cfg/config2.xml" >"$T/cfg/pasted.xml"
  shown=$("$zvtool" config dump "$T/cfg/pasted.xml" 2>/dev/null | grep '^RemoteConnDescriptor.Users\[0\].Password=')
  if [ "$element" = "$console" ]; then want='********'; else want=''; fi
  [ "$shown" = "RemoteConnDescriptor.Users[0].Password=$want" ] || fail "$element in the console password: $shown"
done
echo "protect: all cases passed"
