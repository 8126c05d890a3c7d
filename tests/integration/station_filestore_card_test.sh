#!/usr/bin/env bash
# The file-system scanner of zvtool station signing with a store certificate
# and with a smart card (a SoftHSM2 token made here, holding the test PKI's
# signer and its CA certificate as a signature card does, reached through
# the failure-injecting module), with the check after signing on. One table
# over certificate source x document kinds: invisible and visible PDF
# signatures, TIFF signatures and detached signatures of a text file,
# judged by pdfsig (against an NSS database that trusts the test root
# alone), openssl cms and qpdf; started automatically with the stored PIN
# and by the operator with the PIN from the scripted view. Then the
# failures as rows: a wrong PIN, the token gone while signing (the reader's
# recovery; a token that stays away ends the session, its document goes to
# the error folder as it came, later ones wait for the next session), a
# signer whose chain reaches no certificate of the trust folder (10299,
# then the reason naming the folder) and the session's document limit. A
# card that holds only its own certificate signs with the chain completed
# from the trust folder.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
start_workspace station_filestore_card
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT
. "$src/tests/support/softhsm_tokens.sh"

PIN='Karten-Pin 2468'
make_pki
use_pki_store
softhsm_init "$T/hsm"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf
softhsm_token "Karte A" "$PIN"
softhsm_signer "Karte A" "$PIN" "$P" digsig 02
softhsm_cert "Karte A" "$PIN" "$P/inter/ca.crt" 99
inject=$ZV_TEST_MODULES/libzv_p11_inject.so
[ -f "$inject" ] || fail "no failure-injecting module at $inject"
export PELTOAPI_PKCS11_MODULE=$inject ZV_P11_INJECT=$T/inject.ctl
: >"$ZV_P11_INJECT"
sn=$(serial digsig)
root=$P/root/ca.crt
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$root" -d "sql:$T/nss"

base=$T/base.xml
scanner_config "$base"
set_value "$base" signature checksignatures true
set_value "$base" mapping image TIFF_EMBEDDED
set_value "$base" mapping binary SMIME_DETACHED

# config NAME SOURCE PDFMODE: $T/NAME.xml from the base, signing PDFs with
# PDFMODE and certificates of SOURCE (store, or card with the stored PIN
# for the automatic start and 5 seconds between the reader's attempts).
config() {
  local file=$T/$1.xml
  cp "$base" "$file"
  set_value "$file" mapping pdf "$3"
  if [ "$2" = card ]; then
    sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>HALVORN_CSP</cspmode>|' "$file"
    set_value "$file" reader advancedpin "$PIN"
    set_value "$file" reader restart 5
  fi
  printf '%s' "$file"
}
# fresh: empty input, output, error and log folders.
fresh() {
  rm -rf "$T/in" "$T/out" "$T/error" "$T/log"
  mkdir -p "$T/in" "$T/out" "$T/error" "$T/log"
}
# drop FILE NAME: FILE into the input folder as NAME, complete at once.
drop() {
  cp "$1" "$T/stage"
  mv "$T/stage" "$T/in/$2"
}
# p11inject_clear KEY: KEY gone from the failure-injecting module's control
# file, rewritten in place under its lock (the module counts into it).
p11inject_clear() {
  (
    flock -x 9
    local rest
    rest=$(grep -v "^$1=" "$ZV_P11_INJECT" || true)
    printf '%s\n' "$rest" >"$ZV_P11_INJECT"
  ) 9<"$ZV_P11_INJECT"
}
pdf_ok() {
  local report
  report=$(pdfsig -nssdir "sql:$T/nss" "$1" 2>&1) || true
  grep -q "Signature Validation: Signature is Valid." <<<"$report" || fail "$1: pdfsig: $report"
  grep -q "Certificate Validation: Certificate is Trusted." <<<"$report" || fail "$1: pdfsig: $report"
  qpdf --check "$1" >/dev/null 2>&1 || fail "$1: qpdf --check: $(qpdf --check "$1" 2>&1 | tail -3)"
}
tiff_ok() {
  local page
  tiffinfo "$1" >/dev/null 2>&1 || fail "$1: tiffinfo refuses it"
  for ((page = 1; page <= $2; page++)); do
    "$zvtool" tiff-extract "$1" "$page" --out "$1.p$page" >/dev/null || fail "tiff-extract $1 $page"
    openssl cms -verify -binary -inform DER -in "$1.p$page.p7s" -content "$1.p$page.data" -CAfile "$root" \
      -purpose any -out /dev/null 2>"$T/cms.err" || fail "$1 page $page: openssl cms: $(cat "$T/cms.err")"
    rm -f "$1.p$page".*
  done
}
detached_ok() {
  openssl cms -verify -binary -inform DER -in "$1.p7s" -content "$1" -CAfile "$root" -purpose any -out /dev/null \
    2>"$T/cms.err" || fail "$1.p7s: openssl cms: $(cat "$T/cms.err")"
}
# visible_stamp PDF: the stamp's text on the first page.
visible_stamp() { pdftotext -f 1 -l 1 "$1" - 2>/dev/null | tr -d '[:space:]\f'; }

