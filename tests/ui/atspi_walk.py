"""Walks the program's window over AT-SPI, as a screen reader does, and checks what it reads.

Run by atspi_window_test.sh on the test's own session bus; prints one "ok:" line per check and
exits non-zero with the reason on the first failure.
"""
import sys
import time

import pyatspi

APP_NAME = "Firmware Upgrade Tool"


def fail(why):
    print("FAIL: " + why, flush=True)
    sys.exit(1)


def ok(what):
    print("ok: " + what, flush=True)


def find_app(seconds):
    end = time.time() + seconds
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth=0, out=None):
    """(depth, role, name, focusable, showing, node) of every node, tables' cells included."""
    out = [] if out is None else out
    state = node.getState()
    out.append((depth, node.getRoleName(), node.name or "", state.contains(pyatspi.STATE_FOCUSABLE),
                state.contains(pyatspi.STATE_SHOWING), node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out


def wait_for(seconds, what, condition):
    end = time.time() + seconds
    while time.time() < end:
        found = condition()
        if found:
            ok(what)
            return found
        time.sleep(0.25)
    fail(what + " (not within %d s)" % seconds)


app = find_app(30)
if app is None:
    fail("the program does not appear on the accessibility bus as \"%s\"" % APP_NAME)
ok("the program is on the accessibility bus as \"%s\"" % APP_NAME)

nodes = walk(app)
tabs = {name: node for _, role, name, _, showing, node in nodes if role == "page tab" and showing}
for tab in ("Firmware", "Upgrade"):
    if tab not in tabs:
        fail("no page tab \"%s\" on screen (tabs: %s)" % (tab, sorted(tabs)))
ok("page tabs on screen: " + ", ".join(sorted(tabs)))
tables = {name for _, role, name, _, _, _ in nodes if role == "table"}
if tables != {"Firmware series", "Cameras", "Upgrade progress"}:
    fail("the lists read %s" % sorted(tables))
ok("the three lists carry their names")
# The start-up check lists the server's series, each with a named tick.
ticks = wait_for(30, "the firmware series' ticks are named for their series", lambda: [
    name for _, role, name, _, showing, _ in walk(app)
    if role == "table cell" and showing and name.startswith("Select ") and name.endswith(" Series")])
unnamed = [role for _, role, name, focusable, showing, _ in walk(app)
           if focusable and showing and not name and role != "table cell"]
if unnamed:
    fail("focusable controls on screen without a name: %s" % unnamed)
ok("every focusable control on screen has a name (%d ticks among them)" % len(ticks))

action = tabs["Upgrade"].queryAction()
names = [action.getName(i) for i in range(action.nActions)]
if not names:
    fail("the Upgrade tab offers no action")
action.doAction(0)
wait_for(10, "pressing the Upgrade tab's \"%s\" action shows the camera list" % names[0], lambda: any(
    role == "table" and name == "Cameras" and showing for _, role, name, _, showing, _ in walk(app)))
buttons = {name for _, role, name, _, showing, _ in walk(app) if role == "push button" and showing}
for button in ("Search", "Upgrade the ticked cameras", "Select All", "Cancel All"):
    if button not in buttons:
        fail("no button \"%s\" on the Upgrade page (buttons: %s)" % (button, sorted(buttons)))
ok("the Upgrade page's buttons read: " + ", ".join(sorted(buttons)))
