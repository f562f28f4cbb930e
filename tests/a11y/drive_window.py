#!/usr/bin/python3
"""Drives the real program as a screen reader user's tools would: under Xvfb, through the
accessibility bus (AT-SPI) of a private session bus, every control found by the name a user would
say. It connects through the dialog found by its labels, chooses a command of each of the tree's menus
in the real pop-up (opened by a right click, Shift+F10 and the Menu key), runs statements typed into the
editor named "SQL editor", reads the outcome box, the record label and the messages pane, closes a file dialog
with Escape and quits; then it checks that the program left no settings file behind. On the way it
walks the main window, the about window, the connection dialog, a function's definition window (reached
from the tree by the keyboard alone), a plan window and the history window, and fails on any focusable
control without a name, or a name beginning with a blank; Shift+F10 on a table's node puts its select
script into the editor without the mouse.

Run under a session bus of its own, with libpq's environment naming the test server:
    dbus-run-session -- /usr/bin/python3 drive_window.py PATH/TO/tovalin
Every wait ends on an event (a control appears, a box closes, the program ends); the bounds only end
a wait that would never end, and are wide enough for a machine busy with other builds. The X server is
the test's own (tests/support/private_x.py): a cookie of its own, proven to be that server before the
program starts."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import private_x  # noqa: E402

LIMIT = 300
WAIT = 60
# D-Bus calls answer in milliseconds; a busy machine may take seconds to start a bus service.
CALL_TIMEOUT_MS = 60000
started = time.monotonic()


def fail(message):
    print("drive_window: " + message, file=sys.stderr)
    sys.exit(1)


try:
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Gio, GLib
except (ImportError, ValueError) as error:
    fail(f"the accessibility bindings are missing ({error}); scripts/install-deps.sh installs "
         "python3-pyatspi")
Atspi = pyatspi = None


def connect_to_accessibility_bus(x_environment):
    """The bus's services are started on first use by the session bus, with its environment: the
    registry, which turns generated key events into X events, must find the virtual screen there."""
    global Atspi, pyatspi
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment", GLib.Variant("(a{ss})", (x_environment,)),
                      None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
    os.environ.update(x_environment)
    try:
        from gi.repository import Atspi as atspi_module
        import pyatspi as pyatspi_module
    except ImportError as error:
        fail(f"the accessibility bindings are missing ({error}); scripts/install-deps.sh installs "
             "python3-pyatspi")
    Atspi, pyatspi = atspi_module, pyatspi_module
    Atspi.set_timeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)


def wait_for(what, probe, seconds=WAIT, seeing=None):
    """Polls probe() until it gives something; fails with `what` when the time is up, saying what
    seeing() shows then."""
    end = min(time.monotonic() + seconds, started + LIMIT)
    while True:
        try:
            found = probe()
        except Exception:  # a window or control that vanishes while it is being read
            found = None
        if found:
            return found
        if time.monotonic() > end:
            fail(f"timed out waiting for {what}" + (f"; there are {seeing()}" if seeing else ""))
        time.sleep(0.1)


def children(accessible):
    accessible.clear_cache()
    for i in range(accessible.childCount):
        try:
            child = accessible.getChildAtIndex(i)
        except Exception:  # one that went away while the list was read (a program just ended)
            continue
        if child is not None:
            yield child


def find(root, role, name, depth=14):
    """The first control below root with that role and name. Tables and trees are not entered: a
    result grid has a child for every cell."""
    if depth < 0:
        return None
    for child in children(root):
        if child.getRoleName() == role and child.name == name:
            return child
        if child.getRoleName() not in ("table", "tree", "tree table"):
            found = find(child, role, name, depth - 1)
            if found:
                return found
    return None


def require(root, role, name):
    return wait_for(f'the {role} "{name}"', lambda: find(root, role, name))


_bus = None


def press(control):
    """Presses a button or menu item without waiting for the program's answer: Qt answers an action
    only once its handler has returned, and a handler that shows a modal box or dialog returns only
    when that closes, so a waiting call would wait for itself."""
    global _bus
    if _bus is None:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()[0]
        _bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    action = control.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((names.index(n) for n in ("press", "click", "Press", "Click") if n in names), 0)
    message = Gio.DBusMessage.new_method_call(control.app.bus_name, control.path, "org.a11y.atspi.Action",
                                              "DoAction")
    message.set_body(GLib.Variant("(i)", (index,)))
    message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
    _bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
    _bus.flush_sync(None)


def text_of(control):
    text = control.queryText()
    return text.getText(0, text.characterCount)


def labels(root):
    found = []
    for child in children(root):
        if child.getRoleName() == "label" and child.name:
            found.append(child.name)
        found.extend(labels(child))
    return found


class Program:
    def __init__(self, scratch):
        self.scratch = scratch
        self.home = os.path.join(scratch, "home")
        self.work = os.path.join(scratch, "work")
        self.runtime = os.path.join(scratch, "runtime")
        self.passfile = os.path.join(scratch, "pgpass")
        self.x_folder = os.path.join(scratch, "x")  # the X server's cookie and log, not the program's
        for folder in (self.home, self.work, self.runtime, self.x_folder):
            os.makedirs(folder, mode=0o700)
        self.process = None
        self.log = None
        try:
            self.screen = private_x.PrivateX("1400x900x24", self.x_folder)
        except private_x.StartFailed as reason:
            fail(f"no X server of the test's own: {reason}")

    def start(self, executable):
        environment = dict(os.environ)
        environment.update(self.screen.environment())
        environment.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "PGPASSFILE": self.passfile,
        })
        environment.pop("WAYLAND_DISPLAY", None)
        self.log = open(os.path.join(self.scratch, "program.log"), "wb")
        self.process = subprocess.Popen([executable], cwd=self.work, env=environment, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def focus_window(self, title):
        """Gives the keyboard to the program's window of that title, as a window manager would."""
        environment = dict(os.environ)
        environment.update(self.screen.environment())
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title], env=environment,
                               capture_output=True, text=True, timeout=WAIT)
        ids = found.stdout.split()
        if not ids:
            fail(f'no X window is titled "{title}"')
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=environment, check=True, timeout=WAIT)

    def keys(self, *keys):
        """Presses keys (xdotool's names, "shift+F10") on the X server, to the window with the keyboard."""
        environment = dict(os.environ)
        environment.update(self.screen.environment())
        subprocess.run(["xdotool", "key", "--delay", "100", *keys], env=environment, check=True, timeout=WAIT)

    def output(self):
        if self.log is None:
            return ""
        self.log.flush()
        with open(os.path.join(self.scratch, "program.log"), "rb") as f:
            return f.read().decode(errors="replace")[-3000:]

    def ended(self):
        """The program's exit code once it has ended, else None."""
        return None if self.process is None else self.process.poll()

    def stop(self):
        private_x.end_process(self.process)
        self.screen.stop()
        if self.log is not None:
            self.log.close()


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.name == "Tovalin":
                return app
        except Exception:  # an entry that no longer answers must not hide the ones after it
            continue
    return None


