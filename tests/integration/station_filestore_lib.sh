# Helpers of the file-system scanner's station scripts: a configuration for
# operation mode 0 with autostart on a store certificate of the test PKI,
# a station running in the background (commands through a FIFO, its lines
# in a file), and the rolling log file as the record of its events.
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

tab=$'\t'
msg() { "$zvtool" msg "$1"; }
# set_value FILE PARENT ELEMENT VALUE: the element inside the first PARENT.
set_value() {
  sed -i "/<$2>/,/<\/$2>/{s|<$3>[^<]*</$3>|<$3>$4</$3>|; s|<$3/>|<$3>$4</$3>|}" "$1"
}

# scanner_config FILE: a configuration of the scanner over $T/in, out,
# error and backup (made here), signing PDFs invisibly and other files with
# a detached signature, starting unattended with the test PKI's signer,
# scanning sub-folders every second, logging to the rolling file in $T/log.
scanner_config() {
  local cfg=$1
  [ -n "${P:-}" ] || { make_pki; use_pki_store; }
  mkdir -p "$T/in" "$T/out" "$T/error" "$T/backup" "$T/log"
  printf 'quit\n' | timeout 60 "$zvtool" station --config "$cfg" --readers "$T/readers.xml" >/dev/null
  sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"
  set_value "$cfg" autostart active true
  set_value "$cfg" autostart certificate "$(serial digsig)"
  set_value "$cfg" signature checksignatures false
  set_value "$cfg" mapping pdf PDF_SIG
  set_value "$cfg" mapping binary SMIME_DETACHED
  set_value "$cfg" mapping xml SMIME_DETACHED
  set_value "$cfg" logger type ROLLINGFILE
  set_value "$cfg" logger location "$T/log"
  set_value "$cfg" filestoreengine in "$T/in"
  set_value "$cfg" filestoreengine out "$T/out"
  set_value "$cfg" filestoreengine error "$T/error"
  set_value "$cfg" filestoreengine backup "$T/backup"
  set_value "$cfg" filestoreengine createbackup false
  set_value "$cfg" filestoreengine scansubfolders true
  set_value "$cfg" filestoreengine priority 1
  set_value "$cfg" filestoreengine batchsize 500
}

# station_up CFG [ARGS...]: the station in the background with CFG (it
# inherits none of the descriptors 3 and 4 a test holds files open with),
# run through the command in the array station_wrapper when one is set; send
# LINE gives it a command, station_down ends it (quit) and waits.
station_up() {
  local cfg=$1
  shift
  rm -f "$T/cmd"
  mkfifo "$T/cmd"
  : >"$T/station.out"
  timeout 900 ${station_wrapper[@]+"${station_wrapper[@]}"} "$zvtool" station --config "$cfg" --readers "$T/readers.xml" --id Scan "$@" <"$T/cmd" \
    >>"$T/station.out" 2>"$T/station.err" 3>&- 4>&- &
  station_pid=$!
  exec 7>"$T/cmd"
}
send() { printf '%s\n' "$1" >&7; }
station_down() {
  send stop
  send quit
  exec 7>&-
  wait "$station_pid" || fail "station failed: $(cat "$T/station.err")"
}

# log_text: the messages of the rolling log file so far, one a line.
log_text() { cat "$T"/log/Scan-*.log 2>/dev/null | tr -d '\r' | sed -n 's/^Message: //p'; }
# log_count TEXT: how many messages of the log begin with TEXT.
log_count() { log_text | grep -cF -- "$1" || true; }
# await TIMEOUT CONDITION...: polls the shell CONDITION every 0.2 s.
await() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 5; i++)); do
    if eval "$@"; then return 0; fi
    sleep 0.2
  done
  fail "waited $limit s for: $*"$'\n'"$(log_text | tail -n 40)"$'\n'"$(tail -n 5 "$T/station.err")"
}
# numbers ID: the numbers of every logged message ID (its %s and %d
# filled), one message a line, the %d values separated by blanks.
numbers() {
  local template
  template=$(msg "$1")
  log_text | python3 -c '
import re, sys
template = sys.argv[1]
pattern = "^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "(-?[0-9]+)") + "$"
found = []
for line in sys.stdin:
    m = re.match(pattern, line.rstrip("\n"))
    if m:
        found.append(" ".join(m.groups()) + "\n")
# One write: a reader that stops at its first match (grep -q) must not
# break the pipe of a later line.
sys.stdout.write("".join(found))
' "$template"
}
# files_in DIR: how many regular files lie in DIR and below, but the lock
# file by which a running scanner holds its input folder and the results
# still under their temporary names (a document counts once it has its own).
files_in() { find "$1" -type f ! -name .zv-owner ! -name '*.processing' | wc -l; }
# logged FILE ID: how many logged events of message ID name FILE.
logged() {
  cat "$T"/log/Scan-*.log 2>/dev/null | tr -d '\r' | python3 -c '
import re, sys
file, template = sys.argv[1], sys.argv[2]
pattern = "^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "-?[0-9]+") + "$"
count, current = 0, None
for line in sys.stdin:
    line = line.rstrip("\n")
    if line.startswith("File: "):
        current = line[6:]
    elif line.startswith("Message: "):
        if current == file and re.match(pattern, line[9:]):
            count += 1
        current = None
print(count)
' "$1" "$(msg "$2")"
}
