#!/usr/bin/env bash
# zvtool protect / unprotect: round trip, tampering, another user's key.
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
echo "protect: all cases passed"
