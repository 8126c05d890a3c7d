#!/usr/bin/env bash
# The log peers of a scanner station stall as they do in the field, and the
# station goes on:
#   1. the log database (PostgreSQL through its ODBC driver) is frozen with
#      SIGSTOP while the scanner signs 200 documents: all are signed, the
#      console answers STATUS while the database is still frozen, and after
#      SIGCONT the events table holds every event of the run, in order, with
#      the times they were raised; a Latin-1-named document and a console
#      LOGON with a Latin-1 user name are among them, as UTF-8;
#   2. a mail server that answers one byte every 5 s gets every event: the
#      documents are signed, the console answers, and each mail gives up in
#      bounded time with a notice in the daily file.
# No timing thresholds: every wait is for a state, with generous limits.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
start_workspace station_logpeers
export TZ=UTC
export ZV_INSTALLATION_CONF="$T/zorvalis.conf"
# Short mail deadline, so that the second run's mails end while it runs.
printf '[LogDelivery]\nMailTimeout=8\n' >"$ZV_INSTALLATION_CONF"
export ZORVALIS_CONSOLE_PASSWORD='Sesam-0effne!'
export ZV_PG_PASSWORD='zv-log-pw'
pdf=$src/fuzz/seeds/pdf/one-page.pdf
documents=200
latin1_name=$(printf 'Pr\xfcfung.pdf')

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# fresh_folders: empty input, output, error and log folders for a run.
fresh_folders() {
  rm -rf "$T/in" "$T/out" "$T/error" "$T/log"
  mkdir -p "$T/in" "$T/out" "$T/error" "$T/log"
}
# drop_documents: the 200 documents, one of them with a Latin-1 name, into
# the running station's input folder.
drop_documents() {
  local i
  for ((i = 1; i < documents; i++)); do
    cp "$pdf" "$T/stage.pdf"
    mv "$T/stage.pdf" "$T/in/$(printf 'doc-%03d.pdf' "$i")"
  done
  cp "$pdf" "$T/stage.pdf"
  mv "$T/stage.pdf" "$T/in/$latin1_name"
}

# console PORT: logs on, asks STATUS (printing the reply), and tries a
# LOGON as the Latin-1 user "Jürgen" with a wrong password.
console() {
  PYTHONPATH="$src/tests/support" python3 - "$1" <<'EOF'
import sys
from console_client import ConsoleClient
with ConsoleClient(int(sys.argv[1]), timeout=60) as c:
    c.welcome()
    c.command("LOGON administrator")
    assert c.command("PASSWD Sesam-0effne!").startswith(b"100"), "no logon"
    status = c.command("STATUS")
    assert status.startswith(b"100 \t SUCCESS\r\nSTATUS \t 1\r\n"), status
    sys.stdout.write(status.decode("latin-1"))
    c.command("LOGOFF")
    c.command("LOGON J\xfcrgen")
    c.command("PASSWD wrong")
EOF
}

# The system log of the station: a datagram socket of the test's own.
export ZV_SYSLOG_SOCKET=$T/syslog.sock
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
while True:
    sys.stdout.write(s.recv(65536).decode("utf-8", "replace") + "\n")
    sys.stdout.flush()
' "$ZV_SYSLOG_SOCKET" >"$T/syslog.log" &
syslog_pid=$!
cleanup() {
  kill "$syslog_pid" ${smtp_pid:-} 2>/dev/null || true
  bash "$src/tests/support/postgres.sh" stop "$T/pg" >/dev/null 2>&1 || true
}
trap cleanup EXIT

make_pki
use_pki_store
cfg=$T/config.xml
scanner_config "$cfg"
set_value "$cfg" filestoreengine scansubfolders false

# --- 1. the log database frozen ---------------------------------------------------------
pgdir=$T/pg
bash "$src/tests/support/postgres.sh" start "$pgdir" >/dev/null
psql_do() {
  psql -X -q -At -v ON_ERROR_STOP=1 -h "$(cat "$pgdir/socketdir")" -p "$(cat "$pgdir/port")" -U zvtest -d postgres "$@"
}
psql_do -f "$src/resources/sql/events-postgresql.sql" >/dev/null
mkdir -p "$T/odbc"
cp "$src/tests/support/odbc/odbcinst.ini" "$T/odbc/odbcinst.ini"
printf '[zvlog]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n' \
  "$(cat "$pgdir/port")" >"$T/odbc/odbc.ini"
