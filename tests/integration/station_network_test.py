"""The network connector of zvtool station through the remote console.

Run by station_network_test.sh, which prepares the workspace (test PKI,
store, a configuration for the network connector with autostart, backups
and the console) and names it in the environment."""

import os
import re
import shutil
import socket
import subprocess
import threading
import time

from console_client import ConsoleClient, frame, free_port
from script_checks import check, fail, run_tests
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
SEEDS = f"{SRC}/fuzz/seeds/pdf"


def msg(number):
    return subprocess.run([ZVTOOL, "msg", str(number)], check=True, capture_output=True,
                          text=True).stdout.rstrip("\n")


def escaped(text):
    """A text as the station writes it on one line."""
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def valid_signatures(pdf):
    report = subprocess.run(["pdfsig", pdf], capture_output=True, text=True).stdout
    return report.count("Signature is Valid")


class Station(StationProcess):
    """zvtool station in the background: its output lines collected, its
    commands sent on standard input."""

    def __init__(self, port, cfg=CFG, env=None):
        args = [ZVTOOL, "station", "--config", cfg, "--readers", READERS, "--id", "Net1", "--console-port", str(port)]
        environment = dict(os.environ)
        environment["ZORVALIS_CONSOLE_PASSWORD"] = PASSWORD
        environment.update(env or {})
        super().__init__(args, environment)

    def await_line(self, wanted, timeout=120):
        return super().await_line(wanted, timeout)

    def await_running(self):
        """True once the autostart has run and the session is open: the
        station answers "status" after the start-up."""
        self.send("status")
        return self.await_line("status\t1")

    def has_event(self, severity, module, file, text):
        """The event has come (a console reply can overtake the station's
        output of the events raised before it)."""
        return self.await_line(f"event\t{severity}\t{module}\t{escaped(file)}\t{escaped(text)}", 30)

    def quit(self, timeout=120):
        return super().quit(timeout)

    def output(self):
        with self.changed:
            lines = [x for x in self.lines if x is not None]
        return "\n".join(lines[-60:]) + "\n" + self.err.decode("utf-8", "replace")[-3000:]


def logon(client):
    client.command("LOGON administrator")
    return client.command("PASSWD " + PASSWORD)


def signed(name):
    return frame(100, "SUCCESS", f"DOCUMENT {name} SUCCESFULLY SIGNED")


def refused(name, code, text):
    return frame(200, "ERROR", f"SIGNING DOCUMENT {name} IS FAILED\r\nERRORCODE {code}\r\n{text}")


def config(path, binary, backups=True):
    """A copy of the configuration with the mode for other files and the
    network connector's backups as given."""
    text = open(CFG, encoding="utf-8").read()
    text = re.sub(r"(<mapping>.*?<binary>)[^<]*(</binary>)", rf"\g<1>{binary}\g<2>", text, count=1, flags=re.S)
    text = re.sub(r"(<networkengine>.*?<backupdoc>)[^<]*(</backupdoc>)",
                  rf"\g<1>{'true' if backups else 'false'}\g<2>", text, count=1, flags=re.S)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def fresh_folders():
    for folder in (IN, BACKUP, OUTSIDE):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)


