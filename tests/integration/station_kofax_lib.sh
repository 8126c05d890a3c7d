# Helpers of the text index connector's station scripts: the scanner's
# station helpers (background station, rolling log, awaits), a
# configuration for operation mode 1 over real folders in $T, and index
# lines in the capture software's form.
. "$(dirname "${BASH_SOURCE[0]}")/station_filestore_lib.sh"

# xml_set FILE PATH VALUE: the text of the element at PATH (ElementTree
# syntax below the root).
xml_set() {
  python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
file, path, value = sys.argv[1:4]
tree = ET.parse(file)
node = tree.getroot().find(path)
if node is None:
    sys.exit("no element " + path)
node.text = value
tree.write(file, encoding="utf-8", xml_declaration=True)
PY
}

# capture_config FILE SECTION MODE: the scanner's set-up (certificate,
# autostart, log), then operation mode MODE with the capture connector
# settings of SECTION (kofax or kofax_xml) over $T/idx, spool, idxout,
# idxerr, idxbak, docs, docout, docerr, docbak, polling every second,
# strategy 0, document and index backup on.
capture_config() {
  local cfg=$1 section=$2
  scanner_config "$cfg"
  mkdir -p "$T"/{idx,spool,idxout,idxerr,idxbak,docs,docout,docerr,docbak}
  xml_set "$cfg" ".//operationmode" "$3"
  xml_set "$cfg" "./$section/index/in" "$T/idx"
  xml_set "$cfg" "./$section/index/out" "$T/idxout"
  xml_set "$cfg" "./$section/index/error" "$T/idxerr"
  xml_set "$cfg" "./$section/index/spool" "$T/spool"
  xml_set "$cfg" "./$section/index/backup" "$T/idxbak"
  xml_set "$cfg" "./$section/documents/in" "$T/docs"
  xml_set "$cfg" "./$section/documents/out" "$T/docout"
  xml_set "$cfg" "./$section/documents/error" "$T/docerr"
  xml_set "$cfg" "./$section/documents/backup" "$T/docbak"
  xml_set "$cfg" "./$section/behaviour/errorstrategy" REJECT_BATCH
  xml_set "$cfg" "./$section/behaviour/backupdoc" true
  xml_set "$cfg" "./$section/behaviour/backupidx" true
  xml_set "$cfg" "./$section/behaviour/idxpriority" 1
  xml_set "$cfg" "./$section/behaviour/docpriority" 1
}
# kofax_config FILE: capture_config for operation mode 1.
kofax_config() { capture_config "$1" kofax KOFAX; }

# index_line CLASS ID TIME NAME SIZE PATH: one index line without its end.
index_line() {
  printf '"%s","%s","{Dokument-ID}","%s","{Stapelerstellungszeit}","%s","{Stapelerstellungsdatum}","02.05.2013","{Stapelname}","%s","{Name der Bedienungsperson}","op","{Dokumentenklassenname}","Rechnung","{Stapelgroesse}","%s","%s"' \
    "$1" "$1" "$2" "$3" "$4" "$5" "$6"
}