def top_level(app, role, name=None):
    for window in children(app):
        if window.getRoleName() == role and (name is None or window.name == name):
            return window
    return None


def focused(root, depth=16):
    """The controls below root that have the keyboard focus, as role and name."""
    if depth < 0:
        return []
    found = []
    for child in children(root):
        if child.getState().contains(pyatspi.STATE_FOCUSED):
            found.append(f"{child.getRoleName()} {child.name!r}")
        found.extend(focused(child, depth - 1))
    return found


def windows(app):
    """The program's windows, as role and name, for a failure's message."""
    return [f"{window.getRoleName()} {window.name!r}" for window in children(app)]


def answer_box(app, expected):
    """Reads the message box that a step shows, checks its text and presses its OK button."""
    box = wait_for(f'the box "{expected}"', lambda: top_level(app, "alert"))
    shown = labels(box)
    if expected not in shown:
        fail(f'the box shows {shown}, expected "{expected}"')
    press(require(box, "push button", "OK"))
    wait_for(f'the box "{expected}" to close', lambda: top_level(app, "alert") is None)


def run_statement(app, main, statement):
    editor = require(main, "text", "SQL editor")
    editor.queryEditableText().setTextContents(statement)
    if text_of(editor) != statement:
        fail(f"the editor holds {text_of(editor)!r} after typing {statement!r}")
    press(require(main, "push button", "Run query"))


