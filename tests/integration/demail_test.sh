#!/usr/bin/env bash
# zvtool demail over De-Mail messages made now (demail/tests/make_fixtures.py,
# signed with the test PKI and a key the PKI issues now), judged by openssl:
# - show: the load code of each message with CR LF and with LF line ends;
# - export (through the C-string front end): openssl verifies the exported
#   signature over the exported header data (dgst -verify for RSA and ECDSA,
#   cms -verify for the detached CMS), the unsigned message's b= is the
#   SHA-256 of that data, and the certificate is the signer's DER;
# - verify: passes on every message, with the signer checked against the
#   trust folder (CRL checking on), and fails naming the check after one
#   changed byte in the body or in a covered header field;
# - the table of forged messages (demail_forgeries.py): each fails with its
#   exit code, naming the check it fails;
# - outside text is printed escaped; a missing input fails every subcommand;
# - items, extract, verify --range over a mailbox of the messages.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
start_workspace demail
make_pki
F=$T/fixtures
python3 "$src/demail/tests/make_fixtures.py" "$P" "$F"
# The trust folder: the test PKI's root and intermediate, and the
# intermediate's CRL, so that every verify checks revocation.
trust_folder "$T/trust" "$P/chain.pem"
cp "$P/inter/crl.pem" "$T/trust/intermediate.crl"
export PELTOAPI_TRUST="$T/trust"

# change_byte IN OUT WHERE: IN with one byte changed, at the first body byte
# (WHERE=body) or in the covered X-De-Mail-Sender field (WHERE=header); exit
# 3 for an empty body.
change_byte() {
  python3 - "$@" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
if sys.argv[3] == "body":
    at = data.index(b"\r\n\r\n") + 4
    if at >= len(data):
        sys.exit(3)
else:
    at = data.index(b"X-De-Mail-Sender: erika") + len(b"X-De-Mail-Sender: e")
data = data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]
open(sys.argv[2], "wb").write(data)
EOF
}

# crlf_only FILE: every line break of FILE is CR LF.
crlf_only() {
  python3 -c 'import re, sys; d = open(sys.argv[1], "rb").read(); sys.exit(bool(re.search(rb"\r(?!\n)|(?<!\r)\n", d)))' "$1"
}

# with_crlf FILE: FILE with a CR put before every LF that has none.
with_crlf() {
  python3 -c 'import re, sys; sys.stdout.buffer.write(re.sub(rb"(?<!\r)\n", b"\r\n", open(sys.argv[1], "rb").read()))' "$1"
}

# verify_fails FILE RC CHECK: zvtool demail verify FILE exits with RC (3: the
# message does not hold together, 4: its signer is not trusted) and names
# CHECK as the only failed check, on stderr and in its report.
verify_fails() {
  local out rc=0
  out=$("$zvtool" demail verify "$1" 2>&1) || rc=$?
  [ "$rc" -eq "$2" ] || fail "verify $1: exit $rc, not $2: $out"
  grep -qx "zvtool demail verify: check $3 failed" <<<"$out" || fail "verify $1 does not name $3: $out"
  grep -q "^check $3: FAILED" <<<"$out" || fail "verify $1 does not report $3: $out"
  [ "$(grep -c ' failed$' <<<"$out")" -eq 1 ] || fail "verify $1 names more than $3: $out"
}