def test_signing_on_request():
    """The main road with backups, bad names, a locked file, refused and
    copied documents, pause and resume."""
    fresh_folders()
    os.makedirs(f"{IN}/sub")
    shutil.copy(f"{SEEDS}/one-page.pdf", f"{IN}/sub/a.pdf")
    shutil.copy(f"{SEEDS}/one-page.pdf", f"{OUTSIDE}/x.pdf")
    shutil.copy(f"{SEEDS}/one-page.pdf", f"{IN}/locked.pdf")
    shutil.copy(f"{SEEDS}/encrypted-locked.pdf", f"{IN}/enc.pdf")
    with open(f"{IN}/a.txt", "wb") as f:
        f.write(b"a text in copy mode\n")
    os.symlink(f"{OUTSIDE}/x.pdf", f"{IN}/link.pdf")
    os.symlink(OUTSIDE, f"{IN}/away")
    os.mkfifo(f"{IN}/pipe.pdf")
    original = read(f"{IN}/sub/a.pdf")
    outside = read(f"{OUTSIDE}/x.pdf")
    encrypted = read(f"{IN}/enc.pdf")
    text = read(f"{IN}/a.txt")

    port = free_port()
    st = Station(port, cfg=config(f"{T}/copy.xml", "COPY"))
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    with ConsoleClient(port, timeout=120) as c:
        c.welcome()
        check(logon(c) == frame(100, "SUCCESS", "USER administrator SUCCESSFULLY AUTHENTICATED."), "logon")
        check(c.command("APPMODE") == frame(100, "SUCCESS", "ENGINE " + msg(10220)), "not the network connector")

        got = c.command("SIGN sub/a.pdf")
        check(got == signed("sub/a.pdf"), f"SIGN sub/a.pdf: {got!r}\n{st.output()}")
        check(valid_signatures(f"{IN}/sub/a.pdf") == 1, "sub/a.pdf: pdfsig finds no valid signature")
        check(os.path.exists(f"{BACKUP}/sub/a.pdf") and read(f"{BACKUP}/sub/a.pdf") == original,
              "backup/sub/a.pdf does not hold the unsigned original")
        check(st.has_event(0, 8, f"{BACKUP}/sub", msg(10114)), "no 10114 for the new backup folder:\n" + st.output())
        check(st.has_event(0, 5, f"{IN}/sub/a.pdf", msg(10164)), "no 10164 for the backup:\n" + st.output())
        check(not os.path.exists(f"{IN}/sub/a.pdf.processing"), "a temporary file was left")

        # A second request signs again: two valid signatures.
        got = c.command("SIGN sub/a.pdf")
        check(got == signed("sub/a.pdf"), f"second SIGN sub/a.pdf: {got!r}")
        check(valid_signatures(f"{IN}/sub/a.pdf") == 2, "sub/a.pdf does not carry two valid signatures")

        missing = msg(10165)
        bad = [
            ("../x.pdf", "../x.pdf"),
            ("../outside/x.pdf", "../outside/x.pdf"),
            ("/etc/passwd", "/etc/passwd"),
            (f"{OUTSIDE}/x.pdf", f"{OUTSIDE}/x.pdf"),
            ("c:x", "c:x"),
            ("*.pdf", f"{IN}/*.pdf"),
            ("a\x01b.pdf", "a\x01b.pdf"),
            ("a\x1b[2Jb.pdf", "a\x1b[2Jb.pdf"),
            ("link.pdf", f"{IN}/link.pdf"),
            ("away/x.pdf", f"{IN}/away/x.pdf"),
            ("pipe.pdf", f"{IN}/pipe.pdf"),
        ]
        for name, event_file in bad:
            shown = name.replace("\x01", "\\x01").replace("\x1b", "\\x1b")
            # The FIFO above all is answered at once: an open that waited
            # for a writer would leave the client without a reply.
            got = c.command("SIGN " + name)
            check(got == refused(shown, -1, "FILE DOES NOT EXIST"), f"SIGN {name!r}: {got!r}")
            check(st.has_event(3, 1, event_file, missing), f"no 10165 for {name!r}:\n" + st.output())
        check(read(f"{OUTSIDE}/x.pdf") == outside, "the outside file changed")
        check(sorted(os.listdir(OUTSIDE)) == ["x.pdf"], f"the outside folder changed: {os.listdir(OUTSIDE)}")

        # Held open for writing by another process: refused until closed.
        with open(f"{IN}/locked.pdf", "ab") as writer:
            holder = subprocess.Popen(["sleep", "600"], stdout=writer)
        try:
            got = c.command("SIGN locked.pdf")
            check(got == refused("locked.pdf", -1, "FILE IS LOCKED"), f"SIGN locked.pdf while open: {got!r}")
            check(st.has_event(3, 1, f"{IN}/locked.pdf", msg(10166)), "no 10166:\n" + st.output())
        finally:
            holder.kill()
            holder.wait()
        got = c.command("SIGN locked.pdf")
        check(got == signed("locked.pdf"), f"SIGN locked.pdf once closed: {got!r}")
        check(valid_signatures(f"{IN}/locked.pdf") == 1, "locked.pdf not signed once closed")

        # Refused by the library: its code and text, the file as it was.
        got = c.command("SIGN enc.pdf")
        m = re.fullmatch(rb"200 \t ERROR\r\nSIGNING DOCUMENT enc\.pdf IS FAILED\r\nERRORCODE (-?\d+)\r\n(.+)\r\n\r\n",
                         got, re.S)
        if check(m is not None, f"SIGN enc.pdf: {got!r}"):
            code, text_ = int(m.group(1)), m.group(2).decode("utf-8", "replace")
            check(code not in (0, -1), f"enc.pdf: not the library's code: {code}")
            reported = re.compile(re.escape(f"event\t3\t1\t{IN}/enc.pdf\t") + ".*" + re.escape(escaped(text_)) +
                                  f".*{code}.*")
            check(st.await_line(reported, 30), "no 10138 with the library's code and text:\n" + st.output())
        check(read(f"{IN}/enc.pdf") == encrypted, "enc.pdf changed")
        check(not os.path.exists(f"{IN}/enc.pdf.processing"), "a temporary file of enc.pdf was left")

        # Copy mode onto the file itself: success, the file byte for byte.
        got = c.command("SIGN a.txt")
        check(got == signed("a.txt"), f"SIGN a.txt: {got!r}\n{st.output()}")
        check(read(f"{IN}/a.txt") == text, "a.txt changed under the copy mode")

        # Paused: the console refuses before the engine is asked.
        st.send("pause")
        check(st.await_line("result\tpause\t0"), "pause: " + st.output())
        got = c.command("SIGN a.txt")
        check(got == frame(302, "LIFECYCLE-ERROR", "SIGNATURE SESSION NOT RUNNING"), f"SIGN while paused: {got!r}")
        st.send("resume")
        check(st.await_line("result\tresume\t0"), "resume: " + st.output())
        got = c.command("SIGN a.txt")
        check(got == signed("a.txt"), f"SIGN after resume: {got!r}")
        c.command("QUIT")
    st.quit()


