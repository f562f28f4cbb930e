#!/usr/bin/env bash
# Sets Tovalin up on a Debian 12 machine and starts it:
#   1. installs the Debian packages that are missing and builds a Release build in build/;
#   2. when no PostgreSQL server answers on this machine, starts a private demo server on 127.0.0.1
#      with a database "demo" (scripts/demo-schema.sql), and offers it in the connection dialog as
#      the saved connection "DEMO -h 127.0.0.1" with its password in the password file;
#   3. starts build/tovalin.
#
# Usage: scripts/run.sh [--no-start] [--demo] [--reset-demo] [--stop-demo]
#   --no-start    build and prepare only, do not start the program
#   --demo        use the demo server even when another PostgreSQL server answers
#   --reset-demo  load the demo database afresh (implies --demo); the server and its password stay
#   --stop-demo   stop the demo server and exit
#
# The demo server keeps its data, its generated password and its log in
# ${XDG_STATE_HOME:-~/.local/state}/tovalin/demo-cluster (as root: under the home folder of the
# user postgres, who runs the server); TOVALIN_DEMO_DIR names another folder. It is initialised
# once and only started on later runs, so changes to the demo database survive them.
#
# The program runs in ${XDG_STATE_HOME:-~/.local/state}/tovalin, where it keeps cfg_file.cfg; the
# demo connection goes into the profiles file that cfg_file.cfg names (sarnuk.cfg beside it when
# there is none yet), and its password into libpq's password file (PGPASSFILE, else ~/.pgpass).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
state_home=${XDG_STATE_HOME:-$HOME/.local/state}
# The program keeps cfg_file.cfg, the pointer to the saved connections, in its working folder.
workdir=$state_home/tovalin

usage() {
    sed -n '9,13p' "$0" | sed 's/^# \{0,1\}//'
}

start_program=1
force_demo=0
reset_demo=0
stop_demo=0
for arg in "$@"; do
    case $arg in
    --no-start) start_program=0 ;;
    --demo) force_demo=1 ;;
    --reset-demo)
        force_demo=1
        reset_demo=1
        ;;
    --stop-demo) stop_demo=1 ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        echo "run.sh: unknown option '$arg'" >&2
        usage >&2
        exit 2
        ;;
    esac
done

step() { printf '\n==> %s\n' "$*"; }

# The server refuses to run as root, so scripts/pg-cluster.sh then runs it as postgres, who must be
# able to reach the data folder: root's own home folder is closed to other users. Decided only once
# the packages are in, since the user postgres comes with them.
demo_folder() {
    if [ -n "${TOVALIN_DEMO_DIR:-}" ]; then
        printf '%s\n' "$TOVALIN_DEMO_DIR"
    elif [ "$(id -u)" -eq 0 ]; then
        local home
        home=$(getent passwd postgres | cut -d: -f6) || {
            echo "run.sh: there is no user postgres; is postgresql-15 installed?" >&2
            return 1
        }
        printf '%s\n' "$home/.local/state/tovalin/demo-cluster"
    else
        printf '%s\n' "$state_home/tovalin/demo-cluster"
    fi
}

# Prints the demo server's port when it is running.
demo_port() {
    local pid_file=$demo_dir/data/postmaster.pid port
    [ -f "$pid_file" ] || return 1
    port=$(sed -n 4p "$pid_file" 2>/dev/null) || return 1
    [ -n "$port" ] || return 1
    pg_isready -q -h 127.0.0.1 -p "$port" -t 5 || return 1
    printf '%s\n' "$port"
}

if ((stop_demo)); then
    demo_dir=$(demo_folder)
    if [ -d "$demo_dir" ] && [ -f "$demo_dir/data/postmaster.pid" ]; then
        bash "$repo/scripts/pg-cluster.sh" stop "$demo_dir"
        echo "The demo server ($demo_dir) is stopped."
    else
        echo "The demo server is not running."
    fi
    exit 0
fi

step "Installing missing Debian packages"
bash "$repo/scripts/install-deps.sh"

step "Building Tovalin (Release) in $build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tovalin tovalin-demo-login

# 0 and 1 both mean a server is there (1: it is starting up or shutting down).
server_answers() {
    local rc=0
    pg_isready -q -t 3 "$@" || rc=$?
    ((rc <= 1))
}

other_server_answers() {
    if [ -n "${PGHOST:-}" ] || [ -n "${PGPORT:-}" ]; then
        server_answers
    else
        server_answers -h 127.0.0.1 -p 5432 || server_answers
    fi
}

port_is_free() {
    python3 - "$1" <<'PY'
import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)
PY
}

