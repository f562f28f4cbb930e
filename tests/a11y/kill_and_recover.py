#!/usr/bin/python3
"""Kills the real program with SIGKILL while the user types and while a statement runs, starts it
again, and checks what the next start offers: the bar above the editor with the text typed (Restore
puts it in, Undo brings the empty editor back; Discard leaves the editor empty and the text is offered
no more), and the history with the statement run before the kill and the one that ran at the kill
("did not finish"), their fates unknown.

The program is the built one, with its real main window, under an X server of the test's own
(tests/support/private_x.py), connected to the test cluster through its connection dialog. Keys are
real X key events, made by the accessibility registry (XTEST) and delivered to the program's focused
window as a keyboard's would be; the bar, the boxes and the history window are read and pressed through
the accessibility bus, as drive_window.py does. Every wait ends on an event (a text in the journal, a
control that appears, a statement the server runs); the bounds only end a wait that would never end.

Run under a session bus of its own, with libpq's environment naming the test server:
    dbus-run-session -- /usr/bin/python3 kill_and_recover.py PATH/TO/tovalin"""
import glob
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import drive_window as drive

# Two starts after kills and a connection under sanitizers on a busy machine.
drive.LIMIT = 1200
JOURNAL_MAGIC = b"TOVALIN-EDITOR-JOURNAL 1 "
OFFER = "The text of a session that did not end normally was kept (%d lines)."
RETURN, BACKSPACE, END = 0xFF0D, 0xFF08, 0xFF57
CONTROL_MASK = 1 << 2
FIRST = "select name, price\nfrom products\n"
# Typed over and over while the program is killed: words only, so that nothing typed opens a list.
MORE = "where price > 10 and name like 'a%'\norder by name, price desc\n"
fail = drive.fail


def wait_for(what, probe, shown):
    """drive_window's wait, which also says what `shown()` gives when the time is up."""
    try:
        return drive.wait_for(what, probe)
    except SystemExit:
        print(f"drive_window: at the end: {shown()}", file=sys.stderr)
        raise


def step(what):
    print(f"{time.monotonic() - drive.started:7.1f} s  {what}", file=sys.stderr, flush=True)


def key(keysym):
    drive.pyatspi.Registry.generateKeyboardEvent(keysym, None, drive.pyatspi.KEY_SYM)


def type_text(text, stop=None):
    """Types `text` key by key as a keyboard would (the registry adds Shift where a character needs it);
    returns early when `stop` is set."""
    for character in text:
        if stop is not None and stop.is_set():
            return
        if character == "\n":
            key(RETURN)
        else:
            drive.pyatspi.Registry.generateKeyboardEvent(0, character, drive.pyatspi.KEY_STRING)


def with_control(keysym):
    registry = drive.pyatspi.Registry
    registry.generateKeyboardEvent(CONTROL_MASK, None, drive.pyatspi.KEY_LOCKMODIFIERS)
    try:
        key(keysym)
    finally:
        registry.generateKeyboardEvent(CONTROL_MASK, None, drive.pyatspi.KEY_UNLOCKMODIFIERS)


def plain(text):
    """The editor ends its lines with CR LF; what was typed ends them with LF."""
    return text.replace("\r\n", "\n")


def line_count(text):
    """The lines the editor shows: a break at the very end starts no line of its own."""
    if not text:
        return 0
    lines = text.count("\n")
    return lines if text.endswith("\n") else lines + 1


