#!/usr/bin/env python3
"""No document lost: every engine of zvtool station killed (SIGKILL) at
random moments while it works through a corpus, restarted unattended
(autostart on a store certificate) after each kill, and then judged
document by document.

One row of CASES per engine set-up. Each case prepares its workspace by
calling the station scripts' own helpers (a bash snippet that sources them),
then the common loop runs: start the case's stations, wait a random time,
SIGKILL one of them, restart it, until all work is done or the kill budget
is spent (then it runs on to the end without kills), or until the time
limit, which fails with the state found. Every signature waits
(ZV_SIGN_INJECT=delay:MS), so that kills land inside signing, renames,
copies, spool writes and status updates.

The schedule of each case (waits and victims) comes from a generator
seeded with the run's seed and the case's name, so a seed given again with
--seed replays the same kill schedule. A case may first play a script of
deterministic kills: each start of it runs under the file-system fault
library (ZV_FS_INJECT="kill:OP:K:TEXT", tests/support/fs_inject), which
kills the station at the K-th unlink or rename of a path containing TEXT;
--fs-log FILE runs a case once without kills and logs every such call
(ZV_FS_INJECT_LOG), to choose K from.

  kill_test.py [--seed N | --random-seed] [--kills N] [--docs N]
               [--delay-ms MS] [--limit S] [--keep] [--fs-log FILE] [CASE...]

Environment: that of the integration scripts (ZV_BIN, ZV_LIB,
ZV_SIGN_INJECT_LIB, ZV_TEST_TMP)."""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SRC, "tests", "support"))
from console_client import ConsoleClient, free_port  # noqa: E402
from station_process import StationProcess  # noqa: E402

PDF = os.path.join(SRC, "fuzz", "seeds", "pdf", "one-page.pdf")
ENCRYPTED = os.path.join(SRC, "fuzz", "seeds", "pdf", "encrypted-locked.pdf")
TEXT = b"not a PDF at all\n"
# Names the engines use for work in progress: none may stay behind.
WORKING = re.compile(r"(\.processing|\.incomplete|\.claim|\.running\.(in|out)|\.zv-check|/\.zv-owner)$")
# The hidden temporaries of the platform's atomic writer: ".NAME.tmp-PID-N",
# where the file system refuses files without a name, for the whole write;
# ".NAME.tmp-PID-lN" for the instant between linking the finished file and
# renaming it over the NAME it replaces.
WRITER_TEMPORARY = re.compile(r"^\..+\.tmp-(\d+)-(l?)\d+$")
# Exceptions: what no engine can keep under SIGKILL, named and counted
# whenever a run meets it, never skipped silently.
EXCEPTIONS = {
    "writer temporary (fallback)": "on a file system without O_TMPFILE the atomic writer works under a hidden "
                                   "temporary .NAME.tmp-PID-N, which a kill inside the write leaves beside the "
                                   "target; NAME itself is never half-written, the document is still at its source "
                                   "and handled again, and no engine takes hidden names as input",
    "writer link before rename": "a kill between linking a finished replacement as .NAME.tmp-PID-lN and renaming "
                                 "it over NAME leaves that name (two system calls wide); NAME keeps the old file",
}


# --- the workspace, made by the station scripts' helpers ---------------------------------

