#!/usr/bin/env bash
# The order in which the file-system scanner makes a document durable, read
# from its system calls (strace): for every signed document its data is
# fsynced before its final name appears in the output folder, that folder
# is fsynced after the rename, and only after that fsync returned does the
# source leave the input folder. A kill cannot show a missing fsync (the
# page cache survives it); a power cut would, so the order is checked here.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
command -v strace >/dev/null || fail "strace is needed (scripts/deps.sh)"
start_workspace station_filestore_durability
trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
scanner_config "$cfg"
# One batch over the whole input: the scanner's own bounds decide how many
# documents one folder fsync covers.
set_value "$cfg" filestoreengine batchsize 1000
pdf=$src/fuzz/seeds/pdf/one-page.pdf
mkdir -p "$T/in/sub"
for n in $(seq 1 40); do
  if ((n % 2)); then cp "$pdf" "$T/in/doc$n.pdf"; else cp "$pdf" "$T/in/sub/doc$n.pdf"; fi
done
printf 'not a PDF at all\n' >"$T/in/sub/text.pdf"

real_zvtool=$zvtool
# The leak checker of a sanitizer build cannot run under ptrace.
cat >"$T/traced" <<EOF
#!/usr/bin/env bash
export ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0"
exec strace -f -qq -y -o "$T/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat \
  "$real_zvtool" "\$@"
EOF
chmod +x "$T/traced"
zvtool=$T/traced station_up "$cfg"
await 300 '[ "$(find "$T/out" -name "doc*.pdf" | wc -l)" -eq 40 ] && [ "$(files_in "$T/in")" -eq 0 ]'
station_down
[ -f "$T/error/sub/text.pdf" ] || fail "the refused document is not in error/sub"

python3 - "$T" "$T/trace" <<'PY' || fail "durability order broken (trace in $T/trace)"
import os, re, sys
t, trace = sys.argv[1], sys.argv[2]
calls = []  # (index, pid, call, args, done): started or finished calls in trace order
started = {}  # (pid, call) -> the arguments of a call strace split in two
for line in open(trace):
    line = line.rstrip("\n")
    m = re.match(r"(\d+)\s+(\w+)\((.*)", line)
    if m and "<unfinished ...>" in line:
        started[(m.group(1), m.group(2))] = m.group(3).replace("<unfinished ...>", "")
        calls.append((len(calls), m.group(1), m.group(2), m.group(3), False))
        continue
    r = re.match(r"(\d+)\s+<\.\.\. (\w+) resumed>(.*)", line)
    if r:
        head = started.pop((r.group(1), r.group(2)), "")
        calls.append((len(calls), r.group(1), r.group(2), head + r.group(3), True))
        continue
    if m:
        calls.append((len(calls), m.group(1), m.group(2), m.group(3), True))

def paths(args):
    return re.findall(r'"([^"]*)"', args)

def fd_of(args):
    """The descriptor number and path of a call's first argument."""
    m = re.match(r"(\d+)<([^>]*)>", args)
    return (m.group(1), m.group(2)) if m else (None, None)

# Finished fsyncs with a result of 0: (index, pid, descriptor, path).
syncs = []
for i, pid, c, a, done in calls:
    if c in ("fsync", "fdatasync") and done and re.search(r"= 0$", a):
        fd, path = fd_of(a)
        syncs.append((i, pid, fd, path))
# Renames, links and unlinks where they start (the lines that name their paths).
renames = [(i, paths(a)) for i, _p, c, a, _d in calls if c.startswith("rename") and '"' in a]
unlinks = [(i, paths(a)) for i, _p, c, a, _d in calls if c.startswith("unlink") and '"' in a]
links = [(i, pid, a) for i, pid, c, a, _d in calls if c in ("link", "linkat") and '"' in a]

def durable_before(name, until):
    """Whether the data under `name` was fsynced before it got that name and
    before `until`: a file written under a temporary name and fsynced there,
    or an unnamed file fsynced and then linked to `name` (linkat with
    AT_EMPTY_PATH, or through /proc/self/fd/N)."""
    base = os.path.basename(name)
    if any(i < until and p and (p == name or os.path.basename(p).startswith("." + base.split(".processing")[0] + "."))
           for i, _pid, _fd, p in syncs):
        return True
    for i, pid, a in links:
        if i >= until or not paths(a) or paths(a)[-1] != name:
            continue
        fd, path = fd_of(a)
        proc = re.search(r'"/proc/self/fd/(\d+)"', a)
        for j, spid, sfd, spath in syncs:
            if j >= i or spid != pid:
                continue
            if (path and "/#" in path and spath == path) or (proc and sfd == proc.group(1) and spath and "/#" in spath):
                return True
    return False

bad = []
for n in range(1, 41):
    sub = "" if n % 2 else "sub/"
    out = os.path.join(t, "out", sub + f"doc{n}.pdf")
    src = os.path.join(t, "in", sub + f"doc{n}.pdf")
    folder = os.path.dirname(out)
    placed = [(i, p) for i, p in renames if len(p) >= 2 and p[-1] == out]
    removed = [i for i, p in unlinks if p and p[-1] == src]
    if not placed or not removed:
        bad.append(f"doc{n}: renamed into place {len(placed)}, source unlinked {len(removed)} times")
        continue
    (rename_at, rename_paths), unlink_at = placed[-1], removed[-1]
    if not durable_before(rename_paths[0], rename_at):
        bad.append(f"doc{n}: no fsync of its data before its final name")
    if not any(rename_at < i < unlink_at and p == folder for i, _pid, _fd, p in syncs):
        bad.append(f"doc{n}: source unlinked before an fsync of {folder} after its rename")
for b in bad:
    print(b)
sys.exit(1 if bad else 0)
PY
echo "PASS station_filestore_durability"
