#!/usr/bin/env bash
# The file-system scanner in zvtool station: folders blocked by upload and
# download markers, files held open by a writer, symbolic links in the
# input folder, an output folder inside the input folder, pause and stop
# in the middle of a batch, backups, and a review the operator refuses.
set -euo pipefail
. "$(dirname "$0")/station_filestore_lib.sh"
start_workspace station_filestore_flow
trap 'exec 3>&- 7>&- 2>/dev/null || true; [ -z "${releaser:-}" ] || kill "$releaser" 2>/dev/null || true; [ -z "${station_pid:-}" ] || kill "$station_pid" 2>/dev/null || true; rm -rf "$T"' EXIT

cfg=$T/config.xml
scanner_config "$cfg"
pdf=$src/fuzz/seeds/pdf/one-page.pdf
valid() { pdfsig "$1" 2>&1 | grep -q "Signature Validation: Signature is Valid" || fail "$1: $(pdfsig "$1" 2>&1)"; }
# drop DIR NAME: a PDF put into DIR under NAME in one rename.
drop() {
  mkdir -p "$1"
  cp "$pdf" "$T/stage.pdf"
  mv "$T/stage.pdf" "$1/$2"
}
# passes N: waits until N more batches have ended.
passes() {
  local target=$(($(numbers 10128 | wc -l) + $1))
  await 60 '[ "$(numbers 10128 | wc -l)" -ge '"$target"' ]'
}

# --- markers, held files, links ----------------------------------------------
mkdir -p "$T/in/A/X" "$T/in/B" "$T/in/C" "$T/out/B" "$T/out/C" "$T/outside/folder"
touch "$T/in/A/.upload"
touch "$T/out/B/.downlad"
touch "$T/out/C/.download"
drop "$T/in/A" a.pdf
drop "$T/in/A/X" x.pdf
drop "$T/in/B" b.pdf
drop "$T/in/C" c.pdf
drop "$T/in" held.pdf
cp "$pdf" "$T/outside/file.pdf"
cp "$pdf" "$T/outside/folder/inner.pdf"
ln -s "$T/outside/file.pdf" "$T/in/link.pdf"
ln -s "$T/outside/folder" "$T/in/linkdir"
outside_sums=$(cd "$T/outside" && sha256sum file.pdf folder/inner.pdf)
exec 3>>"$T/in/held.pdf"
began=$(date +%s)

station_up "$cfg"
await 60 '[ -f "$T/out/C/c.pdf" ]'
passes 3
valid "$T/out/C/c.pdf"
[ -f "$T/in/A/a.pdf" ] && [ -f "$T/in/A/X/x.pdf" ] && [ -f "$T/in/B/b.pdf" ] || fail "a blocked folder was served"
[ "$(logged "$T/in/A" 10169)" = 1 ] && [ "$(logged "$T/in/A/X" 10169)" = 1 ] && [ "$(logged "$T/in/B" 10169)" = 1 ] ||
  fail "not one 10169 per blocked folder: $(log_text | grep -F "$(msg 10169 | cut -d% -f1)")"
[ "$(logged "$T/in/C" 10169)" = 0 ] || fail ".download blocked in/C"
[ "$(logged "$T/in/held.pdf" 10166)" = 1 ] || fail "not one 10166 for the held file"
[ -f "$T/in/held.pdf" ] || fail "the held file was taken"
[ "$(logged "$T/in/link.pdf" 10165)" = 1 ] && [ "$(logged "$T/in/linkdir" 10165)" = 1 ] ||
  fail "links not reported once each"

rm "$T/in/A/.upload" "$T/out/B/.downlad"
exec 3>&-
await 60 '[ -f "$T/out/A/a.pdf" ] && [ -f "$T/out/A/X/x.pdf" ] && [ -f "$T/out/B/b.pdf" ] && [ -f "$T/out/held.pdf" ]'
for f in A/a.pdf A/X/x.pdf B/b.pdf held.pdf; do valid "$T/out/$f"; done
# The end of a block names when it began.
released=$(log_text | grep -F "$(msg 10170 | cut -d% -f1)$T/in/A " | head -n 1)
ended=$(date +%s)
found=0
for ((t = began; t <= ended; t++)); do
  grep -qF "$(date -d "@$t" '+%d.%m.%y %H:%M:%S')" <<<"$released" && found=1
