#!/usr/bin/env bash
# zvtool sign with signature mode 20 (invisible PDF signature) through the
# signing layer and our signing library, judged by poppler's pdfsig with the
# test root trusted in an NSS database, by qpdf --check, pdfinfo and
# openssl cms: documents of different producers signed three times, every
# digest, the date read back through the layer, a changed byte in the first
# revision, and documents that must be refused without leaving an output.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace pdfsign

make_pki
use_pki_store
root="$P/root/ca.crt"
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$root" -d "sql:$T/nss"

ripemd_providers
sign() { zvtool_sign "$@"; }

pdfsig_report() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null || true; }
count() { grep -c -- "$1" <<<"$2" || true; }

# checksig FILE N ALGO: signature N (from 0) of FILE, as pdfsig dumps it,
# verifies with openssl over the bytes of its /ByteRange with the chain it
# carries up to the test root, and is PAdES baseline B-B: content type,
# message digest and signing-certificate-v2 signed, no signing time.
checksig() {
  local file=$1 n=$2 algo=$3 dir="$T/dump" a b c d
  rm -rf "$dir" && mkdir "$dir"
  (cd "$dir" && pdfsig -nocert -dump "$file" >/dev/null 2>&1) || true
  read -r a b c d < <(pdfsig -nocert "$file" 2>/dev/null | grep "Signed Ranges" | sed -n "$((n + 1))p" |
    sed 's/[^0-9]/ /g')
  [ "$a" = 0 ] || fail "$file, signature $n: byte range does not start at 0"
  { head -c "$b" "$file"; dd if="$file" iflag=skip_bytes,count_bytes skip="$c" count="$((d - c))" status=none; } \
    >"$dir/content"
  local sig="$dir/$(basename "$file").sig$n"
  openssl cms -verify -binary -inform DER -in "$sig" -content "$dir/content" -CAfile "$root" -purpose any \
    "${providers[@]}" -out /dev/null 2>"$dir/err" || fail "$file, signature $n: $(cat "$dir/err")"
  local printed
  printed=$(openssl cms -cmsout -print -inform DER -in "$sig")
  for attribute in contentType messageDigest id-smime-aa-signingCertificateV2; do
    grep -q "object: $attribute " <<<"$printed" || fail "$file, signature $n: no $attribute attribute"
  done
  ! grep -q "object: signingTime " <<<"$printed" || fail "$file, signature $n: a signing time attribute"
  grep -A1 "digestAlgorithm:" <<<"$printed" | grep -q "algorithm: $algo " || fail "$file, signature $n: not $algo"
  [ "$(grep -c "subject: .*CN=Zorvalis Test \(Root\|Signing\) CA" <<<"$printed")" -eq 2 ] \
    || fail "$file, signature $n: chain not included"
}

# Documents of different producers: a cross-reference table (qpdf), a
# cross-reference stream with object streams, linearized, and a form with
# text fields, one of them named Signature1.
{
  printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
    '2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >> endobj' \
    '9 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj'
  for p in 1 2 3; do
    page=$((2 * p + 1))
    text="BT /F1 24 Tf 72 720 Td (Seite $p des Vertrags) Tj ET"
    echo "$page 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents $((page + 1)) 0 R" \
      "/Resources << /Font << /F1 9 0 R >> >> >> endobj"
    echo "$((page + 1)) 0 obj << /Length ${#text} >> stream"
    echo "$text"
    echo "endstream endobj"
  done
  printf '%s\n' 'trailer << /Root 1 0 R /Size 10 >>' '%%EOF'
} >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/table.pdf" 2>/dev/null
qpdf --object-streams=generate "$T/table.pdf" "$T/streams.pdf"
qpdf --linearize "$T/table.pdf" "$T/linearized.pdf"
printf '%s\n' '%PDF-1.6' '1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [4 0 R 5 0 R] >> endobj' \
  '4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (Signature1) /V (Unterschrift)' \
  '/Rect [72 600 272 620] /P 3 0 R >> endobj' \
  '5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Erika) /Rect [72 560 272 580] /P 3 0 R >> endobj' \
  '6 0 obj << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) >> endobj' \
  'trailer << /Root 1 0 R /Size 7 >>' '%%EOF' >"$T/rawform.pdf"
