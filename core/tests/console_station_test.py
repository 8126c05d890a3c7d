"""The remote console of zvtool station, through the loopback client.

Run by console_station_test.sh, which prepares the workspace (test PKI,
store, configuration) and names it in the environment."""

import hashlib
import os
import re
import resource
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from console_client import CRLF, ConsoleClient, frame, free_port
from script_checks import check, fail, run_tests
from station_process import StationProcess

ZVTOOL = os.environ["ZVTOOL"]
CFG = os.environ["ZV_CONSOLE_CFG"]
READERS = os.environ["ZV_CONSOLE_READERS"]
PKI = os.environ["ZV_CONSOLE_PKI"]
T = os.environ["ZV_CONSOLE_T"]
PASSWORD = os.environ["ZV_CONSOLE_PASSWORD"]
PIN = "Pin-4711-Geheim"
HOST = socket.gethostname()


def msg(number, *args):
    text = subprocess.run([ZVTOOL, "msg", str(number)], check=True, capture_output=True, text=True).stdout
    text = text.rstrip("\n")
    for a in args:
        text = re.sub(r"%[sd]", lambda _m, a=a: str(a), text, count=1)
    return text


class Station(StationProcess):
    """zvtool station in the background: its output lines collected, its
    commands sent on standard input."""

    def __init__(self, port, *extra, env=None, cfg=CFG):
        self.port = port
        args = [ZVTOOL, "station", "--config", cfg, "--readers", READERS, "--id", "Desk1", "--test-engine"]
        if port:
            args += ["--console-port", str(port)]
        args += list(extra)
        environment = dict(os.environ)
        environment.update(env or {})
        super().__init__(args, environment)

    def settle(self):
        """Waits until the commands sent so far have ended."""
        n = sum(1 for x in self.lines if x is not None and x.startswith("status\t"))
        self.send("status")
        deadline = time.monotonic() + 60
        with self.changed:
            while sum(1 for x in self.lines if x is not None and x.startswith("status\t")) <= n:
                if time.monotonic() > deadline:
                    raise TimeoutError("station does not answer")
                self.changed.wait(1)

    def has_event(self, severity, module, text, file=""):
        return f"event\t{severity}\t{module}\t{file}\t{text}" in self.events()


def transcript(client, table, label):
    """Sends each command and compares the reply byte for byte; a wanted
    reply given as a compiled pattern is matched whole."""
    for line, wanted in table:
        client.send(line + "\r\n")
        try:
            if hasattr(wanted, "fullmatch"):
                got = client.reply()
                # Texts with their own line end leave one more empty line.
                ok = wanted.fullmatch(got) is not None
            else:
                got = client.read_exact(len(wanted))
                ok = got == wanted
        except (TimeoutError, EOFError) as e:
            fail(f"{label}: {line!r}: {e}")
            return False
        if not ok:
            fail(f"{label}: {line!r}:\n got    {got!r}\n wanted {wanted!r}")
            return False
    return True


def welcome_bytes():
    return f"Welcome on Host {HOST}.\r\nYou are connected to Zorvalis station.\r\nSystem ready.\r\n\r\n".encode()


def openssl(*args):
    return subprocess.run(["openssl", *args], check=True, capture_output=True, text=True).stdout


KEY_USAGE_BITS = {"Digital Signature": 0x80, "Non Repudiation": 0x40, "Key Encipherment": 0x20,
                  "Data Encipherment": 0x10, "Key Agreement": 0x08, "Certificate Sign": 0x04, "CRL Sign": 0x02,
                  "Encipher Only": 0x01, "Decipher Only": 0x100}


def certificate(name):
    """What openssl says of a store certificate, as the console writes it."""
    crt = f"{PKI}/store/{name}.crt"
    serial = openssl("x509", "-in", crt, "-noout", "-serial").strip().split("=", 1)[1]
    fp = openssl("x509", "-in", crt, "-noout", "-fingerprint", "-sha1").strip().split("=", 1)[1].replace(":", "")
    subject = openssl("x509", "-in", crt, "-noout", "-subject", "-nameopt", "multiline,utf8,-esc_msb")
    issuer = openssl("x509", "-in", crt, "-noout", "-issuer", "-nameopt", "multiline,utf8,-esc_msb")

    def field(block, key):
        m = re.search(rf"^\s*{key}\s*=\s*(.*)$", block, re.M)
        return m.group(1).strip() if m else ""

    ku_text = openssl("x509", "-in", crt, "-noout", "-ext", "keyUsage")
    ku = 0
    for label, bit in KEY_USAGE_BITS.items():
        if label in ku_text:
            ku |= bit

    def when(option):
        text = openssl("x509", "-in", crt, "-noout", option).strip().split("=", 1)[1]
        t = time.strptime(text.replace(" GMT", ""), "%b %d %H:%M:%S %Y")
        return time.strftime("%Y.%m.%d %H:%M:%S", t)

    line = "|".join([serial, fp, field(subject, "commonName"), field(subject, "emailAddress"),
                     field(subject, "organizationName"), field(issuer, "commonName"), str(ku),
                     when("-startdate"), when("-enddate")]) + "\r\n"
    return {"serial": serial, "fp": fp, "line": line.encode("utf-8")}


