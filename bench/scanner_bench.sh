#!/usr/bin/env bash
# Throughput of the file-system scanner in zvtool station: 1,000 one-page
# PDFs through the scanner with a store certificate, on a disk-backed folder
# (outputs fsynced and renamed into place), scan interval 0 and one batch
# above 1,000, the station pinned to one core; documents per second from
# the first batch announcement (10340) to the last output, printed beside
# the in-process signing rate of the PDF signing loop on the same core and
# disk, and where the time goes:
# - the signing procedure's own time (its 10302 events) and, on the CPU,
#   the signing call, the digest event, the events with the log writes
#   (perf, a second run);
# - the fsyncs: their number and wall time per document (strace, a third
#   run; only those calls are traced).
#   bench/scanner_bench.sh BUILD_DIR
# BUILD_DIR is a benchmark build (scripts/bench.sh); the station host
# zvtool station exists only in builds with the tests, so an optimised one
# is built in BUILD_DIR-station (only zvtool and what it links) unless
# ZV_BENCH_STATION_BUILD names one.
# ZV_BENCH_SCAN_COUNT sets the number of documents (default 1000),
# ZV_BENCH_CPU the core (default: the last one), ZV_BENCH_TMP the disk
# folder (default BUILD_DIR; refused when it is tmpfs). Goal: 200 documents
# per second on one core.
set -euo pipefail
BUILD=${1:?usage: scanner_bench.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
STATION_BUILD=${ZV_BENCH_STATION_BUILD:-$BUILD-station}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${ZV_BENCH_STATION_BUILD:-}" ]; then
  cmake -S "$root" -B "$STATION_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=ON \
    -DZV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$STATION_BUILD" -j "${ZV_JOBS:-$(nproc)}" --target zvtool >/dev/null
fi
. "$(dirname "$0")/lib.sh"
bench_workspace "$STATION_BUILD" scanner-bench
count=${ZV_BENCH_SCAN_COUNT:-1000}
cpu=${ZV_BENCH_CPU:-$(($(nproc) - 1))}
goal=200
fs=$(df --output=fstype "$T" | tail -n 1)
[ "$fs" != tmpfs ] || { echo "$T is on tmpfs; the benchmark needs a disk (ZV_BENCH_TMP)" >&2; exit 2; }

# The scanner's configuration of the station scripts, over $T/in, out,
# error, backup, with autostart on the test PKI's signer and the rolling log.
export ZV_BIN=$STATION_BUILD/bin ZV_LIB=$STATION_BUILD/lib
. "$src/tests/integration/station_filestore_lib.sh"
cfg=$T/config.xml
scanner_config "$cfg"
set_value "$cfg" autostart active true
set_value "$cfg" filestoreengine priority 0
set_value "$cfg" filestoreengine batchsize $((count + 1000))
set_value "$cfg" filestoreengine scansubfolders false

# run KIND: one pass over a fresh corpus, the station pinned to $cpu (under
# perf or strace for KIND perf and strace); prints "first last events
# signing_ms" (seconds since the epoch, events per document, mean 10302
# time).
run() {
  local kind=$1
  rm -rf "$T/in" "$T/out" "$T/error" "$T/log"
  mkdir -p "$T/in" "$T/out" "$T/error" "$T/log"
  for ((i = 1; i <= count; i++)); do cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/in/doc$i.pdf"; done
  sync
  local -a wrap=(taskset -c "$cpu")
  case $kind in
  perf) wrap=(perf record -q -F 499 --call-graph dwarf,16384 -o "$T/perf.data" -- "${wrap[@]}") ;;
  strace) wrap=(strace -f --seccomp-bpf -T -y -e trace=fsync,fdatasync,syncfs -o "$T/strace.txt" -- "${wrap[@]}") ;;
  esac
  python3 - "$count" "$T" "$("$zvtool" msg 10340)" "$("$zvtool" msg 10302)" "${wrap[@]}" "$zvtool" station \
    --config "$cfg" --readers "$T/readers.xml" --id Bench <<'PY'
import os, re, subprocess, sys, time
count, t, announced, signed_text = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
args = sys.argv[5:]
first_re = re.compile(r"event\t\d\t\d+\t[^\t]*\t" + re.escape(announced).replace(re.escape("%d"), r"\d+").replace(re.escape("%s"), ".*"))
signed_re = re.compile(re.escape(signed_text).replace(re.escape("%.2lf"), r"([0-9.]+)"))
proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
first, events, signing = None, 0, []
for line in proc.stdout:
    if line.startswith("event\t"):
        events += 1
        if first is None and first_re.match(line.rstrip("\n")):
            first = time.time()
        m = signed_re.search(line)
        if m:
            signing.append(float(m.group(1)))
            if len(signing) == count:
                break
# The last document is signed; its store follows.
deadline = time.monotonic() + 60
while time.monotonic() < deadline and (len(os.listdir(os.path.join(t, "out"))) < count
                                       or os.listdir(os.path.join(t, "in"))):
    time.sleep(0.01)
proc.stdin.write("stop\nquit\n")
proc.stdin.flush()
for line in proc.stdout:
    pass
proc.wait()
outs = [os.path.join(t, "out", f) for f in os.listdir(os.path.join(t, "out"))]
if len(outs) != count or os.listdir(os.path.join(t, "in")) or first is None:
    sys.exit(f"not {count} outputs: {len(outs)} in out/, {len(os.listdir(os.path.join(t, 'in')))} left in in/")