done
[ "$found" = 1 ] || fail "10170 without the start of the block: $released"
[ "$(logged "$T/in/held.pdf" 10166)" = 1 ] || fail "10166 repeated"
# Nothing outside was read into out/, signed or deleted.
[ "$(cd "$T/outside" && sha256sum file.pdf folder/inner.pdf)" = "$outside_sums" ] || fail "outside files changed"
[ -L "$T/in/link.pdf" ] && [ -L "$T/in/linkdir" ] || fail "a link was removed"
[ ! -e "$T/out/link.pdf" ] && [ ! -e "$T/out/linkdir" ] && [ ! -e "$T/error/link.pdf" ] || fail "a link was followed"

# A writer that appends a chunk a second is never signed half-written.
size=$(stat -c %s "$pdf")
(
  exec 4>>"$T/in/growing.pdf"
  head -c $((size / 3)) "$pdf" >&4
  sleep 1
  tail -c +$((size / 3 + 1)) "$pdf" | head -c $((size / 3)) >&4
  sleep 1
  tail -c +$((2 * (size / 3) + 1)) "$pdf" >&4
  sleep 1
) &
writer=$!
wait "$writer"
await 60 '[ -f "$T/out/growing.pdf" ]'
valid "$T/out/growing.pdf"
[ "$(files_in "$T/error")" = 0 ] || fail "something was rejected: $(find "$T/error" -type f)"
station_down
rm -f "$T/in/link.pdf" "$T/in/linkdir"

# --- an output folder inside the input folder: the start is refused ----------
nested=$T/nested.xml
cp "$cfg" "$nested"
mkdir -p "$T/in/out"
set_value "$nested" filestoreengine out "$T/in/out"
out=$(printf 'status\nquit\n' | timeout 60 "$zvtool" station --config "$nested" --readers "$T/readers.xml" --id Scan)
[ "$(logged "$T/in/out" 10094)" = 1 ] || fail "no 10094 naming the nested output folder"
grep -qxF "status${tab}1" <<<"$out" && fail "the station started with out/ inside in/: $out"
rmdir "$T/in/out"

# --- pause in the middle of a batch, then resume: nothing is rejected ---------
# Every signing call waits for the test (hold:DIR), so that the commands
# meet the batch in the middle however fast the machine signs.
lib=$T/inject
sign_inject_folder "$lib"
hold=$T/hold
mkdir -p "$hold"
# ask COMMAND: sends COMMAND and waits for the station's answer.
ask() {
  local target=$(($(grep -c "^result${tab}$1${tab}" "$T/station.out" || true) + 1))
  send "$1"
  await 120 '[ "$(grep -c "^result${tab}'"$1"'${tab}" "$T/station.out" || true)" -ge '"$target"' ]'
}
# let_through N: lets the station's first N signing calls go on and waits
# until the next one is held.
let_through() {
  local i
  for ((i = 1; i <= $1; i++)); do
    await 120 '[ -e "$hold/held-'"$i"'" ]'
    rm "$hold/held-$i"
  done
  await 120 '[ -e "$hold/held-'"$(($1 + 1))"'" ]'
}
# release_all: from now on every held call goes on at once.
release_all() {
  (while :; do rm -f "$hold"/held-*; sleep 0.05; done) &
  releaser=$!
}
for n in $(seq 10 29); do drop "$T/in/p" "p$n.pdf"; done
export ZV_SIGN_INJECT=hold:$hold LD_LIBRARY_PATH=$lib
station_up "$cfg"
let_through 3
ask pause
rm "$hold/held-4"
# The held document ends, then nothing more is signed.
await 120 '[ "$(find "$T/out/p" -name "p*.pdf" 2>/dev/null | wc -l)" -ge 4 ]'
sleep 2
paused=$(find "$T/out/p" -name 'p*.pdf' | wc -l)
sleep 2
[ "$(find "$T/out/p" -name 'p*.pdf' | wc -l)" = "$paused" ] || fail "signing went on while paused"
[ "$paused" -lt 20 ] || fail "the pause came too late to show anything"
release_all
send resume
await 300 '[ "$(find "$T/out/p" -name "p*.pdf" | wc -l)" = 20 ]'
[ "$(files_in "$T/error")" = 0 ] || fail "pause rejected documents: $(find "$T/error" -type f)"
[ "$(files_in "$T/in")" = 0 ] || fail "documents left: $(find "$T/in" -type f)"
station_down
kill "$releaser"
wait "$releaser" 2>/dev/null || true
releaser=
rm -f "$hold"/held-*