NAMES = ["digsig", "expired", "notyet", "qualified", "revoked", "umlaut"]
HELP = ("LOGON <user> - perform logon as user, send password next\r\n"
        "PASSWD <passwd> - send users password to finish logon\r\n"
        "VERSION - displays the current Zorvalis version\r\n"
        "STATUS - displays application stats\r\n"
        "WHOAMI - displays login information\r\n"
        "GETCERTS - shows all available certificates\r\n"
        "SELECTCERT <certserial> - select a single certificate as signer certificate\r\n"
        "START - starts the siging session\r\n"
        "STOP - stops the signing session\r\n"
        "PAUSE - interrupts a signing session\r\n"
        "RESUME - resumes a paused signing session\r\n"
        "LOGOFF - log off from zorvalis\r\n"
        "QUIT - terminates the connection\r\n")
DENIED = frame(202, "PERMISSION-DENIED", "PERMISSION DENIED, PLEASE LOGON FIRST")
RUNNING = "ZORVALIS IS CURRENTLY RUNNING, UNABLE TO SELECT CERTIFICATE"


def status_pattern(status, name, started=None):
    # The session start while a signing session has one, else a blank.
    started = status == 1 if started is None else started
    since = r"\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d" if started else r" "
    return re.compile(re.escape(f"100 \t SUCCESS\r\nSTATUS \t {status}\r\nSTATUS-MSG \t {name}\r\nTOTAL \t 0\r\n"
                                f"SUCCESS \t 0\r\nFAILED \t 0\r\nACTIVE-SINCE \t ").encode()
                      + since.encode() + re.escape(b"\r\nINSTANCE-NAME \t Desk1\r\n\r\n"))


def logon(client, user="administrator", password=PASSWORD):
    client.command(f"LOGON {user}")
    return client.command(f"PASSWD {password}")


