#!/usr/bin/env bash
# Invisible PDF signatures of the signing library:
# - one-page PDF signatures per second in one process, on tmpfs and on the
#   build folder's disk, each beside the RSA-2048 signatures per second that
#   `openssl speed` measures in the same run, and their ratio: a few
#   interleaved rounds, with median and range (machines are noisy). Both
#   sides are measured twice, like with like: per wall-clock second (the
#   loop's elapsed time, `openssl speed -elapsed`) and per CPU second (the
#   loop's CPU time, `openssl speed`'s own count). The tmpfs target is
#   judged on the CPU ratio, which a busy machine disturbs least; the disk
#   target on the wall ratio, since what a file system costs beyond the CPU
#   is waiting. The library leaves its outputs to the page cache (the
#   engines make them durable, in groups), so the disk figure is that of
#   the file system without fsync; the file system each one wrote to is
#   named;
# - documents per second for 1,000 signatures of a 1-page and of a 100-page
#   PDF in one process, next to a loop of `pdfsig -add-signature` over the
#   same files with the same key in an NSS database;
# - CPU per signature of documents of 1, 100, 500, 1,000 and 2,000 pages:
#   at most the one-page cost plus SHA-256 over the file plus 1 ms;
# - CPU of `zvtool verify` (a whole process) of a 2,000-page PDF signed
#   twice, whose first signature's revision is compared with the last
#   state, beside that of a one-page PDF signed twice (printed, no target);
# - the peak memory of signing a 500 MB PDF, which must stay far below the
#   file size (under 64 MB: the document is streamed, never held).
# Exits 1 when a target is missed.
#   bench/pdf_sign_bench.sh BUILD_DIR
# ZV_BENCH_PDF_COUNT sets the number of signatures (default 1000),
# ZV_BENCH_PDF_DISK_COUNT those of a round on disk (default 300),
# ZV_BENCH_ROUNDS the rounds beside openssl speed (default 5),
# ZV_BENCH_PAGES_COUNT the signatures per page count (default 200),
# ZV_BENCH_VERIFY_RUNS the runs of zvtool verify per document (default 20),
# ZV_BENCH_TMPFS the tmpfs folder (default: /dev/shm or the user's runtime
# folder, whichever is tmpfs), ZV_BENCH_LARGE_MB the size of the large
# document (default 500).
set -euo pipefail
BUILD=${1:?usage: pdf_sign_bench.sh BUILD_DIR}
. "$(dirname "$0")/lib.sh"
bench_start "$BUILD" pdf_sign_loop pdf-bench
count=${ZV_BENCH_PDF_COUNT:-1000}
disk_count=${ZV_BENCH_PDF_DISK_COUNT:-300}
rounds=${ZV_BENCH_ROUNDS:-5}
large_mb=${ZV_BENCH_LARGE_MB:-500}
limit_kb=$((64 * 1024))

# The same key for pdfsig, in an NSS database that trusts the test root.
nss="$T/nss"
mkdir "$nss"
certutil -N --empty-password -d "sql:$nss"
certutil -A -n root -t CT,C,C -i "$T/pki/root/ca.crt" -d "sql:$nss"
openssl pkcs12 -export -inkey "$T/pki/signers/digsig.key" -in "$T/pki/signers/digsig.crt" \
  -certfile "$T/pki/chain.pem" -name bench -passout pass: -out "$T/bench.p12"
pk12util -i "$T/bench.p12" -d "sql:$nss" -W '' >/dev/null

