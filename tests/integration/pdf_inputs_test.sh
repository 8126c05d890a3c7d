#!/usr/bin/env bash
# PDFs as people have them, made at test time, signed by zvtool sign --mode
# 20 and judged by pdfsig, zvtool verify and qpdf: encrypted with an empty
# user password (AES-256, AES-128, RC4) under several permissions, with a
# user password, a document signed by pdfsig and followed by 4 KiB of NUL
# bytes, a cross-reference table with one offset 3 bytes off, and a page
# tree root without /Count. Those whose permissions forbid a signature, and
# the one that needs a password, are refused (-3036 and -3027), zvtool sign
# and the trace naming the cause, and leave no output.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace pdf-inputs

make_pki
use_pki_store
printf '[Trace]\nFile=%s\nLevel=2\n' "$T/trace.log" >"$PELTOAPI_CONF"
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
pk12util -i "$P/store/digsig.p12" -d "sql:$T/nss" -W "$(cat "$P/passwords/digsig")" >/dev/null
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
signer=$(serial qualified)
cd "$T"

pdfsig_report() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null || true; }
count() { grep -c -- "$1" <<<"$2" || true; }
results() { # REPORT: the check results in report order, one line
  local n i out=""
  n=$(value "$1" "count(//results/signature)")
  for ((i = 1; i <= n; i++)); do out+="$(value "$1" "//results/signature[$i]/status/checkresult") "; done
  echo "$out"
}

printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R /Lang (de-DE) >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj' \
  '4 0 obj << /Length 43 >> stream' 'BT /F1 24 Tf 72 700 Td (Vertrag 100) Tj ET' 'endstream endobj' \
  'trailer << /Root 1 0 R /Size 5 >>' '%%EOF' >raw.pdf
qpdf --warning-exit-0 --compress-streams=n raw.pdf doc.pdf 2>/dev/null

# The inputs: NAME and how it is made from doc.pdf.
encrypt() { # NAME QPDF-ENCRYPTION-ARGS...
  local name=$1
  shift
  qpdf --allow-weak-crypto --encrypt "$@" -- doc.pdf "$name.pdf"
}
encrypt aes256 '' owner 256
encrypt aes128 '' owner 128 --use-aes=y
encrypt rc4 '' owner 128 --use-aes=n
encrypt annotate '' owner 256 --modify=annotate
encrypt locked256 '' owner 256 --modify=none
encrypt locked128 '' owner 128 --use-aes=y --modify=none
encrypt formfill '' owner 256 --modify=form
encrypt password user owner 256

# Signed by pdfsig, then 4 KiB of NUL bytes, as mail gateways append them.
pdfsig -add-signature -nssdir "sql:$T/nss" -nick "$(openssl x509 -noout -subject -nameopt multiline,-esc_msb,utf8 \
  -in "$P/signers/digsig.crt" | sed -n 's/^ *commonName *= //p') - Zorvalis Test PKI" doc.pdf other.pdf 2>/dev/null ||
  fail "pdfsig cannot sign"
cp other.pdf junk.pdf
head -c 4096 /dev/zero >>junk.pdf

# The offset of object 3 in the table, 3 bytes too far.
python3 - doc.pdf shifted.pdf <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
table = data.rindex(b'\nxref\n') + 6
header = re.match(rb'(\d+) (\d+)\s*\n', data[table:])
line = table + header.end() + (3 - int(header.group(1))) * 20
offset = int(data[line:line + 10])
data = data[:line] + b'%010d' % (offset + 3) + data[line + 10:]
open(sys.argv[2], 'wb').write(data)
PY
qpdf --check shifted.pdf >/dev/null 2>&1 && fail "shifted.pdf: the offset is not off"

LC_ALL=C sed 's|/Count 1|        |' doc.pdf >nocount.pdf
grep -aq "/Count" nocount.pdf && fail "nocount.pdf still has /Count"

# NAME CODE SIGNATURES ENCRYPTED KEPT: zvtool sign's code, then (for 0) the
# signatures pdfsig and zvtool verify find valid, whether the output is
# encrypted and whether it starts with the input's bytes (not for a
# rewrite); for a refusal the cause, which the trace and zvtool sign's
# message name.
while read -r name code signatures encrypted kept; do
  rm -f "$T/trace.log"
  zvtool_sign "$code" --cert "$signer" --mode 20 --reason Freigabe "$name.pdf" "out-$name.pdf"
  if [ "$code" != 0 ]; then
    [ ! -e "out-$name.pdf" ] || fail "$name: refused, but an output was written"
    grep -q "$encrypted" "$T/trace.log" || fail "$name: the trace does not say '$encrypted': $(cat "$T/trace.log")"
    case $encrypted in
    permissions) cause="seine Rechte erlauben" ;;
    password) cause="nur mit einem Kennwort" ;;
    esac
    grep -q "^message: .*$cause" <<<"$sign_out" || fail "$name: zvtool sign does not name the cause: $sign_out"
    continue
  fi
  size=$(stat -c %s "$name.pdf")
  if [ "$kept" = kept ]; then
    cmp -s -n "$size" "$name.pdf" "out-$name.pdf" || fail "$name: the input's bytes changed in the output"
  fi
  report=$(pdfsig_report "out-$name.pdf")
  [ "$(count "Signature is Valid." "$report")" = "$signatures" ] || fail "$name: pdfsig: $report"
  verify 0 "$name.xml" "out-$name.pdf"
  expected=$(for ((i = 0; i < signatures; i++)); do printf 'SUCCESS '; done)
  [ "$(results "$name.xml")" = "$expected" ] || fail "$name: zvtool verify: $(results "$name.xml")"
  check=$(qpdf --password='' --check "out-$name.pdf" 2>&1) || fail "$name: qpdf --check: $check"
  trailer=$(qpdf --show-object=trailer "out-$name.pdf")
  if [ "$encrypted" = yes ]; then
    grep -q "/Encrypt" <<<"$trailer" || fail "$name: no /Encrypt in the last trailer: $trailer"
    first=$(qpdf --show-object=trailer "$name.pdf" | sed -E 's/.*\/ID \[ (<[0-9a-f]*>).*/\1/')
    grep -qF "/ID [ $first" <<<"$trailer" || fail "$name: the first identifier changed: $trailer"
    # The signer's strings read back through the document's key, and the
    # new objects hold none of them in clear.
    qpdf --show-object="$(qpdf --json "out-$name.pdf" | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
