#!/usr/bin/env bash
# softhsm_tokens.sh: SoftHSM2 tokens made at test time in a folder of the
# test's own, never in the system's token folder.
#
#   softhsm_tokens.sh init DIR
#       DIR/softhsm2.conf naming the token folder DIR/tokens (both made).
#       Every later command takes the configuration from $SOFTHSM2_CONF:
#       export SOFTHSM2_CONF=DIR/softhsm2.conf (the command refuses to run
#       without it, so that no token lands in the system's folder).
#   softhsm_tokens.sh token LABEL PIN [SO_PIN]
#       a new token LABEL in the first free slot (--init-token --free), user
#       PIN and security officer's PIN (default 87654321).
#   softhsm_tokens.sh signer LABEL PIN PKI NAME ID
#       the test PKI's signer NAME (make-test-pki.sh: PKI/signers/NAME.key
#       and .crt) onto token LABEL: private key, public key and certificate,
#       each with CKA_ID = ID (hex) and CKA_LABEL = the alias of
#       PKI/store/NAME.crt (no label when the store has no alias, so that
#       the display name is the CN on both sides).
#   softhsm_tokens.sh cert LABEL PIN CERT ID
#       a certificate (PEM) without any key onto token LABEL.
#   softhsm_tokens.sh keypair LABEL PIN PKI KIND ID SUBJECT OUT
#       a key pair generated on token LABEL (pkcs11-tool --keypairgen; KIND
#       rsa: RSA 2048, ec: EC P-256), so that its private key never existed
#       outside the token, and a certificate for SUBJECT ("/C=DE/CN=...")
#       that the test PKI's intermediate CA (PKI/inter) issues over the
#       token's public key (keyUsage digitalSignature, nonRepudiation),
#       written onto the token and to OUT (PEM). Key pair and certificate
#       carry CKA_ID = ID and CKA_LABEL = the subject's CN.
#   softhsm_tokens.sh module
#       prints the SoftHSM2 module's absolute path.
#
# Sourced (". softhsm_tokens.sh"), it defines the functions softhsm_init,
# softhsm_token, softhsm_signer, softhsm_cert, softhsm_keypair, softhsm_module and
# p11inject_set FILE KEY VALUE (sets one key of a control file of the
# failure-injecting module, p11_inject.c, under the file's lock), and runs
# nothing (and leaves the caller's shell options as they are).

softhsm_module() {
  local m
  for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so; do
    if [ -f "$m" ]; then
      echo "$m"
      return 0
    fi
  done
  echo "softhsm_tokens: SoftHSM2 is not installed (scripts/deps.sh)" >&2
  return 1
}

_softhsm_need_conf() {
  if [ -z "${SOFTHSM2_CONF:-}" ] || [ ! -f "$SOFTHSM2_CONF" ]; then
    echo "softhsm_tokens: SOFTHSM2_CONF must name the configuration that init made" >&2
    return 2
  fi
}

softhsm_init() {
  local dir=$1
  mkdir -p "$dir/tokens"
  dir=$(cd "$dir" && pwd)
  cat >"$dir/softhsm2.conf" <<EOF
directories.tokendir = $dir/tokens
objectstore.backend = file
log.level = ERROR
slots.removable = false
EOF
}

softhsm_token() {
  _softhsm_need_conf || return
  local label=$1 pin=$2 so=${3:-87654321}
  softhsm2-util --init-token --free --label "$label" --so-pin "$so" --pin "$pin" >/dev/null
}

# _softhsm_write LABEL PIN FILE TYPE ID [OBJECT_LABEL]
_softhsm_write() {
  local token=$1 pin=$2 file=$3 type=$4 id=$5 label=${6:-}
  local args=(--module "$(softhsm_module)" --token-label "$token" --login --pin "$pin"
    --write-object "$file" --type "$type" --id "$id")
  [ -n "$label" ] && args+=(--label "$label")
  pkcs11-tool "${args[@]}" >/dev/null 2>&1 || {
    echo "softhsm_tokens: pkcs11-tool cannot write $type $file to '$token'" >&2
    return 1
  }
}

