# Helpers of the network connector's station scripts (after lib.sh,
# start_workspace and make_pki with use_pki_store): a configuration for
# operation mode 5 over $T/in with backups to $T/backup, autostart on the
# test PKI's signer, and the remote console's password.
#
#   network_config FILE   the configuration as FILE; the console password in
#                         ZV_CONSOLE_PASSWORD (exported), the machine's
#                         installation settings left out
#   network_python SCRIPT the configuration as $T/config.xml, the failure-
#                         injecting signing library in $T/inject, then the
#                         python SCRIPT (beside this file) against them

network_config() {
  local cfg=$1
  export ZV_INSTALLATION_CONF="$T/zorvalis.conf"
  : >"$ZV_INSTALLATION_CONF"
  unset ZORVALIS_CONSOLE_PASSWORD
  export ZV_CONSOLE_PASSWORD='Sesam-0effne!'
  printf 'quit\n' | ZORVALIS_CONSOLE_PASSWORD=$ZV_CONSOLE_PASSWORD timeout 60 "$zvtool" station --config "$cfg" \
    --readers "$T/readers.xml" >/dev/null
  mkdir -p "$T/in" "$T/backup"
  sed -i 's|<cspmode>[^<]*</cspmode>|<cspmode>WINDOWS_CERTSTORE</cspmode>|' "$cfg"
  sed -i 's|<operationmode>[^<]*</operationmode>|<operationmode>NETWORK</operationmode>|' "$cfg"
  network_value "$cfg" autostart active true
  network_value "$cfg" autostart certificate "$(serial digsig)"
  network_value "$cfg" mapping pdf PDF_SIG
  network_value "$cfg" networkengine basedir "$T/in"
  network_value "$cfg" networkengine backupdir "$T/backup"
  network_value "$cfg" networkengine backupdoc true
  grep -q "<basedir>$T/in</basedir>" "$cfg" || fail "input folder not set: $(cat "$cfg")"
}

# network_value FILE PARENT ELEMENT VALUE: the element inside the first PARENT.
network_value() {
  sed -i "/<$2>/,/<\/$2>/{s|<$3>[^<]*</$3>|<$3>$4</$3>|; s|<$3/>|<$3>$4</$3>|}" "$1"
}

network_python() {
  network_config "$T/config.xml"
  sign_inject_folder "$T/inject"
  export ZV_NET_CFG=$T/config.xml ZV_NET_READERS=$T/readers.xml ZV_NET_T=$T ZV_NET_INJECT=$T/inject \
    ZVTOOL=$zvtool ZV_NET_SRC=$src
  PYTHONPATH="$src/tests/support" timeout 900 python3 "$(dirname "${BASH_SOURCE[0]}")/$1"
}
