# Shared helpers of the integration scripts.
# make_layout DIR: a copy of the station's bin/ and lib/ folders in DIR, so
# that a test can take libraries away without touching the build tree.
make_layout() {
  local dir=$1
  mkdir -p "$dir/bin" "$dir/lib"
  cp "$ZV_BIN/zvtool" "$dir/bin/"
  cp "$ZV_LIB"/libPeltoApiExt.so "$ZV_LIB"/libZorvalisCore.so "$ZV_LIB"/libPeltoDemail.so "$ZV_LIB"/libpeltoapi.so "$ZV_LIB"/libpeltoapissl.so "$ZV_LIB"/libZvXml.so "$ZV_LIB"/libZvTrace.so "$ZV_LIB"/libZvTraceLog4cxx.so "$ZV_LIB"/libZvToolCommands.so "$ZV_LIB"/libPeltoPdf.so "$dir/lib/"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# sign_inject_folder DIR: DIR holding a copy of the layer, the real
# reader-side library and the failure-injecting signing library as
# libpeltoapi.so (tests/support/sign_inject), forwarding to the build's
# libpeltoapi.so. A program run with LD_LIBRARY_PATH=DIR signs through it,
# as ZV_SIGN_INJECT tells.
sign_inject_folder() {
  local dir=$1
  mkdir -p "$dir"
  cp "$ZV_LIB/libPeltoApiExt.so" "$ZV_LIB/libpeltoapissl.so" "$ZV_LIB/libPeltoPdf.so" "$ZV_LIB/libZvXml.so" "$ZV_LIB/libZvTrace.so" "$ZV_LIB/libZvTraceLog4cxx.so" "$dir/"
  cp "$ZV_SIGN_INJECT_LIB" "$dir/libpeltoapi.so"
  export ZV_SIGN_INJECT_REAL="$ZV_LIB/libpeltoapi.so"
}

# fs_inject_preload: the LD_PRELOAD value that puts the file-system fault
# library (tests/support/fs_inject, driven by ZV_FS_INJECT) before the C
# library in the build's programs, after the sanitizer's runtime where they
# were built with one (which must come first). Give it to the station's
# command alone: the runtime would check every other program it reaches.
fs_inject_preload() {
  local asan
  asan=$(ldd "$ZV_BIN/zvtool" | awk '/libasan/ {print $3}')
  echo "${asan:+$asan }$ZV_TEST_MODULES/libzv_fs_inject.so"
}

# start_workspace NAME: a fresh folder T, removed at exit, holding this run's
# settings home, data home and library settings file; zvtool names the
# build's zvtool and src the source tree.
start_workspace() {
  T=$(mktemp -d "${ZV_TEST_TMP:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$T"' EXIT
  export XDG_CONFIG_HOME="$T/config" XDG_DATA_HOME="$T/data" PELTOAPI_CONF="$T/peltoapi.conf"
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  zvtool="$ZV_BIN/zvtool"
}

# make_pki: the test PKI of scripts/make-test-pki.sh in P ($T/pki): a copy
# of the test run's (ZV_TEST_PKI_TEMPLATE) with its user key, while this
# settings home has no key of its own yet; else made now.
make_pki() {
  P="$T/pki"
  local made=${ZV_TEST_PKI_TEMPLATE:-} key=$XDG_CONFIG_HOME/halvorn/secret.key
  if [ -n "$made" ] && [ -d "$made/pki" ] && [ -f "$made/config/halvorn/secret.key" ] && [ ! -e "$key" ]; then
    cp -a "$made/pki" "$P"
    mkdir -p -m 700 "$XDG_CONFIG_HOME/halvorn"
    cp -p "$made/config/halvorn/secret.key" "$key"
    return
  fi
  ZVTOOL="$ZV_BIN/zvtool" bash "$src/scripts/make-test-pki.sh" "$P" >/dev/null
}

# use_pki_store: the signing library takes its store and trusted roots from
# the test PKI.
use_pki_store() { export PELTOAPI_STORE="$P/store" PELTOAPI_TRUST="$P/trust"; }

# trust_folder DIR FILE...: DIR holding FILEs (certificates, CRLs) under
# their hashed names as well.
trust_folder() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cp "$@" "$dir/"
  openssl rehash "$dir" >/dev/null
}

# tsa_config DIR: DIR/tsa.cnf, the openssl ts -reply configuration that
# answers as the test PKI's time-stamp authority (SHA-1, SHA-2 and
# RIPEMD-160 imprints), with its serial file DIR/tsa.serial.
tsa_config() {
  local dir=$1
  cat >"$dir/tsa.cnf" <<EOF
[ tsa ]
default_tsa = t
[ t ]
serial = $dir/tsa.serial
crypto_device = builtin
signer_cert = $P/tsa/tsa.crt
certs = $P/chain.pem
signer_key = $P/tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512, ripemd160
ess_cert_id_alg = sha256
EOF
  echo 01 >"$dir/tsa.serial"
}

# serial NAME: the serial number of the test PKI's signer NAME, in hex.
serial() { openssl x509 -noout -serial -in "$P/signers/$1.crt" | cut -d= -f2; }

# ripemd_providers: providers, the openssl options that make RIPEMD-160
# available; it lives in the legacy provider of some OpenSSL builds.
ripemd_providers() {
  providers=()
  if ! printf abc | openssl dgst -ripemd160 >/dev/null 2>&1; then
    providers=(-provider legacy -provider default)
  fi
}

# zvtool_sign EXPECTED_CODE ARGS...: zvtool sign ARGS within a minute, its
# printed code and exit status as EXPECTED_CODE demands, and a message with
# every failure. What it printed stays in sign_out.
zvtool_sign() {
  local expected=$1 rc
  shift
  set +e
  sign_out=$(timeout 60 "$zvtool" sign "$@" 2>&1)
  rc=$?
  set -e
  grep -qx "code: $expected" <<<"$sign_out" || fail "sign $*: expected code $expected: $sign_out"
  if [ "$expected" = 0 ]; then
    [ "$rc" -eq 0 ] || fail "sign $*: exit $rc: $sign_out"
  else
    [ "$rc" -eq 1 ] || fail "sign $*: exit $rc on failure: $sign_out"
    grep -q "^message: ." <<<"$sign_out" || fail "sign $*: no message for $expected: $sign_out"
  fi
}

# verify EXPECTED_RC OUT ARGS...: the report of zvtool verify ARGS in OUT
# (its errors in OUT.err), which xmllint must accept.
verify() {
  local expected=$1 out=$2
  shift 2
  local rc=0
  "$zvtool" verify "$@" >"$out" 2>"$out.err" || rc=$?
  [ "$rc" -eq "$expected" ] || fail "verify $* gave rc $rc, not $expected: $(cat "$out.err")"
  xmllint --noout "$out" || fail "xmllint refuses the report of verify $*"
}
# value REPORT XPATH: the text XPATH selects in REPORT.
value() { xmllint --xpath "string($2)" "$1"; }

# start_peer NAME ARGS...: loopback_peer ARGS in the background, its process
# id appended to the caller's array peers (which the caller's exit trap
# stops); its base URL in url_NAME.
start_peer() {
  local name=$1 i
  shift
  "$ZV_BIN/loopback_peer" --port-file "$T/$name.port" "$@" >"$T/$name.log" 2>&1 &
  peers+=("$!")
  for i in $(seq 200); do
    [ -s "$T/$name.port" ] && break
    sleep 0.05
  done
  [ -s "$T/$name.port" ] || fail "peer $name did not start: $(cat "$T/$name.log")"
  local scheme=http
  case " $* " in *" --tls "*) scheme=https ;; esac
  printf -v "url_$name" '%s://127.0.0.1:%s' "$scheme" "$(cat "$T/$name.port")"
}

