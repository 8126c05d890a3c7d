# Helpers of the web service connector scripts (after lib.sh,
# start_workspace and zvpro_lib.sh): the spool database of the connector
# on SQLite or PostgreSQL, and a station configured as one engine row.
#
#   soap_setup sqlite|postgres   as zvpro_setup, with the connector's tables;
#                                CFG runs mode 2 for engine row 1 with the
#                                configured reason and location below
#   soap_config FILE ENGINE [MODE]  CFG for engine row ENGINE as FILE
#                                (MODE SOAP or SMTP)
#   add_soap_tasks FIRST LAST ENGINE FOLDER   one spool PDF per task, at 2,
#                                local name doc<i>.pdf below FOLDER
#   status_of ID                 the task's status

configured_reason='Station reason'
configured_location='Station place'

soap_setup() {
  zvpro_setup "$1"
  q "DROP TABLE tasks; DROP TABLE engines; DROP TABLE queues; DROP TABLE sites;" >/dev/null
  if [ "$1" = sqlite ]; then
    sqlite3 "$db" <"$src/resources/sql/webservice-spool.sql"
  else
    q "$(cat "$src/resources/sql/webservice-spool.sql")" >/dev/null
  fi
  python3 - "$CFG" zvspool "$dbuser" "$dbpassword" "$configured_reason" "$configured_location" <<'PY'
import re, sys
from xml.sax.saxutils import escape
path, dsn, user, password, reason, location = sys.argv[1:7]
text = open(path, encoding='iso-8859-1').read()
text = re.sub(r'<operationmode>[^<]*</operationmode>', '<operationmode>SOAP</operationmode>', text)
def put(body, name, value):
    return re.sub(r'<%s[^>]*/>|<%s[^>]*>[^<]*</%s>' % (name, name, name),
                  lambda m: '<%s>%s</%s>' % (name, escape(value), name), body)
section = re.search(r'<soapengine>.*?</soapengine>', text, re.S)
body = section.group(0)
for name, value in (('engine-id', '1'), ('dsn', dsn), ('user', user), ('password', password)):
    body = put(body, name, value)
text = text[:section.start()] + body + text[section.end():]
pdf = re.search(r'(<reason[^>]*/>|<reason[^>]*>[^<]*</reason>)\s*(<location[^>]*/>|<location[^>]*>[^<]*</location>)', text)
block = put(put(pdf.group(0), 'reason', reason), 'location', location)
text = text[:pdf.start()] + block + text[pdf.end():]
open(path, 'w', encoding='iso-8859-1').write(text)
PY
  grep -q "<operationmode>SOAP</operationmode>" "$CFG" || fail "mode 2 not configured"
}

soap_config() {
  cp "$CFG" "$1"
  sed -i "/<soapengine>/,/<\/soapengine>/s|<engine-id>[^<]*</engine-id>|<engine-id>$2</engine-id>|" "$1"
  sed -i "s|<operationmode>[^<]*</operationmode>|<operationmode>${3:-SOAP}</operationmode>|" "$1"
}

add_soap_tasks() {
  local first=$1 last=$2 engine=$3 folder=$4 values="" i
  mkdir -p "$folder"
  for ((i = first; i <= last; i++)); do
    cp "$src/fuzz/seeds/pdf/one-page.pdf" "$folder/doc$i.pdf"
    values+="${values:+,}($i, 'doc$i.pdf', 'sent-$i.pdf', '', '', $engine, 2)"
  done
  q "INSERT INTO tasks (id, localfilename, filename, reason, location, engineid, statusid) VALUES $values" >/dev/null
}

status_of() { q "SELECT statusid FROM tasks WHERE id = $1"; }