# make_pdf FILE PAGES IMAGE_MB: a PDF with a cross-reference table, a line
# of text on each page and, on the first, a gray image of IMAGE_MB
# megabytes (uncompressed, so that the file has that size).
make_pdf() {
  local file=$1 pages=$2 mb=$3 kids="" i text offset
  local -a offsets=()
  : >"$file"
  object() {
    offsets+=("$(stat -c %s "$file")")
    printf '%d 0 obj\n%s\nendobj\n' "${#offsets[@]}" "$1" >>"$file"
  }
  printf '%%PDF-1.4\n%%\xE2\xE3\xCF\xD3\n' >>"$file"
  for ((i = 0; i < pages; i++)); do kids+="$((5 + 2 * i)) 0 R "; done
  object "<< /Type /Catalog /Pages 2 0 R >>"
  object "<< /Type /Pages /Kids [$kids] /Count $pages >>"
  object "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
  local width=1024 height=$((mb > 0 ? mb * 1024 : 1))
  offsets+=("$(stat -c %s "$file")")
  printf '4 0 obj\n<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray' \
    "$width" "$height" >>"$file"
  printf ' /BitsPerComponent 8 /Length %d >>\nstream\n' "$((width * height))" >>"$file"
  head -c "$((width * height))" /dev/zero >>"$file"
  printf '\nendstream\nendobj\n' >>"$file"
  for ((i = 0; i < pages; i++)); do
    object "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents $((6 + 2 * i)) 0 R
/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> >>"
    text="BT /F1 18 Tf 72 720 Td (Seite $((i + 1))) Tj ET"
    [ "$i" -eq 0 ] && text+=" q 400 0 0 400 100 100 cm /Im1 Do Q"
    object "<< /Length ${#text} >>
stream
$text
endstream"
  done
  offset=$(stat -c %s "$file")
  {
    printf 'xref\n0 %d\n0000000000 65535 f\r\n' "$((${#offsets[@]} + 1))"
    for i in "${offsets[@]}"; do printf '%010d 00000 n\r\n' "$i"; done
    printf 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$((${#offsets[@]} + 1))" "$offset"
  } >>"$file"
}

rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.1f", n / (b - a) }'; }

# fs_type DIR: the type of the file system that holds DIR (ext4, tmpfs,
# overlay, ...).
fs_type() { df --output=fstype "$1" 2>/dev/null | tail -n 1 || stat -f -c %T "$1"; }

# A tmpfs folder for the in-memory figure (ZV_BENCH_TMPFS is taken as it
# is; its type is printed); none is no failure.
tmpfs_dir=""
if [ -n "${ZV_BENCH_TMPFS:-}" ]; then
  tmpfs_dir=$(mktemp -d "$ZV_BENCH_TMPFS/pdf-bench.XXXXXX")
else
  for candidate in /dev/shm "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}"; do
    if [ -d "$candidate" ] && [ -w "$candidate" ] && [ "$(fs_type "$candidate")" = tmpfs ]; then
      tmpfs_dir=$(mktemp -d "$candidate/pdf-bench.XXXXXX")
      break
    fi
  done
fi
trap 'rm -rf "$T" ${tmpfs_dir:+"$tmpfs_dir"}' EXIT

# loop_rates DIR COUNT: "WALL CPU", one-page signatures per second and per
# CPU second in one process, the input and the output in DIR.
loop_rates() { sign_loop_rates "$("$loop" "$index" "$1/page.pdf" "$1/signed.pdf" "$2")"; }
# summary FORMAT VALUES...: "median [min-max]", each number in the printf
# FORMAT.
summary() {
  local format=$1
  shift
  printf '%s\n' "$@" | sort -g | awk -v f="$format" '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf f " [" f "-" f "]", m, v[1], v[NR] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
# median VALUES...: the median alone.
median() { summary %.4f "$@" | cut -d' ' -f1; }

disk_dir="$T/disk"
mkdir "$disk_dir"
places=("$disk_dir")
[ -n "$tmpfs_dir" ] && places=("$tmpfs_dir" "$disk_dir")
for dir in "${places[@]}"; do make_pdf "$dir/page.pdf" 1 0; done
# Per place and clock (wall, cpu): the rates and their ratios to openssl's.
declare -A rates=() ratios=()
declare -a rsa_wall=() rsa_cpu=()
for ((round = 0; round < rounds; round++)); do
  read -r rw rc < <(rsa2048_rates 3)
  [ -n "$rc" ] || exit 1
  rsa_wall+=("$rw")
  rsa_cpu+=("$rc")
  counts=("$disk_count")
  [ -n "$tmpfs_dir" ] && counts=("$count" "$disk_count")
  for i in "${!places[@]}"; do
    read -r vw vc < <(loop_rates "${places[$i]}" "${counts[$i]}")
    rates[$i.wall]+="$vw "
    rates[$i.cpu]+="$vc "
    ratios[$i.wall]+="$(ratio "$vw" "$rw") "
    ratios[$i.cpu]+="$(ratio "$vc" "$rc") "
  done
done
for dir in "${places[@]}"; do
  pdfsig -nssdir "sql:$nss" "$dir/signed.pdf" 2>/dev/null | grep -q "Signature is Valid." \
    || { echo "the library's one-page signature in $dir does not verify" >&2; exit 1; }
done

missed=0
# report PLACE KEY TARGET JUDGED: the lines of one place, per wall-clock and
# per CPU second; the ratio of the JUDGED clock (wall or cpu) is held to the
# target.
report() {
  local place=$1 key=$2 target=$3 judged=$4 dir=${places[$2]} clock m verdict
  for clock in wall cpu; do
    # shellcheck disable=SC2086
    m=$(median ${ratios[$key.$clock]})
    if [ "$clock" = "$judged" ]; then
      verdict=$(awk -v m="$m" -v t="$target" 'BEGIN { print (m >= t) ? "met" : "NOT met" }')
      [ "$verdict" = met ] || missed=1
      verdict="target >= $target: $verdict"
    else
      verdict="not judged"
    fi
    # shellcheck disable=SC2086
    printf '  %s (%s, %s), per %s second: %s documents/s, %s of RSA-2048 (%s)\n' "$place" "$dir" "$(fs_type "$dir")" \
      "$clock" "$(summary %.0f ${rates[$key.$clock]})" "$(summary %.3f ${ratios[$key.$clock]})" "$verdict"
  done
}
printf 'one-page PDF signatures in one process beside openssl speed rsa2048, %d rounds, median [range]:\n' "$rounds"
printf '  openssl speed -elapsed rsa2048: %s signatures per wall second\n' "$(summary %.0f "${rsa_wall[@]}")"
printf '  openssl speed rsa2048:          %s signatures per CPU second\n' "$(summary %.0f "${rsa_cpu[@]}")"
if [ -n "$tmpfs_dir" ]; then
  report tmpfs 0 0.33 cpu
  disk_key=1
else
  echo "  tmpfs: no writable tmpfs folder (set ZV_BENCH_TMPFS)"
  disk_key=0
fi
report disk "$disk_key" 0.12 wall

for pages in 1 100; do
  doc="$T/pages$pages.pdf"
  make_pdf "$doc" "$pages" 0
  own=$("$loop" "$index" "$doc" "$T/own.pdf" "$count")
  pdfsig -nssdir "sql:$nss" "$T/own.pdf" 2>/dev/null | grep -q "Signature is Valid." \
    || { echo "the library's signature of $pages pages does not verify" >&2; exit 1; }
  start=$(date +%s.%N)
  for ((i = 0; i < count; i++)); do
    rm -f "$T/theirs.pdf"
    pdfsig -nssdir "sql:$nss" -add-signature -nick bench "$doc" "$T/theirs.pdf" >/dev/null 2>&1
  done
  end=$(date +%s.%N)
  printf '%d signatures of a %d-page PDF (%d bytes): library in one process: %s; ' \
    "$count" "$pages" "$(stat -c %s "$doc")" "${own##*: }"
  printf 'pdfsig -add-signature loop: %s documents/s\n' "$(rate "$count" "$start" "$end")"
done

# CPU per signature by page count: an update touches a handful of objects,
# so beyond the one-page cost a larger document may add only what reading,
# copying and digesting its bytes costs. Target: at most the one-page cost
# plus SHA-256 over the file (per CPU second, `openssl speed -evp sha256`
# of 16 KB blocks in the same run) plus 1 ms.
page_count=${ZV_BENCH_PAGES_COUNT:-200}
sha_cpu=$(openssl speed -evp sha256 -bytes 16384 -seconds 2 -mr 2>/dev/null | awk -F: '/^\+F:/ { print $4 }')
[ -n "$sha_cpu" ] || { echo "no SHA-256 figure from openssl speed" >&2; exit 1; }
printf 'CPU per invisible signature by page count (%d signatures each; openssl speed -evp sha256: %.0f MB per CPU second):\n' \
  "$page_count" "$(awk -v r="$sha_cpu" 'BEGIN { print r / 1e6 }')"
one_ms=""
for pages in 1 100 500 1000 2000; do
  doc="$T/cpu$pages.pdf"
  make_pdf "$doc" "$pages" 0
  out=$("$loop" "$index" "$doc" "$T/cpu-signed.pdf" "$page_count")
  cpu=$(awk '{ gsub(/[()]/, ""); for (i = 1; i <= NF; i++) if ($i == "CPU") { print $(i + 1); exit } }' <<<"$out")
  ms=$(awk -v c="$cpu" -v n="$page_count" 'BEGIN { printf "%.3f", c * 1000 / n }')
  size=$(stat -c %s "$doc")
  [ -n "$one_ms" ] || one_ms=$ms
  limit=$(awk -v one="$one_ms" -v b="$size" -v r="$sha_cpu" 'BEGIN { printf "%.3f", one + b / r * 1000 + 1 }')
  verdict=$(awk -v m="$ms" -v l="$limit" 'BEGIN { print (m <= l) ? "met" : "NOT met" }')
  printf '  %4d pages (%8d bytes): %7.3f ms CPU a signature (target <= %s ms: %s)\n' "$pages" "$size" "$ms" "$limit" "$verdict"
  [ "$verdict" = met ] || missed=1
done
pdfsig -nssdir "sql:$nss" "$T/cpu-signed.pdf" 2>/dev/null | grep -q "Signature is Valid." \
  || { echo "the signature of the 2000-page PDF does not verify" >&2; exit 1; }

# zvtool verify of a PDF signed twice: the check of the first signature
# compares its revision with the document's last state, where qpdf parses
# only the objects the second revision lists anew (RevisionCompare.h). CPU
# (user and system) per run, median [range] of the runs.
verify_runs=${ZV_BENCH_VERIFY_RUNS:-20}
printf 'zvtool verify of a PDF signed twice, ms CPU per run (median [range] of %d runs):\n' "$verify_runs"
for pages in 1 2000; do
  make_pdf "$T/verify-in.pdf" "$pages" 0
  "$loop" "$index" "$T/verify-in.pdf" "$T/verify-once.pdf" 1 >/dev/null
  "$loop" "$index" "$T/verify-once.pdf" "$T/verify-twice.pdf" 1 >/dev/null
  [ "$(pdfsig -nssdir "sql:$nss" "$T/verify-twice.pdf" 2>/dev/null | grep -c "Signature is Valid.")" -eq 2 ] \
    || { echo "the two signatures of the $pages-page PDF do not verify" >&2; exit 1; }
  PELTOAPI_TRUST="$T/pki/trust" "$zvtool" verify "$T/verify-twice.pdf" >/dev/null \
    || { echo "zvtool verify does not take the $pages-page PDF signed twice" >&2; exit 1; }
  : >"$T/verify-times"
  for ((i = 0; i < verify_runs; i++)); do
    TIMEFORMAT='%3U %3S'
    { time PELTOAPI_TRUST="$T/pki/trust" "$zvtool" verify "$T/verify-twice.pdf" >/dev/null 2>&1; } 2>>"$T/verify-times"
  done
  printf '  %4d pages (%8d bytes): %s\n' "$pages" "$(stat -c %s "$T/verify-twice.pdf")" \
    "$(awk '{ print 1000 * ($1 + $2) }' "$T/verify-times" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%.1f [%.1f-%.1f] ms", v[int((NR + 1) / 2)], v[1], v[NR] }')"
done

big="$T/large.pdf"
make_pdf "$big" 1 "$large_mb"
/usr/bin/time -f %M -o "$T/peak" "$loop" "$index" "$big" "$T/large-signed.pdf" 1 >/dev/null
peak=$(cat "$T/peak")
pdfsig -nssdir "sql:$nss" "$T/large-signed.pdf" 2>/dev/null | grep -q "Signature is Valid." \
  || { echo "the signature of the large PDF does not verify" >&2; exit 1; }
printf 'invisible signature of a %d MB PDF: peak memory %d KB (limit %d KB)\n' \
  "$(($(stat -c %s "$big") >> 20))" "$peak" "$limit_kb"
if [ "$peak" -ge "$limit_kb" ]; then
  echo "peak memory ${peak} KB is not under ${limit_kb} KB" >&2
  missed=1
fi
[ "$missed" -eq 0 ] || echo "pdf_sign_bench: a target is missed" >&2
exit "$missed"
