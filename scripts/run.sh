#!/usr/bin/env bash
# The run command: builds the station and starts the desktop program on a
# demo set-up that lives in one folder, the user's own settings untouched.
#
#   scripts/run.sh [--smoke] [--no-build]
#
# The demo folder ($ZV_DEMO_DIR, else demo/ in the build folder) holds the
# XDG folders (settings home, certificate store, trust folder, state), the
# user and machine registry files, the installation settings file and the
# scanner's in/, out/, error/ and backup/ folders. The first run makes a
# demo PKI with scripts/make-test-pki.sh, imports its signer "Max Muster"
# with zorvalis-certstore and puts its root into the trust folder; every run
# drops a fresh one-page PDF into in/, which the file-system scanner signs
# into out/ as soon as the automatic start has begun the session.
#
# The build folder is $ZV_BUILD_DIR, else build/ (configured here as a
# normal build without tests when it has no CMake cache yet; an existing
# one is only built, never configured anew). --no-build uses it as it is.
#
# --smoke (for CI, under xvfb-run): waits until pdfsig finds a valid
# signature in the signed file (60 s at most) and the event list shows its
# success row, saves a screenshot of the main window as screenshot.png in
# the demo folder, the list's rows it shows as screenshot.rows, and ends the
# program; success only when all of it worked.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

smoke=0
build=1
for arg in "$@"; do
  case $arg in
  --smoke) smoke=1 ;;
  --no-build) build=0 ;;
  -h | --help)
    sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "run.sh: unknown argument $arg (see --help)" >&2
    exit 2
    ;;
  esac
done

# The desktop program needs an X display; say so before anything is built.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set). Run it in a desktop session," >&2
  echo "        or on a virtual display: xvfb-run -a scripts/run.sh --smoke" >&2
  exit 3
fi

BUILD=${ZV_BUILD_DIR:-$ROOT/build}
BUILD=$(mkdir -p "$BUILD" && cd "$BUILD" && pwd)
if [ "$build" = 1 ]; then
  bash scripts/deps.sh
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
  fi
  cmake --build "$BUILD" -j "$(nproc)"
fi
BIN=$BUILD/bin
for program in ZorvalisGUI zvtool zorvalis-certstore; do
  [ -x "$BIN/$program" ] || { echo "run.sh: $BIN/$program is missing (build first)" >&2; exit 1; }
done

DEMO=${ZV_DEMO_DIR:-$BUILD/demo}
DEMO=$(mkdir -p "$DEMO" && cd "$DEMO" && pwd)

# Everything the station, its libraries and the desktop program read or
# write of the user's lies below the demo folder; settings of the caller's
# environment that would lead elsewhere are dropped.
unset PELTOAPI_CONF PELTOAPI_STORE PELTOAPI_TRUST PELTOAPI_PKCS11_MODULE \
  ZORVALIS_SPOOL_ROOTS ZORVALIS_CONSOLE_PASSWORD ZV_APP_HOME
export XDG_CONFIG_HOME=$DEMO/config XDG_DATA_HOME=$DEMO/data \
  XDG_STATE_HOME=$DEMO/state XDG_CACHE_HOME=$DEMO/cache \
  ZV_USER_REGISTRY=$DEMO/registry.ini ZV_MACHINE_REGISTRY=$DEMO/machine-registry.ini \
  ZV_INSTALLATION_CONF=$DEMO/zorvalis.conf
# Only the xcb platform is installed; a platform chosen elsewhere (offscreen)
# would show nothing.
export QT_QPA_PLATFORM=xcb
# Qt wants a runtime folder of the user's; without one it takes the demo's.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$DEMO/runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

settings=$XDG_CONFIG_HOME/halvorn/zorvalis
store=$XDG_DATA_HOME/halvorn/certstore
trust=$XDG_DATA_HOME/halvorn/trust
config=$settings/config2.xml
mkdir -p "$settings" "$DEMO"/{in,out,error,backup,log,spool}

# set_value FILE PARENT ELEMENT VALUE: the element inside the first PARENT.
set_value() {
  sed -i "/<$2>/,/<\/$2>/{s|<$3>[^<]*</$3>|<$3>$4</$3>|; s|<$3/>|<$3>$4</$3>|}" "$1"
}

if [ ! -f "$DEMO/.ready" ]; then
  echo "run.sh: making the demo set-up in $DEMO"
  rm -rf "$DEMO/pki"
  ZVTOOL=$BIN/zvtool bash scripts/make-test-pki.sh "$DEMO/pki" >/dev/null
  # The store's own copy with its password protected beside it; an entry of
  # an earlier, broken attempt goes first.
  "$BIN/zorvalis-certstore" remove "Max Muster" >/dev/null 2>&1 || true
  printf '\n' | "$BIN/zorvalis-certstore" import --password-stdin "$DEMO/pki/store/digsig.p12" "Max Muster" >/dev/null
  mkdir -p "$trust"
  cp "$DEMO/pki/root/ca.crt" "$trust/zorvalis-demo-root.pem"

  # The spool engines sign only below a spool root; the scanner does not
  # need one, but the demo keeps the machine's installation file out.
  printf 'SpoolRoots=%s\n' "$DEMO/spool" >"$ZV_INSTALLATION_CONF"

  # The default configuration as a fresh instance writes it, then the
  # scanner over the demo folders, started automatically with the demo
  # signer and no confirmation, invisible PDF signatures, events also in a
  # daily file.
  rm -f "$config"
  [ "$("$BIN/zvtool" config write "$settings")" = "$config" ] || { echo "run.sh: no $config" >&2; exit 1; }
  serial=$(openssl x509 -noout -serial -in "$DEMO/pki/signers/digsig.crt" | cut -d= -f2)
  sed -i 's|<operationmode>[^<]*</operationmode>|<operationmode>FILESTORE</operationmode>|' "$config"
  sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$config"
  set_value "$config" autostart active true
  set_value "$config" autostart hint false
  # No console password in the demo: the remote console stays off rather
  # than refusing to start at every run.
  set_value "$config" remoteconnector activated false
  set_value "$config" autostart certificate "$serial"
  set_value "$config" mapping pdf PDF_SIG
  set_value "$config" logger type ROLLINGFILE
  set_value "$config" logger location "$DEMO/log"
  set_value "$config" filestoreengine in "$DEMO/in"
  set_value "$config" filestoreengine out "$DEMO/out"
  set_value "$config" filestoreengine error "$DEMO/error"
  set_value "$config" filestoreengine backup "$DEMO/backup"
  set_value "$config" filestoreengine createbackup false
  set_value "$config" filestoreengine priority 1
  : >"$DEMO/.ready"