qpdf --warning-exit-0 "$T/rawform.pdf" "$T/form.pdf" 2>/dev/null

signer=$(serial qualified)
declare -A PAGES=([table]=3 [streams]=3 [linearized]=3 [form]=1)
declare -A FIRST=([table]=1 [streams]=1 [linearized]=1 [form]=2)
for kind in table streams linearized form; do
  prev="$T/$kind.pdf"
  for n in 1 2 3; do
    next="$T/$kind-$n.pdf"
    sign 0 --cert "$signer" --mode 20 --reason "Freigabe $n" --location Köln "$prev" "$next"
    # Incremental: the previous revision stands unchanged at the start, and
    # the update's cross-reference section is of the document's kind.
    size=$(stat -c %s "$prev")
    cmp -s -n "$size" "$prev" "$next" || fail "$kind, signature $n: earlier bytes changed"
    update=$(tail -c +"$((size + 1))" "$next" | tr -d '\0')
    if [ "$kind" = streams ]; then
      grep -q "/Type /XRef" <<<"$update" || fail "$kind, signature $n: no cross-reference stream"
    else
      grep -qx "xref" <<<"$update" || fail "$kind, signature $n: no cross-reference table"
    fi
    prev=$next
  done

  once=$(pdfsig_report "$T/$kind-1.pdf")
  [ "$(count "Signature is Valid." "$once")" -eq 1 ] || fail "$kind, signed once: $once"
  [ "$(count "Certificate is Trusted." "$once")" -eq 1 ] || fail "$kind, signed once: $once"
  thrice=$(pdfsig_report "$T/$kind-3.pdf")
  [ "$(count "Signature is Valid." "$thrice")" -eq 3 ] || fail "$kind, signed thrice: $thrice"
  # pdfsig 22.12 reads NSS's error code after a chain check without asking
  # whether the check failed; once one run has met a certificate, a later
  # signature by it finds a stale code there and reads "Unknown issue with
  # Certificate" (its own -add-signature signatures fare the same). The
  # first signature is judged by pdfsig; every one by openssl below.
  first=$(grep -A1 "Signature Validation" <<<"$thrice" | sed -n 2p)
  [[ $first == *"Certificate is Trusted."* ]] || fail "$kind: first signature's certificate: $thrice"
  for n in 0 1 2; do
    grep -q "Signature Field Name: Signature$((FIRST[$kind] + n))$" <<<"$thrice" \
      || fail "$kind: no field Signature$((FIRST[$kind] + n)): $thrice"
    checksig "$T/$kind-3.pdf" "$n" sha256
  done
  check=$(qpdf --check "$T/$kind-3.pdf" 2>&1) || fail "$kind: qpdf --check: $check"
  pdfinfo "$T/$kind-3.pdf" | grep -qx "Pages: *${PAGES[$kind]}" || fail "$kind: pdfinfo page count"
done
grep -q "/SigFlags 3" "$T/form-1.pdf" || fail "form: no /SigFlags 3"
[ "$(qpdf --show-npages "$T/linearized-3.pdf")" = 3 ] || fail "linearized: page count"

# Three signers in turn: pdfsig trusts each certificate.
prev="$T/table.pdf"
for who in qualified digsig umlaut; do
  sign 0 --cert "$(serial $who)" --mode 20 "$prev" "$T/three-$who.pdf"
  prev="$T/three-$who.pdf"
done
report=$(pdfsig_report "$prev")
[ "$(count "Certificate is Trusted." "$report")" -eq 3 ] || fail "three signers: $report"
[ "$(count "Signature is Valid." "$report")" -eq 3 ] || fail "three signers: $report"

# Every digest. pdfsig knows no RIPEMD-160: openssl judges that one.
names=(SHA1 SHA-256 SHA-384 SHA-512)
for digest in 0 1 2 3; do
  sign 0 --cert "$signer" --mode 20 --digest "$digest" "$T/table.pdf" "$T/digest$digest.pdf"
  report=$(pdfsig_report "$T/digest$digest.pdf")
  grep -q "Signing Hash Algorithm: ${names[$digest]}$" <<<"$report" || fail "digest $digest: $report"
  grep -q "Signature is Valid." <<<"$report" || fail "digest $digest: $report"
