#!/usr/bin/env bash
# Card readers as the station sees them (zvtool readers, certs --reader,
# session --reader --pin-stdin) against pkcs11-tool and the store's view of
# the same certificates, on SoftHSM2 tokens made here; PIN failures and the
# PIN pad through the failure-injecting module. No PIN reaches the trace.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace cards
export TZ=Europe/Berlin
. "$src/tests/support/softhsm_tokens.sh"

make_pki
use_pki_store
printf '[Trace]\nFile=%s\nLevel=9\n' "$T/trace.log" >"$PELTOAPI_CONF"

PIN_A='Karten-Pin 4711'
PIN_B='Zweite-Pin 0815'
softhsm_init "$T/hsm"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
softhsm_token "Karte A" "$PIN_A"
softhsm_signer "Karte A" "$PIN_A" "$P" digsig 02
softhsm_signer "Karte A" "$PIN_A" "$P" qualified 01
softhsm_cert "Karte A" "$PIN_A" "$P/inter/ca.crt" 00
softhsm_token "Karte B" "$PIN_B"
softhsm_signer "Karte B" "$PIN_B" "$P" umlaut 0A
SOFTHSM=$(softhsm_module)
INJECT=$ZV_TEST_MODULES/libzv_p11_inject.so
[ -f "$INJECT" ] || fail "no failure-injecting module at $INJECT"

# Without a module there are no readers.
"$zvtool" readers >"$T/none.txt" || fail "readers without a module"
[ "$(grep -vc '^#' "$T/none.txt")" -eq 0 ] || fail "readers without a module: $(cat "$T/none.txt")"

export PELTOAPI_PKCS11_MODULE=$SOFTHSM

# --- readers: the initialised slots pkcs11-tool lists, in its order ------------
pkcs11-tool --module "$SOFTHSM" -L >"$T/p11.txt" 2>/dev/null
awk '
  /^Slot [0-9]+ / { if (desc != "" && init) print desc; sub(/^Slot [0-9]+ \([^)]*\): /, ""); desc = $0; init = 0; next }
  /token flags/ && /token initialized/ { init = 1 }
  END { if (desc != "" && init) print desc }
' "$T/p11.txt" >"$T/p11-readers.txt"
slots=$(grep -c '^Slot ' "$T/p11.txt")
"$zvtool" readers >"$T/readers.txt" || fail "zvtool readers failed"
grep -vq '^#' "$T/readers.txt" || fail "no readers: $(cat "$T/readers.txt")"
grep -v '^#' "$T/readers.txt" | cut -f2 >"$T/our-readers.txt"
diff "$T/p11-readers.txt" "$T/our-readers.txt" || fail "readers differ from pkcs11-tool -L"
[ "$(wc -l <"$T/our-readers.txt")" -eq 2 ] || fail "two tokens are not two readers"
grep -qx "# slots: $slots" "$T/readers.txt" || fail "slot count: $(head -1 "$T/readers.txt"), pkcs11-tool $slots"
grep -v '^#' "$T/readers.txt" | cut -f3 | grep -qv '^no$' && fail "a PIN pad without one: $(cat "$T/readers.txt")"

# --- card certificates: the store's fields for the same certificates -----------
"$zvtool" certs >"$T/store.txt" || fail "zvtool certs"
reader_a='' reader_b=''
for r in 0 1; do
  "$zvtool" certs --reader "$r" >"$T/card$r.txt" || fail "zvtool certs --reader $r"
  case "$(grep -vc '^#' "$T/card$r.txt")" in
    2) reader_a=$r ;;
    1) reader_b=$r ;;
    *) fail "reader $r lists $(grep -vc '^#' "$T/card$r.txt") certificates" ;;
  esac
  while IFS=$'\t' read -r index serial rest; do
    want=$(awk -F'\t' -v s="$serial" '$2 == s { $1 = ""; print }' OFS='\t' "$T/store.txt")
    [ -n "$want" ] || fail "card certificate $serial is not in the store"
    got=$(printf '\t%s\t%s\n' "$serial" "$rest")
    [ "$got" = "$want" ] || fail "reader $r certificate $index: '$got', store '$want'"
  done < <(grep -v '^#' "$T/card$r.txt")