def test_transcript():
    """The Part's examples byte for byte against the store certificates and
    the test engine, and the events they raise."""
    # Every trace goes to the station's stderr, which must hold neither
    # password nor PIN.
    trace = f"{T}/trace.properties"
    with open(trace, "w") as f:
        f.write("log4j.rootLogger=DEBUG, stderr\n"
                "log4j.appender.stderr=org.apache.log4j.ConsoleAppender\n"
                "log4j.appender.stderr.Target=System.err\n"
                "log4j.appender.stderr.layout=org.apache.log4j.PatternLayout\n"
                "log4j.appender.stderr.layout.ConversionPattern=%c - %m%n\n")
    port = free_port()
    # Passwords follow each other faster than the first wait after a wrong
    # one (a second): the wait is off here, and its own test has it.
    st = Station(port, "--console-timing", "60000,0,0", env={"ZV_LOG4CXX_CONFIG": trace})
    certs = {n: certificate(n) for n in NAMES}
    with ConsoleClient(port) as c:
        check(c.read_exact(len(welcome_bytes())) == welcome_bytes(), "welcome")
        check(c.silent_for(0.3), "more than the welcome after connecting")
        listing = b"6 CERTIFICATES AVAILABLE\r\n" + b"".join(certs[n]["line"] for n in NAMES) + b" CERTIFICATE-LIST-END"
        table = [
            ("STATUS", DENIED),
            ("VERSION", frame(100, "SUCCESS", "Zorvalis station")),
            ("WHOAMI", frame(101, "WARNING", "NOT LOGGED ON")),
            ("HELP", frame(100, "SUCCESS", HELP)),
            ("PAUSE", frame(200, "ERROR")),
            ("RESUME", frame(200, "ERROR")),
            ("NOSUCH", frame(300, "UNRECOGNIZED-COMMAND")),
            ("", frame(300, "UNRECOGNIZED-COMMAND")),
            ("PASSWD " + PASSWORD, frame(302, "LIFECYCLE-ERROR", "PLEASE LOGON FIRST")),
            ("LOGOFF", frame(302, "LIFECYCLE-ERROR", "PLEASE LOGON FIRST")),
            ("STARTTS", DENIED),
            ("EVENTCOUNT", DENIED),
            ("LOGON  administrator", frame(301, "SYNTAX-WRONG", "NO USERNAME GIVEN")),
            # A user name differing in case only is refused.
            ("logon Administrator", frame(100, "SUCCESS", "WELCOME USER Administrator, PLEASE SEND YOUR PASSWORD.")),
            ("PASSWD " + PASSWORD, frame(202, "PERMISSION-DENIED", "USERNAME OR PASSWORD WRONG")),
            ("LOGON administrator", frame(100, "SUCCESS", "WELCOME USER administrator, PLEASE SEND YOUR PASSWORD.")),
            ("PASSWD ", frame(301, "SYNTAX-WRONG", "NO VALID PASSWORD GIVEN")),
            ("PASSWD wrong", frame(202, "PERMISSION-DENIED", "USERNAME OR PASSWORD WRONG")),
            # A wrong password returns to the state before LOGON.
            ("PASSWD " + PASSWORD, frame(302, "LIFECYCLE-ERROR", "PLEASE LOGON FIRST")),
            ("LOGON administrator", frame(100, "SUCCESS", "WELCOME USER administrator, PLEASE SEND YOUR PASSWORD.")),
            ("PASSWD " + PASSWORD, frame(100, "SUCCESS", "USER administrator SUCCESSFULLY AUTHENTICATED.")),
            ("WHOAMI", frame(100, "SUCCESS", "administrator")),
            ("PAUSE", frame(200, "ERROR")),
            ("RESUME", frame(200, "ERROR")),
            ("STATUS", status_pattern(4, "INITIALIZED")),
            ("APPMODE", frame(100, "SUCCESS", "ENGINE <UNKNOWN>")),
            ("TESTSESSION", frame(302, "LIFECYCLE-ERROR", "SIGNATURE SESSION NOT RUNNING")),
            ("SIGN /in/a.pdf", frame(302, "LIFECYCLE-ERROR", "SIGNATURE SESSION NOT RUNNING")),
            ("STOP", frame(302, "LIFECYCLE-ERROR", "ZORVALIS IS NOT RUNNING, UNABLE TO STOP INSTANCE")),
            ("SIGNERCERT", frame(302, "LIFECYCLE-ERROR", "NO CERTIFICATE SELECTED")),
            ("START", frame(302, "LIFECYCLE-ERROR", "NO CERTIFICATE SELECTED")),
            # No autostart certificate is configured.
            ("AUTOSTART", frame(302, "LIFECYCLE-ERROR", "NO CERTIFICATE SELECTED")),
            ("GETCERTS", frame(100, "SUCCESS", listing)),
            ("SELECTCERT", frame(301, "SYNTAX-WRONG", "A CERTIFICATE SERIALNUMBER MUST BE GIVEN")),
            ("SELECTCERT 0BADC0FFEE", frame(300, "UNRECOGNIZED-COMMAND", "CERTIFICATE NOT FOUND")),
            # By serial (in other case) and by fingerprint (in other case).
            ("SELECTCERT " + certs["digsig"]["serial"].lower(), frame(100, "SUCCESS", "SELECTED " + certs["digsig"]["fp"])),
            ("SELECTCERT " + certs["qualified"]["fp"].lower(),
             frame(100, "SUCCESS", "SELECTED " + certs["qualified"]["fp"])),
            ("START " + PIN, frame(100, "SUCCESS", "SESSION STARTED, PIN ACCEPTED")),
            ("STATUS", status_pattern(1, "RUNNING")),
            ("SIGNERCERT", frame(100, "SUCCESS", certs["qualified"]["line"])),
            ("GETCERTS", frame(302, "LIFECYCLE-ERROR", RUNNING)),
            ("SELECTCERT " + certs["digsig"]["serial"], frame(302, "LIFECYCLE-ERROR", RUNNING)),
            ("START", frame(302, "LIFECYCLE-ERROR", RUNNING)),
            ("STARTTS", frame(302, "LIFECYCLE-ERROR", RUNNING)),
            ("APPMODE", frame(100, "SUCCESS", "ENGINE TestEngine")),
            ("TESTSESSION", frame(200, "ERROR")),
            # The test engine does not enqueue.
            ("SIGN /in/a.pdf", frame(502, "UNKNOWN", "SELECTED ENGINE DOESN'T SUPPORT ENQUEUING")),
            ("STOP", frame(100, "SUCCESS")),
            ("STATUS", status_pattern(3, "STOPPED")),
            ("STOP", frame(302, "LIFECYCLE-ERROR", "ZORVALIS IS NOT RUNNING, UNABLE TO STOP INSTANCE")),
            ("START", frame(100, "SUCCESS", "SESSION STARTED")),
            ("STOP", frame(100, "SUCCESS")),
            ("LOGOFF", frame(100, "SUCCESS", "USER administrator SUCCESSFULLY LOGGED OFF.")),
            ("WHOAMI", frame(101, "WARNING", "NOT LOGGED ON")),
            ("STATUS", DENIED),
            ("QUIT", frame(100, "SUCCESS", "SEE YOU LATER")),
        ]
        transcript(c, table, "transcript")
        check(c.closed_within(10), "the connection stays open after QUIT")
    check(st.await_line(f"event\t1\t14\t\t{msg(10249)}", 30), "no event 10249 after QUIT")
    st.settle()
    events = st.events()
    for wanted in [f"event\t1\t14\t\t{msg(10248, '127.0.0.1')}",
                   f"event\t3\t14\t\t{msg(10252, 'Administrator')}",
                   f"event\t3\t14\t\t{msg(10252, 'administrator')}",
                   f"event\t0\t14\t\t{msg(10253, 'administrator')}",
                   f"event\t1\t14\t\t{msg(10236, 'administrator')}",
                   f"event\t1\t14\t\t{msg(10237, 'administrator')}",
                   f"event\t0\t14\t\t{msg(10251, 'administrator')}"]:
        check(wanted in events, "missing " + wanted)
    st.quit()
    out = st.output()
    check("TCPSocketServer - entering TCPSocketServer::Start()" in out and "entering CmdProcessor::ctor()" in out,
          "no traces of the console: " + out[-2000:])
    check(PASSWORD not in out, "the password reached the station's output")
    check(PIN not in out, "the PIN reached the station's output")


