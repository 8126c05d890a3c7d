#!/usr/bin/env bash
# The file-system scanner in zvtool station by signature mode and with
# metafiles: detached signatures beside their document (openssl cms),
# time stamps beside theirs (openssl ts, a loopback TSA), reason and
# location from metafiles and folder parameters in the PDF signatures, and
# a failed signature that removes what it left, never an earlier result.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
start_workspace station_filestore_modes
peers=()
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true
  for p in "${peers[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$T"' EXIT
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

cfg=$T/config.xml
scanner_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf
drop() {
  mkdir -p "$1"
  cp "$pdf" "$T/stage.pdf"
  mv "$T/stage.pdf" "$1/$2"
}
# signature_entry PDF KEY: the text of /KEY in the PDF's signature.
signature_entry() { qpdf --qdf --object-streams=disable "$1" - 2>/dev/null | grep -a "/$2 (" | sed "s|.*/$2 (\(.*\))|\1|"; }

# --- detached: x.pdf beside x.pdf.p7s --------------------------------------------
detached=$T/detached.xml
cp "$cfg" "$detached"
set_value "$detached" mapping pdf SMIME_DETACHED
drop "$T/in/d" x.pdf
station_up "$detached"
await 60 '[ -f "$T/out/d/x.pdf.p7s" ] && [ -f "$T/out/d/x.pdf" ]'
station_down
cmp -s "$T/out/d/x.pdf" "$pdf" || fail "the document beside its signature is not the original"
openssl cms -verify -binary -inform DER -noverify -content "$T/out/d/x.pdf" -in "$T/out/d/x.pdf.p7s" -out /dev/null \
  2>/dev/null || fail "x.pdf.p7s does not verify"
[ "$(files_in "$T/in")" = 0 ] || fail "detached: input left"

# --- time stamp: y.pdf beside y.pdf.tsr ---------------------------------------------
start_peer tsa --tsa "$P"
stamped=$T/stamped.xml
cp "$cfg" "$stamped"
set_value "$stamped" mapping pdf SMIME_TIMESTAMP
set_value "$stamped" pdfsignature tsa "$url_tsa/tsa"
drop "$T/in/t" y.pdf
station_up "$stamped"
await 60 '[ -f "$T/out/t/y.pdf.tsr" ] && [ -f "$T/out/t/y.pdf" ]'
station_down
cmp -s "$T/out/t/y.pdf" "$pdf" || fail "the time-stamped document is not the original"
openssl ts -verify -data "$T/out/t/y.pdf" -in "$T/out/t/y.pdf.tsr" -CAfile "$P/chain.pem" \
  -untrusted "$P/tsa/tsa.crt" >/dev/null 2>&1 || fail "y.pdf.tsr is no time stamp of y.pdf"

# --- metafiles: one table, reason and location as the signatures carry them ------
meta=$T/meta.xml
cp "$cfg" "$meta"
set_value "$meta" metafiles enabled true
set_value "$meta" pdfsignature reason Configured
set_value "$meta" pdfsignature location Home
# name | metafile name | its text (printf %b); an empty field leaves the
# configured value in force
while IFS='|' read -r name file text reason location; do
  drop "$T/in/m" "$name"
  [ -z "$file" ] || printf '%b\n' "$text" >"$T/in/m/$file"
done < <(printf '%s\n' \
  'offer.pdf|offer.pdf.task|Contract\x7cBerlin' \
  'upper.pdf|upper.pdf.TASK|Upper\x7cHamburg' \
  'comment.pdf|comment.pdf.task|;Contract\x7cBerlin' \
  'six.pdf|six.pdf.task|a\x7cb\x7cc\x7cd\x7ce\x7cf' \
  'later.pdf|later.pdf.task|Contract\x7cBerlin\nApproval\x7c' \
  'plain.pdf||')
drop "$T/in/p" folder.pdf
printf 'Memo|Bonn\n' >"$T/in/p/.params"
printf 'Nobody|Home\n' >"$T/in/m/orphan.pdf.task"
station_up "$meta"
await 60 '[ -f "$T/out/p/folder.pdf" ] && [ "$(find "$T/out/m" -name "*.pdf" | wc -l)" = 6 ]'
station_down
while IFS='|' read -r name file text reason location; do
  [ "$(signature_entry "$T/out/m/$name" Reason)" = "$reason" ] ||
    fail "$name: reason '$(signature_entry "$T/out/m/$name" Reason)', not '$reason'"
  [ "$(signature_entry "$T/out/m/$name" Location)" = "$location" ] ||
    fail "$name: location '$(signature_entry "$T/out/m/$name" Location)', not '$location'"
  [ -z "$file" ] || [ -f "$T/out/$name.task" ] || fail "the metafile of $name is not out/$name.task"
  pdfsig "$T/out/m/$name" 2>&1 | grep -q "Signature is Valid" || fail "$name: $(pdfsig "$T/out/m/$name" 2>&1)"