done
[ -n "$reader_a" ] && [ -n "$reader_b" ] || fail "tokens not told apart"
# On token A the qualified certificate (id 01) comes first and is flagged.
q_serial=$(serial qualified)
d_serial=$(serial digsig)
IFS=$'\t' read -r _ s1 _ _ _ _ _ q1 < <(grep -v '^#' "$T/card$reader_a.txt" | sed -n 1p)
[ "$s1" = "$q_serial" ] || fail "first certificate of token A: $s1, not the qualified one"
[ "$q1" = yes ] || fail "the qualified certificate is not flagged qualified"
grep -q "$d_serial" "$T/card$reader_a.txt" || fail "digsig missing on token A"
"$zvtool" certs --reader 7 >"$T/card7.txt" || true
[ "$(grep -vc '^#' "$T/card7.txt")" -eq 0 ] || fail "a reader that does not exist lists certificates"

# --- sessions ----------------------------------------------------------------
session() { # EXPECTED(open|not) PIN READER SERIAL
  local out rc=0
  out=$(printf '%s\n' "$2" | "$zvtool" session --reader "$3" --pin-stdin "$4" 2>&1) || rc=$?
  if [ "$1" = open ]; then
    [ "$rc" -eq 0 ] && grep -qx "session: open" <<<"$out" && grep -qx "close: 0" <<<"$out" ||
      fail "session on reader $3 did not open: $out"
  else
    [ "$rc" -eq 1 ] && grep -qx "session: not open" <<<"$out" || fail "session on reader $3 opened: $out"
  fi
}
session open "$PIN_A" "$reader_a" "$q_serial"
session open "$PIN_B" "$reader_b" "$(serial umlaut)"
# The PIN never stands on the command line.
out=$("$zvtool" session --reader "$reader_a" "$q_serial" "$PIN_A" 2>&1) && fail "a PIN argument was taken"
grep -q usage <<<"$out" || fail "no usage for a PIN argument: $out"

# Through the failure-injecting module: one login per opening, PIN locked,
# and the PIN pad.
export ZV_P11_INJECT=$T/inject.ctl PELTOAPI_PKCS11_MODULE=$INJECT
: >"$ZV_P11_INJECT"
count() { sed -n "s/^$1=//p" "$ZV_P11_INJECT" | tail -1; }
session not 'Falsche-Pin 1' "$reader_a" "$q_serial"
[ "$(count logins)" = 1 ] || fail "a wrong PIN made $(count logins) login attempts"
p11inject_set "$ZV_P11_INJECT" C_Login CKR_PIN_LOCKED
session not "$PIN_A" "$reader_a" "$q_serial"
[ "$(count logins)" = 2 ] || fail "a locked PIN made $(( $(count logins) - 1 )) login attempts"
p11inject_set "$ZV_P11_INJECT" C_Login none
p11inject_set "$ZV_P11_INJECT" pinpad 1
p11inject_set "$ZV_P11_INJECT" pinpad_pin "$PIN_A"
"$zvtool" readers | grep -v '^#' | cut -f3 | grep -qv '^yes$' && fail "PIN pad not reported"
session open '' "$reader_a" "$q_serial"
[ "$(count logins)" = 3 ] || fail "PIN pad login: $(count logins) logins"
[ -z "$(count private_key_reads)" ] || fail "private-key attributes were read: $(count private_key_reads)"

# --- the trace names the codes and holds no PIN -------------------------------
grep -q 'OpenSignSessionWithPINSSL: -3015' "$T/trace.log" || fail "the trace does not name -3015"
grep -q 'OpenSignSessionWithPINSSL: -3016' "$T/trace.log" || fail "the trace does not name -3016"
for secret in "$PIN_A" "$PIN_B" 'Falsche-Pin 1'; do
  grep -qF "$secret" "$T/trace.log" && fail "a PIN reached the trace"
done
echo "card readers: all cases passed"