def test_accounts_without_password():
    """The default account without an installation password, and an account
    whose password is empty, never log on; another account does."""
    cfg = f"{T}/nopass.xml"
    env = {"ZORVALIS_CONSOLE_PASSWORD": ""}
    Station(None, cfg=cfg, env=env).quit()
    text = open(cfg, encoding="utf-8").read()
    text = text.replace("</users>", "<user-account><name>empty</name><password></password></user-account>"
                                    "<user-account><name>operator</name><password>Plain-Pw1</password></user-account>"
                                    "</users>")
    open(cfg, "w", encoding="utf-8").write(text)
    port = free_port()
    st = Station(port, "--console-timing", "60000,0,0", cfg=cfg, env=env)
    wrong = frame(202, "PERMISSION-DENIED", "USERNAME OR PASSWORD WRONG")
    with ConsoleClient(port) as c:
        c.welcome()
        for user, password in [("administrator", "x"), ("administrator", PASSWORD), ("empty", "x"),
                               ("empty", "Plain-Pw1"), ("operator", "plain-pw1")]:
            c.command("LOGON " + user)
            got = c.command("PASSWD " + password)
            check(got == wrong, f"{user} logged on with {password!r}: {got!r}")
        c.command("LOGON operator")
        check(c.command("PASSWD Plain-Pw1") == frame(100, "SUCCESS", "USER operator SUCCESSFULLY AUTHENTICATED."),
              "operator did not log on")
    st.quit()