class Session:
    """One start of the program on the test's state folder."""

    def __init__(self, program, executable):
        self.program = program
        if program.log is not None:
            program.log.close()
        program.start(executable)
        self.pid = program.process.pid

        def started_or_ended():
            if program.ended() is not None:
                fail(f"the program ended with {program.ended()} before it showed its window:\n{program.output()}")
            return self.application()
        self.app = drive.wait_for("the program on the accessibility bus", started_or_ended,
                                  seeing=self.on_the_bus)
        self.window = drive.wait_for("the main window",
                                     lambda: drive.top_level(self.app, "frame", "Tovalin PostgreSQL query builder"))
        self.editor = drive.require(self.window, "text", "SQL editor")

    def application(self):
        """This start's entry on the bus. The registry may still list the start killed a moment ago, and
        asking that entry anything fails: it must not hide the entries after it."""
        desktop = drive.pyatspi.Registry.getDesktop(0)
        for app in drive.children(desktop):
            try:
                if app.name == "Tovalin" and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def on_the_bus(self):
        """The bus's programs, for a failure's message."""
        seen = []
        for app in drive.children(drive.pyatspi.Registry.getDesktop(0)):
            try:
                seen.append(f"{app.name} (process {app.get_process_id()})")
            except Exception:
                seen.append("an entry that no longer answers")
        return f"{seen}, this start being process {self.pid}"

    def journal(self):
        """The text of this instance's journal as a second start would read it, or None."""
        folder = os.path.join(self.program.home, ".local/state/tovalin")
        paths = glob.glob(os.path.join(folder, f"editor-*-{self.pid}-*.journal"))
        return read_journal(paths[0]) if paths else None

    def editor_text(self):
        return plain(drive.text_of(self.editor))

    def focus_editor(self):
        """Keys go to the window that has the keyboard, and in it to the editor: a click into the editor,
        as a user's, gives it both (there is no window manager to do it); Ctrl+End puts the caret after
        the text."""
        def focused():
            states = self.editor.getState(), self.window.getState()
            return states[0].contains(drive.pyatspi.STATE_FOCUSED) and states[1].contains(drive.pyatspi.STATE_ACTIVE)
        for _ in range(6):
            area = self.editor.queryComponent().getExtents(drive.pyatspi.DESKTOP_COORDS)
            drive.pyatspi.Registry.generateMouseEvent(area.x + area.width // 2, area.y + area.height // 2, "b1c")
            # Clicking again at once would be a double click, which selects a word.
            end = time.monotonic() + 10
            while time.monotonic() < end and not focused():
                time.sleep(0.1)
            if focused():
                with_control(END)
                return
        fail("the editor did not take the keyboard after a click")

    def type_and_wait(self, text):
        """Types `text` and waits until the editor holds it after what it held."""
        expected = self.editor_text() + text
        type_text(text)
        drive.wait_for(f"the editor to hold {expected!r}", lambda: self.editor_text() == expected)

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        try:
            code = self.program.process.wait(drive.WAIT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after SIGKILL")
        if code != -signal.SIGKILL:
            fail(f"the program ended with {code} instead of being killed")

    def quit(self):
        drive.press(drive.require(self.window, "menu item", "Quit"))
        try:
            code = self.program.process.wait(drive.WAIT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Quit")
        if code != 0:
            fail(f"the program ended with {code}:\n{self.program.output()}")

    def offered(self, kept):
        """Waits for the bar to offer `kept`; the editor starts empty all the same."""
        label = OFFER % line_count(plain(kept.decode()))
        bar = drive.require(self.window, "frame", "Kept text")
        wait_for(f'the bar saying "{label}"', lambda: drive.find(bar, "label", label),
                 lambda: f"the bar says {drive.labels(bar)}")
        if self.editor_text() != "":
            fail(f"the editor starts with {self.editor_text()!r} beside the bar")
        return bar

    def bar_hidden(self):
        bar = drive.find(self.window, "frame", "Kept text")
        return bar is None or not bar.getState().contains(drive.pyatspi.STATE_SHOWING)


def read_journal(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    header, _, text = data.partition(b"\n")
    if not header.startswith(JOURNAL_MAGIC) or int(header[len(JOURNAL_MAGIC):]) != len(text):
        fail(f"{path} is torn: its header says {header!r}, {len(text)} bytes follow")
    return text


def kill_while_typing(session):
    """Types FIRST, waits until the journal holds it, types on without a pause and kills the program
    once the journal has caught a text typed on the way: the kill lands in the middle of typing."""
    session.focus_editor()
    session.type_and_wait(FIRST)
    drive.wait_for("the journal to hold the typed text",
                   lambda: session.journal() is not None and plain(session.journal().decode()) == FIRST)
    stop = threading.Event()

    def typist():
        while not stop.is_set():
            type_text(MORE, stop)
    typing = threading.Thread(target=typist)
    typing.start()
    try:
        caught = drive.wait_for("the journal to catch the typing",
                                lambda: len(plain((session.journal() or b"").decode())) > len(FIRST) and session.journal())
        session.kill()
    finally:
        stop.set()
        typing.join()
    kept = session.journal()
    # What is kept is the editor's text of one moment: the start of what was typed, and no older than
    # what the journal held just before the kill.
    typed = FIRST + MORE * (len(kept) // len(MORE) + 1)
    if not typed.startswith(plain(kept.decode())) or len(kept) < len(caught):
        fail(f"after the kill the journal holds {kept!r}; {caught!r} was kept before it")
    return kept


def connect(session, database):
    drive.press(drive.require(session.window, "menu item", "New connection"))
    dialog = drive.wait_for("the connection dialog", lambda: drive.top_level(session.app, "dialog", "Connection"))
    for role, label, value in (("text", "User", os.environ["PGUSER"]),
                               ("password text", "Password", os.environ["TOVALIN_TEST_PASSWORD"]),
                               ("text", "Database", database),
                               ("text", "Host(TCP/IP)", os.environ["PGHOST"])):
        drive.require(dialog, role, label).queryEditableText().setTextContents(value)
    drive.press(drive.require(dialog, "push button", "Try to connect"))
    drive.answer_box(session.app, "Success!")
    drive.wait_for("the connection dialog to close",
                   lambda: drive.top_level(session.app, "dialog", "Connection") is None)
    status = f"Current database: {database}@{os.environ['PGHOST']}"
    drive.wait_for(f'"{status}" in the status bar', lambda: drive.find(session.window, "label", status))


def psql(database, statement):
    return subprocess.run(["psql", "-X", "-At", "-d", database, "-c", statement], check=True,
                          capture_output=True, text=True).stdout.strip()


def history_holds(program, statement):
    """Whether the history file holds the statement (read as another program would, beside the writer)."""
    path = os.path.join(program.home, ".local/state/tovalin/history.sqlite")
    if not os.path.exists(path):
        return False
    with sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5) as db:
        return db.execute("SELECT count(*) FROM entry WHERE statement = ?", (statement,)).fetchone()[0] == 1


def main():
    executable = drive.program_to_drive(__doc__)

    database = f"tovalin_kill_{os.getpid()}"
    scratch = tempfile.mkdtemp(prefix="tovalin-kill.")
    program = None
    try:
        subprocess.run(["createdb", database], check=True)
        psql(database, "CREATE TABLE t (n integer)")
        program = drive.Program(scratch)
        drive.connect_to_accessibility_bus(program.screen.environment())

        # Killed while typing; the next start offers the text, Restore puts it in, Undo empties it.
        first = Session(program, executable)
        step("first start")
        kept = kill_while_typing(first)
        second = Session(program, executable)
        step("killed while typing; second start")
        drive.press(drive.require(second.offered(kept), "push button", "Restore"))
        drive.wait_for("Restore to put the kept text in", lambda: second.editor_text() == plain(kept.decode()))
        drive.wait_for("the bar to go", second.bar_hidden)
        second.focus_editor()
        with_control(ord("z"))
        drive.wait_for("Undo to bring the empty editor back", lambda: second.editor_text() == "")

        # Killed while typing again; Discard leaves the editor empty and the text is offered no more.
        kept = kill_while_typing(second)
        third = Session(program, executable)
        step("killed while typing again; third start")
        drive.press(drive.require(third.offered(kept), "push button", "Discard"))
        drive.wait_for("the bar to go", third.bar_hidden)
        if third.editor_text() != "":
            fail(f"the editor holds {third.editor_text()!r} after Discard")
        # Offered no more: the journal is among the kept texts of sessions that ended.
        state = os.path.join(program.home, ".local/state/tovalin")
        if glob.glob(os.path.join(state, f"editor-*-{second.pid}-*.journal")) or \
                not glob.glob(os.path.join(state, f"editor-*-{second.pid}-*.kept")):
            fail(f"after Discard the state folder holds {sorted(os.listdir(state))}")

        # Killed while a statement runs: the journal holds the text that runs, written as the run
        # began; it and the statement run before it are in the history, their fates unknown at the next
        # start.
        connect(third, database)
        step("connecting")
        third.focus_editor()
        inserted = "insert into t values (7)"
        third.type_and_wait(inserted)
        with_control(ord("r"))
        drive.answer_box(third.app, "Insert query ok.")
        drive.wait_for("the history to hold the insert", lambda: history_holds(program, inserted))
        third.focus_editor()
        with_control(ord("a"))
        key(BACKSPACE)
        drive.wait_for("the editor to be emptied", lambda: third.editor_text() == "")
        running = "select pg_sleep(600)"
        third.type_and_wait(running)
        with_control(ord("r"))
        active = (f"SELECT count(*) FROM pg_stat_activity WHERE datname = '{database}' AND state = 'active' "
                  "AND pid <> pg_backend_pid() AND query LIKE '%pg!_sleep(600)%' ESCAPE '!'")
        drive.wait_for("the server to run the statement", lambda: psql(database, active) == "1")
        drive.wait_for("the journal to hold the running statement",
                       lambda: plain((third.journal() or b"").decode()) == running)
        drive.wait_for("the history to hold the running statement", lambda: history_holds(program, running))
        third.kill()
        step("killed while the statement runs")
        # The server notices the lost client only when the sleep ends; the test does not wait for it.
        psql(database, f"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '{database}' "
                       "AND pid <> pg_backend_pid()")
        if psql(database, "SELECT count(*) FROM t") != "0":
            fail("the uncommitted insert reached the table")

        fourth = Session(program, executable)
        step("fourth start")
        drive.press(drive.require(fourth.offered(running.encode()), "push button", "Restore"))
        drive.wait_for("Restore to put the statement in", lambda: fourth.editor_text() == running)
        fourth.focus_editor()
        with_control(ord("h"))
        # Found by its title: what role the bridge gives a window of its own is the window's affair.
        history = wait_for("the history window",
                           lambda: next((w for w in drive.children(fourth.app) if w.name == "Query history"), None),
                           lambda: f"the program's windows: {[(w.getRoleName(), w.name) for w in drive.children(fourth.app)]}")
        rows = drive.require(history, "table", "Statements run")

        def cell(cells, row, column):
            # A cell's text changes in place when the fate is told: read it anew, not from the cache.
            found = cells.getAccessibleAt(row, column)
            found.clear_cache()
            return found.name

        def row_of(statement):
            rows.clear_cache()
            cells = rows.queryTable()
            for row in range(cells.nRows):
                if cell(cells, row, 5) == statement:
                    return [cell(cells, row, column) for column in range(6)]
            return None

        def listed():
            return {statement: row_of(statement) for statement in (inserted, running)}
        # Time, database, duration, outcome, fate: the insert ran; the sleep was kept as it started.
        wait_for("the history window to list both statements with an unknown fate",
                 lambda: all(row and row[4] == "unknown" for row in listed().values()), lambda: f"it lists {listed()}")
        if listed()[inserted][3] != "INSERT 0 1" or listed()[running][3:5] != ["did not finish", "unknown"]:
            fail(f"the history lists {listed()}")
        fourth.quit()
    except SystemExit:
        if program is not None:
            print(program.output(), file=sys.stderr)
            state_folder = os.path.join(program.home, ".local/state/tovalin")
            for name in sorted(os.listdir(state_folder)) if os.path.isdir(state_folder) else []:
                path = os.path.join(state_folder, name)
                print(f"state folder: {name} {os.path.getsize(path)} bytes", file=sys.stderr)
                if name.endswith(".lock"):
                    with open(path, "rb") as f:
                        print(f"  {f.read()!r}", file=sys.stderr)
        raise
    finally:
        drive.end_run(program, scratch, database)
    print(f"killed and recovered the real program in {time.monotonic() - drive.started:.1f} s")


if __name__ == "__main__":
    main()