pdf=$src/fuzz/seeds/pdf/one-page.pdf
tif2=$src/fuzz/seeds/tiff/two-pages-mm.tif
tif1=$src/fuzz/seeds/tiff/one-page-ii.tif
printf 'Ein Vertrag, vom Scanner signiert.\n' >"$T/notes.txt"
[ -z "$(visible_stamp "$pdf")" ] || fail "the sample PDF has text of its own"

# --- the table: source x start x PDF mode, each run over every kind ------------
rows=(
  # source start     pdf mode        PDFs
  "store   autostart PDF_SIG         20"
  "store   operator  PDF_VISIBLE_SIG 2"
  "card    autostart PDF_SIG         20"
  "card    operator  PDF_VISIBLE_SIG 2"
)
for row in "${rows[@]}"; do
  read -r source start mode count <<<"$row"
  echo "run: $source $start $mode"
  cfg=$(config "$source-$mode" "$source" "$mode")
  fresh
  for ((n = 1; n <= count; n++)); do drop "$pdf" "doc$n.pdf"; done
  drop "$tif2" scan2.tif
  drop "$tif1" scan1.tif
  drop "$T/notes.txt" notes.txt
  if [ "$start" = operator ]; then
    set_value "$cfg" autostart active false
    printf 'pin %s\n' "$PIN" >"$T/answers"
    station_up "$cfg" --answers "$T/answers"
    send "select $sn"
    send start
  else
    station_up "$cfg"
  fi
  await 180 '[ "$(files_in "$T/in")" -eq 0 ]'
  station_down
  [ "$(files_in "$T/error")" -eq 0 ] || fail "$source $mode: in error/: $(find "$T/error" -type f)"
  for ((n = 1; n <= count; n++)); do
    pdf_ok "$T/out/doc$n.pdf"
    if [ "$mode" = PDF_VISIBLE_SIG ]; then
      [ -n "$(visible_stamp "$T/out/doc$n.pdf")" ] || fail "$source: doc$n.pdf shows no stamp"
    else
      [ -z "$(visible_stamp "$T/out/doc$n.pdf")" ] || fail "$source: doc$n.pdf shows a stamp"
    fi
  done
  tiff_ok "$T/out/scan2.tif" 2
  tiff_ok "$T/out/scan1.tif" 1
  detached_ok "$T/out/notes.txt"
  [ "$(log_count "$(msg 10299)")" = 0 ] || fail "$source $mode: a check failed"
  # Every signature was checked: the 10301 of each names the signer.
  [ "$(numbers 10301 | wc -l)" -ge $((count + 3)) ] ||
    fail "$source $mode: $(numbers 10301 | wc -l) checks reported, not $((count + 3))"
  if [ "$source" = card ]; then
    [ "$(log_count "$(msg 10378)")" -ge 1 ] || fail "card: the card module was not used"
  fi
  grep -qF "$PIN" "$T"/log/*.log "$T/station.out" && fail "$source: the PIN was shown"
  echo "  $source $start $mode: $count PDFs, 2 TIFFs, 1 detached signed and judged; $(files_in "$T/error") in error/;" \
    "$(numbers 10301 | wc -l) checks after signing passed"
done

# --- a card with its own certificate alone, its CA certificate in the trust folder
echo "row: card without its CA certificate"
softhsm_init "$T/hsm-alone"
export SOFTHSM2_CONF=$T/hsm-alone/softhsm2.conf
softhsm_token "Karte B" "$PIN"
softhsm_signer "Karte B" "$PIN" "$P" digsig 02
mkdir -p "$T/trust-ca"
cp "$root" "$T/trust-ca/root.pem"
cp "$P/inter/ca.crt" "$T/trust-ca/inter.pem"
export PELTOAPI_TRUST=$T/trust-ca
cfg=$(config card-alone card PDF_SIG)
fresh
drop "$pdf" alone.pdf
drop "$T/notes.txt" alone.txt
station_up "$cfg"
await 60 '[ "$(files_in "$T/in")" -eq 0 ]'
station_down
[ "$(files_in "$T/error")" -eq 0 ] || fail "card alone: in error/: $(find "$T/error" -type f)"
# The NSS database and openssl trust the root alone: the signatures carry
# the intermediate the card lacks.
pdf_ok "$T/out/alone.pdf"
detached_ok "$T/out/alone.txt"
export SOFTHSM2_CONF=$T/hsm/softhsm2.conf PELTOAPI_TRUST=$P/trust

# --- a wrong PIN: the session is refused, nothing is signed --------------------
echo "row: wrong PIN"
cfg=$(config card-wrong card PDF_SIG)
set_value "$cfg" autostart active false
fresh
drop "$pdf" a.pdf
printf 'pin %s\n' '9999' >"$T/answers"
station_up "$cfg" --answers "$T/answers"
send "select $sn"
send start
await 60 '[ "$(log_count "$(msg 10304)")" -ge 1 ]'
send status
station_down
[ "$(log_count "$(msg 10305)")" = 0 ] || fail "wrong PIN: a session opened"
[ -f "$T/in/a.pdf" ] || fail "wrong PIN: a.pdf left the input folder"
[ "$(files_in "$T/out")" -eq 0 ] && [ "$(files_in "$T/error")" -eq 0 ] || fail "wrong PIN: something was signed or refused"

# --- the token gone while signing -----------------------------------------------
echo "row: token gone"
cfg=$(config card-gone card PDF_SIG)
fresh
station_up "$cfg"
await 60 '[ "$(log_count "$(msg 10305)")" -ge 1 ]'
# Back during the reader's recovery: the document is signed.
p11inject_set "$ZV_P11_INJECT" C_Sign CKR_DEVICE_REMOVED
drop "$pdf" back.pdf
await 60 '[ "$(log_count "$(msg 10241)")" -ge 1 ]'
p11inject_clear C_Sign
await 60 '[ -f "$T/out/back.pdf" ]'
pdf_ok "$T/out/back.pdf"
# Away for good: 10370 ends the session; the document goes to error/ as it
# came, and one dropped after the end stays in in/ ...
p11inject_set "$ZV_P11_INJECT" C_Sign CKR_DEVICE_REMOVED
drop "$pdf" away.pdf
await 120 '[ "$(log_count "$(msg 10370)")" -ge 1 ] && [ -f "$T/error/away.pdf" ]'
drop "$pdf" later.pdf
send status
station_down
cmp -s "$pdf" "$T/error/away.pdf" || fail "token gone: error/away.pdf is not the document as it came"
[ ! -e "$T/out/away.pdf" ] && [ ! -e "$T/in/away.pdf" ] || fail "token gone: away.pdf also elsewhere"
[ -f "$T/in/later.pdf" ] || fail "token gone: later.pdf left the input folder: $(find "$T" -name 'later.pdf*')"
[ -z "$(find "$T" -name '*.processing')" ] || fail "token gone: temporaries left: $(find "$T" -name '*.processing')"
# ... until the token is back: the next session signs it.
: >"$ZV_P11_INJECT"
station_up "$cfg"
await 60 '[ -f "$T/out/later.pdf" ]'
station_down
pdf_ok "$T/out/later.pdf"

# --- a chain that reaches no certificate of the trust folder -----------------------
for source in store card; do
  echo "row: untrusted ($source)"
  cfg=$(config "$source-untrusted" "$source" PDF_SIG)
  fresh
  mkdir -p "$T/other-trust"
  drop "$pdf" u.pdf
  drop "$tif1" u.tif
  drop "$T/notes.txt" u.txt
  export PELTOAPI_TRUST=$T/other-trust
  station_up "$cfg"
  await 60 '[ -f "$T/error/u.pdf" ] && [ -f "$T/error/u.tif" ] && [ -f "$T/error/u.txt" ]'
  station_down
  export PELTOAPI_TRUST=$P/trust
  for name in u.pdf u.tif u.txt; do
    [ ! -e "$T/out/$name" ] || fail "untrusted $source: $name reached out/"
  done
  cmp -s "$pdf" "$T/error/u.pdf" || fail "untrusted $source: error/u.pdf is not the document as it came"
  cmp -s "$tif1" "$T/error/u.tif" || fail "untrusted $source: error/u.tif is not the document as it came"
  # PDF and TIFF: 10299, then the check's reason naming the folder; the
  # detached signature's reason is in 10300.
  [ "$(log_count "$(msg 10299)")" = 2 ] || fail "untrusted $source: not two 10299"
  reasons=$(log_text | grep -A1 -xF "$(msg 10299)" | grep -vxF -e "$(msg 10299)" -e "--")
  [ "$(grep -cF "$T/other-trust" <<<"$reasons")" = 2 ] || fail "untrusted $source: 10299 not followed by the reason: $reasons"
  template=$(msg 10300)
  [ "$(log_text | grep -F -- "${template%%\%s*}" | grep -cF "$T/other-trust")" = 1 ] ||
    fail "untrusted $source: no 10300 naming the folder"
  echo "  untrusted $source: $(msg 10299) / $(head -1 <<<"$reasons")"
done

# --- the session's document limit -----------------------------------------------------
echo "row: session limit"
cfg=$(config card-limit card PDF_SIG)
set_value "$cfg" constraint mode DOCUMENT_COUNT
set_value "$cfg" constraint limit 2
fresh
for n in 1 2 3; do drop "$pdf" "l$n.pdf"; done
station_up "$cfg"
await 60 '[ "$(log_count "$(msg 10105)")" -ge 1 ]'
station_down
[ "$(find "$T/out" -name 'l*.pdf' | wc -l)" = 2 ] || fail "limit: not 2 signed: $(find "$T/out" -type f)"
[ "$(files_in "$T/in")" = 1 ] || fail "limit: the third document did not stay: $(find "$T/in" -type f)"
[ "$(files_in "$T/error")" = 0 ] || fail "limit: documents in error/"
echo ok