fi

sample=sample-$(date +%Y%m%d-%H%M%S).pdf
cp "$ROOT/fuzz/seeds/pdf/one-page.pdf" "$DEMO/$sample.part"
mv "$DEMO/$sample.part" "$DEMO/in/$sample"

cat <<EOF
Zorvalis demo in $DEMO
  settings home    $settings (config2.xml)
  certificate      "Max Muster" in $store
  trust folder     $trust
  installation     $ZV_INSTALLATION_CONF
  input folder     $DEMO/in ($sample waits there)
  signed files     $DEMO/out
  refused files    $DEMO/error
  daily event log  $DEMO/log
EOF

if [ "$smoke" = 0 ]; then
  exec "$BIN/ZorvalisGUI"
fi

# --- smoke run -----------------------------------------------------------------
gui_pid=
finish() {
  if [ -n "$gui_pid" ]; then
    kill "$gui_pid" 2>/dev/null || true
    wait "$gui_pid" 2>/dev/null || true
  fi
}
trap finish EXIT
smoke_fail() {
  echo "run.sh --smoke: $*" >&2
  tail -n 20 "$DEMO/gui.log" >&2 2>/dev/null || true
  exit 1
}

# The program writes the event list's visible rows into $rows on SIGUSR1.
rows=$DEMO/view.rows
rm -f "$rows"
ZV_VIEW_ROWS=$rows "$BIN/ZorvalisGUI" >"$DEMO/gui.log" 2>&1 &
gui_pid=$!

signed=$DEMO/out/$sample
valid=0
for _ in $(seq 1 120); do
  kill -0 "$gui_pid" 2>/dev/null || { gui_pid=; smoke_fail "the desktop program ended early"; }
  [ ! -e "$DEMO/error/$sample" ] || smoke_fail "the sample was refused into $DEMO/error"
  # pdfsig keeps whatever NSS state it makes inside the demo folder.
  if [ -f "$signed" ] && HOME=$DEMO pdfsig "$signed" 2>&1 | grep -q "Signature Validation: Signature is Valid"; then
    valid=1
    break
  fi
  sleep 0.5
done
[ "$valid" = 1 ] || smoke_fail "no validly signed $signed within 60 s"
echo "signed: $signed (pdfsig: Signature is Valid)"

# dump_rows FILE: the rows the program shows now (their first line names
# its main window); false when it does not answer.
dump_rows() {
  rm -f "$rows"
  kill -USR1 "$gui_pid" 2>/dev/null || return 1
  for _ in $(seq 1 100); do
    [ -f "$rows" ] && { mv "$rows" "$1"; return 0; }
    sleep 0.1
  done
  return 1
}

# success_row FILE: a row of FILE reports the sample's success (in either
# language of the program).
success_row() {
  awk -F'\t' -v sample="$sample" '$1 == "row" && ($2 == "Erfolgreich" || $2 == "Successful") &&
    index($5, sample) { found = 1 } END { exit !found }' "$1"
}

# The events of the document reach the list on the GUI thread right after
# the file is stored: wait until a visible row reports its success.
shown=0
for _ in $(seq 1 40); do
  dump_rows "$DEMO/rows.before" || smoke_fail "the program wrote no rows"
  if success_row "$DEMO/rows.before"; then
    shown=1
    break
  fi
  sleep 0.5
done
[ "$shown" = 1 ] || smoke_fail "no success row of $sample in the event list: $(cat "$DEMO/rows.before")"

# The screenshot is taken between two dumps; when both list the same rows,
# the picture shows exactly them (saved beside it as screenshot.rows).
shot=$DEMO/screenshot.png
taken=0
for _ in $(seq 1 5); do
  dump_rows "$DEMO/rows.before" || smoke_fail "the program wrote no rows"
  window=$(sed -n '1s/^window \(0x[0-9a-f]*\) .*/\1/p' "$DEMO/rows.before")
  [ -n "$window" ] || smoke_fail "the rows name no window: $(head -n 1 "$DEMO/rows.before")"
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$shot" 2>/dev/null || rm -f "$shot"
  [ -s "$shot" ] || smoke_fail "no screenshot"
  dump_rows "$DEMO/rows.after" || smoke_fail "the program wrote no rows"
  if cmp -s "$DEMO/rows.before" "$DEMO/rows.after" && success_row "$DEMO/rows.after"; then
    mv "$DEMO/rows.after" "$DEMO/screenshot.rows"
    rm -f "$DEMO/rows.before"
    taken=1
    break
  fi
done
[ "$taken" = 1 ] || smoke_fail "the event list kept changing while the screenshot was taken"
echo "screenshot: $shot (rows shown: $DEMO/screenshot.rows)"
kill -0 "$gui_pid" 2>/dev/null || { gui_pid=; smoke_fail "the desktop program ended"; }
exit 0
