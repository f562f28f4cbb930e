#!/usr/bin/env bash
# A private PostgreSQL 15 cluster on 127.0.0.1 with password authentication.
#   pg-cluster.sh start DIR [PORT]   initialise (first time) and start it; writes DIR/env
#   pg-cluster.sh stop DIR           stop it
#   pg-cluster.sh crash DIR          stop it at once, as a power cut would (immediate mode: no checkpoint,
#                                    sessions cut without goodbye); the next start recovers
# DIR/env exports PGHOST, PGPORT, PGUSER, PGPASSFILE and TOVALIN_TEST_PASSWORD for libpq and tests.
# TOVALIN_CLUSTER_OPTIONS adds server options (the tests turn fsync off; the demo cluster keeps it).
# The server refuses to run as root, so as root it runs as the postgres user.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
command=${1:?usage: pg-cluster.sh start|stop|crash DIR [PORT]}
dir=${2:?usage: pg-cluster.sh start|stop|crash DIR [PORT]}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u postgres --)
fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$command" in
start)
  port=${3:-$(free_port)}
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
    umask 077
    printf '%s\n' "$password" > "$dir/password"
    mkdir -p "$dir/data" "$dir/socket"
    if ((${#as_server[@]})); then
      chmod 755 "$dir"
      chown postgres "$dir/data" "$dir/socket" "$dir/password"
    fi
    "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U postgres --auth=scram-sha-256 \
      --pwfile="$dir/password" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    if ((${#as_server[@]})); then chown "$(id -u)" "$dir/password"; fi
  fi
  password=$(cat "$dir/password")
  # A free port is only free until someone takes it: a port taken between the choice and the server's
  # bind (other test runs and builds share the machine) is retried on a fresh one when none was asked
  # for. pg_ctl -w waits for the server to accept connections; the bound only ends a start that hangs.
  attempt=1
  while :; do
    : > "$dir/start.log"
    logged=$({ wc -c < "$dir/data/server.log"; } 2>/dev/null || echo 0)
    if "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 300 \
      -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir/socket${TOVALIN_CLUSTER_OPTIONS:+ $TOVALIN_CLUSTER_OPTIONS}" \
      start >"$dir/start.log" 2>&1; then
      break
    fi
    if [ -z "${3:-}" ] && [ "$attempt" -lt 5 ] && tail -c +"$((logged + 1))" "$dir/data/server.log" 2>/dev/null | grep -q 'could not bind\|Address already in use'; then
      attempt=$((attempt + 1))
      port=$(free_port)
      continue
    fi
    echo "pg-cluster.sh: the server did not start (attempt $attempt, port $port):" >&2
    cat "$dir/start.log" >&2
    tail -n 20 "$dir/data/server.log" >&2 2>/dev/null || true
    exit 1
  done
  umask 077
  printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password" > "$dir/pgpass"
  cat > "$dir/env" <<ENV
export PGHOST=127.0.0.1
export PGPORT=$port
export PGUSER=postgres
export PGPASSFILE=$dir/pgpass
export TOVALIN_TEST_PASSWORD=$password
ENV
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  ;;
crash)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  fi
  ;;
*)
  echo "usage: pg-cluster.sh start|stop|crash DIR [PORT]" >&2
  exit 2
  ;;
esac
