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

# kofax_config FILE: the scanner's set-up (certificate, autostart, log),
# then operation mode 1 over $T/idx, spool, idxout, idxerr, idxbak, docs,
# out, docerr, docbak, polling every second, strategy 0, index backup on.
kofax_config() {
  local cfg=$1
  scanner_config "$cfg"
  mkdir -p "$T"/{idx,spool,idxout,idxerr,idxbak,docs,docout,docerr,docbak}
  xml_set "$cfg" ".//operationmode" KOFAX
  xml_set "$cfg" "./kofax/index/in" "$T/idx"
  xml_set "$cfg" "./kofax/index/out" "$T/idxout"
  xml_set "$cfg" "./kofax/index/error" "$T/idxerr"
  xml_set "$cfg" "./kofax/index/spool" "$T/spool"
  xml_set "$cfg" "./kofax/index/backup" "$T/idxbak"
  xml_set "$cfg" "./kofax/documents/in" "$T/docs"
  xml_set "$cfg" "./kofax/documents/out" "$T/docout"
  xml_set "$cfg" "./kofax/documents/error" "$T/docerr"
  xml_set "$cfg" "./kofax/documents/backup" "$T/docbak"
  xml_set "$cfg" "./kofax/behaviour/errorstrategy" REJECT_BATCH
  xml_set "$cfg" "./kofax/behaviour/backupdoc" true
  xml_set "$cfg" "./kofax/behaviour/backupidx" true
  xml_set "$cfg" "./kofax/behaviour/idxpriority" 1
  xml_set "$cfg" "./kofax/behaviour/docpriority" 1
}

# index_line CLASS ID TIME NAME SIZE PATH: one index line without its end.
index_line() {
  printf '"%s","%s","{Dokument-ID}","%s","{Stapelerstellungszeit}","%s","{Stapelerstellungsdatum}","02.05.2013","{Stapelname}","%s","{Name der Bedienungsperson}","op","{Dokumentenklassenname}","Rechnung","{Stapelgroesse}","%s","%s"' \
    "$1" "$1" "$2" "$3" "$4" "$5" "$6"
}
