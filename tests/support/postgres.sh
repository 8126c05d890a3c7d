#!/usr/bin/env bash
# A PostgreSQL server of its own for one test, on 127.0.0.1 and a private
# socket folder:
#
#   postgres.sh start DIR   make the server when DIR holds none yet (initdb
#                           in a temporary folder), then start it; a server
#                           made before starts again on the same port
#   postgres.sh halt DIR    stop the server by its process id, keep its data
#   postgres.sh stop DIR    stop the server and remove its data
#   postgres.sh freeze DIR  SIGSTOP the server and every process of it: it
#                           takes connections in the kernel and answers none
#   postgres.sh thaw DIR    SIGCONT them again
#
# DIR is the test's folder; the script writes there:
#   port       the TCP port on 127.0.0.1
#   socketdir  the folder of the Unix socket (psql -h)
#   user       the database superuser, "zvtest"
#   password   its password (TCP logons need it; the socket trusts)
#   root       the server's own folder
# With $ZV_PG_PASSWORD the password is that text, else "zv;te'st\pw". With
# $ZV_PG_PORT a new server listens on that port (and fails when it is
# taken), else on a free one.
#
# PostgreSQL refuses to run as root: as root the server runs as the account
# "postgres" (runuser) in a folder of /tmp that the account can reach, since
# the test's folders usually are not.
set -euo pipefail

command=${1:-}
dir=${2:-}
if [[ -z $command || -z $dir ]]; then
  echo "usage: $0 start|halt|stop|freeze|thaw DIR" >&2
  exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z $bin || ! -x $bin/initdb ]]; then
  echo "postgres.sh: no PostgreSQL server installed (scripts/deps.sh)" >&2
  exit 1
fi

as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

server_pid() {
  local root=$1
  [[ -f $root/data/postmaster.pid ]] && head -n 1 "$root/data/postmaster.pid" || true
}

halt_server() {
  local root=$1 pid
  pid=$(server_pid "$root")
  if [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; then
    # A frozen server (freeze) could not take the signal.
    kill -CONT "$pid" $(pgrep -P "$pid" || true) 2>/dev/null || true
    # SIGINT: the fast shutdown; clients are disconnected at once.
    kill -INT "$pid"
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
}

make_server() {
  local root password
  root=$(mktemp -d "${TMPDIR:-/tmp}/zvpg.XXXXXX")
  mkdir -p "$root/data" "$root/socket"
  password=${ZV_PG_PASSWORD:-"zv;te'st\\pw"}
  printf '%s\n' "$password" > "$root/pwfile"
  if [[ $(id -u) -eq 0 ]]; then
    chown -R postgres: "$root"
    chmod 0755 "$root"
  fi
  as_server "$bin/initdb" -D "$root/data" -U zvtest --pwfile="$root/pwfile" -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 > "$root/initdb.log" 2>&1 || {
    cat "$root/initdb.log" >&2
    exit 1
  }
  rm -f "$root/pwfile"
  printf '%s\n' "$root" > "$dir/root"
  printf '%s\n' "$root/socket" > "$dir/socketdir"
  printf 'zvtest\n' > "$dir/user"
  printf '%s' "$password" > "$dir/password"
}

start_server() {
  local root port
  root=$(cat "$dir/root")
  for attempt in 1 2 3 4 5; do
    if [[ -f $dir/port ]]; then
      port=$(cat "$dir/port")
    elif [[ -n ${ZV_PG_PORT:-} ]]; then
      port=$ZV_PG_PORT
      printf '%s\n' "$port" > "$dir/port"
    else
      port=$(free_port)
    fi
    if as_server "$bin/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 30 start \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $root/socket -c fsync=off" > /dev/null; then
      printf '%s\n' "$port" > "$dir/port"
      return 0
    fi
    # Another program took the port in between: try a fresh one, unless a
    # restart must keep its port.
    [[ -f $dir/port ]] && break
  done
  cat "$root/server.log" >&2 || true
  exit 1
}

mkdir -p "$dir"
case $command in
  start)
    [[ -f $dir/root && -d $(cat "$dir/root")/data ]] || make_server
    start_server
    ;;
  halt)
    [[ -f $dir/root ]] && halt_server "$(cat "$dir/root")"
    ;;
  freeze | thaw)
    root=$(cat "$dir/root")
    pid=$(server_pid "$root")
    [[ -n $pid ]] || { echo "postgres.sh: the server does not run" >&2; exit 1; }
    signal=STOP
    [[ $command == thaw ]] && signal=CONT
    # The server first, so that it forks no new process meanwhile.
    kill -"$signal" "$pid"
    for child in $(pgrep -P "$pid" || true); do
      kill -"$signal" "$child" 2>/dev/null || true
    done
    ;;
  stop)
    if [[ -f $dir/root ]]; then
      root=$(cat "$dir/root")
      halt_server "$root"
      rm -rf "$root"
      rm -f "$dir/root" "$dir/port" "$dir/socketdir" "$dir/user" "$dir/password"
    fi
    ;;
  *)
    echo "usage: $0 start|halt|stop|freeze|thaw DIR" >&2
    exit 2
    ;;
esac
