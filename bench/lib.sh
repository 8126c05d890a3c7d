# Shared set-up of the benchmarks.
# bench_workspace BUILD_DIR NAME: zvtool names the build's zvtool, which must
# exist; T is a fresh folder (removed at exit, named after NAME) with this
# run's settings and data home; src is the source tree.
bench_workspace() {
  local build=$1
  zvtool="$build/bin/zvtool"
  [ -x "$zvtool" ] || { echo "no $zvtool" >&2; exit 2; }
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  T=$(mktemp -d "${ZV_BENCH_TMP:-$build}/$2.XXXXXX")
  trap 'rm -rf "$T"' EXIT
  export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" PELTOAPI_CONF="$T/peltoapi.conf"
}

# bench_start BUILD_DIR LOOP NAME: bench_workspace, and loop names the
# build's LOOP program, which must exist; T holds the test PKI, whose store
# the signing library uses; index is the store certificate the benchmarks
# sign with.
bench_start() {
  local build=$1
  loop="$build/bin/$2"
  [ -x "$loop" ] || { echo "no $loop" >&2; exit 2; }
  bench_workspace "$build" "$3"
  ZVTOOL="$zvtool" bash "$src/scripts/make-test-pki.sh" "$T/pki" >/dev/null
  export PELTOAPI_STORE="$T/pki/store"
  index=0 # digsig: the first of the sorted store, no password
}

# rsa2048_rates SECONDS: "WALL CPU", the RSA-2048 signatures per wall-clock
# second (`openssl speed -elapsed`) and per CPU second (`openssl speed`
# without it counts its own CPU time), each from a run of SECONDS. The
# figures of the library go beside the one measured the same way.
rsa2048_rates() {
  local wall cpu
  wall=$(openssl speed -elapsed -seconds "$1" -mr rsa2048 2>/dev/null |
    awk -F: '$1 == "+F2" && $3 == 2048 { print $4; exit }')
  cpu=$(openssl speed -seconds "$1" -mr rsa2048 2>/dev/null |
    awk -F: '$1 == "+F2" && $3 == 2048 { print $4; exit }')
  [ -n "$wall" ] && [ -n "$cpu" ] || { echo "no RSA-2048 figures from openssl speed" >&2; return 1; }
  echo "$wall $cpu"
}

# sign_loop_rates OUTPUT: "WALL CPU" documents per second from the line of a
# signing loop (bench/SignLoop.h).
sign_loop_rates() {
  awk '{ gsub(/[()]/, ""); for (i = 1; i <= NF; i++) {
           if ($i == "documents/s") wall = $(i - 1)
           if ($i == "per" && $(i + 1) == "CPU") cpu = $(i - 1) } }
       END { print wall, cpu }' <<<"$1"
}