done < <(printf '%s\n' "offer.pdf|1||Contract|Berlin" "upper.pdf|1||Upper|Hamburg" "comment.pdf|1||Configured|Home" \
  "six.pdf|1||a|b" "later.pdf|1||Approval|Home" "plain.pdf|||Configured|Home")
[ "$(signature_entry "$T/out/p/folder.pdf" Reason)" = Memo ] && [ "$(signature_entry "$T/out/p/folder.pdf" Location)" = Bonn ] ||
  fail "the folder's parameters were not applied"
[ "$(logged "$T/in/p/.params" 10373)" = 1 ] && [ "$(logged "$T/in/p/.params" 10231)" = 1 ] || fail "no 10373 and 10231"
[ "$(logged "$T/in/m/offer.pdf.task" 10231)" = 1 ] || fail "no 10231 for offer.pdf.task"
[ -f "$T/in/p/.params" ] && [ -f "$T/in/m/orphan.pdf.task" ] || fail ".params or an orphan metafile was moved"
[ "$(files_in "$T/in")" = 2 ] || fail "left in in/: $(find "$T/in" -type f)"

# --- a failed signature removes what it left, not an earlier result -------------
# An earlier document x.bin lies in out/ with its detached signature; a
# later x.bin is refused without output, z.bin refused after the library
# wrote its output.
lib=$T/inject
sign_inject_folder "$lib"
mkdir -p "$T/in/f"
printf 'first\n' >"$T/in/f/x.bin"
station_up "$cfg"
await 60 '[ -f "$T/out/f/x.bin.p7s" ] && [ ! -e "$T/in/f/x.bin" ]'
station_down
cp "$T/out/f/x.bin.p7s" "$T/earlier.p7s"
printf 'second\n' >"$T/in/f/x.bin"
printf 'third\n' >"$T/in/f/y.bin"
ZV_SIGN_INJECT=fail:8000:1 LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/error/f/x.bin" ] && [ -f "$T/out/f/y.bin.p7s" ]'
station_down
[ "$(cat "$T/out/f/x.bin")" = first ] || fail "the failure removed the earlier document"
cmp -s "$T/out/f/x.bin.p7s" "$T/earlier.p7s" || fail "the failure removed or replaced the earlier signature"
[ "$(cat "$T/error/f/x.bin")" = second ] || fail "the refused document is not in error/f/"
printf 'fourth\n' >"$T/in/f/z.bin"
ZV_SIGN_INJECT=fail:8000:1:output LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/error/f/z.bin" ]'
station_down
[ ! -e "$T/out/f/z.bin.p7s" ] && [ ! -e "$T/out/f/z.bin" ] || fail "the refused attempt left its output"
[ -z "$(find "$T/out" -name '*.processing')" ] || fail "a temporary file was left"
# A refused document whose name is taken in the error folder goes beside
# the earlier one.
printf 'fifth\n' >"$T/in/f/x.bin"
ZV_SIGN_INJECT=fail:8000:1 LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -f "$T/error/f/x-1.bin" ]'
station_down
[ "$(cat "$T/error/f/x.bin")" = second ] && [ "$(cat "$T/error/f/x-1.bin")" = fifth ] || fail "an earlier reject was replaced"

# --- a reject removes only what its own station wrote: a result of the same --
# --- name that another station put into the output folder meanwhile stays
hold=$T/hold
mkdir -p "$hold" "$T/in/h"
printf 'not a PDF at all\n' >"$T/in/h/v.pdf"
ZV_SIGN_INJECT=hold:$hold LD_LIBRARY_PATH=$lib station_up "$cfg"
await 60 '[ -e "$hold/held-1" ]'
mkdir -p "$T/out/h"
printf "another station's result\n" >"$T/out/h/v.pdf"
rm "$hold/held-1"
await 60 '[ -f "$T/error/h/v.pdf" ]'
station_down
[ "$(cat "$T/out/h/v.pdf")" = "another station's result" ] || fail "the reject removed another station's result"
[ "$(cat "$T/error/h/v.pdf")" = "not a PDF at all" ] || fail "the refused document is not in error/h/"

# --- a document that cannot join its detached signature goes to the error ----
# --- folder alone: the signature its station placed beside the folder goes
mkdir -p "$T/out/g/w.bin" "$T/in/g"
printf 'kept
' >"$T/out/g/w.bin/inside"
printf 'sixth
' >"$T/in/g/w.bin"
station_up "$cfg"
await 60 '[ -f "$T/error/g/w.bin" ]'
station_down
[ "$(cat "$T/error/g/w.bin")" = sixth ] || fail "the document is not in error/g/"
[ ! -e "$T/out/g/w.bin.p7s" ] || fail "the signature stayed in the output folder beside a document in the error folder"
[ "$(cat "$T/out/g/w.bin/inside")" = kept ] || fail "the folder at the document's name changed"
[ "$(logged "$T/in/g/w.bin" 10137)" = 1 ] || fail "no 10137 naming the document"
echo ok
