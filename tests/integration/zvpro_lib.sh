# Helpers of the ZvPro node scripts (after lib.sh and start_workspace): a
# spool database on SQLite or PostgreSQL through the test ODBC drivers, a
# station configured as a node, and a station run fed through a pipe.
#
#   zvpro_setup sqlite|postgres    spool folder S, database, data sources,
#                                  installation settings with SpoolRoots=S,
#                                  test PKI and store, configuration CFG
#   q SQL                          runs SQL on the spool database (-At form)
#   node_config FILE NODE          CFG for node NODE (site 1) as FILE
#   station_up NAME CONFIG ID      starts a station reading commands from a
#                                  pipe (through the command in the array
#                                  station_wrapper when one is set); say NAME CMD sends one; station_out
#                                  NAME is its output; station_down NAME
#                                  sends quit and waits for the end
#   wait_for SECONDS CMD...        until CMD succeeds, else fail

zvpro_setup() {
  kind=$1
  export XDG_STATE_HOME="$T/state"
  export ZV_INSTALLATION_CONF="$T/zorvalis.conf"
  unset ZORVALIS_SPOOL_ROOTS
  S=$T/spool
  mkdir -p "$S" "$T/odbc"
  printf 'SpoolRoots=%s\n' "$S" >"$ZV_INSTALLATION_CONF"
  cp "$src/tests/support/odbc/odbcinst.ini" "$T/odbc/"
  export ODBCSYSINI="$T/odbc" ODBCINI="$T/odbc/odbc.ini"
  # The drivers load unixODBC's ini library for each connection and unload
  # it with the entries it read still allocated; preloaded, it stays, and
  # the leak checker can name it (tests/support/lsan.supp).
  export LD_PRELOAD=libodbcinst.so.2
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0"
  if [ "$kind" = sqlite ]; then
    db=$T/spool.db
    sqlite3 "$db" <"$src/resources/sql/zvpro-spool.sql"
    [ "$(sqlite3 "$db" 'PRAGMA journal_mode=WAL;')" = wal ] || fail "no WAL"
    printf '[zvspool]\nDriver=SQLite3\nDatabase=%s\nTimeout=10000\n' "$db" >"$ODBCINI"
    dbuser=node
    dbpassword='Spool-Pw-5e1d;x'
  else
    pgdir=$T/pg
    bash "$src/tests/support/postgres.sh" start "$pgdir" >/dev/null || fail "no PostgreSQL"
    trap 'bash "$src/tests/support/postgres.sh" stop "$pgdir" >/dev/null 2>&1 || true; rm -rf "$T"' EXIT
    printf '[zvspool]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=%s\nDatabase=postgres\nSSLmode=disable\n' \
      "$(cat "$pgdir/port")" >"$ODBCINI"
    dbuser=$(cat "$pgdir/user")
    dbpassword=$(cat "$pgdir/password")
    q "$(cat "$src/resources/sql/zvpro-spool.sql")" >/dev/null
  fi
  make_pki
  use_pki_store
  sn=$(serial digsig)
  CFG=$T/config.xml
  readers=$T/readers.xml
  printf 'quit\n' | timeout 60 "$zvtool" station --config "$CFG" --readers "$readers" >/dev/null
  sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|; s|<pdf>[^<]*</pdf>|<pdf>PDF_SIG</pdf>|' "$CFG"
  sed -i 's|<operationmode>[^<]*</operationmode>|<operationmode>ZVPRO</operationmode>|' "$CFG"
  # The node's database login, the password as a plain element.
  python3 - "$CFG" zvspool "$dbuser" "$dbpassword" <<'EOF'
import re, sys
from xml.sax.saxutils import escape
path, dsn, user, password = sys.argv[1:5]
text = open(path, encoding='iso-8859-1').read()
section = re.search(r'<zorvalispro>.*?</zorvalispro>', text, re.S)
body = section.group(0)
for name, value in (('site-id', '1'), ('dsn', dsn), ('user', user), ('password', password)):
    body = re.sub(r'<%s[^>]*/>|<%s[^>]*>[^<]*</%s>' % (name, name, name),
                  lambda m: '<%s>%s</%s>' % (name, escape(value), name), body)
open(path, 'w', encoding='iso-8859-1').write(text[:section.start()] + body + text[section.end():])
EOF
  grep -q "<password>" "$CFG" || fail "no password element in the configuration"
}

