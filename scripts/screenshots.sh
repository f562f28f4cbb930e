#!/usr/bin/env bash
# Takes every screenshot in docs/ from the real program on private virtual screens (Xvfb), in one go,
# so that they can be taken again after any change of the window:
#   docs/main-window.png         the main window as it opens
#   docs/connection-dialog.png   "DB connection" > "New connection" with the saved demo connection picked
#   docs/schema-tree.png         after connecting: the schema tree with its groups opened
#   docs/table-menu.png          the pop-up menu of a table in the tree
#   docs/completion-popup.png    Ctrl+Space in the SQL editor after "select * from ord"
#   docs/result-grid.png         the rows of a view in the result grid, counted in the record label
#   docs/outcome-box.png         the box that names an executed command
#   docs/messages-pane.png       the report of that command in the messages pane
#   docs/pascal-code.png         the editor's SQL as Pascal code ("Get pascal code")
#   docs/about-window.png        "Help" > "About"
#   docs/main-window-200.png     the main window at 200 % (QT_SCALE_FACTOR=2), connected, with rows
#   docs/main-window-dark.png    the same at 100 % under Adwaita dark (the GTK platform theme)
#   docs/schema-tree-pagila.png  the tree of the sample database pagila, connected to afterwards
#   docs/plan-window.png         "Explain analyze" (Shift+F7) of a join over pagila's partitioned payments
#   docs/plan-window-200.png     the plan window at 200 %, of a query of the demo database
#   docs/history-window.png      "Query history" (Ctrl+H) after the statements above
#   docs/plan-window-dark.png    the plan window under Adwaita dark
#   docs/history-window-dark.png the history window under Adwaita dark
# Builds the program and prepares a demo database through scripts/run.sh --no-start first. That demo
# server lives in a temporary folder and is stopped again at the end, unless TOVALIN_DEMO_DIR names
# one to use (which is then left running). The sample database is loaded there as "pagila" from
# tests/data/pagila (a copy of the sample database, with its licence). Nothing is
# written outside the temporary folder but docs/ (and build/screenshot-failures/ when a step fails).
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh installs them).
# The PNGs carry no time stamps, so a shot of an unchanged window leaves git nothing to record.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
docs=$repo/docs
wait_s=${TOVALIN_SHOT_TIMEOUT:-20}
title="Tovalin PostgreSQL query builder"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-shots.XXXXXX")
chmod 755 "$work"
xvfb_pids=()
program_pid=
own_demo=0
if [ -z "${TOVALIN_DEMO_DIR:-}" ]; then
    export TOVALIN_DEMO_DIR=$work/demo-cluster
    own_demo=1
fi

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    # A hung program gets a second, harder signal rather than keeping the script waiting.
    timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
    local pid
    stop_pid "$program_pid"
    for pid in "${xvfb_pids[@]}"; do
        stop_pid "$pid"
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

# The run script records the demo connection where the program started here will look for it: a
# working folder and a password file of this run's own, never the user's.
state=$work/state
passfile=$work/pgpass
log "Building and preparing the demo database"
XDG_STATE_HOME=$state PGPASSFILE=$passfile bash "$repo/scripts/run.sh" --no-start --demo >"$work/run.log" 2>&1 || {
    cat "$work/run.log" >&2
    fail "scripts/run.sh --no-start failed"
}
workdir=$state/tovalin
[ -f "$workdir/cfg_file.cfg" ] || fail "scripts/run.sh did not record the demo connection: $(cat "$work/run.log")"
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

pagila=$(dirname "$0")/../tests/data/pagila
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