last = max(os.stat(p).st_mtime_ns for p in outs) / 1e9
print(f"{first:.6f} {last:.6f} {events / count:.2f} {sum(signing) / len(signing):.3f}")
PY
}

# The in-process signing rate of the PDF signing loop, same core and disk.
loop=$BUILD/bin/pdf_sign_loop
[ -x "$loop" ] || { echo "no $loop (a build with -DZV_BUILD_BENCH=ON)" >&2; exit 2; }
mkdir -p "$T/loop"
cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/loop/page.pdf"
loop_out=$(PELTOAPI_STORE="$P/store" taskset -c "$cpu" "$loop" 0 "$T/loop/page.pdf" "$T/loop/signed.pdf" 300)
loop_rate=${loop_out##*: }
loop_rate=${loop_rate%% *}

read -r first last events signing_ms < <(run plain)
rate=$(awk -v n="$count" -v a="$first" -v b="$last" 'BEGIN { printf "%.1f", n / (b - a) }')
per_doc=$(awk -v n="$count" -v a="$first" -v b="$last" 'BEGIN { printf "%.3f", (b - a) * 1000 / n }')

# fsyncs: number and wall time per document.
run strace >/dev/null
# strace -y names each descriptor's file: the folders (whose entries the
# renames changed) apart from the files (their contents).
read -r syncs sync_ms folder_syncs folder_ms sync_paths < <(python3 - "$count" "$T" "$T/strace.txt" <<'PY'
import collections, os, re, sys
count, t, trace = int(sys.argv[1]), sys.argv[2], sys.argv[3]
calls, total, folders, folder_total, kinds = 0, 0.0, 0, 0.0, collections.Counter()
started = {}  # pid -> the first half of a call strace split in two
joined = []
for line in open(trace):
    line = line.rstrip("\n")
    m = re.match(r"(\d+)\s+(.*) <unfinished \.\.\.>$", line)
    if m:
        started[m.group(1)] = m.group(2)
        continue
    m = re.match(r"(\d+)\s+<\.\.\. \w+ resumed>(.*)$", line)
    if m:
        line = m.group(1) + " " + started.pop(m.group(1), "") + m.group(2)
    joined.append(line)
for line in joined:
    # An unnamed file (O_TMPFILE) shows as "FOLDER/#INODE>(deleted)".
    m = re.search(r"\(\d+<([^>]*)>(?:\(deleted\))?\)\s+= 0 <([0-9.]+)>$", line)
    if not m:
        continue
    path, took = m.group(1), float(m.group(2))
    path = re.sub(r"/#\d+$", "/(unnamed file)", path)
    calls += 1
    total += took
    if os.path.isdir(path):
        folders += 1
        folder_total += took
    kinds[re.sub(r"\d+", "N", os.path.relpath(path, t))] += 1
shown = ",".join(f"{k}:{v / count:.2f}" for k, v in kinds.most_common(6))
print(f"{calls / count:.2f} {total * 1000 / count:.3f} {folders / count:.2f} {folder_total * 1000 / count:.3f} {shown}")
PY
)

# On the CPU: inclusive shares of the signing call, the digest event and the
# event fan-out (which writes the log file and the station's lines).
run perf >/dev/null
perf report -i "$T/perf.data" --children --stdio --sort symbol -g none 2>/dev/null >"$T/perf.txt" || true
perf report -i "$T/perf.data" --no-children --stdio --sort dso,symbol -g none 2>/dev/null |
  awk '$1 ~ /%$/ { sub(/^ +/, ""); printf "      %s\n", $0; if (++n == 12) exit }' >"$T/perf-self.txt" || true
share() { awk -v s="$1" 'index($0, s) && $1 ~ /%$/ { print $1; exit }' "$T/perf.txt"; }
sign_share=$(share "CBaseEngine::SignOrTimestamp")
digest_share=$(share "CBaseEngine::LogDocumentHash")
events_share=$(share "ZorvalisCore::LogEvent")
log_share=$(share "CRollingFileLogger::LogEvent")

printf 'file-system scanner, %d one-page PDFs, one batch, scan interval 0, station on core %s, %s folder %s:\n' \
  "$count" "$cpu" "$fs" "$T"
printf '  %s documents/s from the first 10340 to the last output (%s ms a document; goal >= %d/s: %s)\n' \
  "$rate" "$per_doc" "$goal" "$(awk -v r="$rate" -v g="$goal" 'BEGIN { print (r >= g) ? "met" : "NOT met" }')"
printf '  in-process PDF signing loop, same core and disk: %s documents/s\n' "$loop_rate"
printf '  where the time goes, per document:\n'
printf '    signing procedure (10302, signing call to final name): %s ms\n' "$signing_ms"
printf '    fsyncs: %s calls, %s ms (summed over the threads that wait in them; strace run); of them folders: %s calls, %s ms\n' \
  "$syncs" "$sync_ms" "$folder_syncs" "$folder_ms"
printf '      per document, by what was synced: %s\n' "${sync_paths//,/, }"
printf '    events: %s per document\n' "$events"
printf '    on the CPU (perf run, inclusive): signing call %s, digest event %s, event fan-out %s (of it the log file %s)\n' \
  "${sign_share:-?}" "${digest_share:-?}" "${events_share:-?}" "${log_share:-?}"
printf '    the busiest functions on the CPU (self):\n'
cat "$T/perf-self.txt"
awk -v r="$rate" -v g="$goal" 'BEGIN { exit !(r >= g) }'
