#!/usr/bin/env bash
# The batch connectors (text index, release files, Kodak) against someone
# who can write their document folder: a batch of three PDFs (modes 0600,
# 0644, 0644) whose last document is replaced by a link to a private file
# outside every folder after the connector checked and backed it up, while
# the first signing call is held by the failure-injecting library. For each
# connector the swapped document is refused with 10165 naming it, its
# checked bytes (not the link) go to the error folder, the outside file is
# never opened and its bytes are in no output, backup or error file, every
# document's path is opened exactly once, and the signed outputs and
# backups keep their documents' modes (0600 stays 0600, 0644 stays 0644).
set -euo pipefail
. "$(dirname "$0")/station_capturexml_lib.sh"
. "$(dirname "$0")/station_kodak_lib.sh"
. "$(dirname "$0")/swap_lib.sh"
start_workspace station_swap_batch
make_pki
use_pki_store
top=$T

# run_case KIND: one batch of KIND (kofax, cxml, kodak) in a workspace of
# its own below the first.
run_case() {
  local kind=$1 cfg in out err bak done_when
  T=$top/$kind
  mkdir -p "$T"
  trap 'exec 7>&- 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true' EXIT
  cfg=$T/config.xml
  outside_secret
  case $kind in
    kofax)
      kofax_config "$cfg"
      xml_set "$cfg" "./kofax/behaviour/errorstrategy" REJECT_DOCUMENT
      in=$T/docs out=$T/docout err=$T/docerr bak=$T/docbak
      ;;
    cxml)
      cxml_config "$cfg"
      xml_set "$cfg" "./kofax_xml/behaviour/errorstrategy" REJECT_DOCUMENT
      xml_set "$cfg" "./kofax_xml/behaviour/backupdoc" true
      in=$T/docs out=$T/docout err=$T/docerr bak=$T/docbak
      ;;
    kodak)
      kodak_config "$cfg"
      xml_set "$cfg" "./kodak/behaviour/errorstrategy" REJECT_DOCUMENT
      in=$T/in/B1 out=$T/out/B1 err=$T/err/B1 bak=$T/bak/B1
      ;;
  esac
  pdf_doc "$in/p1.pdf" 0600
  pdf_doc "$in/p2.pdf" 0644
  pdf_doc "$in/s3.pdf" 0644
  case $kind in
    kofax)
      for d in p1 p2 s3; do printf '%s\r\n' "$(index_line Inv "$d" t SWAP 3 "$in/$d.pdf")"; done >"$T/idx/swap.txt"
      done_when='[ "$(files_in "$T/idxout")" -eq 1 ]'
      ;;
    cxml)
      release_xml 'ID="SWAP"' "$(doc_node p1 X)$(doc_node p2 X)$(doc_node s3 X)" >"$T/idx/swap.xml"
      printf '<!ELEMENT kfx:XMLRELEASE ANY>\r\n' >"$T/idx/release.dtd"
      done_when='[ "$(logged swap.xml 10227)" -eq 1 ]'
      ;;
    kodak)
      kodak_index "$T/in/b1.xml" B1 "$in"
      done_when='[ -f "$T/out/b1.xml" ]'
      ;;
  esac

  hold_signing
  traced
  station_up "$cfg"
  # The first signing call waits: every document of the batch is checked
  # and backed up by now.
  await 120 'held 1'
  [ -f "$bak/s3.pdf" ] || fail "$kind: no backup of s3.pdf before signing"
  swap_for_link "$in/s3.pdf"
  # Every call from here on goes on at once.
  while ! eval "$done_when"; do
    release_held
    await 120 "held 2 || held 3 || $done_when"
  done
  release_held
  station_down
  station_pid=
  unset ZV_SIGN_INJECT LD_LIBRARY_PATH

  [ "$(logged "$in/s3.pdf" 10165)" -ge 1 ] || fail "$kind: no 10165 naming s3.pdf: $(log_text | tail -n 30)"
  [ -L "$in/s3.pdf" ] || fail "$kind: the link at s3.pdf was moved or removed"
  cmp -s "$err/s3.pdf" "$src/fuzz/seeds/pdf/one-page.pdf" || fail "$kind: the error folder lacks the checked s3.pdf"
  [ ! -e "$out/s3.pdf" ] || fail "$kind: s3.pdf was delivered"
  nothing_of_secret "$T/docout" "$T/docerr" "$T/docbak" "$T/out" "$T/err" "$T/bak" "$T/idxout" "$T/idxerr" \
    "$T/idxbak" "$T/spool"
  [ "$(opens_of "$secret")" -eq 0 ] || fail "$kind: the station opened the outside file"
  for d in p1 p2 s3; do
    [ "$(opens_of "$in/$d.pdf")" -eq 1 ] || fail "$kind: $d.pdf opened $(opens_of "$in/$d.pdf") times"
  done
  signed "$out/p1.pdf" || fail "$kind: p1.pdf not signed"
  signed "$out/p2.pdf" || fail "$kind: p2.pdf not signed"
  [ "$(mode_of "$out/p1.pdf")" = 600 ] || fail "$kind: signed p1.pdf has mode $(mode_of "$out/p1.pdf")"
  [ "$(mode_of "$out/p2.pdf")" = 644 ] || fail "$kind: signed p2.pdf has mode $(mode_of "$out/p2.pdf")"
  [ "$(mode_of "$bak/p1.pdf")" = 600 ] || fail "$kind: backup of p1.pdf has mode $(mode_of "$bak/p1.pdf")"
  [ "$(mode_of "$err/s3.pdf")" = 644 ] || fail "$kind: s3.pdf in the error folder has mode $(mode_of "$err/s3.pdf")"
  echo "station_swap_batch $kind: ok"
}

for kind in kofax cxml kodak; do
  (run_case "$kind")
done
echo "station_swap_batch: ok"
