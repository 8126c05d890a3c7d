"""The network connector against someone who can write its input folder
and puts a link to a private file outside it at a document's name after
the connector checked the document.

Run by station_swap_network_test.sh, which prepares the workspace (test
PKI, store, a configuration for the network connector with autostart,
backups and the console) and names it in the environment."""

import os
import random
import re
import shutil
import stat
import threading
import time

from console_client import ConsoleClient, free_port
from script_checks import check, run_tests
from station_process import StationProcess

ZVTOOL = os.environ["ZVTOOL"]
CFG = os.environ["ZV_NET_CFG"]
READERS = os.environ["ZV_NET_READERS"]
T = os.path.realpath(os.environ["ZV_NET_T"])
INJECT = os.environ["ZV_NET_INJECT"]
SRC = os.environ["ZV_NET_SRC"]
PASSWORD = os.environ["ZV_CONSOLE_PASSWORD"]
IN = f"{T}/in"
BACKUP = f"{T}/backup"
OUTSIDE = f"{T}/outside"
HOLD = f"{T}/hold"
PDF = f"{SRC}/fuzz/seeds/pdf/one-page.pdf"
MARKER = b"OUTSIDE-SECRET-" + os.urandom(8).hex().encode()
SECRET = f"{OUTSIDE}/secret.pdf"


class Station(StationProcess):
    def __init__(self, port, env=None, trace=None):
        args = [ZVTOOL, "station", "--config", CFG, "--readers", READERS, "--id", "Net1", "--console-port", str(port)]
        environment = dict(os.environ)
        environment["ZORVALIS_CONSOLE_PASSWORD"] = PASSWORD
        environment.update(env or {})
        if trace is not None:
            # The opens of the station under strace, where the leak checker
            # cannot run.
            args = ["strace", "-f", "-qq", "-y", "-e", "trace=open,openat,openat2", "-e", "signal=none", "-o",
                    trace] + args
            environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        super().__init__(args, environment)

    def await_running(self):
        self.send("status")
        return self.await_line("status\t1", 120)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fresh_folders():
    for folder in (IN, BACKUP, OUTSIDE, HOLD):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    with open(SECRET, "wb") as f:
        f.write(read(PDF) + b"%" + MARKER + b"\n")
    os.chmod(SECRET, 0o600)