softhsm_signer() {
  _softhsm_need_conf || return
  local token=$1 pin=$2 pki=$3 name=$4 id=$5
  local work
  work=$(mktemp -d "${SOFTHSM2_CONF%/*}/work.XXXXXX")
  local alias
  alias=$(openssl x509 -in "$pki/store/$name.crt" -noout -alias 2>/dev/null || true)
  [ "$alias" = "<No Alias>" ] && alias=""
  local rc=0
  openssl pkey -in "$pki/signers/$name.key" -outform DER -out "$work/key.der" &&
    openssl pkey -in "$pki/signers/$name.key" -pubout -outform DER -out "$work/pub.der" &&
    openssl x509 -in "$pki/signers/$name.crt" -outform DER -out "$work/cert.der" &&
    _softhsm_write "$token" "$pin" "$work/key.der" privkey "$id" "$alias" &&
    _softhsm_write "$token" "$pin" "$work/pub.der" pubkey "$id" "$alias" &&
    _softhsm_write "$token" "$pin" "$work/cert.der" cert "$id" "$alias" || rc=1
  rm -rf "$work"
  return $rc
}

softhsm_cert() {
  _softhsm_need_conf || return
  local token=$1 pin=$2 cert=$3 id=$4
  local work
  work=$(mktemp -d "${SOFTHSM2_CONF%/*}/work.XXXXXX")
  local rc=0
  openssl x509 -in "$cert" -outform DER -out "$work/cert.der" &&
    _softhsm_write "$token" "$pin" "$work/cert.der" cert "$id" || rc=1
  rm -rf "$work"
  return $rc
}

softhsm_keypair() {
  _softhsm_need_conf || return
  local token=$1 pin=$2 pki=$3 kind=$4 id=$5 subject=$6 out=$7
  local type
  case "$kind" in
    rsa) type=rsa:2048 ;;
    ec) type=EC:prime256v1 ;;
    *)
      echo "softhsm_tokens: key kind '$kind' is neither rsa nor ec" >&2
      return 2
      ;;
  esac
  local label=${subject##*CN=}
  label=${label%%/*}
  local module work
  module=$(softhsm_module) || return
  work=$(mktemp -d "${SOFTHSM2_CONF%/*}/work.XXXXXX")
  # The request only carries the subject: the certificate takes the
  # token's public key in place of the throwaway key that signs it.
  cat >"$work/ext.cnf" <<'EOF2'
[ req ]
distinguished_name = req_dn
string_mask = utf8only
utf8 = yes
prompt = no
[ req_dn ]
CN = unused
[ ext_card ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
EOF2
  local rc=0
  pkcs11-tool --module "$module" --token-label "$token" --login --pin "$pin" --keypairgen --key-type "$type" \
    --id "$id" --label "$label" >/dev/null 2>&1 &&
    pkcs11-tool --module "$module" --token-label "$token" --read-object --type pubkey --id "$id" \
      -o "$work/pub.der" >/dev/null 2>&1 &&
    openssl pkey -pubin -inform DER -in "$work/pub.der" -out "$work/pub.pem" &&
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/throwaway.key" 2>/dev/null &&
    openssl req -new -config "$work/ext.cnf" -utf8 -key "$work/throwaway.key" -subj "$subject" \
      -out "$work/req.csr" &&
    openssl x509 -req -in "$work/req.csr" -CA "$pki/inter/ca.crt" -CAkey "$pki/inter/ca.key" \
      -set_serial "0x7$(openssl rand -hex 8 | cut -c2-)" -days 3650 -sha256 -force_pubkey "$work/pub.pem" \
      -extfile "$work/ext.cnf" -extensions ext_card -out "$out" 2>/dev/null &&
    openssl x509 -in "$out" -outform DER -out "$work/cert.der" &&
    _softhsm_write "$token" "$pin" "$work/cert.der" cert "$id" "$label" || rc=1
  [ $rc -eq 0 ] || echo "softhsm_tokens: no $kind key pair with certificate on '$token'" >&2
  rm -rf "$work"
  return $rc
}

p11inject_set() {
  local file=$1 key=$2 value=$3
  [ -e "$file" ] || : >"$file"
  (
    flock -x 9
    local rest
    rest=$(grep -v "^$key=" "$file" || true)
    if [ -n "$rest" ]; then
      printf '%s\n%s=%s\n' "$rest" "$key" "$value" >"$file"
    else
      printf '%s=%s\n' "$key" "$value" >"$file"
    fi
  ) 9<"$file"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  command=${1:-}
  shift || true
  case "$command" in
    init) softhsm_init "$@" ;;
    token) softhsm_token "$@" ;;
    signer) softhsm_signer "$@" ;;
    cert) softhsm_cert "$@" ;;
    keypair) softhsm_keypair "$@" ;;
    module) softhsm_module ;;
    *)
      echo "usage: $0 init DIR | token LABEL PIN [SO_PIN] | signer LABEL PIN PKI NAME ID | cert LABEL PIN CERT ID | keypair LABEL PIN PKI KIND ID SUBJECT OUT | module" >&2
      exit 2
      ;;
  esac
fi