# check_reader_list FILE NAME...: FILE is the card-reader list of the readers
# NAME (UTF-8, each its own alias) with the ids 0, 1, ... in that order, as
# the writer makes it: the ISO-8859-1 declaration, every line ending in
# CR LF, four blanks per level, "<readers/>" for no reader; mode 0600,
# accepted by xmllint, and read back by zvtool readers-file ($zvtool) as the
# same list.
check_reader_list() {
  local file=$1
  shift
  [ -f "$file" ] || fail "$file: not written"
  [ "$(stat -c %a "$file")" = 600 ] || fail "$file: mode $(stat -c %a "$file")"
  local want listing i=0 name text
  want=$(mktemp "$T/want.XXXXXX")
  listing='# id	alias	name'
  {
    printf '<?xml version="1.0" encoding="ISO-8859-1" standalone="yes"?>\r\n'
    if [ $# = 0 ]; then
      printf '<readers/>\r\n'
    else
      printf '<readers>\r\n'
      for name in "$@"; do
        text=$(printf '%s' "$name" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g' | iconv -f UTF-8 -t ISO-8859-1)
        printf '    <reader>\r\n        <id>%d</id>\r\n' "$i"
        printf '        <alias>%s</alias>\r\n        <name>%s</name>\r\n    </reader>\r\n' "$text" "$text"
        listing+=$'\n'"$i	$name	$name"
        i=$((i + 1))
      done
      printf '</readers>\r\n'
    fi
  } >"$want"
  local lines=$(($# == 0 ? 2 : 3 + 5 * $#))
  [ "$(wc -l <"$file")" = "$lines" ] || fail "$file: $(wc -l <"$file") lines, not $lines"
  [ "$(grep -c $'\r$' "$file")" = "$lines" ] || fail "$file: a line does not end in CR LF"
  cmp -s "$want" "$file" || fail "$file differs: $(diff <(cat -A "$want") <(cat -A "$file"))"
  xmllint --noout "$file" || fail "$file: xmllint refuses it"
  local out
  out=$("$zvtool" readers-file "$file") || fail "$file: zvtool readers-file failed"
  [ "$out" = "$listing" ] || fail "$file read back as: $out"
}