def nameless(root, depth=16):
    """Every control below root that a screen reader could not name: focusable without a name, or a
    name that begins with a blank. Tables and trees count themselves, not their cells."""
    found = []
    if depth < 0:
        return found
    for child in children(root):
        state = child.getState()
        if (state.contains(pyatspi.STATE_FOCUSABLE) and not child.name) or child.name[:1].isspace():
            found.append(f"{child.getRoleName()} {child.name!r}")
        if child.getRoleName() not in ("table", "tree", "tree table"):
            found.extend(nameless(child, depth - 1))
    return found


def require_all_named(window, what):
    missing = nameless(window)
    if missing:
        fail(f"{what}: controls without a name a screen reader can say: {missing}")


def centre(accessible):
    extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def click(accessible, button="b1c"):
    """A click of the real mouse on the middle of the control, as the X server delivers it."""
    x, y = centre(accessible)
    pyatspi.Registry.generateMouseEvent(x, y, button)


def key(keysym, shift=False):
    """A key pressed on the real keyboard; it goes to the window and control that have the keyboard."""
    if shift:
        Atspi.generate_keyboard_event(1, None, Atspi.KeySynthType.LOCKMODIFIERS)  # Shift
    try:
        pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    finally:
        if shift:
            Atspi.generate_keyboard_event(1, None, Atspi.KeySynthType.UNLOCKMODIFIERS)


def tree_node(tree, name):
    """The tree's node that shows `name` (a domain's node adds its type), if it is on the screen."""
    for child in children(tree):
        shown = child.name
        if (shown == name or shown.startswith(name + " ->")) and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


class FocusWatch:
    """The controls that took the focus, as the program tells the accessibility bus. A pop-up menu is
    no child of the application (Qt leaves pop-ups out), so a screen reader meets its items as they
    take the focus, and so does this test."""

    def __init__(self):
        self.focused = []
        self.listener = Atspi.EventListener.new(self._heard)
        self.listener.register("object:state-changed:focused")

    def _heard(self, event):
        if event.detail1:
            self.focused.append(event.source)

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def menu_item(self, caption):
        """An item of the menu whose item last took the focus."""
        self.pump()
        for item in reversed(self.focused):
            try:
                if item.getRoleName() not in ("menu item", "menu"):
                    continue
                menu = item.parent
                for sibling in children(menu):
                    if sibling.name == caption and sibling.getState().contains(pyatspi.STATE_SHOWING):
                        return sibling
            except Exception:  # a menu closed meanwhile
                continue
        return None


focus_watch = None