done
sign 0 --cert "$signer" --mode 20 --digest 4 "$T/table.pdf" "$T/digest4.pdf"
checksig "$T/digest4.pdf" 0 ripemd160

# The signature's date, read back through the layer (zvtool verify prints
# it in UTC), is the signing instant, whatever the local zone.
utc_seconds() { # "dd.mm.YYYY, HH:MM:SS" in UTC
  local t=$1
  date -u -d "${t:6:4}-${t:3:2}-${t:0:2} ${t:12:8}" +%s
}
for zone in Asia/Kolkata America/St_Johns; do
  before=$(date +%s)
  (export TZ=$zone && sign 0 --cert "$signer" --mode 20 "$T/table-2.pdf" "$T/dated.pdf")
  after=$(date +%s)
  report=$("$zvtool" verify "$T/dated.pdf" 2>/dev/null || true)
  [ "$(grep -c '<signature id=' <<<"$report")" -eq 3 ] || fail "$zone: the layer counts no three signatures"
  stamp=$(grep -o '<timestamp>[^<]*</timestamp>' <<<"$report" | tail -1 | sed 's/<[^>]*>//g')
  instant=$(utc_seconds "$stamp")
  [ "$instant" -ge "$before" ] && [ "$instant" -le "$after" ] \
    || fail "$zone: date $stamp ($instant) outside [$before, $after]"
  offset=$(TZ=$zone date -d "@$instant" +%z)
  grep -aq "/M (D:[0-9]\{14\}${offset:0:3}'${offset:3:2}')" "$T/dated.pdf" \
    || fail "$zone: /M without the local offset $offset"
done

# One byte changed inside the first revision: the first signature breaks.
cp "$T/table-3.pdf" "$T/changed.pdf"
at=$(grep -abo -m1 "595 842" "$T/changed.pdf" | sed -n 1p | cut -d: -f1)
[ -n "$at" ] && [ "$at" -lt "$(stat -c %s "$T/table.pdf")" ] || fail "no page box in the first revision"
printf 6 | dd of="$T/changed.pdf" bs=1 seek="$((at + 2))" conv=notrunc status=none
report=$(pdfsig_report "$T/changed.pdf")
first=$(grep "Signature Validation" <<<"$report" | sed -n 1p)
grep -q "Signature is Valid." <<<"$first" && fail "a changed first revision still valid: $report"
[ -n "$first" ] || fail "changed: no signature reported: $report"

# Documents that cannot be signed: the library's code and no output.
qpdf --encrypt user owner 256 -- "$T/table.pdf" "$T/locked.pdf"
printf 'Sehr geehrte Damen und Herren,\n' >"$T/letter.pdf"
cp "$T/table-1.pdf" "$T/broken-signed.pdf"
cp "$T/table.pdf" "$T/broken.pdf"
# The last startxref names an offset past the end.
sed -i '$!N;s/startxref\n[0-9]*/startxref\n99999999/;P;D' "$T/broken-signed.pdf" "$T/broken.pdf"
sign -3027 --cert "$signer" --mode 20 "$T/locked.pdf" "$T/out-locked.pdf"
sign -3023 --cert "$signer" --mode 20 "$T/letter.pdf" "$T/out-letter.pdf"
sign -3028 --cert "$signer" --mode 20 "$T/broken-signed.pdf" "$T/out-broken.pdf"
sign -3022 --cert "$signer" --mode 20 "$T/table-1.pdf" "$T/table-1.pdf"
sign -3020 --cert "$signer" --mode 20 "$T/missing.pdf" "$T/out-missing.pdf"
for f in out-locked out-letter out-broken out-missing; do
  [ ! -e "$T/$f.pdf" ] || fail "$f.pdf left behind"
done
ls -A "$T" | grep -q '^\.' && fail "temporary files left: $(ls -A "$T" | grep '^\.')"
# Without a signature, a damaged document is signed on a complete rewrite.
sign 0 --cert "$signer" --mode 20 "$T/broken.pdf" "$T/repaired.pdf"
report=$(pdfsig_report "$T/repaired.pdf")
[ "$(count "Signature is Valid." "$report")" -eq 1 ] || fail "repaired: $report"
qpdf --check "$T/repaired.pdf" >/dev/null || fail "repaired: qpdf --check"
echo "pdf sign: all cases passed"