# --- stop in the middle of a batch: the rest stays, counted failed -------------
for n in $(seq 10 29); do drop "$T/in/s" "s$n.pdf"; done
station_up "$cfg"
let_through 3
batches=$(numbers 10128 | wc -l)
send stop
# The stop waits for the held call: let it go once the station has surely
# read the command (a stop read later would meet more signed documents, but
# not all sixteen that are left).
sleep 2
release_all
await 120 '[ "$(numbers 10128 | wc -l)" -gt '"$batches"' ]'
send quit
exec 7>&-
wait "$station_pid" || fail "station failed: $(cat "$T/station.err")"
station_pid=
kill "$releaser"
wait "$releaser" 2>/dev/null || true
releaser=
done_count=$(find "$T/out/s" -name 's*.pdf' | wc -l)
left=$(find "$T/in/s" -name 's*.pdf' | wc -l)
[ $((done_count + left)) = 20 ] && [ "$left" -gt 0 ] && [ "$done_count" -ge 3 ] ||
  fail "stop: $done_count signed, $left left"
last=$(numbers 10128 | tail -n 1)
[ "$last" = "$done_count $left" ] || fail "the batch summary says '$last', not '$done_count $left'"
[ "$(files_in "$T/error")" = 0 ] || fail "stop rejected documents: $(find "$T/error" -type f)"
rm -rf "$T/in/s" "$T/out/s" "$T/out/p"

# --- a folder takes a signed result's name while the result waits for it: ----
# --- the document goes to the error folder once (its original, 10365 naming
# --- it), the signed temporary is removed, the next one is signed
export ZV_SIGN_INJECT=delay:1500
drop "$T/in/f" f1.pdf
drop "$T/in/f" f2.pdf
station_up "$cfg"
# The station's own temporary: the final name, instance and process id,
# ".processing" last.
await 60 'compgen -G "$T/out/f/f1.pdf.*-[0-9]*.processing" >/dev/null'
mkdir "$T/out/f/f1.pdf"
await 120 '[ ! -e "$T/in/f/f1.pdf" ] && [ ! -e "$T/in/f/f2.pdf" ]'
station_down
[ -d "$T/out/f/f1.pdf" ] && [ -z "$(ls -A "$T/out/f/f1.pdf")" ] || fail "the folder at the result's name changed"
qpdf --check "$T/out/f/f2.pdf" >/dev/null || fail "f2.pdf not signed beside the folder"
cmp -s "$T/error/f/f1.pdf" "$pdf" || fail "the document is not in the error folder: $(find "$T/error" -type f)"
[ "$(find "$T/error" -type f | wc -l)" = 1 ] || fail "not one file in the error folder: $(find "$T/error" -type f)"
[ "$(logged "$T/in/f/f1.pdf" 10365)" = 1 ] || fail "no 10365 naming the document whose result could not be named"
[ -z "$(find "$T/out" -name '*.processing')" ] || fail "a temporary result was left: $(find "$T/out" -name '*.processing')"
rm -rf "$T/in/f" "$T/out/f" "$T/error/f"
unset ZV_SIGN_INJECT LD_LIBRARY_PATH

# --- backups, and a review the operator refuses --------------------------------
backed=$T/backup.xml
cp "$cfg" "$backed"
set_value "$backed" filestoreengine createbackup true
drop "$T/in/k/l" b1.pdf
drop "$T/in" b2.pdf
station_up "$backed"
await 60 '[ -f "$T/out/k/l/b1.pdf" ] && [ -f "$T/out/b2.pdf" ]'
station_down
cmp -s "$T/backup/k/l/b1.pdf" "$pdf" && cmp -s "$T/backup/b2.pdf" "$pdf" || fail "backups missing or different"

reviewed=$T/review.xml
cp "$cfg" "$reviewed"
set_value "$reviewed" filestoreengine reviewdocuments true
set_value "$reviewed" filestoreengine probability 100
printf 'review no\n' >"$T/answers"
drop "$T/in" r.pdf
station_up "$reviewed" --answers "$T/answers"
await 60 '[ "$(logged "$T/in/r.pdf" 10117)" = 1 ]'
station_down
[ -f "$T/in/r.pdf" ] && [ ! -e "$T/out/r.pdf" ] && [ "$(files_in "$T/error")" = 0 ] ||
  fail "a refused document moved"
echo ok