choose_port() {
    local previous
    if port_is_free 5432; then
        echo 5432
        return
    fi
    previous=$(sed -n 's/^export PGPORT=//p' "$demo_dir/env" 2>/dev/null || true)
    if [ -n "$previous" ] && port_is_free "$previous"; then
        echo "$previous"
        return
    fi
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Runs a libpq client against the demo server as postgres, untouched by the caller's PG* settings.
demo_client() {
    (
        unset PGDATABASE PGSERVICE PGSERVICEFILE PGOPTIONS PGPASSWORD PGSSLMODE PGTARGETSESSIONATTRS
        # shellcheck disable=SC1091
        source "$demo_dir/env"
        "$@"
    )
}

demo_database_exists() {
    [ "$(demo_client psql -X -At -d postgres -c "SELECT 1 FROM pg_database WHERE datname = 'demo'")" = 1 ]
}

load_demo_database() {
    if ((reset_demo)) && demo_database_exists; then
        echo "Dropping the database demo to load it afresh"
        demo_client dropdb --force demo
    fi
    demo_database_exists && return
    echo "Creating the database demo"
    demo_client createdb demo
    if ! demo_client psql -X -q -v ON_ERROR_STOP=1 --single-transaction -d demo \
        -f "$repo/scripts/demo-schema.sql"; then
        # Dropped again so that the next run loads it afresh instead of finding a half-made one.
        demo_client dropdb demo || true
        echo "run.sh: loading scripts/demo-schema.sql failed" >&2
        exit 1
    fi
}

demo_dir=$(demo_folder)
use_demo=0
if ((force_demo)) || ! other_server_answers || demo_port >/dev/null; then
    use_demo=1
    step "Demo PostgreSQL server in $demo_dir"
    if port=$(demo_port); then
        echo "Already running on port $port."
    else
        port=$(choose_port)
        if [ "$(id -u)" -eq 0 ] && [ -z "${TOVALIN_DEMO_DIR:-}" ]; then
            runuser -u postgres -- mkdir -p "$(dirname "$demo_dir")"
        fi
        [ -f "$demo_dir/data/PG_VERSION" ] || echo "Initialising it (first run only)"
        bash "$repo/scripts/pg-cluster.sh" start "$demo_dir" "$port"
        echo "Started on 127.0.0.1, port $port."
    fi
    load_demo_database
    password=$(cat "$demo_dir/password")
    stop_hint=
    [ -z "${TOVALIN_DEMO_DIR:-}" ] || stop_hint="TOVALIN_DEMO_DIR=$TOVALIN_DEMO_DIR "

    # The same files the connection dialog writes after "Save connection" and "Try to connect".
    if printf '%s\n' "$password" | "$build/tovalin-demo-login" "$workdir" 127.0.0.1 demo postgres; then
        cat <<TEXT

Connect to the demo database: "DB connection" > "New connection", pick "DEMO -h 127.0.0.1" under
"Existent" (or press Enter there) and press "Try to connect": the password field may stay empty.
TEXT
    else
        cat <<TEXT

The demo connection could not be saved (see above). Connect with "DB connection" > "New connection":
    User           postgres
    Password       $password
    Database       demo
    Host(TCP/IP)   127.0.0.1
TEXT
    fi
    cat <<TEXT
The password is also kept in $demo_dir/password.
Load the demo database afresh with: $repo/scripts/run.sh --reset-demo
Stop the demo server with: ${stop_hint}$repo/scripts/run.sh --stop-demo
TEXT
    if [ "$port" != 5432 ] || [ -n "${PGPORT:-}" ]; then
        # The dialog has no port field: libpq takes the port from PGPORT.
        export PGPORT=$port
        cat <<TEXT
The demo server listens on port $port, so this script exports PGPORT=$port for the program it
starts. To start Tovalin yourself, run: cd $workdir && PGPORT=$port $build/tovalin
TEXT
    fi
else
    step "PostgreSQL server"
    echo "A PostgreSQL server answers on this machine; connect to it with your own user and password."
    echo "(scripts/run.sh --demo starts a separate demo server with a database 'demo'.)"
fi

if ((!start_program)); then
    echo
    # Started elsewhere, the program would not find cfg_file.cfg and so not the saved connections.
    if ((use_demo)) && [ -n "${PGPORT:-}" ]; then
        echo "Ready. Start the program with: cd $workdir && PGPORT=$PGPORT $build/tovalin"
    else
        echo "Ready. Start the program with: cd $workdir && $build/tovalin"
    fi
    exit 0
fi

no_display() {
    cat >&2 <<TEXT

run.sh: $1
Tovalin is a desktop program and needs a graphical session. The build and the database are ready:
run this script again from a terminal of your desktop session (or over ssh -X), or start
$build/tovalin there yourself.
TEXT
    exit 3
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    no_display "no display: neither DISPLAY nor WAYLAND_DISPLAY is set."
fi
if [ -z "${WAYLAND_DISPLAY:-}" ] && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    no_display "the X display '$DISPLAY' does not accept connections."
fi
if [ -z "${DISPLAY:-}" ] && ! compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland*' >/dev/null; then
    no_display "only a Wayland display is set, and Qt's Wayland support is missing (package qt6-wayland)."
fi

mkdir -p "$workdir"
step "Starting Tovalin (working folder $workdir)"
cd "$workdir"
exec "$build/tovalin"
