#!/usr/bin/env bash
# The card-reader list on SoftHSM2 tokens made here: zvtool readers-file
# builds it on the signature provider as the core does. The readers reach the
# library through the failure-injecting module, which gives each token's slot
# a name of the test's choosing (SoftHSM2's own slot names are fixed text);
# their order is the one pkcs11-tool sees in SoftHSM2 itself.
# check_reader_list judges every file.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace reader-list
. "$src/tests/support/softhsm_tokens.sh"

softhsm_init "$T/hsm"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
SOFTHSM=$(softhsm_module)
INJECT=$ZV_TEST_MODULES/libzv_p11_inject.so
[ -f "$INJECT" ] || fail "no failure-injecting module at $INJECT"
export ZV_P11_INJECT_TARGET=$SOFTHSM ZV_P11_INJECT=$T/inject.ctl PELTOAPI_PKCS11_MODULE=$INJECT
: >"$ZV_P11_INJECT"

umlaut=$'Leser \xc3\x9c & Co'
declare -A reader_of=(["Karte A"]="Kartenleser 1" ["Karte B"]=$umlaut ["Karte C"]="Leser <drei>")
for label in "${!reader_of[@]}"; do
  p11inject_set "$ZV_P11_INJECT" "slot_description.$label" "${reader_of[$label]}"
done

# expected_readers: the reader names of the initialised tokens in SoftHSM2's
# slot order, as pkcs11-tool lists them, into the array readers.
expected_readers() {
  local label
  readers=()
  while IFS= read -r label; do
    [ -n "${reader_of[$label]:-}" ] || fail "token '$label' has no reader name"
    readers+=("${reader_of[$label]}")
  done < <(pkcs11-tool --module "$SOFTHSM" -L 2>/dev/null | awk '
    /^Slot [0-9]+ / { if (label != "" && init) print label; label = ""; init = 0; next }
    /token label/ { sub(/^[^:]*: /, ""); sub(/ +$/, ""); label = $0 }
    /token flags/ && /token initialized/ { init = 1 }
    END { if (label != "" && init) print label }')
}

# No token: SoftHSM2's free slot is no reader, and the list is the two-line
# file, its folders made.
expected_readers
[ ${#readers[@]} = 0 ] || fail "readers without a token: ${readers[*]}"
"$zvtool" readers-file "$T/empty/settings/readers.xml" >/dev/null || fail "no token: failed"
check_reader_list "$T/empty/settings/readers.xml"
cp "$T/empty/settings/readers.xml" "$T/empty.orig"

# Two tokens and no list: both readers in the module's order.
softhsm_token "Karte A" 'Karten-Pin 4711'
softhsm_token "Karte B" 'Zweite-Pin 0815'
expected_readers
[ ${#readers[@]} = 2 ] || fail "two tokens gave the readers: ${readers[*]}"
"$zvtool" readers-file "$T/home/settings/readers.xml" >/dev/null || fail "two tokens: failed"
check_reader_list "$T/home/settings/readers.xml" "${readers[@]}"
# The name with the umlaut and "&" as an XML reader sees it.
i=1
[ "${readers[0]}" = "$umlaut" ] || i=2
for field in alias name; do
  got=$(xmllint --xpath "string(/readers/reader[$i]/$field)" "$T/home/settings/readers.xml")
  [ "$got" = "$umlaut" ] || fail "reader $i's $field reads as '$got'"
done

# The list without entries stays as it is until it is refreshed.
out=$("$zvtool" readers-file "$T/empty/settings/readers.xml") || fail "kept empty list: failed"
[ "$out" = $'# id\talias\tname' ] || fail "the kept empty list reads as: $out"
cmp -s "$T/empty.orig" "$T/empty/settings/readers.xml" || fail "the empty list changed without --refresh"
"$zvtool" readers-file "$T/empty/settings/readers.xml" --refresh >/dev/null || fail "refresh of the empty list: failed"
check_reader_list "$T/empty/settings/readers.xml" "${readers[@]}"

# A token added later joins the list with --refresh, and only then.
cp "$T/home/settings/readers.xml" "$T/two.orig"
softhsm_token "Karte C" 'Dritte-Pin 1234'
expected_readers
[ ${#readers[@]} = 3 ] || fail "three tokens gave the readers: ${readers[*]}"
"$zvtool" readers-file "$T/home/settings/readers.xml" >/dev/null || fail "third token: failed"
cmp -s "$T/two.orig" "$T/home/settings/readers.xml" || fail "the list changed without --refresh"
"$zvtool" readers-file "$T/home/settings/readers.xml" --refresh >/dev/null || fail "refresh with three tokens: failed"
check_reader_list "$T/home/settings/readers.xml" "${readers[@]}"
[ "$(ls -A "$T/home/settings")" = readers.xml ] || fail "left beside the list: $(ls -A "$T/home/settings")"
echo "card reader list: all cases passed"