def test_framing():
    """Lines across and within segments, QUIT ends the reading, overlong
    lines are dropped with 301 and the session goes on."""
    port = free_port()
    st = Station(port)
    version = frame(100, "SUCCESS", "Zorvalis station")
    with ConsoleClient(port) as c:
        c.welcome()
        c.send("HELP\r\nQUIT\r\nLOGON x\r\n")
        got = c.read_exact(len(frame(100, "SUCCESS", HELP)) + len(frame(100, "SUCCESS", "SEE YOU LATER")))
        check(got == frame(100, "SUCCESS", HELP) + frame(100, "SUCCESS", "SEE YOU LATER"), f"HELP QUIT: {got!r}")
        check(c.closed_within(10), "open after QUIT")
        check(c.buffer == b"", f"a reply after QUIT: {c.buffer!r}")
    with ConsoleClient(port) as c:
        c.welcome()
        c.send("VERS")
        check(c.silent_for(0.3), "answered before the line end")
        c.send("ION\r")
        check(c.silent_for(0.3), "answered before the LF")
        c.send("\n")
        check(c.read_exact(len(version)) == version, "split VERSION")
        check(c.silent_for(0.3), "split VERSION answered twice")
        # A line feed alone ends no line.
        c.send("VERSION\nVERSION\r\n")
        check(c.read_exact(len(frame(300, "UNRECOGNIZED-COMMAND"))) == frame(300, "UNRECOGNIZED-COMMAND"), "LF alone")
        dropped = frame(301, "SYNTAX-WRONG")
        unknown = frame(300, "UNRECOGNIZED-COMMAND")
        cases = [
            # (segments sent one after the other, the replies)
            # 1022 bytes and the line end fill the buffer; one more is too long.
            ([b"VERSION" + b" " * 1015 + CRLF], version),
            ([b"VERSION" + b" " * 1016 + CRLF], dropped),
            ([b"A" * 5000 + CRLF + b"VERSION\r\n"], dropped + version),
            # The line end of a dropped line split between two segments.
            ([b"A" * 1500 + b"\r", b"\nVERSION\r\n"], dropped + version),
            ([b"A" * 1022 + b"\r", b"\nVERSION\r\n"], unknown + version),
            ([b"B" * 700, b"B" * 700, b"\r\nVERSION\r\n"], dropped + version),
        ]
        for segments, wanted in cases:
            for segment in segments:
                c.send(segment)
                time.sleep(0.05)
            got = c.read_exact(len(wanted))
            check(got == wanted, f"overlong {len(segments[0])}: {got!r}")
            check(c.silent_for(0.2), f"extra reply after {len(segments[0])}")
        # LOGON with CR or LF inside the name: echoed escaped.
        c.send("LOGON a\rb\nc\r\n")
        want = frame(100, "SUCCESS", "WELCOME USER a\\rb\\nc, PLEASE SEND YOUR PASSWORD.")
        check(c.read_exact(len(want)) == want, "name with CR and LF")
    st.quit()


def test_events():
    """EVENTCOUNT and EVENTLOG after 501 events; an event text holding empty
    lines stays inside its line."""
    port = free_port()
    st = Station(port)
    with ConsoleClient(port) as c:
        c.welcome()  # event 1
        check(logon(c) == frame(100, "SUCCESS", "USER administrator SUCCESSFULLY AUTHENTICATED."), "logon")  # 2
        check(c.command("EVENTCOUNT") == frame(100, "SUCCESS", "2 LOG ENTRIES AVAILABLE\r\nFIRST \t 1 \r\nLAST \t 2"),
              "EVENTCOUNT of two")
        for i in range(3, 501):
            st.send(f"event 1 8 /in/{i}.pdf\tevent {i}")
        st.send("event 2 1 /in/a\\r\\nb.pdf\tline\\r\\n\\r\\n100 \\t SUCCESS\\r\\nforged")
        st.settle()
        check(c.command("EVENTCOUNT") == frame(100, "SUCCESS", "300 LOG ENTRIES AVAILABLE\r\nFIRST \t 202 \r\nLAST \t 501"),
              "EVENTCOUNT after 501")
        stamp = rb"\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d"
        want = re.compile(re.escape(b"100 \t SUCCESS\r\n2 LOG ENTRIES\r\n500|1|8|") + stamp +
                          re.escape(b"|/in/500.pdf|event 500\r\n501|2|1|") + stamp +
                          re.escape(b"|/in/a\\r\\nb.pdf|line\\r\\n\\r\\n100 \t SUCCESS\\r\\nforged\r\n"
                                    b" EVENT-LOG-END\r\n\r\n"))
        got = c.command("EVENTLOG 500")
        check(want.fullmatch(got) is not None, f"EVENTLOG 500: {got!r}")
        got = c.command("EVENTLOG 5")
        check(got.startswith(b"100 \t SUCCESS\r\n300 LOG ENTRIES\r\n202|1|8|") and
              got.endswith(b"|/in/a\\r\\nb.pdf|line\\r\\n\\r\\n100 \t SUCCESS\\r\\nforged\r\n EVENT-LOG-END\r\n\r\n"),
              f"EVENTLOG 5: {got[:80]!r}...{got[-120:]!r}")
        check(got.count(b"\r\n") == 300 + 4, "EVENTLOG 5 line count")
        check(c.command("EVENTLOG 210 211").count(b"|event 21") == 2, "EVENTLOG with two bounds")
        check(c.command("EVENTLOG 600") == frame(100, "SUCCESS", "0 LOG ENTRIES\r\n EVENT-LOG-END"), "empty list")
        for line in ["EVENTLOG word", "EVENTLOG 5 word"]:
            check(c.command(line) == frame(301, "SYNTAX-WRONG", "LOWER / UPPER BOUND MUST BE NUMERIC VALUES"), line)
        check(c.command("EVENTLOG") == frame(301, "SYNTAX-WRONG", "AN INITIAL EVENT ID MUST BE GIVEN"), "EVENTLOG")
    st.quit()


