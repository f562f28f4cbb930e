#!/usr/bin/env bash
# Takes the screenshots in docs/ from the real program on a private virtual screen (Xvfb):
#   docs/main-window.png         the main window as it opens
#   docs/connection-dialog.png   "DB connection" > "New connection", filled in for the demo database
#   docs/schema-tree.png         after connecting: the schema tree with its groups opened
#   docs/completion-popup.png    Ctrl+Space in the SQL editor after "select * from ord"
#   docs/schema-tree-pagila.png  the tree of the sample database pagila, connected to afterwards
# Builds the program and prepares a demo database through scripts/run.sh --no-start first. That demo
# server lives in a temporary folder and is stopped again at the end, unless TOVALIN_DEMO_DIR names
# one to use (which is then left running). The sample database is loaded there as "pagila" from
# shared/testdata/pagila beside the repository; without that folder its shot is left out.
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh installs them).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
docs=$repo/docs
wait_s=${TOVALIN_SHOT_TIMEOUT:-20}
title="Tovalin PostgreSQL query builder"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-shots.XXXXXX")
chmod 755 "$work"
xvfb_pid=
program_pid=
own_demo=0
if [ -z "${TOVALIN_DEMO_DIR:-}" ]; then
    export TOVALIN_DEMO_DIR=$work/demo-cluster
    own_demo=1
fi

cleanup() {
    local pid
    for pid in "$program_pid" "$xvfb_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        # A hung program gets a second, harder signal rather than keeping the script waiting.
        timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    done
    if ((own_demo)); then
        bash "$repo/scripts/pg-cluster.sh" stop "$TOVALIN_DEMO_DIR" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { printf '[%(%T)T] %s\n' -1 "$*"; }
fail() {
    echo "screenshots.sh: $*" >&2
    exit 1
}
# What the screen showed when a step failed; build/ is ignored by git, unlike docs/.
failures=$repo/build/screenshot-failures

log "Building and preparing the demo database"
bash "$repo/scripts/run.sh" --no-start --demo >"$work/run.log" 2>&1 || {
    cat "$work/run.log" >&2
    fail "scripts/run.sh --no-start failed"
}
# shellcheck disable=SC1091
port=$(source "$TOVALIN_DEMO_DIR/env" && echo "$PGPORT")
password=$(cat "$TOVALIN_DEMO_DIR/password")

# Runs a libpq client against the demo server as postgres, untouched by the caller's PG* settings.
demo_client() {
    (
        unset PGDATABASE PGSERVICE PGSERVICEFILE PGOPTIONS PGPASSWORD PGSSLMODE PGTARGETSESSIONATTRS
        # shellcheck disable=SC1091
        source "$TOVALIN_DEMO_DIR/env"
        "$@"
    )
}

pagila=$(dirname "$0")/../../shared/testdata/pagila
have_pagila=0
if [ -f "$pagila/pagila-schema.sql" ] && [ -f "$pagila/pagila-data.sql" ]; then
    have_pagila=1
    # A demo folder that is kept between runs keeps its pagila too.
    exists=$(demo_client psql -X -At -d postgres -c "SELECT 1 FROM pg_database WHERE datname = 'pagila'")
    if [ "$exists" != 1 ]; then
        log "Loading the sample database pagila"
        demo_client createdb pagila
        load() { demo_client psql -X -q -v ON_ERROR_STOP=1 -d pagila -f "$pagila/$1" >/dev/null; }
        if ! load pagila-schema.sql || ! load pagila-data.sql; then
            # Dropped again so that a kept demo folder loads it afresh next time.
            demo_client dropdb pagila || true
            fail "loading the sample database pagila failed"
        fi
    fi
else
    log "No sample database in $pagila: leaving out docs/schema-tree-pagila.png"
fi
# Tall enough for pagila's opened groups; the other shots keep the window's own height.
pagila_height=1330

log "Starting Xvfb"
screen_width=1400
screen_height=$((pagila_height + 30))
# -displayfd lets the server pick a free display number instead of racing others for one.
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < wait_s * 10; i++)); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display number within ${wait_s}s"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# The pointer starts in the middle of the screen, where it would hover over a control and put that
# control's hint into the status bar of every shot.
park_pointer() {
    xdotool mousemove --sync $((screen_width - 1)) $((screen_height - 1)) >/dev/null 2>&1 || true
}
park_pointer

# The program runs in a folder of its own: no saved connections (cfg_file.cfg), a throw-away
# password file instead of the user's, and the demo server's port through libpq's environment.
mkdir -m 700 "$work/runtime" "$work/home"
log "Starting the program on $DISPLAY"
(
    cd "$work/home"
    unset PGHOST PGUSER PGDATABASE PGSERVICE PGPASSWORD
    export PGPORT=$port PGPASSFILE=$work/pgpass XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home
    exec "$repo/build/tovalin"
) >"$work/program.log" 2>&1 &
program_pid=$!

# Prints the id of the first visible window whose name matches, waiting for it at most wait_s.
# Qt appends " — Tovalin" (the application's display name) to window titles on X11, so patterns
# are anchored at the start only; a message box is titled "Tovalin" alone.
find_window() {
    timeout "$wait_s" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}