checked=0
crlf=0
for kind_file in "$F"/*.kind; do
  name=$(basename "$kind_file" .kind)
  kind=$(cat "$kind_file")
  W=$T/out/$name
  mkdir -p "$W"

  "$zvtool" demail show "$F/$name.eml" >"$W/show" || fail "$name: show failed"
  show=$(cat "$W/show")
  # Some bodies hold a bare LF on purpose: those load with the warning.
  if crlf_only "$F/$name.eml"; then load=0x00000000 crlf=$((crlf + 1)); else load=0x40000100; fi
  for line in "load: $load" "version: 1.0 (0x00000000)" "algorithm: sha256" "header: x-de-mail-integrity" \
    "date: Mon, 1 Jan 2024 10:00:00 +0100" "integrity-tokens: valid" "headers-for-type: valid"; do
    grep -qxF "$line" <<<"$show" || fail "$name: show lacks '$line': $show"
  done
  if [ "$kind" = unsigned ]; then signed=no; else signed=yes; fi
  grep -qx "signed: $signed" <<<"$show" || fail "$name: show: $show"
  grep -qx "must-be-signed: $signed" <<<"$show" || fail "$name: show: $show"
  show=$("$zvtool" demail show "$F/$name.lf.eml" 2>/dev/null) || fail "$name.lf.eml: show failed"
  grep -qx "load: 0x40000100" <<<"$show" || fail "$name: LF line ends do not give 0x40000100: $show"

  "$zvtool" demail export "$F/$name.eml" --sig "$W/sig" --cert "$W/cert" --data "$W/data" >"$W/export" \
    || fail "$name: export failed: $(cat "$W/export")"
  grep -qx "code: 0x00000000" "$W/export" || fail "$name: export: $(cat "$W/export")"
  cmp -s "$W/data" "$F/$name.header-data" || fail "$name: the exported header data differs from the model's"
  case $kind in
    rsa | ecdsa)
      openssl x509 -in "$F/$name.signer.pem" -pubkey -noout >"$W/signer.pub"
      openssl dgst -sha256 -verify "$W/signer.pub" -signature "$W/sig" "$W/data" >/dev/null \
        || fail "$name: openssl dgst -verify refuses the exported $kind signature"
      ;;
    cms)
      openssl cms -verify -binary -inform DER -in "$W/sig" -content "$W/data" -CAfile "$P/chain.pem" \
        -purpose any -out /dev/null 2>"$W/cms.err" || fail "$name: openssl cms -verify: $(cat "$W/cms.err")"
      ;;
    unsigned)
      [ ! -s "$W/sig" ] && [ ! -s "$W/cert" ] || fail "$name: an unsigned message exported a signature"
      grep -qx "sig: 0" "$W/export" || fail "$name: export: $(cat "$W/export")"
      ;;
  esac
  if [ "$kind" != unsigned ]; then
    openssl x509 -in "$F/$name.signer.pem" -outform DER | cmp -s - "$W/cert" \
      || fail "$name: the exported certificate is not the signer's DER"
  fi

  for variant in eml lf.eml; do
    "$zvtool" demail verify "$F/$name.$variant" >"$W/verify" 2>&1 \
      || fail "$name.$variant: verify failed: $(cat "$W/verify")"
  done
  grep -qx "check body: ok" "$W/verify" || fail "$name: verify: $(cat "$W/verify")"
  grep -q "^check header: ok" "$W/verify" || fail "$name: verify: $(cat "$W/verify")"
  if [ "$kind" = unsigned ]; then
    grep -qx "check signer: not done: the message is not signed" "$W/verify" || fail "$name: $(cat "$W/verify")"
  else
    for check in signer-chain signer-validity signer-revocation signer-address; do
      grep -q "^check $check: ok" "$W/verify" || fail "$name: verify does not pass $check: $(cat "$W/verify")"
    done
  fi
  rc=0
  change_byte "$F/$name.eml" "$W/body.eml" body || rc=$?
  if [ "$rc" -eq 0 ]; then
    verify_fails "$W/body.eml" 3 body
  elif [ "$rc" -ne 3 ]; then
    fail "$name: the body cannot be changed"
  fi
  change_byte "$F/$name.eml" "$W/header.eml" header
  verify_fails "$W/header.eml" 3 header
  checked=$((checked + 1))
done
[ "$checked" -ge 6 ] || fail "only $checked messages were made"
[ "$crlf" -ge 2 ] || fail "only $crlf messages have CR LF line ends alone"

# Another version is shown with its code, and with LF line ends combined.
sed 's/^X-De-Mail-Version: 1.0/X-De-Mail-Version: 2.0/' "$F/unsigned.eml" >"$T/v2.eml"
sed 's/\r$//' "$T/v2.eml" >"$T/v2.lf.eml"
for variant in "v2.eml:0x00000000:0x40000001" "v2.lf.eml:0x40000100:0x40000001"; do
  IFS=: read -r file load version <<<"$variant"
  out=$("$zvtool" demail show "$T/$file" 2>/dev/null) || fail "show $file failed"
  grep -qx "load: $load" <<<"$out" && grep -qx "version: 2.0 ($version)" <<<"$out" || fail "show $file: $out"
done

# What is no De-Mail, or no file, is named as such.
printf 'From: a@example.org\r\n\r\nbody\r\n' >"$T/plain.eml"
out=$("$zvtool" demail show "$T/plain.eml" 2>/dev/null) && fail "show of a plain message succeeds"
grep -qx "load: 0x40002000" <<<"$out" || fail "plain message: $out"
for sub in show verify; do
  rc=0
  out=$("$zvtool" demail $sub "$T/missing.eml" 2>/dev/null) || rc=$?
  [ "$rc" -eq 1 ] || fail "$sub of a missing file: exit $rc"
  grep -qx "load: 0x40000400" <<<"$out" || fail "$sub of a missing file: $out"
done
mkdir "$T/folder.eml"
for args in "items $T/missing.box" "items $T/folder.eml" "extract $T/missing.box $T/out.eml 0 10" \
  "export $T/missing.eml --sig $T/s --cert $T/c --data $T/d" "dump $T/missing.eml $T" "show $T/folder.eml"; do
  rc=0
  "$zvtool" demail $args >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 1 ] || fail "demail $args: exit $rc, not 1"
done

# The forged messages, each with the exit code and the check it must fail;
# the genuine ones pass (SHA-1 with a warning).
G=$T/forgeries
python3 "$src/tests/integration/demail_forgeries.py" "$P" "$G"
rows=0
while IFS=$'\t' read -r name code checks; do
  if [ "$code" -ne 0 ]; then
    PELTOAPI_TRUST=$G/trust verify_fails "$G/$name.eml" "$code" "$checks"
  else
    rc=0
    out=$(PELTOAPI_TRUST=$G/trust "$zvtool" demail verify "$G/$name.eml" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || fail "forgery table: $name: exit $rc: $out"
    if [ "$checks" != - ]; then
      grep -q "^check ${checks#warning:}: warning" <<<"$out" || fail "forgery table: $name: no warning: $out"
    fi
  fi
  rows=$((rows + 1))
done <"$G/rows"
[ "$rows" -ge 18 ] || fail "the forgery table has only $rows rows"

# Outside text reaches the terminal escaped: no escape or bell byte of a
# message, a mailbox or a file name is printed as it stands.
esc=$'\x1b[31m' bel=$'\a'
sed "s/^X-De-Mail-Version: 1.0/X-De-Mail-Version: 1.0${esc}${bel}/; s/^Date: /Date: ${esc}/" "$F/unsigned.eml" \
  >"$T/escape.eml"
{ printf 'From x@example.org %s%s\r\n' "$esc" "$bel"; cat "$F/unsigned.eml"; } >"$T/escape.box"
for args in "show $T/escape.eml" "verify $T/escape.eml" "items $T/escape.box"; do
  "$zvtool" demail $args >"$T/escape.out" 2>&1 || true
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$T/escape.out"; then
    fail "demail $args prints control bytes: $(cat -v "$T/escape.out")"
  fi
  grep -qF '\x1b[31m' "$T/escape.out" || fail "demail $args: the escape is not shown: $(cat -v "$T/escape.out")"
done

# A mailbox of three messages, one with LF line ends.
box=$T/box
{
  printf 'From erika@example.org Mon Jan  1 10:00:00 2024\r\n'
  cat "$F/rsa.eml"
  printf 'From max@example.org Mon Jan  1 11:00:00 2024\n\n'
  cat "$F/cms.lf.eml"
  printf 'From other@example.org\r\n'
  cat "$F/ecdsa.eml"
} >"$box"
cp "$box" "$T/box.copy"
"$zvtool" demail items "$box" >"$T/items"
[ "$(wc -l <"$T/items")" -eq 3 ] || fail "items: $(cat "$T/items")"
declare -A expected=([From erika@example.org Mon Jan  1 10:00:00 2024]=rsa
  [From max@example.org Mon Jan  1 11:00:00 2024]=cms [From other@example.org]=ecdsa)
while IFS=$'\t' read -r key separator; do
  name=${expected[$separator]:-}
  [ -n "$name" ] || fail "items: unknown separator '$separator'"
  start=${key%:*} end=${key#*:}
  "$zvtool" demail verify "$box" --range "$start:$end" >"$T/item.verify" 2>&1 \
    || fail "item $name: verify --range: $(cat "$T/item.verify")"
  "$zvtool" demail extract "$box" "$T/$name.item" "$start" "$end" >/dev/null || fail "item $name: extract"
  with_crlf "$F/$name.eml" | cmp -s - "$T/$name.item" || fail "item $name: the extracted message differs"
  "$zvtool" demail export "$box" --range "$start:$end" --sig "$T/s" --cert "$T/c" --data "$T/d" >/dev/null \
    || fail "item $name: export --range"
  cmp -s "$T/d" "$F/$name.header-data" || fail "item $name: exported header data"
done <"$T/items"

# The mailbox is never its own output.
out=$("$zvtool" demail extract "$box" "$box" 0 100 2>/dev/null) && fail "the mailbox was its own output"
grep -qx "code: 0x40000400" <<<"$out" || fail "extract over the mailbox: $out"
cmp -s "$box" "$T/box.copy" || fail "the mailbox changed"
echo "demail: $checked messages and a mailbox verified"