export ODBCSYSINI=$T/odbc ODBCINI=$T/odbc/odbc.ini
python3 - "$cfg" <<'EOF'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text = re.sub(r"<logger>.*?</logger>",
              "<logger><type>DATABASE</type><dsn>zvlog</dsn><user>zvtest</user>"
              "<passwd>zv-log-pw</passwd></logger>", text, count=1, flags=re.S)
open(path, "w", encoding="utf-8").write(text)
EOF
grep -q "<dsn>zvlog</dsn>" "$cfg" || fail "no database logger in the configuration"

port=$(free_port)
fresh_folders
station_up "$cfg" --console-port "$port"
# The start's events are in the table before the database stops.
await 120 '[ "$(psql_do -c "SELECT count(*) > 2 FROM events" 2>/dev/null)" = t ]'
bash "$src/tests/support/postgres.sh" freeze "$pgdir"
drop_documents
await 900 '[ "$(files_in "$T/out")" -ge '"$documents"' ] || [ "$(files_in "$T/error")" -gt 0 ]'
[ "$(files_in "$T/error")" -eq 0 ] || fail "documents went to the error folder: $(ls "$T/error")"
[ -f "$T/out/$latin1_name" ] || fail "the Latin-1-named document was not signed"
# The database is still frozen: the console answers all the same.
status=$(console "$port") || fail "the console did not answer while the database was frozen"
thawed_at=$(date -u +%s)
bash "$src/tests/support/postgres.sh" thaw "$pgdir"
station_down
echo "signed $(files_in "$T/out") documents with the log database frozen; STATUS while frozen:"
printf '%s\n' "$status" | tr -d '\r' | sed 's/^/  /'

# Every event the station showed is in the table, in order, with the time
# it was raised (none later than the thaw, though none could be written
# before it).
psql_do -F $'\t' -c "SELECT id, tstamp, moduleid, severityid, \"file\", msg FROM events ORDER BY id" >"$T/rows.tsv"
python3 - "$T/station.out" "$T/rows.tsv" "$thawed_at" "$(msg 10097)" <<'EOF'
import calendar, sys, time
shown_path, rows_path, thawed_at, closing = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]

def text(raw):
    # The station prints bytes as the events hold them; the table holds
    # valid UTF-8 with bytes that are not UTF-8 taken as ISO-8859-1.
    out = []
    for ch in raw.decode("utf-8", errors="surrogateescape"):
        out.append(chr(ord(ch) - 0xDC00) if 0xDC80 <= ord(ch) <= 0xDCFF else ch)
    return "".join(out)

shown = []
for line in open(shown_path, "rb").read().split(b"\n"):
    parts = line.split(b"\t")
    if parts[0] == b"event" and len(parts) == 5:
        shown.append((int(parts[2]), int(parts[1]), text(parts[3]), text(parts[4])))
rows = []
for line in open(rows_path, encoding="utf-8").read().splitlines():
    _, stamp, module, severity, file, message = line.split("\t")
    raised = calendar.timegm(time.strptime(stamp, "%Y.%m.%d %H:%M:%S"))
    rows.append(((int(module), int(severity), file, message), raised))
written = [r for r, _ in rows if r[3] != closing]
# The view shows events from the program's first on; the table from the
# log target's start: the table is the tail of what was shown.
if not written or written[0] not in shown:
    sys.exit(f"the table does not start with a shown event: {written[:3]}")
first = shown.index(written[0])
tail = shown[first:]
if sorted(tail) != sorted(written):
    missing = [e for e in tail if e not in written][:5]
    extra = [e for e in written if e not in tail][:5]
    sys.exit(f"{len(tail)} events shown, {len(written)} in the table; missing {missing}, extra {extra}")
