# Helpers of the Kodak Capture Pro connector's station scripts: those of the
# text index connector (station, rolling log, xml_set), a configuration for
# operation mode 6 over real folders in $T, and index files in the capture
# software's form.
. "$(dirname "${BASH_SOURCE[0]}")/station_kofax_lib.sh"

# kodak_config FILE: the scanner's set-up (certificate, autostart, log),
# then operation mode 6 over $T/in, out, err and bak, polling every second,
# strategy 0, backup on, review off; PDFs signed invisibly, TIFFs with an
# embedded TIFF signature.
kodak_config() {
  local cfg=$1
  scanner_config "$cfg"
  mkdir -p "$T"/{in,out,err,bak}
  xml_set "$cfg" ".//operationmode" KODAK
  xml_set "$cfg" ".//mapping/image" TIFF_EMBEDDED
  xml_set "$cfg" "./kodak/documents/in" "$T/in"
  xml_set "$cfg" "./kodak/documents/out" "$T/out"
  xml_set "$cfg" "./kodak/documents/error" "$T/err"
  xml_set "$cfg" "./kodak/documents/backup" "$T/bak"
  xml_set "$cfg" "./kodak/behaviour/errorstrategy" REJECT_BATCH
  xml_set "$cfg" "./kodak/behaviour/backupdoc" true
  xml_set "$cfg" "./kodak/behaviour/priority" 1
  xml_set "$cfg" "./kodak/review/reviewdocuments" false
}

# kodak_index FILE BATCH LOCATION: an index file (CR LF) naming the batch,
# the output user "scan7" and the batch location.
kodak_index() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<KodakCaptureIndex>\r\n' >"$1.tmp"
  printf '  <Entry name = "Batch name" value = "%s"/>\r\n' "$2" >>"$1.tmp"
  printf '  <Entry name = "Output user ID" value = "scan7"/>\r\n' >>"$1.tmp"
  printf '  <Entry name = "Batch Location" value = "%s"/>\r\n' "$3" >>"$1.tmp"
  printf '  <Entry name = "Document count" value = "99"/>\r\n</KodakCaptureIndex>\r\n' >>"$1.tmp"
  mv "$1.tmp" "$1"
}

# kodak_batch FOLDER FILE...: FOLDER holding a one-page PDF for each FILE
# ending in .pdf and a one-page TIFF for each ending in .tif.
kodak_batch() {
  local folder=$1 f
  shift
  mkdir -p "$folder"
  for f in "$@"; do
    mkdir -p "$(dirname "$folder/$f")"
    case $f in
      *.tif) cp "$src/fuzz/seeds/tiff/one-page-ii.tif" "$folder/$f" ;;
      *) cp "$src/fuzz/seeds/pdf/one-page.pdf" "$folder/$f" ;;
    esac
  done
}

# pdf_signed FILE: pdfsig finds a valid signature in FILE.
pdf_signed() {
  pdfsig "$1" 2>&1 | grep -q "Signature is Valid" || fail "$1 not signed: $(pdfsig "$1" 2>&1)"
}

# events_module ID: the module numbers of the station's events with message
# ID's text (its inserts filled by anything), one a line.
events_module() {
  python3 - "$T/station.out" "$(msg "$1")" <<'PY'
import re, sys
out, template = sys.argv[1], sys.argv[2]
pattern = "^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "-?[0-9]+").replace(re.escape("%3.2f"), "[0-9.]+") + "$"
for line in open(out, encoding="utf-8", errors="replace"):
    parts = line.rstrip("\n").split("\t")
    if len(parts) >= 5 and parts[0] == "event" and re.match(pattern, parts[4]):
        print(parts[2])
PY
}