print(max(int(k.split()[0][4:]) for k, v in objects.items()
          if isinstance(v.get("value"), dict) and v["value"].get("/Type") == "/Sig"))')" "out-$name.pdf" |
      grep -q "/Reason (Freigabe)" || fail "$name: the signature's /Reason does not decrypt"
    ! tail -c +"$((size + 1))" "out-$name.pdf" | grep -aq "Freigabe\|Signature1" ||
      fail "$name: the update holds strings in clear"
  else
    ! grep -q "/Encrypt" <<<"$trailer" || fail "$name: encrypted: $trailer"
  fi
  echo "pdf inputs: $name passes"
done <<'ROWS'
aes256    0     1 yes         kept
aes128    0     1 yes         kept
rc4       0     1 yes         kept
annotate  0     1 yes         kept
locked256 -3036 0 permissions -
locked128 -3036 0 permissions -
formfill  -3036 0 permissions -
password  -3027 0 password    -
junk      0     2 no          kept
shifted   0     1 no          rewritten
nocount   0     1 no          kept
ROWS

# A visible signature on encrypted documents: the stamp's text, fonts and
# background image are new objects of the update and go through the
# document's key like the rest; pdftotext reads the reason through it.
for name in aes256 rc4; do
  zvtool_sign 0 --cert "$signer" --mode 22 --layout "$src/resources/zvlogo.xml" --reason Freigabe \
    "$name.pdf" "visible-$name.pdf"
  report=$(pdfsig_report "visible-$name.pdf")
  [ "$(count "Signature is Valid." "$report")" = 1 ] || fail "visible $name: pdfsig: $report"
  verify 0 "visible-$name.xml" "visible-$name.pdf"
  [ "$(results "visible-$name.xml")" = "SUCCESS " ] || fail "visible $name: $(results "visible-$name.xml")"
  check=$(qpdf --password='' --check "visible-$name.pdf" 2>&1) || fail "visible $name: qpdf --check: $check"
  pdftotext "visible-$name.pdf" - | grep -q Freigabe || fail "visible $name: the stamp does not read"
  ! tail -c +"$(($(stat -c %s "$name.pdf") + 1))" "visible-$name.pdf" | grep -aq Freigabe ||
    fail "visible $name: the update holds the stamp's text in clear"
done

# The document with the NUL bytes: zvtool verify finds pdfsig's signature
# valid, as pdfsig does, and says that bytes follow that no signature
# covers, as it says for an unsigned later revision.
[ "$(count "Signature is Valid." "$(pdfsig_report junk.pdf)")" = 1 ] || fail "pdfsig: $(pdfsig_report junk.pdf)"
verify 0 junk.xml junk.pdf
[ "$(results junk.xml)" = "SUCCESS " ] || fail "junk: $(results junk.xml)"
sentence='nach der letzten unterschriebenen Revision Bytes, die keine Unterschrift abdeckt'
grep -aq "$sentence" junk.xml || fail "junk: no word on the unsigned bytes: $(cat junk.xml)"
printf 'Anlage\n' >anlage.txt
cp other.pdf attached.pdf
"$zvtool" attach attached.pdf anlage.txt >/dev/null || fail "attach failed"
verify 0 attached.xml attached.pdf
grep -aq "$sentence" attached.xml || fail "attached: another word on the unsigned revision: $(cat attached.xml)"
verify 0 signed.xml out-junk.pdf
! grep -aq "$sentence" signed.xml || fail "signed after the bytes: still unsigned bytes: $(cat signed.xml)"
# Files are not embedded into an encrypted document.
cp aes256.pdf attach-encrypted.pdf
! "$zvtool" attach attach-encrypted.pdf anlage.txt >/dev/null 2>&1 || fail "attached into an encrypted document"
cmp -s aes256.pdf attach-encrypted.pdf || fail "a refused attachment changed the document"
echo "pdf inputs: all cases passed"