def test_sessions_and_clients():
    """One client at a time; a client that ends no command line within the
    idle time-out is dropped, logged on or not; Stop with a client connected
    ends at once."""
    port = free_port()
    st = Station(port, "--console-timing", "1500,10,20")
    first = ConsoleClient(port)
    first.welcome()
    second = ConsoleClient(port)
    check(second.silent_for(0.5), "second client welcomed while the first is served")
    first.command("QUIT")
    first.close()
    check(second.read_exact(len(welcome_bytes())) == welcome_bytes(), "second client not welcomed after the first")
    # The second client never logs on and says nothing: dropped.
    began = time.monotonic()
    check(second.closed_within(15), "a silent client is not dropped")
    check(time.monotonic() - began >= 1.0, "a silent client is dropped too early")
    second.close()
    # A client that is not logged on and sends bytes that end no line is
    # dropped too.
    third = ConsoleClient(port)
    third.welcome()
    check(third.command("VERSION") == frame(100, "SUCCESS", "Zorvalis station"), "VERSION")
    dropped = False
    for _ in range(40):
        try:
            third.send("x")
        except OSError:
            dropped = True
            break
        if third.closed_within(0.25):
            dropped = True
            break
    check(dropped, "a client that trickles bytes without logging on is not dropped")
    third.close()
    # Logged on and silent: dropped as well, after the same time-out.
    fourth = ConsoleClient(port)
    fourth.welcome()
    logon(fourth)
    began = time.monotonic()
    check(fourth.closed_within(15), "a silent logged-on client is not dropped")
    check(time.monotonic() - began >= 1.0, "a silent logged-on client is dropped too early")
    fourth.close()
    # A logged-on client that keeps working is kept.
    fifth = ConsoleClient(port)
    fifth.welcome()
    logon(fifth)
    for _ in range(4):
        time.sleep(0.5)
        check(fifth.command("WHOAMI") == frame(100, "SUCCESS", "administrator"), "working client lost")
    n = len([e for e in st.events() if e.endswith(msg(10249))])
    check(n >= 4, f"{n} events 10249 for four ended sessions")
    # The instance ends (the core stops the console) with the client idle.
    began = time.monotonic()
    check(st.quit(30) == 0, "station failed: " + st.output())
    check(time.monotonic() - began < 20, "stop with a connected client takes long")
    check(fifth.closed_within(5), "the client's connection stays after the stop")
    fifth.close()


def test_logon_deadline_from_settings():
    """The configured logon deadline drops a client that sends HELP every
    second without logging on, and the next client is served right after."""
    cfg = f"{T}/deadline.xml"
    text = open(CFG, encoding="utf-8").read()
    text = re.sub(r"<logondeadline>\d+</logondeadline>", "<logondeadline>3</logondeadline>", text)
    check("<logondeadline>3</logondeadline>" in text, "no logondeadline in the configuration")
    open(cfg, "w", encoding="utf-8").write(text)
    port = free_port()
    st = Station(port, cfg=cfg)
    holder = ConsoleClient(port)
    holder.welcome()
    began = time.monotonic()
    waiting = ConsoleClient(port)
    ended = None
    for _ in range(60):
        try:
            holder.command("HELP", timeout=5)
        except (EOFError, TimeoutError, OSError):
            ended = time.monotonic() - began
            break
        time.sleep(1)
    check(ended is not None and ended >= 2.9, f"HELP every second held the slot: {ended}")
    check(waiting.read_exact(len(welcome_bytes())) == welcome_bytes(), "the waiting client was not served")
    print(f"logon deadline 3 s: the client sending HELP every second was dropped after {ended:.2f} s")
    holder.close()
    waiting.close()
    st.quit()