def test_detached_and_stop_during_a_request():
    """A detached signature beside the file; a stop on the station's
    standard input while a request signs through the delaying library: the
    request completes and is answered, then the session closes."""
    fresh_folders()
    os.makedirs(f"{IN}/sub")
    with open(f"{IN}/a.txt", "wb") as f:
        f.write(b"a text to be signed detached\n")
    shutil.copy(f"{SEEDS}/one-page.pdf", f"{IN}/sub/b.pdf")
    text = read(f"{IN}/a.txt")
    port = free_port()
    env = {"ZV_SIGN_INJECT": "delay:4000", "LD_LIBRARY_PATH": INJECT}
    st = Station(port, cfg=config(f"{T}/detached.xml", "SMIME_DETACHED", backups=False), env=env)
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    with ConsoleClient(port, timeout=120) as c:
        c.welcome()
        logon(c)
        got = c.command("SIGN a.txt")
        check(got == signed("a.txt"), f"SIGN a.txt: {got!r}\n{st.output()}")
        check(read(f"{IN}/a.txt") == text, "a.txt changed")
        verified = subprocess.run(["openssl", "cms", "-verify", "-binary", "-inform", "DER", "-noverify", "-in",
                                   f"{IN}/a.txt.p7s", "-content", f"{IN}/a.txt", "-out", "/dev/null"],
                                  capture_output=True)
        check(verified.returncode == 0, "a.txt.p7s: " + verified.stderr.decode(errors="replace"))
        check(not os.listdir(BACKUP), "a backup was made with backups off")

        announced = msg(10250).replace("%s", "administrator", 1).replace("%s", "sub/b.pdf", 1)
        c.send("SIGN sub/b.pdf\r\n")
        check(st.await_line(f"event\t0\t14\t\t{escaped(announced)}"), "no 10250:\n" + st.output())
        # The library waits four seconds: the request is still signing.
        check(c.silent_for(0.2), "answered before the stop was given")
        st.send("stop")
        got = c.reply(timeout=120)
        check(got == signed("sub/b.pdf"), f"SIGN sub/b.pdf across the stop: {got!r}\n{st.output()}")
        check(st.await_line("result\tstop\t0"), "the stop did not end: " + st.output())
        stop_at = st.index("result\tstop\t0")
        done = msg(10302).split("%")[0]
        signed_at = st.index(re.compile(r"event\t0\t1\t" + re.escape(f"{IN}/sub/b.pdf\t{done}") + r".*"))
        check(0 <= signed_at < stop_at, "the stop ended before the request:\n" + st.output())
        check(valid_signatures(f"{IN}/sub/b.pdf") == 1, "sub/b.pdf not signed across the stop")
        got = c.command("SIGN sub/b.pdf")
        check(got == frame(302, "LIFECYCLE-ERROR", "SIGNATURE SESSION NOT RUNNING"), f"SIGN after stop: {got!r}")
        c.command("QUIT")
    check(st.quit() == 0, "station: " + st.output())


