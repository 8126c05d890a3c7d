# Shared helpers of the integration scripts.
# make_layout DIR: a copy of the station's bin/ and lib/ folders in DIR, so
# that a test can take libraries away without touching the build tree.
make_layout() {
  local dir=$1
  mkdir -p "$dir/bin" "$dir/lib"
  cp "$ZV_BIN/zvtool" "$dir/bin/"
  cp "$ZV_LIB"/libPeltoApiExt.so "$ZV_LIB"/libZorvalisCore.so "$ZV_LIB"/libpeltoapi.so "$ZV_LIB"/libpeltoapissl.so "$dir/lib/"
}

fail() { echo "FAIL: $*" >&2; exit 1; }