# One thread raises the documents' events: their order is kept.
documents_shown = [e for e in tail if e[2]]
documents_written = [e for e in written if e[2]]
if documents_shown != documents_written:
    sys.exit("the documents' events are out of order in the table")
stamps = [t for _, t in rows]
if stamps != sorted(stamps):
    sys.exit("the times in the table go backwards")
# Every document was signed, so its events raised, before the thaw.
late = [r for r, t in rows if r[2] and t > thawed_at]
if late:
    sys.exit(f"events raised while the database was frozen carry later times: {late[:3]}")
names = [e for e in written if "Prüfung.pdf" in e[2]]
logon = [e for e in written if e[0] == 14 and e[1] == 3 and "Jürgen" in e[3]]
if not names or not logon:
    sys.exit(f"the Latin-1 texts are not in the table as UTF-8: {len(names)} document events, {len(logon)} logon events")
print(f"{len(written)} events in the table, in order; the {len(documents_written)} events of the documents "
      f"dated before the thaw, though none could be written before it; "
      f"{len(names)} events of {names[0][2]}, the failed logon of Jürgen")
EOF

# --- 2. a mail server that answers one byte every 5 s ----------------------------------
smtp_port=$(free_port)
python3 - "$smtp_port" >"$T/smtp.log" 2>&1 <<'EOF' &
import socket, sys, threading, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
def trickle(conn):
    try:
        for b in b"220 slow server\r\n":
            conn.sendall(bytes([b]))
            time.sleep(5)
    except OSError:
        pass
    finally:
        conn.close()
while True:
    conn, _ = server.accept()
    print("connection", flush=True)
    threading.Thread(target=trickle, args=(conn,), daemon=True).start()
EOF
smtp_pid=$!
python3 - "$cfg" "$smtp_port" "$T/log" <<'EOF'
import re, sys
path, port, log = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(path, encoding="utf-8").read()
text = re.sub(r"<logger>.*?</logger>", f"<logger><type>ROLLINGFILE</type><location>{log}</location></logger>",
              text, count=1, flags=re.S)
text = re.sub(r"<emailsettings>.*?</emailsettings>",
              f"<emailsettings><recipient>ops@example.org</recipient><replyto>station@example.org</replyto>"
              f"<server>127.0.0.1:{port}</server><user></user><passwd></passwd></emailsettings>",
              text, count=1, flags=re.S)
text = re.sub(r"(<threshold>.*?<email>)[^<]*(</email>)", r"\1ALL\2", text, count=1, flags=re.S)
open(path, "w", encoding="utf-8").write(text)
EOF
grep -q "<server>127.0.0.1:$smtp_port</server>" "$cfg" || fail "no mail server in the configuration"
port=$(free_port)
fresh_folders
station_up "$cfg" --console-port "$port"
drop_documents
await 900 '[ "$(files_in "$T/out")" -ge '"$documents"' ] || [ "$(files_in "$T/error")" -gt 0 ]'
[ "$(files_in "$T/error")" -eq 0 ] || fail "documents went to the error folder: $(ls "$T/error")"
console "$port" >/dev/null || fail "the console did not answer while the mail server trickled"
# The first mail gave up and said so in the daily file.
lost=$(msg 11037 | sed 's/%s/e-mail/')
await 120 '[ "$(log_count "$lost")" -ge 1 ]'
grep -qF -- "$lost" "$T/syslog.log" || fail "the loss is not in the system log: $(tail -n 5 "$T/syslog.log")"
station_down
kill "$smtp_pid" 2>/dev/null || true
# The stop gave up on the mails still queued and counted every lost one.
counted=$(numbers 11038 | tail -n 1)
[ -n "$counted" ] && [ "$counted" -gt 0 ] || fail "no count of lost mails in the daily file: $(log_text | tail -n 5)"
connections=$(grep -c connection "$T/smtp.log" || true)
echo "signed $(files_in "$T/out") documents with a mail server trickling one byte every 5 s;" \
  "$connections mails tried, each given up in bounded time; the daily file and the system log say:" \
  "$lost / $(msg 11038 | sed "s/%d/$counted/; s/%s/e-mail/")"
echo "station_logpeers: ok"
