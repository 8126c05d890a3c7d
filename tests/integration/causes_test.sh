#!/usr/bin/env bash
# Messages that say their cause: zvtool's help lists every option and
# station command; the card commands say why a reader offers nothing; the
# signing library's reasons reach standard error only when asked.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
start_workspace causes
unset PELTOAPI_PKCS11_MODULE PELTOAPI_STDERR
tools="$src/tools/zvtool"

# --- help ---------------------------------------------------------------
help=$("$zvtool" --help) || fail "zvtool --help failed"
for option in $(grep -oh '"--[a-z0-9-]\+"' "$tools"/*.cpp | tr -d '"' | sort -u); do
  grep -qF -- "$option" <<<"$help" || fail "zvtool --help does not list $option"
done
for name in $(sed -n 's/^ *zvtool::Command{"\([a-z0-9-]*\)".*/\1/p' "$tools/main.cpp"); do
  one=$("$zvtool" "$name" --help) || fail "zvtool $name --help failed"
  [[ $one == "usage: zvtool $name"* ]] || fail "zvtool $name --help: $one"
  grep -qF -- "${one#usage: }" <<<"$help" || fail "zvtool --help lacks the usage of $name"
done
station=$("$zvtool" station --help)
# The station's commands: every word its command loop compares with.
for word in $(grep -oh '\(command\|line\) == "[a-z]*"' "$tools/CmdStation.cpp" | sed 's/.*"\(.*\)"/\1/' | sort -u); do
  grep -qw -- "$word" <<<"${station#*stdin}" || fail "zvtool station --help does not list the command $word"
done

# --- causes: command | environment | exit code | stderr holds --------------
printf '[PKCS11]\nModule=%s\n' "$T/no-such-module.so" >"$T/module.conf"
printf '[PKCS11]\nModule=%s\n[Trace]\nStderr=true\n' "$T/no-such-module.so" >"$T/loud.conf"
rows=(
  "readers|PELTOAPI_CONF=$T/none.conf|0|no PKCS#11 module is named: set [PKCS11] Module in $T/none.conf"
  "readers|PELTOAPI_CONF=$T/module.conf|1|the PKCS#11 module $T/no-such-module.so fails (-3062: "
  "readers|PELTOAPI_CONF=$T/module.conf PELTOAPI_STDERR=1|1|peltoapi: GetNumReadersSSL: the PKCS#11 module $T/no-such-module.so does not load"
  "readers|PELTOAPI_CONF=$T/loud.conf|1|does not load: $T/no-such-module.so: cannot open shared object file"
  "certs --reader 0|PELTOAPI_CONF=$T/none.conf|0|zvtool certs: no PKCS#11 module is named"
  "sign --reader 0 --pin-stdin --cert 0A1B --mode 20 $T/in.pdf $T/out.pdf|PELTOAPI_CONF=$T/none.conf|1|no certificate with serial 0A1B (no PKCS#11 module is named"
  "sign --reader 0 --pin-stdin --cert 0A1B --mode 20 $T/in.pdf $T/out.pdf|PELTOAPI_CONF=$T/module.conf|1|no certificate with serial 0A1B (the PKCS#11 module $T/no-such-module.so fails"
)
for row in "${rows[@]}"; do
  IFS='|' read -r command environment code expected <<<"$row"
  set +e
  # shellcheck disable=SC2086
  env $environment "$zvtool" $command </dev/null >"$T/out" 2>"$T/err"
  rc=$?
  set -e
  [ "$rc" = "$code" ] || fail "$command ($environment): exit $rc, not $code: $(cat "$T/err")"
  grep -qF -- "$expected" "$T/err" || fail "$command ($environment): stderr lacks \"$expected\": $(cat "$T/err")"
  if [[ $environment != *STDERR* && $environment != *loud* ]]; then
    ! grep -q '^peltoapi:' "$T/err" || fail "$command ($environment): the library spoke unasked: $(cat "$T/err")"
  fi
done
grep -qx '# slots: -3062' <(env PELTOAPI_CONF="$T/module.conf" "$zvtool" readers 2>/dev/null || true) ||
  fail "the listing of a failing module changed"

# A [Trace] Stderr that is no switch refuses the settings, as any bad value.
printf '[Trace]\nStderr=maybe\n' >"$T/bad.conf"
set +e
PELTOAPI_CONF="$T/bad.conf" "$zvtool" certs >/dev/null 2>"$T/err"
set -e
grep -qF '[Trace] Stderr is "maybe"' "$T/err" || fail "a bad [Trace] Stderr is not named: $(cat "$T/err")"
echo ok
