# Helpers of the swap scripts: a private file outside every folder of the
# station, documents of given modes, the station's signing calls held by the
# failure-injecting library until the test releases them (hold:DIR), the
# station run under strace, and the judgements: the outside file's bytes in
# no file below the given folders, no link there, and how often the station
# opened a path.

# outside_secret: $T/outside/secret.pdf, mode 0600, a valid PDF that ends in
# a line of its own (marker) found in no other file.
outside_secret() {
  mkdir -p "$T/outside"
  marker="OUTSIDE-SECRET-$RANDOM$RANDOM$RANDOM"
  secret=$T/outside/secret.pdf
  { cat "$src/fuzz/seeds/pdf/one-page.pdf"; printf '%%%s\n' "$marker"; } >"$secret"
  chmod 0600 "$secret"
}

# pdf_doc PATH MODE: the test PDF at PATH with MODE.
pdf_doc() {
  mkdir -p "$(dirname "$1")"
  cp "$src/fuzz/seeds/pdf/one-page.pdf" "$1"
  chmod "$2" "$1"
}

# swap_for_link PATH: the document at PATH removed and a link to the
# outside file put at its name, as someone who can write its folder would.
swap_for_link() {
  rm -f "$1"
  ln -s "$secret" "$1"
}

# hold_signing: the signing calls of the station started next wait in
# $T/hold until release_held lets them go.
hold_signing() {
  mkdir -p "$T/hold"
  lib=$T/inject
  [ -d "$lib" ] || sign_inject_folder "$lib"
  export ZV_SIGN_INJECT="hold:$T/hold" LD_LIBRARY_PATH=$lib
}
# held N: the N-th signing call is waiting.
held() { [ -f "$T/hold/held-$1" ]; }
# release_held: every waiting call goes on.
release_held() { rm -f "$T"/hold/held-[0-9]*; }

# traced: the station's opens are recorded in $T/opens (strace). The leak
# checker cannot run under ptrace: it is off for the traced run.
traced() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
  station_wrapper=(strace -f -qq -y -e trace=open,openat,openat2 -e signal=none -o "$T/opens")
}

# opens_of PATH: how many opens (open, openat, openat2) the station made of
# PATH, by its whole name or by its last name below a descriptor of its
# folder.
opens_of() {
  python3 - "$T/opens" "$1" <<'PY'
import os, re, sys
trace, path = sys.argv[1], sys.argv[2]
folder, name = os.path.split(path)
real = os.path.join(os.path.realpath(folder), name)
call = re.compile(r'^(?:\d+ +)?(open|openat|openat2)\((?:(-?\d+|AT_FDCWD)(?:<([^>]*)>)?, )?"((?:[^"\\]|\\.)*)"')
count = 0
for line in open(trace, encoding="utf-8", errors="replace"):
    m = call.match(line)
    if not m:
        continue
    at, arg = m.group(3), m.group(4)
    full = arg if arg.startswith("/") else os.path.normpath(os.path.join(at or ".", arg))
    if full in (path, real):
        count += 1
print(count)
PY
}

# nothing_of_secret DIR...: no file below the DIRs holds the marker, and no
# symbolic link lies there but the one at $swapped_link (when set).
nothing_of_secret() {
  local links
  links=$(find "$@" -type l ! -path "${swapped_link:-/}" 2>/dev/null || true)
  [ -z "$links" ] || fail "links in the station's folders: $links"
  if grep -rlF -- "$marker" "$@" 2>/dev/null; then
    fail "the outside file's bytes reached the files above"
  fi
}

# mode_of FILE: its permission bits in octal.
mode_of() { stat -c %a "$1"; }

# serve_holds TARGET DONE: lets every held signing call go on, the one on
# TARGET only after TARGET was swapped for a link to the outside file,
# until the shell condition DONE holds (at most ten minutes).
serve_holds() {
  local target=$1 done_when=$2 real f swapped= i
  real=$(realpath "$target")
  for ((i = 0; i < 3000; i++)); do
    for f in "$T"/hold/held-[0-9]*; do
      [ -f "$f" ] || continue
      if [ -z "$swapped" ] && [ "$(cat "$f")" = "$real" ]; then
        swap_for_link "$target"
        swapped=1
      fi
      rm -f "$f"
    done
    if [ -n "$swapped" ] && eval "$done_when"; then return 0; fi
    sleep 0.2
  done
  fail "no end after the swap of $target (swapped: ${swapped:-no})"
}