def prepare(name, snippet):
    """Runs the bash snippet after lib.sh and start_workspace, keeps the
    workspace (the helpers remove it at exit) and returns the environment
    the snippet ended with: the helpers' exports and the snippet's ZK_*
    values, among them ZK_T, the workspace."""
    dump = f"{os.environ.get('ZV_TEST_TMP', '/tmp')}/kill-{name}-{os.getpid()}.env"
    script = f"""set -euo pipefail
. "{HERE}/lib.sh"
start_workspace kill-{name}
{snippet}
trap - EXIT
export ZK_T="$T"
env -0 >"{dump}"
"""
    done = subprocess.run(["bash", "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{name}: set-up failed:\n{done.stdout}")
    with open(dump, "rb") as f:
        pairs = f.read().split(b"\0")
    os.unlink(dump)
    env = {}
    for pair in pairs:
        if b"=" in pair and not pair.startswith(b"BASH_FUNC_"):
            k, v = pair.split(b"=", 1)
            env[k.decode()] = v.decode("utf-8", "replace")
    return env


# Common to every case: the signing library that delays each signature, and
# a station id per process; the case snippets set the configuration.
INJECT = """sign_inject_folder "$T/inject"
export LD_LIBRARY_PATH="$T/inject" ZV_SIGN_INJECT="delay:$ZK_DELAY_MS"
"""

# The rolling log file in $T/log and autostart on the test PKI's signer,
# for the configuration file $1 (station_lib.sh's set_value, lib.sh's serial).
UNATTENDED = """unattended() {
  mkdir -p "$T/log"
  set_value "$1" autostart active true
  set_value "$1" autostart certificate "$(serial digsig)"
  set_value "$1" logger type ROLLINGFILE
  set_value "$1" logger location "$T/log"
}
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def pdf_verdict(path):
    """None when PATH is a whole PDF with exactly one valid signature,
    else what is wrong with it."""
    if os.path.getsize(path) == 0:
        return "empty"
    check = run(["qpdf", "--check", path])
    if check.returncode not in (0, 3):
        return "qpdf --check: " + check.stdout.strip().splitlines()[-1]
    report = run(["pdfsig", path]).stdout
    found = len(re.findall(r"^Signature #", report, re.M))
    valid = report.count("Signature is Valid")
    if found != 1 or valid != 1:
        return f"{found} signatures, {valid} valid"
    return None


def detached_verdict(path, env):
    if not os.path.exists(path + ".p7s"):
        return "no .p7s"
    done = run(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-noverify", "-content", path,
                "-in", path + ".p7s", "-out", "/dev/null"])
    return None if done.returncode == 0 else "openssl cms -verify: " + done.stdout.strip()[-200:]


def timestamp_verdict(path, env):
    if not os.path.exists(path + ".tsr"):
        return "no .tsr"
    pki = env["P"]
    done = run(["openssl", "ts", "-verify", "-data", path, "-in", path + ".tsr", "-CAfile", f"{pki}/chain.pem",
                "-untrusted", f"{pki}/tsa/tsa.crt"])
    return None if done.returncode == 0 else "openssl ts -verify: " + done.stdout.strip()[-200:]


def error_events(log_dir):
    """The files named by events of severity error or fatal in the rolling
    log files of LOG_DIR."""
    named = set()
    if not os.path.isdir(log_dir):
        return named
    for name in os.listdir(log_dir):
        if not name.endswith(".log"):
            continue
        severity, file = None, None
        for line in read(os.path.join(log_dir, name)).decode("utf-8", "replace").replace("\r", "").split("\n"):
            m = re.match(r"^\S+ \S+ \[(\w+)\] \[", line)
            if m:
                severity, file = m.group(1), None
            elif line.startswith("File: "):
                file = line[6:]
            elif line.startswith("Message: "):
                if severity in ("ERROR", "FATAL") and file:
                    named.add(file)
    return named


def message_pattern(message_id):
    """The text of message MESSAGE_ID in the station's language, its
    placeholders as wildcards."""
    template = run([zvtool(), "msg", str(message_id)]).stdout.strip()
    return re.compile("^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "-?[0-9]+")
                      + "$")


def logged_events(log_dir, pattern):
    """The files named by logged events whose message matches PATTERN, each
    with how many times."""
    found = {}
    if not os.path.isdir(log_dir):
        return found
    for name in os.listdir(log_dir):
        if not name.endswith(".log"):
            continue
        file = None
        for line in read(os.path.join(log_dir, name)).decode("utf-8", "replace").replace("\r", "").split("\n"):
            if re.match(r"^\S+ \S+ \[(\w+)\] \[", line):
                file = None
            elif line.startswith("File: "):
                file = line[6:]
            elif line.startswith("Message: ") and pattern.match(line[9:]):
                found[file] = found.get(file, 0) + 1
    return found


def named_by(events, path):
    """An error event names PATH (the engines name the file they were given
    or its resolved path)."""
    real = os.path.realpath(path)
    return path in events or real in events


def stale_temporary(path):
    """The exception PATH falls under when it is an atomic writer's
    temporary whose process is gone, else None."""
    m = WRITER_TEMPORARY.match(os.path.basename(path))
    if not m or os.path.exists(f"/proc/{m.group(1)}"):
        return None
    return "writer link before rename" if m.group(2) else "writer temporary (fallback)"


def files_below(folder, met=None):
    """The files below FOLDER, less the stale writer temporaries, which are
    counted in MET (a dict of exception counts) when given."""
    found = []
    for root, _dirs, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            exception = stale_temporary(path)
            if exception:
                if met is not None:
                    met[exception] = met.get(exception, 0) + 1
                continue
            found.append(path)
    return sorted(found)


# --- cases ---------------------------------------------------------------------------------

class Case:
    """One engine set-up. Subclasses prepare the corpus, say when the work
    is done and judge the state after the last restart."""
    name = ""
    # Documents per corpus in the full budget; the CI run may scale it down.
    corpus = 200

    # Seconds from the opening of a session to the engine's first work (a
    # polling interval): added to every wait into a session, so that kills
    # land in the work rather than in the first wait.
    lead = 0.0

    def __init__(self, name, **options):
        self.name = name
        self.options = options
        self.env = None
        self.stations = {}
        self.failures = []
        # Exceptions met in this run: name -> count.
        self.met = {}

    # Set-up ----------------------------------------------------------------
    def setup(self, docs, delay_ms):
        raise NotImplementedError

    def station_args(self):
        """Per station: (name, argument list, extra environment)."""
        raise NotImplementedError

    def script(self):
        """The deterministic kills played before the random ones: per
        start (station, ZV_FS_INJECT rule)."""
        return []

    def start_driver(self):
        """Work that goes on beside the stations (the network client)."""

    def stop_driver(self):
        pass

    # Progress and verdict ----------------------------------------------------
    def done(self):
        raise NotImplementedError

    def progress(self):
        return ""

    def judge(self):
        """Failures: one text per document or leftover."""
        raise NotImplementedError

    def cleanup(self):
        for pid in self.env.get("ZK_PEERS", "").split():
            try:
                os.kill(int(pid), signal.SIGTERM)
            except (ProcessLookupError, ValueError):
                pass
        if self.env.get("ZK_PGDIR"):
            run(["bash", f"{SRC}/tests/support/postgres.sh", "stop", self.env["ZK_PGDIR"]])

    # Stations ----------------------------------------------------------------
    def start(self, station, inject=None):
        """Starts STATION; under the file-system fault library when INJECT
        (the environment of the library's rules or log) is given."""
        for name, args, extra in self.station_args():
            if name == station:
                env = dict(self.env)
                env.update(extra)
                if inject:
                    env.update(inject)
                    env["LD_PRELOAD"] = fs_inject_preload()
                self.stations[name] = StationProcess(args, env)
                return

    def kill(self, station):
        proc = self.stations[station].proc
        proc.send_signal(signal.SIGKILL)
        proc.wait()

    def quit_all(self):
        for name, st in self.stations.items():
            if st.proc.poll() is None:
                try:
                    st.send("stop")
                except BrokenPipeError:
                    pass
                if st.quit(300) not in (0, None):
                    self.failures.append(f"station {name} ended with {st.proc.returncode}: {st.output()[-2000:]}")

    def crashed(self):
        """Stations that ended although nobody killed them."""
        return [n for n, st in self.stations.items() if st.proc.poll() is not None]

    def victims(self, names, session_open):
        """The stations a kill into a session may hit."""
        return names


def zvtool():
    return os.path.join(os.environ["ZV_BIN"], "zvtool")


def fs_inject_preload():
    """lib.sh's fs_inject_preload: the sanitizer runtime (where the build
    has one) before the file-system fault library."""
    return run(["bash", "-c", f'. "{HERE}/lib.sh"; fs_inject_preload']).stdout.strip()


class ScannerCase(Case):
    """The file-system scanner over nested input folders; mode "pdf"
    (invisible PDF signature), "detached" (x.pdf beside x.pdf.p7s) or
    "timestamp" (x.pdf beside x.pdf.tsr, from a loopback TSA).

    Options: stations=2 starts two stations (own ids) on the same folders,
    started together: one holds the input folder, the other must refuse its
    session with an event naming the folder (11055), and no document may be
    lost or doubled. fs_fail="OP:TEXT" makes every start after the first run
    under the file-system fault library with ZV_FS_INJECT=fail:OP:TEXT (the
    output folder failing in mid-run); such a run takes at most `most`
    documents, because every document that cannot be placed costs the
    station its six renames, two seconds apart."""

    SUBS = ["", "sales", "sales/2024", "hr/a/b"]

    def setup(self, docs, delay_ms):
        mode = self.options.get("mode", "pdf")
        docs = min(docs, self.options.get("most", docs))
        self.starts = 0
        snippet = f"""export ZK_DELAY_MS={delay_ms}
. "{HERE}/station_filestore_lib.sh"
{INJECT}{UNATTENDED}
scanner_config "$T/config.xml"
unattended "$T/config.xml"
export ZK_PRELOAD="$(fs_inject_preload)"
"""
        if mode == "detached":
            snippet += 'set_value "$T/config.xml" mapping pdf SMIME_DETACHED\n'
        elif mode == "timestamp":
            snippet += """peers=()
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
start_peer tsa --tsa "$P"
export ZK_PEERS="${peers[*]}"
set_value "$T/config.xml" mapping pdf SMIME_TIMESTAMP
set_value "$T/config.xml" pdfsignature tsa "$url_tsa/tsa"
"""
        snippet += self.extra_snippet() + "export P\n"
        self.env = prepare(self.name, snippet)
        t = self.env["ZK_T"]
        self.verdict = {"pdf": lambda p, e: pdf_verdict(p), "detached": detached_verdict,
                        "timestamp": timestamp_verdict}[mode]
        self.docs = {}
        for n in range(1, docs + 1):
            sub = self.SUBS[n % len(self.SUBS)]
            rel = os.path.join(sub, f"doc{n}.pdf")
            self.put(rel, read(PDF))
        # The documents the signing library refuses; in the detached and
        # time-stamp modes they are signed like any other file.
        self.put("bad/encrypted.pdf", read(ENCRYPTED))
        self.put("bad/text.pdf", TEXT)
        self.dirs = {k: f"{t}/{k}" for k in ("in", "out", "error", "backup", "log")}

    def extra_snippet(self):
        """Configuration of a subclass, after the scanner's own."""
        return ""

    def put(self, rel, data):
        path = os.path.join(self.env["ZK_T"], "in", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.docs[rel] = data

    def station_args(self):
        t = self.env["ZK_T"]
        extra = {}
        if self.options.get("fs_fail") and self.starts > 0:
            extra = {"LD_PRELOAD": self.env["ZK_PRELOAD"], "ZV_FS_INJECT": "fail:" + self.options["fs_fail"]}
        ids = ["Scan"] if self.options.get("stations", 1) == 1 else ["Scan", "Scan2"]
        return [(i.lower(), [zvtool(), "station", "--config", f"{t}/config.xml", "--readers", f"{t}/readers.xml",
                             "--id", i], extra) for i in ids]

    def start(self, station, inject=None):
        super().start(station, inject)
        self.starts += 1

    def victims(self, names, session_open):
        # With two stations only the one whose session runs does any work:
        # the other was turned away at its start (and a kill at a launch
        # still meets either).
        if len(names) == 1:
            return names
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            running = [n for n in names if self.stations[n].index(session_open) >= 0]
            if running:
                return running
            time.sleep(0.05)
        return names

    def left(self):
        return sum(1 for rel in self.docs if os.path.lexists(os.path.join(self.dirs["in"], rel)))

    def done(self):
        return self.left() == 0

    def progress(self):
        return f"{self.left()} of {len(self.docs)} documents in the input folder"

    def judge(self):
        failures = []
        events = error_events(self.dirs["log"])
        known = set()
        sidecar = {"pdf": [], "detached": [".p7s"], "timestamp": [".tsr"]}[self.options.get("mode", "pdf")]
        for rel, data in sorted(self.docs.items()):
            src = os.path.join(self.dirs["in"], rel)
            out = os.path.join(self.dirs["out"], rel)
            err = os.path.join(self.dirs["error"], rel)
            known.update([out, err] + [out + s for s in sidecar])
            state = f"in={os.path.lexists(src)} out={os.path.lexists(out)} error={os.path.lexists(err)}"
            if os.path.lexists(src):
                failures.append(f"{rel}: still in the input folder ({state})")
            if os.path.exists(out) and os.path.exists(err):
                failures.append(f"{rel}: in the output and in the error folder ({state})")
            elif os.path.exists(out):
                if sidecar and read(out) != data:
                    failures.append(f"{rel}: the output beside its signature is not the original ({state})")
                why = self.verdict(out, self.env)
                if why:
                    failures.append(f"{rel}: output {out}: {why}")
            elif os.path.exists(err):
                if read(err) != data:
                    failures.append(f"{rel}: the error folder's copy is not the original ({len(read(err))} bytes)")
                if not named_by(events, src) and not named_by(events, err):
                    failures.append(f"{rel}: in the error folder without an error event naming it")
            elif not os.path.lexists(src):
                failures.append(f"{rel}: MISSING: neither in the output nor in the error folder ({state})")
        for folder in ("in", "out", "error"):
            for path in files_below(self.dirs[folder], self.met):
                if path not in known and not path.startswith(self.dirs["in"] + "/"):
                    failures.append(f"unexpected file {path}")
                elif WORKING.search(path):
                    failures.append(f"working file left: {path}")
        if self.options.get("stations", 1) > 1:
            refused = logged_events(self.dirs["log"], message_pattern(11055))
            if not any(file == self.dirs["in"] for file in refused):
                failures.append(f"no station was refused the input folder with 11055 naming it: {sorted(refused)}")
            else:
                print(f"   {self.name}: the input folder refused {refused[self.dirs['in']]} times (11055)", flush=True)
        if self.options.get("fs_fail"):
            rejected = [rel for rel in self.docs if not rel.startswith("bad/")
                        and os.path.exists(os.path.join(self.dirs["error"], rel))]
            if not rejected:
                failures.append("no document met the failing output folder: the injection did not take effect")
            else:
                print(f"   {self.name}: {len(rejected)} documents could not be placed and went to the error "
                      f"folder, {sum(1 for rel in self.docs if os.path.exists(os.path.join(self.dirs['out'], rel)))}"
                      f" were signed into the output folder", flush=True)
        return failures


class CaseSkipped(Exception):
    """A case that cannot run here (a missing facility), with the reason."""


class ScannerPlacedKillCase(ScannerCase):
    """The scanner killed inside the move of a refused document into the
    error folder, each kill placed by the file-system fault library and
    checked after it. With elsewhere=True the error folder lies on another
    file system (a tmpfs, /dev/shm), where the move is a copy and the
    removal of the source: at="unlink" kills at that removal, after the copy
    got the document's name; at="name" where the committed copy, its record
    beside it, is to get that name. With elsewhere=False (one file system)
    at="unlink" kills between the document's new name in the error folder
    and the removal of its old one. The restart must finish the move,
    leaving exactly one file per refused document in the error folder (never
    x.pdf beside x-1.pdf) and nothing hidden."""

    def setup(self, docs, delay_ms):
        self.elsewhere = self.options.get("elsewhere", True)
        self.shm = None
        if self.elsewhere:
            shm = "/dev/shm"
            if not os.path.isdir(shm):
                raise CaseSkipped("/dev/shm is missing: no second file system for the error folder")
            tmp = os.environ.get("ZV_TEST_TMP", "/tmp")
            if os.stat(shm).st_dev == os.stat(tmp).st_dev:
                raise CaseSkipped(f"/dev/shm and {tmp} are one file system")
            self.shm = tempfile.mkdtemp(prefix=f"zv-kill-{self.name}-", dir=shm)
        super().setup(docs, delay_ms)
        if self.shm:
            self.dirs["error"] = self.shm
        # Refused documents enough for every kill of the budgets (five in
        # CI on 20 documents, thirty on 200), one more for the end.
        self.refused = [f"bad/refused{n}.pdf" for n in range(1, max(6, docs // 4) + 1)]
        for rel in self.refused:
            self.put(rel, TEXT)
        self.planned = 0
        self.windows = []

    def extra_snippet(self):
        error = f'set_value "$T/config.xml" filestoreengine error "{self.shm}"\n' if self.shm else ""
        return error + 'export ZK_PRELOAD="$(fs_inject_preload)"\n'

    def station_args(self):
        [(name, args, extra)] = super().station_args()
        if self.planned < getattr(self, "budget", 0):
            # The first start counts the removals below in/bad from its
            # beginning; a restart first finishes the move its predecessor
            # was killed in (one removal), then comes to the next refusal.
            # Killed at the copy's naming, a restart names it first.
            k = 1 if self.planned == 0 else 2
            rule = (f"kill:link:{k}:{self.dirs['error']}/bad/" if self.options.get("at") == "name"
                    else f"kill:unlink:{k}:{self.dirs['in']}/bad/")
            extra = dict(extra, LD_PRELOAD=self.env["ZK_PRELOAD"], ZV_FS_INJECT=rule)
        return [(name, args, extra)]

    def in_window(self, rel, moving):
        """Whether the kill left REL inside its move: across file systems a
        record ".zv-handoff-DEV-INO" names its source by device and inode,
        and the document's own name in the error folder is there
        (at="unlink") or not yet (at="name"); on one file system the error
        folder holds the source's very file under its name."""
        src = os.path.join(self.dirs["in"], rel)
        err = os.path.join(self.dirs["error"], rel)
        if not rel.startswith("bad/") or not os.path.lexists(src):
            return False
        st = os.lstat(src)
        if not self.elsewhere:
            return os.path.lexists(err) and os.path.samestat(st, os.lstat(err))
        return (st.st_dev, st.st_ino) in moving and os.path.lexists(err) == (self.options.get("at") != "name")

    def kill(self, station):
        proc = self.stations[station].proc
        self.planned += 1
        deadline = time.monotonic() + 300
        while proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if proc.poll() is None:
            self.failures.append(f"kill {self.planned}: the station did not reach the planned kill "
                                 f"(more kills than refused documents? {len(self.refused)})")
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            return
        if proc.returncode != -signal.SIGKILL:
            self.failures.append(f"kill {self.planned}: the station ended with {proc.returncode}, "
                                 f"not by the planned kill: {self.stations[station].output()[-2000:]}")
        bad = os.path.join(self.dirs["error"], "bad")
        hidden = sorted(f for f in os.listdir(bad) if f.startswith(".zv-handoff-")) if os.path.isdir(bad) else []
        moving = {tuple(int(x) for x in f[len(".zv-handoff-"):].split("-")) for f in hidden
                  if f.count("-") == 3 and not f.endswith(".copy")}
        window = [rel for rel in self.docs if self.in_window(rel, moving)]
        if len(window) != 1:
            self.failures.append(f"kill {self.planned}: not in the planned window of a move into the error folder "
                                 f"(documents: {window}; hidden files: {hidden})")
        else:
            self.windows.append(window[0])
            where = ("with its copy unnamed in the error folder" if self.options.get("at") == "name"
                     else "and in the error folder")
            print(f"   {self.name}: kill {self.planned} left {window[0]} in the input {where}", flush=True)

    def judge(self):
        failures = super().judge()
        for rel in self.windows:
            err = os.path.join(self.dirs["error"], rel)
            stem, ext = os.path.splitext(err)
            if not os.path.exists(err) or os.path.lexists(f"{stem}-1{ext}"):
                failures.append(f"{rel}: killed inside its move, not exactly one file in the error folder")
        if not failures:
            print(f"   {self.name}: {len(self.windows)} documents killed inside their move into the error folder, "
                  f"each once in the error folder after the restart", flush=True)
        return failures

    def cleanup(self):
        super().cleanup()
        if self.shm and not self.failures:
            shutil.rmtree(self.shm, ignore_errors=True)

class SpoolCase(Case):
    """The spool engines: the ZvPro node (kind "zvpro": tasks at 1, final 3
    or 4) or the web service connector (kind "soap": tasks at 2, final 6 or
    7), on SQLite or PostgreSQL, with one station per engine row, or
    (option "per_row", web service connector only) several stations of
    their own instance ids serving each row, which claim its tasks against
    each other. Each spool file is signed once in place, or byte-identical
    with the failure status and an error event naming it."""

    lead = 2.0

    def setup(self, docs, delay_ms):
        kind, db, nodes = self.options["kind"], self.options["db"], self.options.get("nodes", [7])
        per_node = max(1, docs // len(nodes))
        snippet = f"""export ZK_DELAY_MS={delay_ms}
. "{HERE}/station_lib.sh"
. "{HERE}/zvpro_lib.sh"
"""
        if kind == "zvpro":
            rows = ", ".join(f"({n}, 1, 'node{n}', '', 0)" for n in nodes)
            snippet += f"""zvpro_setup {db}
q "INSERT INTO sites (id, name) VALUES (1, 'Site'); INSERT INTO queues (id, name, comment) VALUES (1, 'Q', '');
   INSERT INTO engines (id, siteid, name, comment, statusid) VALUES {rows}" >/dev/null
"""
            for i, n in enumerate(nodes):
                first = i * per_node + 1
                snippet += f"""node_config "$T/node{n}.xml" {n}
add_tasks {first} {first + per_node - 1} {n} 1 "$S/n{n}"
"""
        else:
            rows = ", ".join(f"({n}, 'e{n}', '$S/e{n}', 0)" for n in nodes)
            snippet += f""". "{HERE}/soap_lib.sh"
soap_setup {db}
q "INSERT INTO engines (id, name, spooldir, statusid) VALUES {rows}" >/dev/null
"""
            for i, n in enumerate(nodes):
                first = i * per_node + 1
                snippet += f"""soap_config "$T/node{n}.xml" {n}
add_soap_tasks {first} {first + per_node - 1} {n} "$S/e{n}"
"""
        snippet += INJECT + UNATTENDED
        for n in nodes:
            snippet += f'unattended "$T/node{n}.xml"\n'
        snippet += 'export ZK_PGDIR="${pgdir:-}" ZK_S="$S" ZK_KIND="$kind" ZK_DB="${db:-}"\n'
        self.env = prepare(self.name, snippet)
        self.kind, self.nodes = kind, nodes
        self.final = (3, 4) if kind == "zvpro" else (6, 7)
        self.log = f"{self.env['ZK_T']}/log"
        # Two documents of the first engine the library refuses.
        folder = f"{self.env['ZK_S']}/{'n' if kind == 'zvpro' else 'e'}{nodes[0]}"
        shutil.copy(ENCRYPTED, f"{folder}/doc1.pdf")
        with open(f"{folder}/doc2.pdf", "wb") as f:
            f.write(TEXT)
        self.tasks = {}
        for task_id, path in self.rows("SELECT id, " + ("filename" if kind == "zvpro" else
                                                       "localfilename || '|' || engineid") + " FROM tasks"):
            if kind != "zvpro":
                local, engine = path.split("|")
                path = f"{self.env['ZK_S']}/e{engine}/{local}"
            self.tasks[int(task_id)] = (path, read(path))

    def q(self, sql):
        return run(["bash", "-c", f'. "{HERE}/lib.sh"; T="$ZK_T"; . "{HERE}/zvpro_lib.sh"; '
                    'kind=$ZK_KIND; db=$ZK_DB; pgdir=$ZK_PGDIR; q "$1"', "q", sql], env=self.env)

    def rows(self, sql):
        done = self.q(sql)
        if done.returncode != 0:
            raise RuntimeError(f"{sql}: {done.stdout}")
        return [line.split("|", 1) for line in done.stdout.splitlines() if line]

    def station_args(self):
        t = self.env["ZK_T"]
        names = [(n, f"node{n}" + (f"_{k}" if k else "")) for n in self.nodes
                 for k in range(self.options.get("per_row", 1))]
        return [(name, [zvtool(), "station", "--config", f"{t}/node{n}.xml", "--readers", f"{t}/readers.xml",
                        "--id", name], {}) for n, name in names]

    def statuses(self):
        try:
            return {int(i): int(s) for i, s in self.rows("SELECT id, statusid FROM tasks")}
        except (RuntimeError, ValueError):
            return {}

    def done(self):
        statuses = self.statuses()
        return len(statuses) == len(self.tasks) and all(s in self.final for s in statuses.values())

    def progress(self):
        statuses = self.statuses()
        counts = {}
        for s in statuses.values():
            counts[s] = counts.get(s, 0) + 1
        return "tasks by status: " + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items()))

    def judge(self):
        failures = []
        events = error_events(self.log)
        statuses = self.statuses()
        signed, refused = self.final
        for task_id, (path, data) in sorted(self.tasks.items()):
            status = statuses.get(task_id)
            if not os.path.exists(path):
                failures.append(f"task {task_id} ({path}): MISSING spool file, status {status}")
                continue
            now = read(path)
            if status == signed:
                why = pdf_verdict(path)
                if why:
                    failures.append(f"task {task_id} ({path}): status {status}, {why}")
            elif status == refused:
                if now != data:
                    failures.append(f"task {task_id} ({path}): status {status} but the file changed "
                                    f"({len(data)} -> {len(now)} bytes, {pdf_verdict(path) or 'signed'})")
                if not named_by(events, path):
                    failures.append(f"task {task_id} ({path}): status {status} without an error event naming it")
            else:
                failures.append(f"task {task_id} ({path}): not in a final status: {status}")
        for path in files_below(self.env["ZK_S"], self.met):
            if WORKING.search(path) or path not in {p for p, _ in self.tasks.values()}:
                failures.append(f"unexpected file in the spool folder: {path}")
        return failures


class NetworkCase(Case):
    """The network connector, driven through the remote console by a client
    that asks for each file once and again only for a file that got no
    answer and is still unsigned. Each file ends signed once in place, or
    byte-identical with a failure answer and an error event naming it."""

    def setup(self, docs, delay_ms):
        snippet = f"""export ZK_DELAY_MS={delay_ms}
. "{HERE}/station_lib.sh"
. "{HERE}/network_lib.sh"
make_pki
use_pki_store
network_config "$T/config.xml"
{INJECT}{UNATTENDED}
unattended "$T/config.xml"
set_value "$T/config.xml" networkengine backupdoc false
"""
        self.env = prepare(self.name, snippet)
        t = self.env["ZK_T"]
        self.input = f"{t}/in"
        self.files = {}
        for n in range(1, docs + 1):
            self.put(f"doc{n}.pdf", read(PDF))
        self.put("encrypted.pdf", read(ENCRYPTED))
        self.put("text.pdf", TEXT)
        self.port = free_port()
        self.answers = {}
        self.asked = {}
        self.finished = threading.Event()
        self.stopping = threading.Event()

    def put(self, name, data):
        with open(f"{self.input}/{name}", "wb") as f:
            f.write(data)
        self.files[name] = data

    def station_args(self):
        t = self.env["ZK_T"]
        return [("net", [zvtool(), "station", "--config", f"{t}/config.xml", "--readers", f"{t}/readers.xml",
                         "--id", "Net1", "--console-port", str(self.port)],
                 {"ZORVALIS_CONSOLE_PASSWORD": self.env["ZV_CONSOLE_PASSWORD"]})]

    def unsigned(self, name):
        return read(f"{self.input}/{name}") == self.files[name]

    def client(self):
        pending = sorted(self.files)
        while pending and not self.stopping.is_set():
            try:
                with ConsoleClient(self.port, connect_timeout=5, timeout=120) as c:
                    c.welcome()
                    c.command("LOGON administrator")
                    if not c.command("PASSWD " + self.env["ZV_CONSOLE_PASSWORD"]).startswith(b"100"):
                        time.sleep(0.2)
                        continue
                    while pending and not self.stopping.is_set():
                        name = pending[0]
                        if not self.unsigned(name):
                            # Signed by a request whose answer a kill took away.
                            self.answers.setdefault(name, "no answer, signed")
                            pending.pop(0)
                            continue
                        self.asked[name] = self.asked.get(name, 0) + 1
                        reply = c.command("SIGN " + name).decode("latin-1")
                        code = reply[:3]
                        if code == "100" or code == "200":
                            self.answers[name] = reply
                            pending.pop(0)
                        else:
                            # Outside a running session (a restart still
                            # starting): asked again.
                            time.sleep(0.2)
            except (OSError, EOFError, TimeoutError):
                time.sleep(0.2)
        self.finished.set()

    def start_driver(self):
        self.thread = threading.Thread(target=self.client, daemon=True)
        self.thread.start()

    def stop_driver(self):
        self.stopping.set()
        self.thread.join(150)

    def done(self):
        return self.finished.is_set()

    def progress(self):
        return f"{len(self.answers)} of {len(self.files)} files answered"

    def judge(self):
        failures = []
        events = error_events(f"{self.env['ZK_T']}/log")
        for name, data in sorted(self.files.items()):
            path = f"{self.input}/{name}"
            answer = self.answers.get(name)
            if not os.path.exists(path):
                failures.append(f"{name}: MISSING from the input folder")
                continue
            if answer is None:
                failures.append(f"{name}: never answered (asked {self.asked.get(name, 0)} times)")
            elif read(path) == data:
                if not answer.startswith("200"):
                    failures.append(f"{name}: unsigned, answer {answer!r}")
                if not named_by(events, path):
                    failures.append(f"{name}: unsigned without an error event naming it")
            else:
                why = pdf_verdict(path)
                if why:
                    failures.append(f"{name}: {why} (asked {self.asked.get(name, 0)} times, answer {answer!r})")
                if answer.startswith("200"):
                    failures.append(f"{name}: changed although the answer was a failure: {answer!r}")
        for path in files_below(self.input, self.met):
            if os.path.basename(path) not in self.files:
                failures.append(f"unexpected file in the input folder: {path}")
        return failures


class BatchCase(Case):
    """A batch connector: index or release files naming batches of
    documents. The set-up snippet (the connector's own station helpers)
    writes the configuration $T/config.xml and the index files; the folders
    are named in the case's options: docs (input), out, error, and the
    index folders that must end empty (index_in) or hold every index or
    spool file (index_done). Where index files and batch folders share one
    folder, the option documents (a pattern of the relative path) tells the
    documents apart, and place (relative path -> relative path in the
    output and error folders) says where a document goes when the
    connector does not mirror the input folder.

    Every connector runs under error strategy 0 (a batch is rejected
    whole), so besides each document's place the judge checks each batch:
    the option batch (a pattern whose first group names the batch of a
    document's relative path; others are batches of their own) groups the
    documents, and a batch must end all signed in the output folder or all
    originals in the error folder. The option script lists the rules of
    the deterministic kills played first (Case.script); mixed (a snippet)
    adds batches of good documents ending in one the library refuses."""

    lead = 1.0

    def setup(self, docs, delay_ms):
        opts = self.options
        per = opts.get("per_batch", 10)
        batches = max(1, docs // per)
        self.per, self.batches = per, batches
        snippet = f"""export ZK_DELAY_MS={delay_ms} ZK_BATCHES={batches} ZK_PER={per}
{INJECT}{UNATTENDED}
{opts["snippet"]}
{opts.get("mixed", "")}
unattended "$T/config.xml"
"""
        self.env = prepare(self.name, snippet)
        t = self.env["ZK_T"]
        self.dirs = {k: f"{t}/{v}" for k, v in opts["dirs"].items()}
        self.is_document = re.compile(opts.get("documents", ".*"))
        self.place = opts.get("place", lambda rel: rel)
        self.docs = {}
        for path in self.documents():
            self.docs[os.path.relpath(path, self.dirs["docs"])] = read(path)
        self.index_files = self.indexes()

    def documents(self):
        return [p for p in files_below(self.dirs["docs"])
                if self.is_document.fullmatch(os.path.relpath(p, self.dirs["docs"]))]

    def indexes(self):
        return [p for p in files_below(self.dirs["index_in"]) if self.dirs["index_in"] != self.dirs["docs"]
                or not self.is_document.fullmatch(os.path.relpath(p, self.dirs["docs"]))]

    def station_args(self):
        t = self.env["ZK_T"]
        return [("batch", [zvtool(), "station", "--config", f"{t}/config.xml", "--readers", f"{t}/readers.xml",
                           "--id", "Batch"], {})]

    def script(self):
        make = self.options.get("script")
        return [("batch", rule) for rule in make(self.per, self.batches)] if make else []

    def batch_of(self, rel):
        m = re.fullmatch(self.options.get("batch", "(?!)"), rel)
        return m.group(1) if m else rel

    def split_batches(self):
        """Failures: the batches whose documents did not all end in one
        place (all signed in the output or all originals in the error
        folder)."""
        places = {}
        for rel in self.docs:
            out = os.path.exists(os.path.join(self.dirs["out"], self.place(rel)))
            err = os.path.exists(os.path.join(self.dirs["error"], self.place(rel)))
            place = "output" if out and not err else "error" if err and not out else "nowhere or both"
            places.setdefault(self.batch_of(rel), {}).setdefault(place, []).append(rel)
        return [f"batch {batch} split: " + "; ".join(f"{place}: {' '.join(sorted(rels))}"
                                                     for place, rels in sorted(where.items()))
                for batch, where in sorted(places.items()) if len(where) > 1]

    def done(self):
        return not (self.indexes() or self.documents() or
                    any(files_below(self.dirs[k]) for k in self.options.get("spool", [])))

    def progress(self):
        return f"{len(self.documents())} documents and {len(self.indexes())} index files waiting"

    def judge(self):
        failures = []
        events = error_events(f"{self.env['ZK_T']}/log")
        # A rejected batch's documents are explained by the error event of
        # the one that failed.
        named = {self.batch_of(rel) for rel in self.docs
                 if named_by(events, os.path.join(self.dirs["docs"], rel)) or
                 named_by(events, os.path.join(self.dirs["error"], self.place(rel)))}
        known = set()
        for rel, data in sorted(self.docs.items()):
            src = os.path.join(self.dirs["docs"], rel)
            out = os.path.join(self.dirs["out"], self.place(rel))
            err = os.path.join(self.dirs["error"], self.place(rel))
            known.update([out, err])
            state = f"docs={os.path.lexists(src)} out={os.path.lexists(out)} error={os.path.lexists(err)}"
            if os.path.lexists(src):
                failures.append(f"{rel}: still in the document input folder ({state})")
            if os.path.exists(out) and os.path.exists(err):
                failures.append(f"{rel}: in the output and in the error folder ({state})")
            elif os.path.exists(out):
                why = pdf_verdict(out)
                if why:
                    failures.append(f"{rel}: output {out}: {why}")
            elif os.path.exists(err):
                if read(err) != data:
                    failures.append(f"{rel}: the error folder's copy is not the original")
                if self.batch_of(rel) not in named:
                    failures.append(f"{rel}: in the error folder without an error event naming it")
            elif not os.path.lexists(src):
                failures.append(f"{rel}: MISSING: neither in the output nor in the error folder ({state})")
        index_dirs = {self.dirs[k] for k in self.options["index_done"]}
        for folder in ("out", "error"):
            for path in files_below(self.dirs[folder], self.met):
                # An index folder may be the output or error folder itself.
                index_file = self.dirs[folder] in index_dirs and \
                    not self.is_document.fullmatch(os.path.relpath(path, self.dirs[folder]))
                if path not in known and not index_file:
                    failures.append(f"unexpected file {path}")
        for path in self.indexes() + sum((files_below(self.dirs[k]) for k in self.options.get("spool", [])), []):
            failures.append(f"index or spool file left: {path}")
        placed = sum(len([p for p in files_below(self.dirs[k]) if p not in known])
                     for k in self.options["index_done"])
        if placed < len(self.index_files):
            failures.append(f"{placed} index or spool files in the output and error folders "
                            f"for {len(self.index_files)} index files")
        for path in files_below(self.env["ZK_T"]):
            if WORKING.search(path):
                failures.append(f"working file left: {path}")
        failures.extend(self.split_batches())
        return failures


# The text index connector's corpus: per index file one batch of ZK_PER
# documents, and one batch of the two documents the library refuses
# (station_kofax_lib.sh's kofax_config and index_line).
KOFAX = f""". "{HERE}/station_kofax_lib.sh"
kofax_config "$T/config.xml"
pdf=$src/fuzz/seeds/pdf/one-page.pdf
for ((b = 1; b <= ZK_BATCHES; b++)); do
  : >"$T/stage.txt"
  for ((d = 1; d <= ZK_PER; d++)); do
    cp "$pdf" "$T/docs/b$b-d$d.pdf"
    printf '%s\\r\\n' "$(index_line Inv "$b$d" 14:03 "Batch$b" "$ZK_PER" "$T/docs/b$b-d$d.pdf")" >>"$T/stage.txt"
  done
  mv "$T/stage.txt" "$T/idx/index$b.txt"
done
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/docs/bad-enc.pdf"
printf 'not a PDF at all\\n' >"$T/docs/bad-text.pdf"
{{ printf '%s\\r\\n' "$(index_line Inv 91 14:04 BatchBad 1 "$T/docs/bad-enc.pdf")"
   printf '%s\\r\\n' "$(index_line Inv 92 14:05 BatchBad2 1 "$T/docs/bad-text.pdf")"; }} >"$T/idx/bad.txt"
"""

# The Kodak Capture Pro connector's corpus: index files beside their batch
# folders in one input folder, per index file a batch of ZK_PER documents,
# and two batches of one document each that the library refuses
# (station_kodak_lib.sh's kodak_config, kodak_batch and kodak_index). The
# outputs go to a folder of the batch's name, the index file beside it.
KODAK = f""". "{HERE}/station_kodak_lib.sh"
kodak_config "$T/config.xml"
for ((b = 1; b <= ZK_BATCHES; b++)); do
  files=()
  for ((d = 1; d <= ZK_PER; d++)); do files+=("d$d.pdf"); done
  kodak_batch "$T/in/B$b" "${{files[@]}}"
  kodak_index "$T/in/b$b.xml" "B$b" "$T/in/B$b"
done
mkdir -p "$T/in/BadEnc" "$T/in/BadText"
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/in/BadEnc/enc.pdf"
printf 'not a PDF at all\\n' >"$T/in/BadText/text.pdf"
kodak_index "$T/in/badenc.xml" BadEnc "$T/in/BadEnc"
kodak_index "$T/in/badtext.xml" BadText "$T/in/BadText"
"""

# The Capture XML connector's corpus: per release file a batch of ZK_PER
# documents named by their DOCID, and two release files of one document
# each that the library refuses (station_capturexml_lib.sh's cxml_config,
# release_xml, doc_node and pdf_docs).
CAPTUREXML = f""". "{HERE}/station_capturexml_lib.sh"
cxml_config "$T/config.xml"
for ((b = 1; b <= ZK_BATCHES; b++)); do
  nodes=""
  for ((d = 1; d <= ZK_PER; d++)); do
    pdf_docs "b$b-d$d"
    nodes+=$(doc_node "b$b-d$d" Inv)
  done
  release_xml "ID=\\"B$b\\"" "$nodes" >"$T/stage.xml"
  mv "$T/stage.xml" "$T/idx/release$b.xml"
done
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/docs/bad-enc.pdf"
printf 'not a PDF at all\\n' >"$T/docs/bad-text.pdf"
release_xml 'ID="BadEnc"' "$(doc_node bad-enc Inv)" >"$T/idx/badenc.xml"
release_xml 'ID="BadText"' "$(doc_node bad-text Inv)" >"$T/idx/badtext.xml"
"""

# Batches of good documents that end in one the library refuses, each
# first in its folder's order, so that the scripted kills meet them first:
# one for the text index connector (index file amix.txt, documents
# mix-d1.pdf ...), the Capture XML connector (amix.xml) and the Kodak
# connector (amix.xml naming the folder Mix).
KOFAX_MIXED = """: >"$T/stage.txt"
for ((d = 1; d <= ZK_PER; d++)); do
  if ((d < ZK_PER)); then cp "$pdf" "$T/docs/mix-d$d.pdf"; else cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/docs/mix-d$d.pdf"; fi
  printf '%s\\r\\n' "$(index_line Inv "9$d" 14:06 Mix "$ZK_PER" "$T/docs/mix-d$d.pdf")" >>"$T/stage.txt"
done
mv "$T/stage.txt" "$T/idx/amix.txt"
"""
CAPTUREXML_MIXED = """nodes=""
for ((d = 1; d <= ZK_PER; d++)); do
  if ((d < ZK_PER)); then pdf_docs "mix-d$d"; else cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/docs/mix-d$d.pdf"; fi
  nodes+=$(doc_node "mix-d$d" Inv)
done
release_xml 'ID="Mix"' "$nodes" >"$T/stage.xml"
mv "$T/stage.xml" "$T/idx/amix.xml"
"""
KODAK_MIXED = """files=()
for ((d = 1; d < ZK_PER; d++)); do files+=("d$d.pdf"); done
kodak_batch "$T/in/Mix" "${files[@]}"
cp "$src/fuzz/seeds/pdf/encrypted-locked.pdf" "$T/in/Mix/d$ZK_PER.pdf"
kodak_index "$T/in/amix.xml" Mix "$T/in/Mix"
"""


def batch_script(output, sources, batch_sources, index):
    """The scripted kills of a batch connector's "_batches" case, each start
    counting anew and first finishing what the kill before interrupted:
    in the signing of the mixed batch after two of its documents were
    placed in the output (rename 3 of a path containing OUTPUT: the rerun
    must reject it and remove what the killed run placed); in that reject,
    between the second document's arrival in the error folder and the
    removal of its source (unlink 2 of a path containing SOURCES); then a
    table across the stores that follow: the K-th removal (or reject's
    move) of a source of the other batches (unlink K of a path containing
    BATCH_SOURCES) for K = 1 .. PER, so that each start kills one removal
    further into the store it finishes; then at the move of an index
    file once a store is finished (rename 1 of a path containing INDEX);
    and last at the removal of a batch record, after its index file left
    (unlink 1 of a path containing ".zv-batch": the next start must settle
    a record whose index file it does not find).
    Returns the rules for a case of PER documents a batch."""
    def script(per, _batches):
        return ([f"kill:rename:3:{output}", f"kill:unlink:2:{sources}"] +
                [f"kill:unlink:{k}:{batch_sources}" for k in range(1, per + 1)] +
                [f"kill:rename:1:{index}", "kill:unlink:1:.zv-batch"])
    return script


# The table. A later connector on the batch pipeline is one BatchCase row:
# its station helpers' configuration and index writer as the snippet, and
# its folders.
CASES = [
    ScannerCase("scanner"),
    ScannerCase("scanner_detached", mode="detached"),
    ScannerCase("scanner_timestamp", mode="timestamp", scale=3),
    ScannerCase("scanner_two_stations", stations=2),
    ScannerCase("scanner_output_fails", fs_fail="rename:.processing", most=20),
    ScannerPlacedKillCase("scanner_error_elsewhere", at="unlink"),
    ScannerPlacedKillCase("scanner_error_elsewhere_unnamed", at="name"),
    ScannerPlacedKillCase("scanner_error_killed_move", at="unlink", elsewhere=False),
    SpoolCase("zvpro_sqlite", kind="zvpro", db="sqlite"),
    SpoolCase("zvpro_postgres_two_nodes", kind="zvpro", db="postgres", nodes=[7, 8]),
    SpoolCase("soap_sqlite", kind="soap", db="sqlite"),
    SpoolCase("soap_postgres_two_stations", kind="soap", db="postgres", per_row=2),
    NetworkCase("network"),
    BatchCase("kofax", snippet=KOFAX, per_batch=5,
              dirs={"docs": "docs", "out": "docout", "error": "docerr", "index_in": "idx", "spool": "spool",
                    "idxout": "idxout", "idxerr": "idxerr"},
              spool=["spool"], index_done=["idxout", "idxerr"]),
    BatchCase("kodak", snippet=KODAK, per_batch=5, documents=r"[^/]+/.+",
              dirs={"docs": "in", "out": "out", "error": "err", "index_in": "in"},
              index_done=["out", "error"]),
    BatchCase("capturexml", snippet=CAPTUREXML, per_batch=5,
              dirs={"docs": "docs", "out": "docout", "error": "docerr", "index_in": "idx", "spool": "spool",
                    "idxout": "idxout", "idxerr": "idxerr"},
              spool=["spool"], index_done=["idxout", "idxerr"]),
    # The same connectors with batches rejected after a kill and kills
    # inside the store, scripted before the random ones.
    BatchCase("kofax_batches", snippet=KOFAX, mixed=KOFAX_MIXED, per_batch=5, batch=r"(b\d+|mix)-d\d+\.pdf",
              script=batch_script("/docout/mix-", "/docs/mix-", "/docs/b", "/spool/Inv"),
              dirs={"docs": "docs", "out": "docout", "error": "docerr", "index_in": "idx", "spool": "spool",
                    "idxout": "idxout", "idxerr": "idxerr"},
              spool=["spool"], index_done=["idxout", "idxerr"]),
    BatchCase("kodak_batches", snippet=KODAK, mixed=KODAK_MIXED, per_batch=5, documents=r"[^/]+/.+",
              batch=r"([^/]+)/.+", script=batch_script("/out/Mix/", "/in/Mix/", "/in/B", "/in/b"),
              dirs={"docs": "in", "out": "out", "error": "err", "index_in": "in"},
              index_done=["out", "error"]),
    # Error strategy 1 (REJECT_DOCUMENT): the mixed batch is stored with
    # its refused document in the error folder; the same scripted kills,
    # judged document by document.
    BatchCase("kofax_per_document", snippet=KOFAX,
              mixed=KOFAX_MIXED + 'xml_set "$T/config.xml" ./kofax/behaviour/errorstrategy REJECT_DOCUMENT\n',
              per_batch=5, script=batch_script("/docout/mix-", "/docs/mix-", "/docs/b", "/spool/Inv"),
              dirs={"docs": "docs", "out": "docout", "error": "docerr", "index_in": "idx", "spool": "spool",
                    "idxout": "idxout", "idxerr": "idxerr"},
              spool=["spool"], index_done=["idxout", "idxerr"]),
    BatchCase("capturexml_batches", snippet=CAPTUREXML, mixed=CAPTUREXML_MIXED, per_batch=5,
              batch=r"(b\d+|mix)-d\d+\.pdf", script=batch_script("/docout/mix-", "/docs/mix-", "/docs/b", "/idx/release"),
              dirs={"docs": "docs", "out": "docout", "error": "docerr", "index_in": "idx", "spool": "spool",
                    "idxout": "idxout", "idxerr": "idxerr"},
              spool=["spool"], index_done=["idxout", "idxerr"]),
]


# --- the loop ------------------------------------------------------------------------------

def play_script(case, script, deadline):
    """Starts the station of each step under its rule and waits until the
    rule killed it. Returns the schedule's entries; a rule that never fires
    (the work ended first, or the count was never reached) is a failure,
    since the script no longer kills where it says."""
    schedule = []
    # What each rule counted, for the workspace of a failed run.
    log = os.path.join(case.env["ZK_T"], "fs-inject.log")
    for station, rule in script:
        with open(log, "a") as f:
            f.write(f"# {station} under {rule}\n")
        case.start(station, {"ZV_FS_INJECT": rule, "ZV_FS_INJECT_LOG": log})
        proc = case.stations[station].proc
        while proc.poll() is None and time.monotonic() < deadline and not case.done():
            time.sleep(0.05)
        if proc.poll() is None:
            case.failures.append(f"scripted kill {rule} never fired ({case.progress()})")
            case.kill(station)
            break
        if proc.returncode != -signal.SIGKILL:
            case.failures.append(f"station ended with {proc.returncode} under {rule}: "
                                 f"{case.stations[station].output()[-3000:]}")
            break
        schedule.append(f"{station}@{rule}")
        print(f"   {case.name}: scripted kill {len(schedule)} of {len(script)}: {rule} ({case.progress()})",
              flush=True)
    return schedule


def run_case(case, seed, kills, docs, delay_ms, limit, keep, mean_wait, fs_log=None):
    rng = random.Random(f"{seed}:{case.name}")
    # A case whose signatures the delay does not reach (the time stamps of
    # the loopback TSA) takes more documents, so that its work outlasts the
    # kills.
    docs = docs * case.options.get("scale", 1)
    print(f"== {case.name}: seed {seed}, up to {kills} kills, {docs} documents, delay {delay_ms} ms", flush=True)
    began = time.monotonic()
    case.budget = kills
    case.setup(docs, delay_ms)
    names = [n for n, _a, _e in case.station_args()]
    session_open = re.compile(r"event\t0\t2\t\t" + re.escape(run([zvtool(), "msg", "10305"]).stdout.strip()))
    try:
        deadline = time.monotonic() + limit
        # The log run: no kills, every unlink, rename and link logged.
        script = [] if fs_log else case.script()
        if fs_log:
            kills = 0
        schedule = play_script(case, script, deadline) if script else []
        killed = len(schedule)
        kills += killed
        for name in names:
            case.start(name, {"ZV_FS_INJECT": "kill:any:0", "ZV_FS_INJECT_LOG": fs_log} if fs_log else None)
        case.start_driver()
        while not case.failures and not case.done():
            if time.monotonic() > deadline:
                case.failures.append(f"time limit of {limit} s reached: {case.progress()}")
                break
            if killed < kills:
                # One kill in five lands in the start-up (journal settlement,
                # leftovers of the kill before); the others a random time
                # after the victim's session opened.
                in_start = rng.random() < 0.2
                wait = rng.uniform(0.05, 1.0) if in_start else case.lead + rng.uniform(0.1, 2 * mean_wait)
                victim = rng.choice(case.victims(names, session_open))
                if not in_start:
                    case.stations[victim].await_line(session_open, 120)
                end = time.monotonic() + wait
                while time.monotonic() < end and not case.done():
                    time.sleep(0.05)
                if case.done():
                    break
                case.kill(victim)
                killed += 1
                when = f"{wait:.2f} s {'after its launch' if in_start else 'into the session'}"
                schedule.append(f"{victim}@{'launch' if in_start else 'session'}+{wait:.2f}s")
                print(f"   {case.name}: kill {killed} of {victim} {when} ({case.progress()})", flush=True)
                case.start(victim)
            else:
                time.sleep(0.2)
            dead = [n for n in case.crashed()]
            if dead:
                case.failures.append("station ended by itself: " + ", ".join(
                    f"{n}: {case.stations[n].output()[-3000:]}" for n in dead))
                break
        case.stop_driver()
        case.quit_all()
        if not case.failures:
            case.failures.extend(case.judge())
        status = "FAIL" if case.failures else "ok"
        print(f"   {case.name} {status}: {killed} kills ({' '.join(schedule)}), {time.monotonic() - began:.0f} s", flush=True)
        for exception, count in case.met.items():
            print(f"   {case.name}: exception met {count} times: {exception}: {EXCEPTIONS[exception]}")
        for failure in case.failures[:50]:
            print(f"   {case.name} FAIL " + failure, flush=True)
        if len(case.failures) > 50:
            print(f"   {case.name}: ... and {len(case.failures) - 50} more", flush=True)
        if case.failures:
            print(f"   {case.name}: workspace {case.env['ZK_T']}; replay with --seed {seed} {case.name}", flush=True)
        return not case.failures, killed
    finally:
        for st in case.stations.values():
            if st.proc.poll() is None:
                st.proc.kill()
                st.proc.wait()
        case.cleanup()
        if not keep and not case.failures:
            shutil.rmtree(case.env["ZK_T"], ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, help="the seed of the kill schedule (default: a random one, printed)")
    ap.add_argument("--kills", type=int, default=30, help="kills per case (at most)")
    ap.add_argument("--docs", type=int, default=200, help="documents (tasks, files) per case")
    ap.add_argument("--delay-ms", type=int, default=150, help="wait of every signature")
    ap.add_argument("--mean-wait", type=float, default=1.5, help="mean seconds between restart and kill")
    ap.add_argument("--limit", type=float, default=900, help="seconds per case before it fails")
    ap.add_argument("--keep", action="store_true", help="keep the workspaces")
    ap.add_argument("--fs-log", metavar="FILE", help="no kills: log every unlink, rename and link of the stations "
                    "to FILE (fs_inject's ZV_FS_INJECT_LOG), to choose the K of scripted kills from")
    ap.add_argument("cases", nargs="*", help="case names (default: all)")
    args = ap.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 2**31)
    chosen = [c for c in CASES if not args.cases or c.name in args.cases]
    unknown = set(args.cases) - {c.name for c in CASES}
    if unknown:
        ap.error("no case " + ", ".join(sorted(unknown)) + "; cases: " + ", ".join(c.name for c in CASES))
    print(f"kill test: seed {seed}", flush=True)
    failed = []
    for case in chosen:
        try:
            ok, _killed = run_case(case, seed, args.kills, args.docs, args.delay_ms, args.limit, args.keep,
                                   args.mean_wait, os.path.abspath(args.fs_log) if args.fs_log else None)
        except CaseSkipped as why:
            print(f"   {case.name} SKIPPED: {why}", flush=True)
            continue
        if not ok:
            failed.append(case.name)
    if failed:
        print(f"kill test FAILED (seed {seed}): {', '.join(failed)}", flush=True)
        return 1
    print(f"kill test passed (seed {seed})", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