q() {
  if [ "$kind" = sqlite ]; then
    sqlite3 -cmd '.timeout 10000' "$db" "$1"
  else
    psql -X -q -At -v ON_ERROR_STOP=1 -h "$(cat "$pgdir/socketdir")" -p "$(cat "$pgdir/port")" \
      -U "$(cat "$pgdir/user")" -d postgres -c "$1"
  fi
}

node_config() {
  cp "$CFG" "$1"
  sed -i "/<zorvalispro>/,/<\/zorvalispro>/s|<node-id>[^<]*</node-id>|<node-id>$2</node-id>|" "$1"
}

# The engine statuses a node wrote, in order, through a trigger into
# engine_history.
record_engine_statuses() {
  if [ "$kind" = sqlite ]; then
    q "CREATE TABLE engine_history (n INTEGER PRIMARY KEY, engineid INTEGER, statusid INTEGER);
       CREATE TRIGGER engine_status AFTER UPDATE OF statusid ON engines
       BEGIN INSERT INTO engine_history (engineid, statusid) VALUES (NEW.id, NEW.statusid); END;"
  else
    q "CREATE TABLE engine_history (n SERIAL PRIMARY KEY, engineid INTEGER, statusid INTEGER);
       CREATE FUNCTION engine_status() RETURNS trigger AS \$\$
       BEGIN INSERT INTO engine_history (engineid, statusid) VALUES (NEW.id, NEW.statusid); RETURN NEW; END;
       \$\$ LANGUAGE plpgsql;
       CREATE TRIGGER engine_status AFTER UPDATE OF statusid ON engines
       FOR EACH ROW EXECUTE FUNCTION engine_status();"
  fi >/dev/null
}

# One spool PDF per task: add_tasks FIRST LAST NODE QUEUE [FOLDER]
add_tasks() {
  local first=$1 last=$2 node=$3 queue=$4 folder=${5:-$S/n$3} values="" i
  mkdir -p "$folder"
  for ((i = first; i <= last; i++)); do
    cp "$src/fuzz/seeds/pdf/one-page.pdf" "$folder/doc$i.pdf"
    values+="${values:+,}($i, $queue, '$folder/doc$i.pdf', $node, 1)"
  done
  q "INSERT INTO tasks (id, queueid, filename, engineid, statusid) VALUES $values" >/dev/null
}

signatures() { pdfsig "$1" 2>/dev/null | grep -c '^Signature #' || true; }

wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    if [ $SECONDS -ge $end ]; then
      for f in "$T"/*.out "$T"/*.err; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }; done >&2
      fail "waited ${seconds}s for: $*"
    fi
    sleep 0.5
  done
}

declare -A station_pid=()
station_up() {
  local name=$1 config=$2 id=$3
  rm -f "$T/$name.fifo"
  mkfifo "$T/$name.fifo"
  ${station_wrapper[@]+"${station_wrapper[@]}"} "$zvtool" station --config "$config" --readers "$readers" --id "$id" <"$T/$name.fifo" \
    >"$T/$name.out" 2>"$T/$name.err" &
  station_pid[$name]=$!
  eval "exec {fd_$name}>\"\$T/\$name.fifo\""
}
say() {
  local fd_var="fd_$1"
  printf '%s\n' "$2" >&"${!fd_var}"
}
station_out() { cat "$T/$1.out"; }
station_down() {
  local name=$1 fd_var="fd_$1"
  say "$name" quit
  eval "exec ${!fd_var}>&-"
  wait "${station_pid[$name]}" || fail "station $name ended with $?: $(tail -n 20 "$T/$name.err")"
}
# Ends a station at once (no stop, no quit), as a crash would.
station_kill() {
  local name=$1 fd_var="fd_$1"
  kill -KILL "${station_pid[$name]}" 2>/dev/null || true
  wait "${station_pid[$name]}" 2>/dev/null || true
  eval "exec ${!fd_var}>&-"
}