# Starts a virtual screen of $1 x $2 pixels and makes it the DISPLAY of what follows.
start_screen() {
    # A file of each screen's own: a second screen of the same size must not read the first one's number.
    local display_file=$work/display-$((${#xvfb_pids[@]} + 1)) i
    # -displayfd lets the server pick a free display number instead of racing others for one.
    Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp -noreset 3>"$display_file" 2>"$work/xvfb.log" &
    xvfb_pids+=($!)
    for ((i = 0; i < wait_s * 10; i++)); do
        [ -s "$display_file" ] && break
        kill -0 "${xvfb_pids[-1]}" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    [ -s "$display_file" ] || fail "Xvfb gave no display number within ${wait_s}s"
    DISPLAY=:$(head -n1 "$display_file")
    export DISPLAY
    screen_width=$1
    screen_height=$2
    park_pointer
}

# The pointer starts in the middle of the screen, where it would hover over a control and put that
# control's hint into the status bar of every shot.
park_pointer() {
    xdotool mousemove --sync $((screen_width - 1)) $((screen_height - 1)) >/dev/null 2>&1 || true
}

# Starts the program at the scale $1 in the working folder that holds the demo connection, with this
# run's password file and the demo server's port through libpq's environment; $2, when given, is the
# GTK theme whose palette the desktop hands to Qt.
start_program() {
    local scale=$1 theme=${2:-}
    # A home of each start's own: the program before was ended by a signal, and its editor journal
    # would otherwise be offered back above the editor in every later shot.
    local home=$work/home-${#xvfb_pids[@]}
    mkdir -p "$work/runtime" "$home"
    chmod 700 "$work/runtime" "$home"
    log "Starting the program on $DISPLAY at scale $scale"
    (
        cd "$workdir"
        unset PGHOST PGUSER PGDATABASE PGSERVICE PGPASSWORD WAYLAND_DISPLAY
        export PGPORT=$port PGPASSFILE=$passfile HOME=$home XDG_RUNTIME_DIR=$work/runtime \
            XDG_CONFIG_HOME=$home QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale
        [ -z "$theme" ] || export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=$theme
        exec "$repo/build/tovalin"
    ) >"$work/program.log" 2>&1 &
    program_pid=$!
    s=$scale
    main=$(find_window "^$title")
    [ -n "$main" ] || fail "the main window did not appear within ${wait_s}s: $(tail -n 20 "$work/program.log")"
    # Qt paints shortly after mapping; wait for the first frame to settle.
    sleep 1
}

stop_program() {
    stop_pid "$program_pid"
    program_pid=
}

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
# where the program put it, and the shot is the screen cut down to that window (the main window
# unless $2 names another).
shoot() {
    local out=$1 window=${2:-$main} X Y WIDTH HEIGHT
    alive
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -define png:exclude-chunks=date,time "$out"
    log "Wrote ${out#"$repo"/} (${WIDTH}x${HEIGHT})"
}

# Moves the pointer to ($1, $2) in the main window's unscaled pixels and clicks button $3 (default 1).
click_at() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --sync $((X + $1 * s)) $((Y + $2 * s)) click "${3:-1}"
}

# Waits for a message box, keeps a picture of the screen with it in $1, and closes it with Enter.
answer_box() {
    local box
    box=$(find_window '^Tovalin$')
    [ -n "$box" ] || return 1
    sleep 0.3
    import -window root "$1"
    xdotool key Return
    window_gone '^Tovalin$'
}

# The demo connection is saved, so its profile is picked in "Existent" (Enter there) and connects with
# the password file; any other database is typed in with the password. $2 shoots the filled dialog.
connect_to() {
    local database=$1 dialog_shot=${2:-} dialog text
    # F10 opens "DB connection"; its first item is "New connection".
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key F10
    sleep 0.3
    xdotool key Down Return
    dialog=$(find_window '^Connection')
    [ -n "$dialog" ] || fail "the connection dialog did not appear within ${wait_s}s"
    sleep 0.5
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    if [ "$database" = demo ]; then
        # The focus starts in "Existent", which shows the first saved connection.
        xdotool key Return
    else
        # Tab walks User, Password, Database, Host; each field is selected whole and typed over.
        for text in postgres "$password" "$database" 127.0.0.1; do
            xdotool key Tab ctrl+a
            xdotool type --delay 15 "$text"
        done
        xdotool key shift+Tab shift+Tab
    fi
    sleep 0.3
    [ -z "$dialog_shot" ] || shoot "$dialog_shot" "$dialog"

    # Enter in the password field connects.
    xdotool key Return
    if ! answer_box "$work/answer.png" || ! window_gone '^Connection'; then
        mkdir -p "$failures"
        import -window root "$failures/connect-$database.png"
        fail "connecting to $database failed; the screen is in ${failures#"$repo"/}/connect-$database.png"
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
    local group
    click_at 60 90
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

# Types $1 into the emptied editor, presses Shift+F7 ("Explain analyze") and shoots the plan window,
# which is titled by the statement's first line, into $2.
explain_shot() {
    local plan
    click_at 600 150
    park_pointer
    xdotool key ctrl+a Delete
    xdotool type --delay 10 "$1"
    xdotool key shift+F7
    plan=$(find_window "^${1:0:20}")
    [ -n "$plan" ] || fail "the plan window of '$1' did not appear within ${wait_s}s"
    sleep 1
    shoot "$2" "$plan"
    xdotool windowclose "$plan" 2>/dev/null || xdotool key --window "$plan" alt+F4 || true
    sleep 0.3
}

# Ctrl+H opens "Query history"; it is shot into $1 and closed again.
history_shot() {
    local history
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool key ctrl+h
    history=$(find_window "^Query history")
    [ -n "$history" ] || fail "the history window did not appear within ${wait_s}s"
    sleep 1
    park_pointer
    shoot "$1" "$history"
    xdotool windowclose "$history" 2>/dev/null || xdotool key --window "$history" alt+F4 || true
    sleep 0.3
}

# Replaces the editor's text with $1 (typed, as a user would) and runs it with Ctrl+R.
run_sql() {
    click_at 600 150
    park_pointer
    xdotool key ctrl+a Delete
    xdotool type --delay 10 "$1"
    xdotool key ctrl+r
    sleep 1
}

mkdir -p "$docs"
start_screen 1400 1360
start_program 1
shoot "$docs/main-window.png"

connect_to demo "$docs/connection-dialog.png"
make_tall 880
open_groups Functions Triggers Views Types Tables Sequences Domains
shoot "$docs/schema-tree.png"

# A right click opens the menu of the selected node; typing a name in the tree selects it.
click_at 60 90
xdotool type customers
click_at 100 230 3
sleep 0.5
park_pointer
shoot "$docs/table-menu.png"
xdotool key Escape

# The completion's list is a pop-up window of its own above the main window, so the shot of the
# whole screen cut to the main window shows it; it lists keywords first, then the tables, their
# table.column pairs, functions, views and types.
click_at 600 150
park_pointer
xdotool type --delay 15 'select * from ord'
xdotool key ctrl+space
sleep 1
shoot "$docs/completion-popup.png"
xdotool key Escape
sleep 0.2

run_sql 'select * from order_totals order by order_id'
shoot "$docs/result-grid.png"

run_sql 'update products set in_stock = in_stock + 1 where category = '"'"'Garden'"'"
answer_box "$work/box.png" || fail "no box named the update"
eval "$(xdotool getwindowgeometry --shell "$main")"
convert "$work/box.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -define png:exclude-chunks=date,time "$docs/outcome-box.png"
log "Wrote docs/outcome-box.png"
sleep 0.5
shoot "$docs/messages-pane.png"
# "Cancel updates", the third tool button, leaves the demo database as it was.
click_at 392 42
answer_box "$work/rollback.png" || true

# The editor's own pop-up menu: "Get pascal code" is its first item.
click_at 600 150
park_pointer
xdotool key ctrl+a Delete
# xdotool types no line breaks; each line ends with Return.
for line in 'select o.order_id, c.name, o.status' 'from orders o join customers c using (customer_id)' \
    'where o.paid' 'order by o.ordered_at desc'; do
    xdotool type --delay 10 "$line"
    xdotool key Return
done
click_at 600 150 3
sleep 0.3
xdotool key Down Return
sleep 0.5
park_pointer
shoot "$docs/pascal-code.png"

# "Help" is the fourth menu: F10, then Right three times, which opens it on its first item; "About"
# follows the separator.
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key F10
sleep 0.3
xdotool key Right Right Right Down Return
about=$(find_window '^About')
[ -n "$about" ] || fail "the about window did not appear"
sleep 0.5
park_pointer
shoot "$docs/about-window.png" "$about"
xdotool key Escape
window_gone '^About' || fail "Escape did not close the about window"

if ((have_pagila)); then
    # Tall enough for pagila's opened groups.
    connect_to pagila
    make_tall 1330
    # Its triggers, one or two a table, would push the functions out of sight.
    open_groups Functions Views Types Tables Sequences Domains
    shoot "$docs/schema-tree-pagila.png"
    explain_shot "select c.last_name, sum(p.amount) from payment p join customer c using (customer_id) where p.payment_date >= '2022-05-01' group by c.last_name order by 2 desc limit 10" \
        "$docs/plan-window.png"
fi
history_shot "$docs/history-window.png"
stop_program

# At 200 % every size doubles: a screen of its own, large enough for the doubled window.
start_screen 2300 1500
start_program 2
connect_to demo
open_groups Views Tables Domains
run_sql 'select * from product_stock order by sku'
shoot "$docs/main-window-200.png"
explain_shot 'select o.order_id, c.name from orders o join customers c using (customer_id) where o.paid' \
    "$docs/plan-window-200.png"
stop_program

# A dark desktop: every pane's text stays readable on its dark ground.
start_screen 1400 1360
start_program 1 Adwaita:dark
connect_to demo
open_groups Views Tables Domains
run_sql 'select * from product_stock order by sku'
shoot "$docs/main-window-dark.png"
explain_shot 'select o.order_id, c.name from orders o join customers c using (customer_id) where o.paid' \
    "$docs/plan-window-dark.png"
history_shot "$docs/history-window-dark.png"
stop_program
log "Done"
