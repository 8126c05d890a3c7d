# Shared set-up of the signing benchmarks.
# bench_start BUILD_DIR LOOP NAME: loop and zvtool name the build's LOOP
# program and zvtool, both of which must exist; T is a fresh folder (removed
# at exit, named after NAME) with this run's settings, data home and the test
# PKI, whose store the signing library uses; index is the store certificate
# the benchmarks sign with.
bench_start() {
  local build=$1 p
  loop="$build/bin/$2"
  zvtool="$build/bin/zvtool"
  for p in "$loop" "$zvtool"; do [ -x "$p" ] || { echo "no $p" >&2; exit 2; }; done
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  T=$(mktemp -d "${ZV_BENCH_TMP:-$build}/$3.XXXXXX")
  trap 'rm -rf "$T"' EXIT
  export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" PELTOAPI_CONF="$T/peltoapi.conf"
  ZVTOOL="$zvtool" bash "$src/scripts/make-test-pki.sh" "$T/pki" >/dev/null
  export PELTOAPI_STORE="$T/pki/store"
  index=0 # digsig: the first of the sorted store, no password
}