def choose_from_tree_menu(app, window, group, node, opener, path):
    """Selects a node with the mouse (opening its group with the Right key), opens the node's menu
    the way `opener` says (a right click, Shift+F10 or the Menu key) and clicks each caption of `path`
    in the pop-up that opened."""
    tree = require(window, "tree", "Schema")
    if tree_node(tree, node) is None:
        click(wait_for(f'the tree node "{group}"', lambda: tree_node(tree, group)))
        wait_for("the main window to take the keyboard", lambda: window.getState().contains(pyatspi.STATE_ACTIVE))
        key(0xFF53)  # Right
    cell = wait_for(f'the tree node "{node}"', lambda: tree_node(tree, node))
    click(cell)
    wait_for(f'the tree node "{node}" to be selected',
             lambda: tree_node(tree, node).getState().contains(pyatspi.STATE_SELECTED))
    global focus_watch
    if focus_watch is None:
        focus_watch = FocusWatch()
    focus_watch.pump()
    focus_watch.focused.clear()
    if opener == "right click":
        click(cell, "b3c")
    elif opener == "Shift+F10":
        key(0xFFC7, shift=True)  # F10
    else:
        key(0xFF67)  # Menu
    for caption in path:
        # Down in a menu just opened (a sub-menu too): its first item takes the focus.
        key(0xFF54)
        item = wait_for(f'"{caption}" in the menu of "{node}" opened by {opener}', lambda: focus_watch.menu_item(caption),
                        seeing=lambda: [f"{f.getRoleName()} {f.name!r}" for f in focus_watch.focused[-5:]])
        focus_watch.focused.clear()
        click(item)


def editor_holds(window, text):
    return text in text_of(require(window, "text", "SQL editor"))


def close_definition(app, caption):
    definition = wait_for(f'the definition "{caption}"', lambda: top_level(app, "dialog", caption),
                          seeing=lambda: windows(app))
    press(require(definition, "push button", "Ok"))
    wait_for(f'the definition "{caption}" to close', lambda: top_level(app, "dialog", caption) is None)


def program_to_drive(usage):
    """The program named on the command line, once the test is seen to run as the test command runs
    it: against its cluster and on a session bus of its own."""
    if len(sys.argv) != 2:
        fail(usage)
    for variable in ("PGHOST", "PGPORT", "PGUSER", "TOVALIN_TEST_PASSWORD"):
        if not os.environ.get(variable):
            fail(f"{variable} is not set: run through scripts/test.sh")
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail("no session bus: run under dbus-run-session")
    return os.path.abspath(sys.argv[1])


def end_run(program, scratch, database):
    """What a run leaves behind, gone whatever became of it: the program, its folders, its database."""
    if program is not None:
        program.stop()
    shutil.rmtree(scratch, ignore_errors=True)
    subprocess.run(["dropdb", "--if-exists", "--force", database], check=False)


def record_label(main):
    frame = require(main, "frame", "Records")
    return [child.name for child in children(frame) if child.getRoleName() == "label"][0]