def test_refusals_in_place():
    """A refusal that left an output does not replace the document, and the
    next request signs it; a refusal the catalogue marks fatal ends the
    session from the console's own thread, after the reply."""
    fresh_folders()
    shutil.copy(f"{SEEDS}/one-page.pdf", f"{IN}/a.pdf")
    original = read(f"{IN}/a.pdf")
    port = free_port()
    st = Station(port, cfg=config(f"{T}/refusal.xml", "COPY", backups=False),
                 env={"ZV_SIGN_INJECT": "fail:8000:1:output", "LD_LIBRARY_PATH": INJECT})
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    with ConsoleClient(port, timeout=120) as c:
        c.welcome()
        logon(c)
        got = c.command("SIGN a.pdf")
        check(re.fullmatch(rb"200 \t ERROR\r\nSIGNING DOCUMENT a\.pdf IS FAILED\r\nERRORCODE 8000\r\n.+\r\n\r\n", got,
                           re.S) is not None, f"SIGN a.pdf refused with an output: {got!r}")
        check(read(f"{IN}/a.pdf") == original, "the refused output replaced a.pdf")
        check(not os.path.exists(f"{IN}/a.pdf.processing"), "the refused output was left beside a.pdf")
        got = c.command("SIGN a.pdf")
        check(got == signed("a.pdf"), f"SIGN a.pdf after the refusal: {got!r}")
        check(valid_signatures(f"{IN}/a.pdf") == 1, "a.pdf not signed after the refusal")
        c.command("QUIT")
    st.quit()

    shutil.copy(f"{SEEDS}/one-page.pdf", f"{IN}/b.pdf")
    original = read(f"{IN}/b.pdf")
    port = free_port()
    st = Station(port, cfg=f"{T}/refusal.xml", env={"ZV_SIGN_INJECT": "fail:-3005:1", "LD_LIBRARY_PATH": INJECT})
    check(st.await_running(), "the autostart did not open a session: " + st.output())
    with ConsoleClient(port, timeout=120) as c:
        c.welcome()
        logon(c)
        got = c.command("SIGN b.pdf")
        check(re.fullmatch(rb"200 \t ERROR\r\nSIGNING DOCUMENT b\.pdf IS FAILED\r\nERRORCODE -3005\r\n.+\r\n\r\n", got,
                           re.S) is not None, f"SIGN b.pdf refused for good: {got!r}\n{st.output()}")
        check(st.has_event(4, 1, f"{IN}/b.pdf", msg(10162)), "no 10162:\n" + st.output())
        check(read(f"{IN}/b.pdf") == original, "b.pdf changed")
        got = c.command("SIGN b.pdf")
        check(got == frame(302, "LIFECYCLE-ERROR", "SIGNATURE SESSION NOT RUNNING"), f"SIGN after the end: {got!r}")
        c.command("QUIT")
    st.send("status")
    check(st.await_line("status\t3"), "the session did not end: " + st.output())
    check(st.quit() == 0, "station: " + st.output())


if __name__ == "__main__":
    run_tests([test_signing_on_request, test_detached_and_stop_during_a_request, test_refusals_in_place])
