#!/usr/bin/env bash
# Image conversion of files made to cost much from little, each through
# `zvtool image2pdf` as a whole process (its start included), with the
# default [Image] MaxPixels:
# - a PNG of about 240 KB whose one IDAT inflates to 243 MB of RGB samples
#   (9000 x 9000 pixels);
# - a TIFF of about 60 KB whose 100 pages of 7000 x 8000 gray pixels all name
#   one deflated strip;
# - the same pages as 200 pages of 1000 x 1000 pixels, each with a strip of
#   its own (beyond the bound as well).
# Each must be refused (the library's reason is printed) or converted within 1 s of wall
# time and 100 MB of peak memory; wall, CPU and peak are printed. Exits 1
# when one is not.
#   bench/image_bench.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bench_workspace "${1:?usage: image_bench.sh BUILD_DIR}" image-bench
limit_s=1
limit_kb=$((100 * 1024))

python3 - "$T" <<'PY'
import struct, sys, zlib

t = sys.argv[1]

def zeros_deflated(count):
    z = zlib.compressobj(9)
    chunk = bytes(1 << 20)
    out = []
    while count > 0:
        take = min(count, len(chunk))
        out.append(z.compress(chunk[:take]))
        count -= take
    out.append(z.flush())
    return b"".join(out)

def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

side = 9000
with open(f"{t}/inflating.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)))
    f.write(png_chunk(b"IDAT", zeros_deflated(side * (1 + 3 * side))))
    f.write(png_chunk(b"IEND", b""))

def tiff(path, width, height, pages, shared):
    strip = zeros_deflated(width * height)
    strips = 1 if shared else pages
    strips_end = 8 + strips * len(strip)
    directory = 2 + 9 * 12 + 4
    out = [b"II*\x00", struct.pack("<I", strips_end), strip * strips]
    for page in range(pages):
        at = 8 + (0 if shared else page) * len(strip)
        entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 8), (262, 3, 1),
                   (273, 4, at), (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
        out.append(struct.pack("<H", len(entries)))
        for tag, kind, value in entries:
            out.append(struct.pack("<HHII", tag, kind, 1, value))
        nxt = strips_end + (page + 1) * directory if page + 1 < pages else 0
        out.append(struct.pack("<I", nxt))
    with open(path, "wb") as f:
        f.write(b"".join(out))

tiff(f"{t}/shared-strip.tif", 7000, 8000, 100, True)
tiff(f"{t}/own-strips.tif", 1000, 1000, 200, False)
PY

missed=0
printf 'zvtool image2pdf as a whole process, default [Image] MaxPixels (limits %d s, %d KB):\n' "$limit_s" "$limit_kb"
for name in inflating.png shared-strip.tif own-strips.tif; do
  set +e
  # The library says why it refuses on standard error only when asked.
  PELTOAPI_STDERR=1 /usr/bin/time -f '%e %U %S %M' -o "$T/time" "$zvtool" image2pdf "$T/$name" "$T/$name.pdf" >/dev/null 2>"$T/err"
  rc=$?
  set -e
  read -r wall user sys peak < <(tail -n 1 "$T/time")
  if [ "$rc" -eq 0 ]; then
    result="converted, $(pdfinfo "$T/$name.pdf" | awk '/^Pages:/ { print $2 }') pages, $(stat -c %s "$T/$name.pdf") bytes"
  elif grep -q 'Image2Pdf failed: ' "$T/err"; then
    result="refused: $(sed -n 's/.*Image2Pdf failed: //p' "$T/err" | head -n 1 | sed "s|$T/||")"
  else
    result="failed otherwise: $(head -c 200 "$T/err")"
    missed=1
  fi
  verdict=$(awk -v w="$wall" -v p="$peak" -v lw="$limit_s" -v lp="$limit_kb" \
    'BEGIN { print (w <= lw && p <= lp) ? "met" : "NOT met" }')
  [ "$verdict" = met ] || missed=1
  printf '  %-17s %8d bytes: %s; %5.2f s wall, %5.2f s CPU, peak %6d KB (%s)\n' "$name" "$(stat -c %s "$T/$name")" \
    "$result" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$peak" "$verdict"
done
exit "$missed"