def main():
    executable = program_to_drive(__doc__)

    database = f"tovalin_a11y_{os.getpid()}"
    scratch = tempfile.mkdtemp(prefix="tovalin-a11y.")
    program = None
    try:
        subprocess.run(["createdb", database], check=True)
        # One object for each of the tree's menus.
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, "-c",
                        "CREATE TABLE a11y_tree (id integer); CREATE VIEW a11y_view AS SELECT 1 AS one; "
                        "CREATE FUNCTION a11y_answer() RETURNS integer LANGUAGE sql AS 'SELECT 42'; "
                        "CREATE DOMAIN a11y_positive AS integer CHECK (VALUE > 0); "
                        "CREATE TABLE a11y_kept (id integer)"], check=True)
        program = Program(scratch)
        connect_to_accessibility_bus(program.screen.environment())
        program.start(executable)

        def started_or_ended():
            if program.ended() is not None:
                fail(f"the program ended with {program.ended()} before it showed its window")
            return application()
        app = wait_for("the program on the accessibility bus", started_or_ended)
        window = wait_for("the main window",
                          lambda: top_level(app, "frame", "Tovalin PostgreSQL query builder"))

        # Every control without a caption answers to the name a user would say.
        for role, name in (("text", "SQL editor"), ("tree", "Schema"), ("frame", "Records"),
                           ("progress bar", "Schema loading"), ("image", "Progress arrow"),
                           ("push button", "Run query"), ("push button", "Refresh all")):
            require(window, role, name)
        require(window, "tool bar", "Tool bar")
        require_all_named(window, "the main window")

        press(require(window, "menu item", "About"))
        about = wait_for("the about window", lambda: top_level(app, "dialog", "About"))
        require_all_named(about, "the about window")
        press(require(about, "push button", "Close"))
        wait_for("the about window to close", lambda: top_level(app, "dialog", "About") is None)

        press(require(window, "menu item", "New connection"))
        dialog = wait_for("the connection dialog", lambda: top_level(app, "dialog", "Connection"))
        require(dialog, "combo box", "Existent")
        require_all_named(dialog, "the connection dialog")
        password = os.environ["TOVALIN_TEST_PASSWORD"]
        for role, label, value in (("text", "User", os.environ["PGUSER"]),
                                   ("password text", "Password", password),
                                   ("text", "Database", database),
                                   ("text", "Host(TCP/IP)", os.environ["PGHOST"])):
            require(dialog, role, label).queryEditableText().setTextContents(value)
        press(require(dialog, "push button", "Try to connect"))
        answer_box(app, "Success!")
        wait_for("the connection dialog to close", lambda: top_level(app, "dialog", "Connection") is None)
        status = f"Current database: {database}@{os.environ['PGHOST']}"
        wait_for(f'"{status}" in the status bar', lambda: find(window, "label", status))

        # The tree from the keyboard alone: onto the function, its menu by the Menu key, "Get info" by
        # its access key; the definition window that opens is walked too, and Escape closes it.
        tree = require(window, "tree", "Schema")
        wait_for("the tree to fill", lambda: tree.childCount >= 8)
        # No window manager hands the keyboard back to the main window once the dialog has gone; the
        # user's click would, here the X server is told directly.
        program.focus_window("Tovalin PostgreSQL query builder")
        wait_for("the main window to take the keyboard", lambda: window.getState().contains(pyatspi.STATE_ACTIVE))
        # The tree is the next stop after "Refresh all" in the window's ring.
        refresh = require(window, "push button", "Refresh all")
        refresh.queryComponent().grabFocus()
        wait_for("Refresh all to take the keyboard", lambda: refresh.getState().contains(pyatspi.STATE_FOCUSED))
        pyatspi.Registry.generateKeyboardEvent(0xFF09, None, pyatspi.KEY_SYM)  # Tab
        wait_for("the tree to take the keyboard", lambda: tree.getState().contains(pyatspi.STATE_FOCUSED),
                 seeing=lambda: focused(window))
        # End (the "Functions" group), Right (open it), Down (its function), Menu: the function's menu,
        # whose "Get info" G chooses. A pop-up menu is no window of the application on the bus, so what
        # shows that it opened is the definition window that G brings.
        for keysym in (0xFF57, 0xFF53, 0xFF54):
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        wait_for("the function's node to be current", lambda: "table cell 'a11y_answer'" in focused(tree),
                 seeing=lambda: focused(tree))
        pyatspi.Registry.generateKeyboardEvent(0xFF67, None, pyatspi.KEY_SYM)
        pyatspi.Registry.generateKeyboardEvent(ord("g"), None, pyatspi.KEY_SYM)
        definition = wait_for("the function's definition", lambda: top_level(app, "dialog"),
                              seeing=lambda: windows(app))
        require_all_named(definition, "the definition window")
        wait_for("the definition window to take the keyboard",
                 lambda: definition.getState().contains(pyatspi.STATE_ACTIVE))
        pyatspi.Registry.generateKeyboardEvent(0xFF1B, None, pyatspi.KEY_SYM)  # Escape
        wait_for("Escape to close the definition window", lambda: top_level(app, "dialog") is None)

        # Shift+F10 on a table: Home, Down to "Tables", Right, Down onto the table; S opens "Scrip for
        # selected table", S again chooses "Select", and the script stands in the editor.
        program.focus_window("Tovalin PostgreSQL query builder")
        wait_for("the tree to have the keyboard again", lambda: tree.getState().contains(pyatspi.STATE_FOCUSED),
                 seeing=lambda: focused(window))
        for keysym in (0xFF50, 0xFF54, 0xFF54, 0xFF54, 0xFF53, 0xFF54):  # Home, Down x3, Right, Down
            pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
        wait_for("the table's node to be current", lambda: "table cell 'a11y_kept'" in focused(tree),
                 seeing=lambda: focused(tree))
        program.keys("shift+F10", "s", "s")
        editor = require(window, "text", "SQL editor")
        wait_for("the select script in the editor", lambda: "a11y_kept" in text_of(editor),
                 seeing=lambda: repr(text_of(editor)))
        script = text_of(editor).split()
        if script != ["SELECT", "id", "FROM", "a11y_kept", "WHERE"]:
            fail(f"the select script reads {text_of(editor)!r}")

        # Completion from the real keyboard: Ctrl+Space opens the list, a window of its own that the bus
        # shows as a list with its first entry selected, while the editor keeps the keyboard; Down and
        # Return take the second entry.
        editor.queryEditableText().setTextContents("select * from a11y_k")
        editor.queryComponent().grabFocus()
        wait_for("the editor to take the keyboard", lambda: editor.getState().contains(pyatspi.STATE_FOCUSED),
                 seeing=lambda: focused(window))
        program.keys("ctrl+End", "ctrl+space")
        completion = wait_for("the completion list", lambda: top_level(app, "list"), seeing=lambda: windows(app))
        offered = [child.name for child in children(completion)]
        if offered != ["a11y_kept", "a11y_kept.id"]:
            fail(f"the completion list offers {offered}")
        if not completion.getChildAtIndex(0).getState().contains(pyatspi.STATE_SELECTED):
            fail("the completion list does not show its first entry as the current one")
        if not editor.getState().contains(pyatspi.STATE_FOCUSED):
            fail(f"the completion list took the keyboard from the editor: {focused(window)}")
        program.keys("Down", "Return")
        wait_for("the chosen entry in the editor", lambda: text_of(editor) == "select * from a11y_kept.id",
                 seeing=lambda: repr(text_of(editor)))
        wait_for("the completion list to close",
                 lambda: not completion.getState().contains(pyatspi.STATE_SHOWING))

        # Each of the tree's menus, opened by a right click and from the keyboard, runs the command
        # chosen in the real pop-up (the sanitizer build once aborted on every one of them).
        choose_from_tree_menu(app, window, "Tables", "a11y_tree", "right click", ["Scrip for selected table", "Select"])
        wait_for("the select script in the editor", lambda: editor_holds(window, "a11y_tree"))
        choose_from_tree_menu(app, window, "Tables", "a11y_tree", "the Menu key", ["Get info"])
        wait_for("the table's definition in the editor",
                 lambda: editor_holds(window, "CREATE TABLE public.a11y_tree"))
        choose_from_tree_menu(app, window, "Views", "a11y_view", "Shift+F10", ["View data"])
        wait_for("the view's rows", lambda: record_label(window) == "Records: 1")
        choose_from_tree_menu(app, window, "Views", "a11y_view", "right click", ["Get info"])
        wait_for("the view's definition in the editor", lambda: editor_holds(window, "CREATE VIEW public.a11y_view"))
        for opener in ("right click", "Shift+F10"):
            choose_from_tree_menu(app, window, "Functions", "a11y_answer", opener, ["Get info"])
            close_definition(app, "Function : a11y_answer")
        for opener in ("right click", "the Menu key"):
            choose_from_tree_menu(app, window, "Domains", "a11y_positive", opener, ["Constraint info"])
            close_definition(app, "Domain : a11y_positive")

        run_statement(app, window, "CREATE TABLE a11y_items (id integer)")
        answer_box(app, "Create query ok.")
        messages = text_of(require(window, "text", "Messages")).splitlines()
        expected_tail = ["-" * 57, "Query:", "CREATE TABLE a11y_items (id integer)", "-" * 57,
                         "Press commit to save changes, or rollback to abort!", "-" * 57]
        if messages[-6:] != expected_tail or not messages[0].startswith("Query time "):
            fail(f"the messages pane reads {messages}")
        if record_label(window) != "":
            fail(f"the record label reads {record_label(window)!r} after a command")

        run_statement(app, window, "INSERT INTO a11y_items SELECT generate_series(1, 3)")
        answer_box(app, "Insert query ok.")
        run_statement(app, window, "SELECT id FROM a11y_items ORDER BY id")
        wait_for("the record label to count the rows", lambda: record_label(window) == "Records: 3")
        if top_level(app, "alert"):
            fail(f"a box appeared after the select: {labels(top_level(app, 'alert'))}")
        if "Records: 3" not in text_of(require(window, "text", "Messages")).splitlines():
            fail("the messages pane does not count the rows")
        grid = require(window, "table", "Result grid")
        cells = grid.queryTable()
        if cells.nRows != 3:
            fail(f"the result grid has {cells.nRows} rows")
        if cells.getAccessibleAt(2, 0).name != "3":
            fail(f"the grid's last cell reads {cells.getAccessibleAt(2, 0).name!r}")

        # The plan of the select and the query history, each a window of its own beside the main one.
        press(require(window, "menu item", "Explain analyze"))
        plan = wait_for("the plan window", lambda: top_level(app, "frame", "SELECT id FROM a11y_items ORDER BY id"),
                        seeing=lambda: windows(app))
        require(plan, "push button", "Copy as text")
        require_all_named(plan, "the plan window")
        press(require(window, "menu item", "Query history"))
        history = wait_for("the history window", lambda: top_level(app, "frame", "Query history"))
        require(history, "text", "Search the history")
        require_all_named(history, "the history window")

        # A file dialog closes with Escape, and remembers nothing afterwards.
        press(require(window, "push button", "Load query"))
        files = wait_for("the file dialog", lambda: top_level(app, "dialog", "Open existing file"))
        # The key goes to the window that has the keyboard, so the dialog must have it first.
        wait_for("the file dialog to take the keyboard",
                 lambda: files.getState().contains(pyatspi.STATE_ACTIVE))
        pyatspi.Registry.generateKeyboardEvent(0xFF1B, None, pyatspi.KEY_SYM)  # Escape
        wait_for("Escape to close the file dialog",
                 lambda: top_level(app, "dialog", "Open existing file") is None)

        press(require(window, "menu item", "Quit"))
        try:
            code = program.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            fail("the program did not end after Quit")
        if code != 0:
            fail(f"the program ended with {code}:\n{program.output()}")

        with open(program.passfile) as f:
            first = f.readline().rstrip("\n")
        if first != f"{os.environ['PGHOST']}:*:{database}:{os.environ['PGUSER']}:{password}":
            fail("the password file does not hold the login first")
        # The program's settings are its named files: none was asked for here, so none may exist. What
        # it keeps of the work (the editor's journal, the history) lives in its private state folder.
        left = []
        state = os.path.join(scratch, "home/.local/state/tovalin")
        for root, _, names in os.walk(scratch):
            for name in names:
                path = os.path.relpath(os.path.join(root, name), scratch)
                if path.startswith("home/.local/state/tovalin/"):
                    if os.stat(os.path.join(root, name)).st_mode & 0o077:
                        fail(f"{path} is readable by others")
                    continue
                # Get info's batch file and its output stay in the working folder, as they always do.
                if (path not in ("pgpass", "program.log", "work/tmp.bat", "work/tmp.txt") and
                        not path.startswith(("home/.cache/", "x/"))):
                    left.append(path)
        if os.path.isdir(state) and os.stat(state).st_mode & 0o077:
            fail("the state folder is open to others")
        if left:
            fail(f"the program left files behind: {left}")
    except SystemExit:
        if program is not None:
            print(program.output(), file=sys.stderr)
        raise
    finally:
        end_run(program, scratch, database)
    print(f"drove the window through the accessibility bus in {time.monotonic() - started:.1f} s")


if __name__ == "__main__":
    main()
