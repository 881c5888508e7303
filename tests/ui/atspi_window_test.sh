#!/usr/bin/env bash
# The window as a screen reader reads it over AT-SPI: Xvfb, a private session bus with the
# accessibility bus launcher on it and the screen reader's switch on, the program started with
# nothing but that, and atspi_walk.py walking its tree from outside the process (pyatspi). In a
# network namespace of its own with the firmware server on 127.0.0.1 it checks that
#  - the program appears on the accessibility bus under its name;
#  - the page tabs, the three lists, the buttons and the ticks of the firmware series carry their
#    names, and every focusable control on screen has one;
#  - pressing the "Upgrade" tab through its accessible action shows the camera list.
#
#   atspi_window_test.sh TOOL FIRMWARE_SERVER
#
# Exit 77 (a skip) only where Xvfb or dbus-daemon cannot start or namespaces are not available.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
launcher=/usr/libexec/at-spi-bus-launcher
if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || { sed -n '2,13p' "$0" >&2; exit 2; }
  for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "atspi_window_test: $tool is not installed; skipped" >&2; exit 77; }
  done
  for tool in xdotool xwininfo curl "$launcher"; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "atspi_window_test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "atspi_window_test: python3-pyatspi is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  exec "$here/../../scripts/netns/isolated.sh" "$0" --inside "$@"
fi

tool="$2" server="$3"
unset DBUS_SESSION_BUS_ADDRESS  # only the test's own bus is ever used
test_name=atspi_window_test
# shellcheck source-path=SCRIPTDIR source=desktop_session.sh
. "$here/desktop_session.sh"
fail_logs+=("$work/bus.log" "$work/launcher.log" "$work/walk.log")

start_session_bus
export DBUS_SESSION_BUS_ADDRESS="$bus"

# The launcher owns org.a11y.Bus on the session bus and starts the accessibility bus (its socket
# in this runtime folder) and, on demand, the registry.
mkdir -p "$work/a11y-runtime"
chmod 700 "$work/a11y-runtime"
XDG_RUNTIME_DIR="$work/a11y-runtime" "$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
a11y_bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    grep -q 'unix:'
}
wait_for 10 "the accessibility bus is up" a11y_bus_up
# What a screen reader does when it starts: the toolkits then connect to the bus.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
  variant:boolean:true >/dev/null || fail "the screen reader's switch cannot be set"

start_firmware_server "$server"
rest_mouse
program_env=(DBUS_SESSION_BUS_ADDRESS="$bus")
start_program "$tool"
wait_for 20 "the window is shown at start" main_window

XDG_RUNTIME_DIR="$work/a11y-runtime" timeout 120 /usr/bin/python3 "$here/atspi_walk.py" \
  >"$work/walk.log" 2>&1 || fail "the walk over AT-SPI failed"
cat "$work/walk.log"
