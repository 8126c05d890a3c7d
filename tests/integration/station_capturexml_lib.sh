# Helpers of the release-file connector's station scripts: the capture
# connectors' helpers (configuration over real folders in $T, background
# station, rolling log), a configuration for operation mode 7 with the
# default XPaths, release files in the capture software's form, and the
# module of logged events.
. "$(dirname "${BASH_SOURCE[0]}")/station_kofax_lib.sh"

# cxml_config FILE: capture_config for operation mode 7, review off,
# document backup off.
cxml_config() {
  capture_config "$1" kofax_xml KOFAX_XML
  xml_set "$1" "./kofax_xml/behaviour/backupdoc" false
  xml_set "$1" "./kofax_xml/review/reviewdocuments" false
}

# doc_node ID CLASS: a document element with its DOCID and class.
doc_node() {
  printf '      <kfx:DOCUMENT DOCID="%s" DOCUMENTCLASSNAME="%s">\r\n        <kfx:INDEXFIELDS/>\r\n      </kfx:DOCUMENT>\r\n' "$1" "$2"
}
# release_xml BATCH_ATTRIBUTES NODES: a release file with its batch class
# element carrying BATCH_ATTRIBUTES and the document elements NODES.
release_xml() {
  printf '<?xml version="1.0" encoding="ISO-8859-1"?>\r\n<!DOCTYPE kfx:XMLRELEASE SYSTEM "release.dtd">\r\n'
  printf '<kfx:XMLRELEASE xmlns:kfx="urn:capture-release">\r\n <kfx:KOFAXXML>\r\n'
  printf '  <kfx:BATCHCLASS %s>\r\n   <kfx:DOCUMENTS>\r\n%s   </kfx:DOCUMENTS>\r\n  </kfx:BATCHCLASS>\r\n' "$1" "$2"
  printf ' </kfx:KOFAXXML>\r\n</kfx:XMLRELEASE>\r\n'
}
# pdf_docs NAME...: the test PDF as NAME.pdf in the document input folder.
pdf_docs() {
  local name
  for name in "$@"; do cp "$src/fuzz/seeds/pdf/one-page.pdf" "$T/docs/$name.pdf"; done
}
# signed FILE: pdfsig finds a valid signature in FILE.
signed() { pdfsig "$1" 2>&1 | grep -q "Signature Validation: Signature is Valid"; }
# modules_of FILE ID: the module names of the logged events of message ID
# that name FILE, one a line.
modules_of() {
  cat "$T"/log/Scan-*.log 2>/dev/null | tr -d '\r' | python3 -c '
import re, sys
file, template = sys.argv[1], sys.argv[2]
pattern = "^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "-?[0-9]+") + "$"
module = current = None
for line in sys.stdin:
    line = line.rstrip("\n")
    m = re.search(r"\[([^]]*)\]$", line)
    if m and not line.startswith(("File: ", "Message: ")):
        module, current = m.group(1), None
    elif line.startswith("File: "):
        current = line[6:]
    elif line.startswith("Message: "):
        if current == file and re.match(pattern, line[9:]):
            print(module)
        current = None
' "$1" "$(msg "$2")"
}
# viewed ID MODULE FILE: how many events of message ID (its inserts
# anything) with MODULE and FILE the recording view showed.
viewed() {
  python3 - "$@" "$(msg "$1")" "$T/station.out" <<'PY'
import re, sys
_, module, file, template, out = sys.argv[1:6]
pattern = "^" + re.escape(template).replace(re.escape("%s"), ".*?").replace(re.escape("%d"), "-?[0-9]+") + "$"
count = 0
for line in open(out, encoding="utf-8", errors="replace"):
    parts = line.rstrip("\n").split("\t")
    if len(parts) >= 5 and parts[0] == "event" and parts[2] == module and parts[3] == file:
        if re.match(pattern, parts[4].replace("\\n", "\n")):
            count += 1
print(count)
PY
}