def test_port_taken():
    blocker = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    blocker.bind(("127.0.0.1", 0))
    blocker.listen(1)
    port = blocker.getsockname()[1]
    st = Station(port)
    st.settle()
    check(st.await_line(re.compile(re.escape(f"event\t3\t14\t\t") + re.escape(msg(10254, "0.0.0.0", port, "XX")).replace("XX", ".+")), 5),
          "no error event for the taken port: " + st.output())
    st.quit()
    blocker.close()
    # The activation counts: switched off, nothing listens.
    cfg = f"{T}/off.xml"
    text = open(CFG, encoding="utf-8").read()
    text = re.sub(r"(<remoteconnector>\s*<activated>)true(</activated>)", r"\1false\2", text)
    open(cfg, "w", encoding="utf-8").write(text)
    port = free_port()
    st = Station(port, cfg=cfg)
    st.settle()
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        fail("a console that is switched off listens")
    except OSError:
        pass
    st.quit()


def test_guessing_locked_out():
    """50 wrong passwords from one address: refused after the threshold with
    one event naming address and account; the right password from another
    address logs on at once."""
    port = free_port()
    st = Station(port)
    wrong = frame(202, "PERMISSION-DENIED", "USERNAME OR PASSWORD WRONG")
    refused = frame(202, "PERMISSION-DENIED", "TOO MANY FAILED LOGONS, TRY AGAIN LATER")
    with ConsoleClient(port, source="127.0.0.1") as c:
        c.welcome()
        replies = [logon(c, password=f"guess-{i}") for i in range(50)]
        check(replies[0] == wrong, f"first guess: {replies[0]!r}")
        first_refused = next((i for i, r in enumerate(replies) if r == refused), None)
        check(first_refused is not None and all(r in (wrong, refused) for r in replies),
              f"replies: {set(replies)!r}")
        check(logon(c) == refused, "the right password from the locked-out address was checked")
    lock = f"event\t3\t14\t\t{msg(10601, '127.0.0.1', 'administrator', 10, 900, 900)}"
    check(st.await_line(lock, 10), "no lock-out event: " + st.output()[-2000:])
    began = time.monotonic()
    with ConsoleClient(port, source="127.0.0.2") as c:
        c.welcome()
        check(logon(c) == frame(100, "SUCCESS", "USER administrator SUCCESSFULLY AUTHENTICATED."),
              "the operator at another address was refused")
        took = time.monotonic() - began
    st.settle()
    locks = [e for e in st.events() if msg(10601, '127.0.0.1', 'administrator', 10, 900, 900) in e]
    check(len(locks) == 1, f"{len(locks)} lock-out events")
    print(f"50 guesses: refused from guess {first_refused + 1}, one event: {locks[0]!r}; "
          f"the operator at 127.0.0.2 logged on {took:.2f} s after connecting")
    st.quit()


def test_no_usable_password_no_listener():
    """A default configuration without a console password: nothing listens,
    and the event names the setting."""
    cfg = f"{T}/unusable.xml"
    env = {"ZORVALIS_CONSOLE_PASSWORD": ""}
    port = free_port()
    st = Station(port, cfg=cfg, env=env)
    st.settle()
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        fail("a console without a usable password listens")
    except OSError:
        pass
    wanted = [e for e in st.events() if "ConsolePassword" in e and e.startswith("event\t3\t14\t")]
    check(len(wanted) == 1, "no event naming ConsolePassword: " + st.output()[-2000:])
    print("no usable password: " + (wanted[0] if wanted else "-"))
    st.quit()


def proc_view(pid):
    """The core file size limits of a process, its real user and the owner of
    its /proc files (root instead of the user: not dumpable)."""
    limits = next(line for line in open(f"/proc/{pid}/limits") if line.startswith("Max core file size"))
    uid = int(next(line for line in open(f"/proc/{pid}/status") if line.startswith("Uid:")).split()[1])
    return limits.split()[4:6], uid, os.stat(f"/proc/{pid}/environ").st_uid