def holds_secret(path):
    """The regular file at `path` (never followed) holds the outside file's
    bytes."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return False  # gone, or a link
    with os.fdopen(fd, "rb") as f:
        return stat.S_ISREG(os.fstat(f.fileno()).st_mode) and MARKER in f.read()


def leaked_anywhere():
    found = []
    for folder in (IN, BACKUP):
        for root, _, files in os.walk(folder):
            found += [f"{root}/{name}" for name in files if holds_secret(f"{root}/{name}")]
    return found


def put_link(name):
    """The link at IN/name in one rename, as an attacker would."""
    temporary = f"{IN}/.{name}.link"
    os.symlink(SECRET, temporary)
    os.replace(temporary, f"{IN}/{name}")


def put_document(name):
    temporary = f"{IN}/.{name}.doc"
    shutil.copy(PDF, temporary)
    os.replace(temporary, f"{IN}/{name}")


def logon(client):
    client.command("LOGON administrator")
    return client.command("PASSWD " + PASSWORD)


CALL = re.compile(r'^(?:\d+ +)?(open|openat|openat2)\((?:(-?\d+|AT_FDCWD)(?:<([^>]*)>)?, )?"((?:[^"\\]|\\.)*)"')


def opens_of(trace, path):
    """How many opens of `path` the trace holds, by its whole name or by its
    last name below a descriptor of its folder."""
    count = 0
    for line in open(trace, encoding="utf-8", errors="replace"):
        m = CALL.match(line)
        if m:
            at, arg = m.group(3), m.group(4)
            if (arg if arg.startswith("/") else os.path.normpath(os.path.join(at or ".", arg))) == path:
                count += 1
    return count


def await_file(path, seconds=120):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def test_link_swapped_in_while_held():
    """The signing call waits until the link is in place: the document is
    refused with 10165 naming it, its backup holds the checked bytes, and
    the outside file is neither read nor written."""
    fresh_folders()
    put_document("doc.pdf")
    secret = read(SECRET)
    port = free_port()
    trace = f"{T}/opens"
    st = Station(port, env={"ZV_SIGN_INJECT": f"hold:{HOLD}", "LD_LIBRARY_PATH": INJECT}, trace=trace)
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    with ConsoleClient(port, timeout=180) as c:
        c.welcome()
        logon(c)
        c.send("SIGN doc.pdf\r\n")
        check(await_file(f"{HOLD}/held-1"), "the signing call never came: " + st.output())
        put_link("doc.pdf")
        os.remove(f"{HOLD}/held-1")
        got = c.reply(180)
        check(got.startswith(b"200 \t ERROR\r\nSIGNING DOCUMENT doc.pdf IS FAILED"), f"SIGN doc.pdf: {got!r}")
        c.command("QUIT")
    # The reply can overtake the station's output of the events before it.
    refusal = re.compile("event\t3\t1\t" + re.escape(f"{IN}/doc.pdf") + "\t.*")
    check(st.await_line(refusal, 120), "no error event naming doc.pdf: " + st.output())
    check(st.quit() == 0, "station: " + st.output())
    check(os.path.islink(f"{IN}/doc.pdf"), "the link at doc.pdf was replaced or removed")
    check(read(SECRET) == secret, "the outside file was changed")
    check(read(f"{BACKUP}/doc.pdf") == read(PDF), "the backup is not the checked document")
    check(leaked_anywhere() == [], f"outside bytes in {leaked_anywhere()}")
    check(opens_of(trace, SECRET) == 0, "the station opened the outside file")
    check(opens_of(trace, f"{IN}/doc.pdf") == 1, f"doc.pdf opened {opens_of(trace, f'{IN}/doc.pdf')} times")


def test_requests_racing_a_link_swapper():
    """200 SIGN requests while another process keeps swapping a link and a
    document at the requested name: no signed file, backup or reply is
    ever made of the outside file."""
    fresh_folders()
    put_document("race.pdf")
    secret = read(SECRET)
    stop = threading.Event()
    seen = []

    def swapper():
        # The link stays a moment, the document up to about a signature's
        # time: a request finds either, and a swap comes at any moment of
        # a signing or not at all.
        chance = random.Random(57)
        while not stop.is_set():
            if holds_secret(f"{IN}/race.pdf"):
                seen.append("race.pdf")
            put_link("race.pdf")
            time.sleep(chance.uniform(0, 0.02))
            put_document("race.pdf")
            time.sleep(chance.uniform(0, 0.6))

    port = free_port()
    st = Station(port)
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    thread = threading.Thread(target=swapper, daemon=True)
    replies = {"signed": 0, "refused": 0}
    with ConsoleClient(port, timeout=180) as c:
        c.welcome()
        logon(c)
        thread.start()
        for _ in range(200):
            got = c.command("SIGN race.pdf", 180)
            replies["signed" if got.startswith(b"100 ") else "refused"] += 1
            if holds_secret(f"{IN}/race.pdf") or holds_secret(f"{BACKUP}/race.pdf"):
                seen.append("after a reply")
        stop.set()
        thread.join(30)
        c.command("QUIT")
    check(st.quit() == 0, "station: " + st.output())
    print(f"race: {replies['signed']} signed, {replies['refused']} refused, {len(seen)} outside signatures",
          flush=True)
    check(seen == [], f"outside signatures: {seen}")
    check(read(SECRET) == secret, "the outside file was changed")
    check(leaked_anywhere() == [], f"outside bytes in {leaked_anywhere()}")


if __name__ == "__main__":
    run_tests([test_link_swapped_in_while_held, test_requests_racing_a_link_swapper])
