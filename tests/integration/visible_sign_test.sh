#!/usr/bin/env bash
# zvtool sign with signature modes 22 (visible PDF signature) through the
# signing layer, the appearance file and our signing library: pdfsig and
# zvtool verify judge the signatures, pdftotext reads the stamp's text and
# pdftoppm's rendering at 72 dpi (one pixel per point) shows where it
# lands, for every anchor, the last page and a turned page. Placements and
# backgrounds that cannot be used are refused without an output.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
start_workspace visible

make_pki
use_pki_store
mkdir "$T/nss"
certutil -N --empty-password -d "sql:$T/nss"
certutil -A -n root -t CT,C,C -i "$P/root/ca.crt" -d "sql:$T/nss"
pdfsig_report() { pdfsig -nssdir "sql:$T/nss" "$1" 2>/dev/null || true; }
count() { grep -c -- "$1" <<<"$2" || true; }
sign() { zvtool_sign "$@"; }

# Blank pages: A4 upright, A4 with /Rotate 90, and a last page of 400 x 300
# with a crop box.
printf '%s\n' '%PDF-1.4' '1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj' \
  '2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj' \
  '3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj' \
  '4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Rotate 90 >> endobj' \
  '5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 500 400] /CropBox [50 50 450 350] >> endobj' \
  'trailer << /Root 1 0 R /Size 6 >>' '%%EOF' >"$T/raw.pdf"
qpdf --warning-exit-0 "$T/raw.pdf" "$T/blank.pdf" 2>/dev/null