window_gone() {
    local i
    for ((i = 0; i < wait_s * 10; i++)); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

alive() {
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early: $(tail -n 20 "$work/program.log")"
}

# There is no window manager, so nothing decorates or moves the windows: a window's geometry is
# where the program put it, and the shot is the screen cut down to the main window.
shoot() {
    local out=$1 X Y WIDTH HEIGHT
    alive
    eval "$(xdotool getwindowgeometry --shell "$main")"
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
    log "Wrote ${out#"$repo"/} (${WIDTH}x${HEIGHT})"
}

main=$(find_window "^$title")
[ -n "$main" ] || fail "the main window did not appear within ${wait_s}s: $(tail -n 20 "$work/program.log")"
# Qt paints shortly after mapping; wait for the first frame to settle.
sleep 1
mkdir -p "$docs"
shoot "$docs/main-window.png"

# Connects through "DB connection" > "New connection" as postgres to the database $1 on the demo
# server, and with $2 shoots the dialog once it is filled in. The fields may hold the previous
# connection's values, so each is selected whole before it is typed over.
connect_to() {
    local database=$1 dialog_shot=${2:-} X Y WIDTH HEIGHT dialog box
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The "DB connection" menu is the first on the menu bar; its first item is "New connection".
    xdotool mousemove --sync $((X + 40)) $((Y + 10)) click 1
    sleep 0.5
    xdotool key Down Return
    park_pointer
    dialog=$(find_window '^Connection')
    [ -n "$dialog" ] || fail "the connection dialog did not appear within ${wait_s}s"
    sleep 0.5
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true

    # The focus starts in "Existent"; Tab walks User, Password, Database, Host.
    local text
    for text in postgres "$password" "$database" 127.0.0.1; do
        xdotool key Tab ctrl+a
        xdotool type --delay 15 "$text"
    done
    sleep 0.3
    [ -z "$dialog_shot" ] || shoot "$dialog_shot"

    # Enter in the password field connects.
    xdotool key shift+Tab shift+Tab Return
    box=$(find_window '^Tovalin$')
    [ -n "$box" ] || fail "no message box after \"Try to connect\" to $database within ${wait_s}s"
    sleep 0.3
    import -window root "$work/answer.png"
    xdotool key Return
    if ! window_gone '^Connection'; then
        mkdir -p "$failures"
        cp "$work/answer.png" "$failures/connect-$database.png"
        fail "connecting to $database failed; the program's answer is in" \
            "${failures#"$repo"/}/connect-$database.png"
    fi

    # The tree fills after the dialog has closed; a message box here would be a catalog query failing.
    sleep 2
    if box=$(xdotool search --onlyvisible --name '^Tovalin$' 2>/dev/null | head -n1) && [ -n "$box" ]; then
        mkdir -p "$failures"
        import -window root "$failures/schema-tree-$database.png"
        fail "a message box appeared while the tree of $database was built; see" \
            "${failures#"$repo"/}/schema-tree-$database.png"
    fi
}

# The opened tree is taller than the window as it opens; make the window as tall as $1, as a user
# would, so that every opened group shows.
make_tall() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main")"
    timeout "$wait_s" xdotool windowmove --sync "$main" "$X" 10 windowsize --sync "$main" "$WIDTH" "$1" ||
        log "Could not resize the main window; the tree may scroll"
    sleep 0.5
}

# Opens the named groups of the tree, and under "Tables" its first table as well. The groups go
# bottom-up, so that each opened group's children lie below the next one to open: End reaches
# "Functions", Up the group before it.
open_groups() {
    local X Y WIDTH HEIGHT group
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --sync $((X + 60)) $((Y + 90)) click 1
    sleep 0.2
    xdotool key End
    for group in Functions Triggers Views Types Tables Sequences Domains; do
        if [[ " $* " == *" $group "* ]]; then
            xdotool key Right
            [ "$group" = Tables ] && xdotool key Down Right Up
        fi
        xdotool key Up
    done
    park_pointer
    sleep 0.5
}

connect_to demo "$docs/connection-dialog.png"
make_tall 880
open_groups Functions Triggers Views Types Tables Sequences Domains
shoot "$docs/schema-tree.png"

# The completion's list is a pop-up window of its own above the main window, so the shot of the
# whole screen cut to the main window shows it; it lists keywords first, then the tables, their
# table.column pairs, functions, views and types.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 600)) $((Y + 150)) click 1
sleep 0.2
park_pointer
xdotool type --delay 15 'select * from ord'
xdotool key ctrl+space
sleep 1
shoot "$docs/completion-popup.png"
xdotool key Escape
sleep 0.2
xdotool key ctrl+a Delete

if ((have_pagila)); then
    connect_to pagila
    make_tall "$pagila_height"
    # Its triggers, one or two a table, would push the functions out of sight.
    open_groups Functions Views Types Tables Sequences Domains
    shoot "$docs/schema-tree-pagila.png"
fi
log "Done"
