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