# A layout of 120 x 40 points filled by an opaque grey image.
python3 - "$T/grey.png" <<'PY'
import struct, sys, zlib
w, h = 12, 4
rows = b''.join(b'\x00' + b'\x60' * w for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
PY
cat >"$T/box.xml" <<'EOF2'
<signatureappearance width="120" height="40"><background>grey.png</background></signatureappearance>
EOF2

# ink FILE PAGE [LEFT TOP RIGHT BOTTOM]: "left top right bottom" of the
# non-white pixels of PAGE as displayed (its crop box; rows from the top,
# right and bottom exclusive), within the given pixels when they are given.
ink() {
  pdftoppm -r 72 -gray -cropbox -singlefile -f "$2" -l "$2" "$1" "$T/render"
  python3 - "$T/render.pgm" "${@:3}" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
magic, w, h, mx, pixels = data.split(maxsplit=4)
w, h = int(w), int(h)
l, t, r, b = map(int, sys.argv[2:6]) if len(sys.argv) > 2 else (0, 0, w, h)
xs, ys = [], []
for y in range(t, b):
    row = pixels[y * w:(y + 1) * w]
    for x in range(l, r):
        if row[x] < 250:
            xs.append(x); ys.append(y)
print(f"{min(xs)} {min(ys)} {max(xs) + 1} {max(ys) + 1}" if xs else "none")
PY
}
# near EXPECTED ACTUAL: each number within one pixel.
near() {
  local -a e=($1) a=($2)
  [ "${#a[@]}" -eq 4 ] || return 1
  for i in 0 1 2 3; do
    local d=$((e[i] - a[i]))
    [ "${d#-}" -le 1 ] || return 1
  done
}

signer=$(serial umlaut)
# anchor x y page: where the 120 x 40 stamp lands (left top right bottom).
cases=(
  "0 10 50 1|59 381 179 421"
  "1 20 30 1|20 772 140 812"
  "2 20 30 1|20 30 140 70"
  "3 20 30 1|455 772 575 812"
  "4 20 30 1|455 30 575 70"
  "4 20 30 2|702 30 822 70"
  "1 20 30 2|20 525 140 565"
  "1 10 20 last|10 240 130 280"
)
n=0
for c in "${cases[@]}"; do
  read -r anchor x y page <<<"${c%%|*}"
  expected=${c#*|}
  n=$((n + 1))
  sign 0 --cert "$signer" --mode 22 --layout "$T/box.xml" --anchor "$anchor" --x "$x" --y "$y" --page "$page" \
    "$T/blank.pdf" "$T/box$n.pdf"
  p=$page
  [ "$p" = last ] && p=3
  got=$(ink "$T/box$n.pdf" "$p")
  near "$expected" "$got" || fail "anchor $anchor at $x,$y on page $page: ink at $got, not $expected"
  for other in 1 2 3; do
    [ "$other" = "$p" ] && continue
    [ "$(ink "$T/box$n.pdf" "$other")" = none ] || fail "anchor $anchor: ink on page $other"
  done
done
report=$(pdfsig_report "$T/box1.pdf")
[ "$(count "Signature is Valid." "$report")" -eq 1 ] || fail "box1: $report"

# The default appearance of the application home, signed by the signer
# with umlauts: the name and the date stand on the page as text.
sign 0 --cert "$signer" --mode 22 --reason "Geprüft" --page 2 --anchor 1 --x 100 --y 100 \
  "$T/blank.pdf" "$T/umlaut.pdf"
report=$(pdfsig_report "$T/umlaut.pdf")
[ "$(count "Signature is Valid." "$report")" -eq 1 ] || fail "umlaut: $report"
grep -q "Certificate is Trusted." <<<"$report" || fail "umlaut: $report"
text=$(pdftotext -f 2 -l 2 "$T/umlaut.pdf" -)
grep -q "Jürgen Müller, Prokurist" <<<"$text" || fail "umlaut: the name is not on page 2: $text"
grep -Eq '^[0-3][0-9]\.[01][0-9]\.20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$' <<<"$text" \
  || fail "umlaut: no date dd.mm.yyyy hh:mm:ss: $text"
grep -q "Geprüft" <<<"$text" || fail "umlaut: no reason: $text"
[ -z "$(pdftotext -f 1 -l 1 "$T/umlaut.pdf" - | tr -d '[:space:]\f')" ] || fail "umlaut: text on page 1"
verify 0 "$T/v.xml" "$T/umlaut.pdf"
[ "$(value "$T/v.xml" "//results/signature[1]/status/checkresult")" = SUCCESS ] || fail "umlaut: $(cat "$T/v.xml")"

# Signed visibly twice: two stamps, both signatures valid by pdfsig and by
# the revision rule of zvtool verify.
sign 0 --cert "$(serial qualified)" --mode 22 --layout "$T/box.xml" --anchor 4 --x 20 --y 30 \
  "$T/box2.pdf" "$T/twice.pdf"
report=$(pdfsig_report "$T/twice.pdf")
[ "$(count "Signature is Valid." "$report")" -eq 2 ] || fail "twice: $report"
verify 0 "$T/v2.xml" "$T/twice.pdf"
[ "$(value "$T/v2.xml" "count(//results/signature)")" = 2 ] || fail "twice: $(cat "$T/v2.xml")"
for i in 1 2; do
  [ "$(value "$T/v2.xml" "//results/signature[$i]/status/checkresult")" = SUCCESS ] \
    || fail "twice: signature $i: $(cat "$T/v2.xml")"
done
near "20 772 140 812" "$(ink "$T/twice.pdf" 1 0 421 595 842)" || fail "twice: the first stamp moved"
near "455 30 575 70" "$(ink "$T/twice.pdf" 1 0 0 595 421)" || fail "twice: the second stamp is not where it belongs"
# Nothing of the form's /DR was added: the second update only adds objects.
! grep -aq "/DR" "$T/twice.pdf" || fail "twice: a /DR was written"

# Refused before anything is written: the code with its catalogue text.
printf '<signatureappearance width="0" height="40"/>\n' >"$T/flat.xml"
printf '<signatureappearance width="120" height="40"><background>gone.png</background></signatureappearance>\n' \
  >"$T/gone.xml"
placement="Das sichtbare Signaturfeld kann auf der Seite nicht platziert werden."
refusals=(
  "-27|--layout $T/box.xml --page 9"
  "-27|--layout $T/box.xml --anchor 1 --x 500 --y 10"
  "-27|--layout $T/box.xml --anchor 0 --x 95 --y 10"
  "-27|--layout $T/flat.xml"
  "-3033|--layout $T/gone.xml"
)
for r in "${refusals[@]}"; do
  code=${r%%|*}
  read -r -a options <<<"${r#*|}"
  sign "$code" --cert "$signer" --mode 22 "${options[@]}" "$T/blank.pdf" "$T/refused.pdf"
  [ ! -e "$T/refused.pdf" ] || fail "${r#*|}: an output was left"
  if [ "$code" = -27 ]; then
    grep -qxF "message: $placement" <<<"$sign_out" || fail "${r#*|}: $sign_out"
  else
    grep -qxF "message: Das Bild kann nicht gelesen oder umgewandelt werden." <<<"$sign_out" || fail "$sign_out"
  fi
done
ls -A "$T" | grep -q '^\.' && fail "temporary files left: $(ls -A "$T" | grep '^\.')"

# What the station reads of its default appearance file.
out=$("$zvtool" appearance "$ZV_BIN/../share/zorvalis/zvlogo.xml")
grep -qx "load: succeeded" <<<"$out" || fail "appearance: $out"
grep -qx "background: $(cd "$ZV_BIN/../share/zorvalis" && pwd)/zvlogo.png" <<<"$out" \
  || grep -q "^background: .*/share/zorvalis/zvlogo.png$" <<<"$out" || fail "appearance: $out"
for content in CERT:DN SIG:DATE SIG:REASON; do
  grep -q "content=$content " <<<"$out" || fail "appearance: no $content: $out"
done
set +e
"$zvtool" appearance "$T/missing.xml" >"$T/missing.out"
rc=$?
set -e
[ "$rc" -eq 1 ] && grep -qx "load: failed" "$T/missing.out" || fail "appearance of a missing file: $(cat "$T/missing.out")"
echo "visible sign: all cases passed"