def test_core_dumps_off():
    """A running station has a core file size of 0 and is not dumpable;
    ZV_KEEP_CORE_DUMPS keeps both as they were. As root, the station runs as
    nobody, so that the owner of its /proc files tells."""
    # The workspace is private to this user; nobody gets a folder of its own.
    work = tempfile.mkdtemp(prefix="zv-dumps-")
    os.chmod(work, 0o777)
    prefix = []
    if os.geteuid() == 0:
        prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    base = {k: v for k, v in os.environ.items() if not k.startswith("PELTOAPI_")}
    base.update({"HOME": work, "XDG_CONFIG_HOME": f"{work}/config", "XDG_DATA_HOME": f"{work}/data",
                 "XDG_STATE_HOME": f"{work}/state", "ZORVALIS_CONSOLE_PASSWORD": "",
                 "ZV_INSTALLATION_CONF": f"{work}/zorvalis.conf", "PELTOAPI_STORE": f"{work}/store"})
    before = resource.getrlimit(resource.RLIMIT_CORE)
    for keep in [None, "1"]:
        env = dict(base)
        env.pop("ZV_KEEP_CORE_DUMPS", None)
        if keep:
            env["ZV_KEEP_CORE_DUMPS"] = keep
        st = StationProcess(prefix + [ZVTOOL, "station", "--config", f"{work}/config.xml", "--readers",
                                      f"{work}/readers.xml"], env)
        st.send("status")
        check(st.await_line(re.compile(r"status\t\d+"), 60), "station does not answer: " + st.output())
        limits, uid, owner = proc_view(st.proc.pid)
        if keep:
            want = ["unlimited" if v == resource.RLIM_INFINITY else str(v) for v in before]
            check(limits == want, f"ZV_KEEP_CORE_DUMPS: limits {limits}, wanted {want}")
            check(owner == uid, f"ZV_KEEP_CORE_DUMPS: /proc files of {owner}, process of {uid}")
        else:
            check(limits == ["0", "0"], f"core file size {limits}")
            check(owner == 0 and uid != 0, f"dumpable: /proc files of {owner}, process of {uid}")
            print(f"station {st.proc.pid}: core file size {limits}, runs as {uid}, /proc/PID owned by {owner} "
                  "(not dumpable)")
        check(st.quit() == 0, "station failed: " + st.output())
    shutil.rmtree(work, ignore_errors=True)


def test_startts_keeps_the_file():
    """STARTTS starts a time-stamp session without certificate and leaves the
    configuration file as it was."""
    cfg = f"{T}/timestamp.xml"
    text = open(CFG, encoding="utf-8").read()
    text = re.sub(r"(<pdfsignature>.*?)(<tsa>[^<]*</tsa>|<tsa/>)", r"\1<tsa>http://127.0.0.1:9/tsa</tsa>", text,
                  count=1, flags=re.S)
    open(cfg, "w", encoding="utf-8").write(text)
    before = open(cfg, "rb").read()
    mtime = os.stat(cfg).st_mtime_ns
    port = free_port()
    st = Station(port, cfg=cfg)
    with ConsoleClient(port) as c:
        c.welcome()
        logon(c)
        # No certificate is selected: only a time-stamp session starts so.
        transcript(c, [("STARTTS", frame(100, "SUCCESS", "SESSION STARTED")),
                       ("STATUS", status_pattern(1, "RUNNING", started=False)),
                       ("STOP", frame(100, "SUCCESS")),
                       ("START", frame(302, "LIFECYCLE-ERROR", "NO CERTIFICATE SELECTED"))], "STARTTS")
    st.quit()
    check(f"view\tSetTitle {msg(10390)}" in st.lines, "no time-stamp mode shown: " + st.output())
    check(open(cfg, "rb").read() == before and os.stat(cfg).st_mtime_ns == mtime,
          "STARTTS changed the configuration file")


def test_stop_during_review():
    answers = f"{T}/answers"
    with open(answers, "w") as f:
        f.write("review wait\n")
    port = free_port()
    st = Station(port, "--answers", answers)
    certs = certificate("digsig")
    with ConsoleClient(port) as c:
        c.welcome()
        logon(c)
        c.command("SELECTCERT " + certs["serial"])
        check(c.command("START") == frame(100, "SUCCESS", "SESSION STARTED"), "START")
        st.send("review /in/a.pdf")
        check(st.await_line(re.compile(r"view\tReviewDocument /in/a\.pdf .*")), "no review asked: " + st.output())
        began = time.monotonic()
        check(c.command("STOP", timeout=20) == frame(100, "SUCCESS"), "STOP during review")
        check(time.monotonic() - began < 10, "STOP waited for the review")
        check(st.await_line("engine\treview#1 /in/a.pdf no"), "the review was not refused: " + st.output())
    st.quit()


if __name__ == "__main__":
    run_tests([test_transcript, test_accounts_without_password, test_framing, test_events, test_sessions_and_clients,
              test_logon_deadline_from_settings, test_port_taken, test_guessing_locked_out,
              test_no_usable_password_no_listener, test_core_dumps_off, test_startts_keeps_the_file,
              test_stop_during_review])
