#!/usr/bin/env bash
# The engines that take one document at a time, against someone who can
# write their folders: the file-system scanner, the ZvPro node and the web
# service connector (both on SQLite). Three PDFs (modes 0600, 0644, 0644);
# the signing call of the third is held by the failure-injecting library
# until the document was replaced by a link to a private file outside every
# folder. For each engine the swapped document is refused with 10165
# naming it, the link is left where it is, the outside file is neither read
# nor changed and its bytes are in no file of the station's folders, and
# the other documents are signed with their modes kept (0600 stays 0600).
# And a link at the day's log file name is not followed while the scanner
# signs on.
set -euo pipefail
here=$(dirname "$0")
tab=$'\t'
. "$here/lib.sh"
start_workspace station_swap_nodes
top=$T
make_pki

scanner_case() {
  . "$here/station_filestore_lib.sh"
  . "$here/swap_lib.sh"
  T=$top/scanner
  mkdir -p "$T"
  trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true' EXIT
  use_pki_store
  local cfg=$T/config.xml
  scanner_config "$cfg"
  set_value "$cfg" filestoreengine createbackup true
  outside_secret
  pdf_doc "$T/in/p1.pdf" 0600
  pdf_doc "$T/in/p2.pdf" 0644
  pdf_doc "$T/in/s3.pdf" 0644
  hold_signing
  traced
  station_up "$cfg"
  serve_holds "$T/in/s3.pdf" '[ -f "$T/out/p1.pdf" ] && [ -f "$T/out/p2.pdf" ] && [ -f "$T/error/s3.pdf" ]'
  station_down
  station_pid=
  [ "$(logged "$T/in/s3.pdf" 10165)" -ge 1 ] || fail "scanner: no 10165 naming s3.pdf: $(log_text | tail -n 30)"
  [ -L "$T/in/s3.pdf" ] || fail "scanner: the link at s3.pdf was moved or removed"
  cmp -s "$T/error/s3.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "scanner: the error folder lacks the checked s3.pdf"
  nothing_of_secret "$T/out" "$T/error" "$T/backup"
  [ "$(opens_of "$secret")" -eq 0 ] || fail "scanner: the station opened the outside file"
  for d in p1 p2 s3; do
    [ "$(opens_of "$T/in/$d.pdf")" -eq 1 ] || fail "scanner: $d.pdf opened $(opens_of "$T/in/$d.pdf") times"
  done
  [ "$(mode_of "$T/out/p1.pdf")" = 600 ] || fail "scanner: signed p1.pdf has mode $(mode_of "$T/out/p1.pdf")"
  [ "$(mode_of "$T/out/p2.pdf")" = 644 ] || fail "scanner: signed p2.pdf has mode $(mode_of "$T/out/p2.pdf")"
  [ "$(mode_of "$T/backup/p1.pdf")" = 600 ] || fail "scanner: backup of p1.pdf has mode $(mode_of "$T/backup/p1.pdf")"
  echo "station_swap_nodes scanner: ok"
}

# spool_case zvpro|soap: three tasks of one node or connector row.
spool_case() {
  local engine=$1 folder done_when signed failed
  T=$top/$engine
  mkdir -p "$T"
  . "$here/zvpro_lib.sh"
  . "$here/swap_lib.sh"
  trap 'for n in "${!station_pid[@]}"; do kill "${station_pid[$n]}" 2>/dev/null || true; done' EXIT
  P=$top/pki
  make_pki() { :; }
  if [ "$engine" = zvpro ]; then
    zvpro_setup sqlite
    node_config "$T/node.xml" 7
    q "INSERT INTO sites (id, name) VALUES (1, 'North site');
       INSERT INTO engines (id, siteid, name, comment, statusid) VALUES (7, 1, 'node7', '', 0);
       INSERT INTO queues (id, name, comment) VALUES (1, 'Invoices', '')" >/dev/null
    add_tasks 1 3 7 1
    folder=$S/n7 signed=3 failed=4
    cfg=$T/node.xml
  else
    . "$here/soap_lib.sh"
    soap_setup sqlite
    folder=$S/e1
    q "INSERT INTO engines (id, name, spooldir, statusid) VALUES (1, 'Connector one', '$folder', 0)" >/dev/null
    add_soap_tasks 1 3 1 "$folder"
    signed=6 failed=7
    cfg=$CFG
  fi
  chmod 0600 "$folder/doc1.pdf"
  outside_secret
  hold_signing
  traced
  station_up node "$cfg" "$engine"
  say node "select $sn"
  say node start
  serve_holds "$folder/doc3.pdf" "[ \"\$(q 'SELECT count(*) FROM tasks WHERE statusid IN ($signed, $failed)')\" = 3 ]"
  say node stop
  station_down node
  [ "$(q "SELECT statusid FROM tasks ORDER BY id" | tr '\n' ' ')" = "$signed $signed $failed " ] ||
    fail "$engine: task statuses $(q 'SELECT id, statusid FROM tasks')"
  grep -qF "event${tab}3${tab}1${tab}$(realpath "$folder")/doc3.pdf${tab}$("$zvtool" msg 10165 | head -n 1)" \
    "$T/node.out" || fail "$engine: no 10165 naming doc3.pdf: $(grep event "$T/node.out" | tail -n 20)"
  [ -L "$folder/doc3.pdf" ] || fail "$engine: the link at doc3.pdf was replaced or removed"
  cmp -s "$secret" <({ cat "$src/fuzz/seeds/pdf/one-page.pdf"; printf '%%%s\n' "$marker"; }) ||
    fail "$engine: the outside file was changed"
  swapped_link=$folder/doc3.pdf nothing_of_secret "$S"
  [ "$(opens_of "$secret")" -eq 0 ] || fail "$engine: the station opened the outside file"
  for d in doc1 doc2 doc3; do
    [ "$(opens_of "$folder/$d.pdf")" -eq 1 ] || fail "$engine: $d.pdf opened $(opens_of "$folder/$d.pdf") times"
  done
  for d in doc1 doc2; do
    [ "$(signatures "$folder/$d.pdf")" -eq 1 ] || fail "$engine: $d.pdf not signed in place"
  done
  [ "$(mode_of "$folder/doc1.pdf")" = 600 ] || fail "$engine: signed doc1.pdf has mode $(mode_of "$folder/doc1.pdf")"
  [ "$(mode_of "$folder/doc2.pdf")" = 644 ] || fail "$engine: signed doc2.pdf has mode $(mode_of "$folder/doc2.pdf")"
  echo "station_swap_nodes $engine: ok"
}

# A link at the day's log file name: never followed, and the scanner signs
# on without its log file.
log_link_case() {
  . "$here/station_filestore_lib.sh"
  . "$here/swap_lib.sh"
  T=$top/loglink
  mkdir -p "$T"
  trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true' EXIT
  use_pki_store
  local cfg=$T/config.xml
  scanner_config "$cfg"
  outside_secret
  local before
  before=$(cat "$secret")
  ln -s "$secret" "$T/log/Scan-$(date +%Y-%m-%d).log"
  station_up "$cfg"
  pdf_doc "$T/in/a.pdf" 0644
  await 120 '[ -f "$T/out/a.pdf" ] && [ ! -e "$T/in/a.pdf" ]'
  station_down
  station_pid=
  pdfsig "$T/out/a.pdf" 2>&1 | grep -q "Signature is Valid" || fail "log link: a.pdf not signed"
  [ "$(cat "$secret")" = "$before" ] || fail "log link: the station wrote through the link"
  [ -L "$T/log/Scan-$(date +%Y-%m-%d).log" ] || fail "log link: the link was replaced"
  echo "station_swap_nodes log link: ok"
}

(scanner_case)
(log_link_case)
(spool_case zvpro)
(spool_case soap)
echo "station_swap_nodes: ok"
