#!/usr/bin/env bash
# The window on a desktop whose tray and notifications speak D-Bus: Xvfb for the window, a private
# session bus, and fake_desktop_host.py as the StatusNotifierItem host and notification server
# (the bus has no credential store and starts no service on demand). In a network namespace of its
# own (a veth pair that leads nowhere, the firmware server on 127.0.0.1) it checks that
#  - the program registers its tray item with the watcher, with the tray tip as its tooltip;
#  - without a credential store on the bus, the start goes on with the factory camera password;
#  - the window is shown at start; Select All downloads the library and the "has been downloaded"
#    balloon arrives as a desktop notification (10 s), with no balloon window drawn by the program;
#  - Escape hides the window, activating the tray item shows it again;
#  - the item's menu holds the four entries, the autostart entry's check mark follows the setting,
#    "Show Main Window" from it shows the hidden window, and "Exit" from it ends the program in
#    order (trace lines, ticks saved).
#
#   desktop_dbus_tray_test.sh TOOL FIRMWARE_SERVER
#
# Exit 77 (a skip) only where Xvfb or dbus-daemon cannot start or namespaces are not available.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
  for tool in Xvfb dbus-daemon; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "desktop_dbus_tray_test: $tool is not installed; skipped" >&2; exit 77; }
  done
  for tool in xdotool xwininfo xprop curl; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "desktop_dbus_tray_test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  # The host needs the system's Python with its D-Bus and GLib modules, not whichever is on PATH.
  /usr/bin/python3 -c 'import dbus.mainloop.glib, gi.repository.GLib' 2>/dev/null ||
    { echo "desktop_dbus_tray_test: python3-dbus or python3-gi is missing (scripts/setup.sh installs them)" >&2
      exit 1; }
  exec "$here/../../scripts/netns/isolated.sh" "$0" --inside "$@"
fi

tool="$2" server="$3"
unset DBUS_SESSION_BUS_ADDRESS  # only the test's own bus is ever used
test_name=desktop_dbus_tray_test
# shellcheck source-path=SCRIPTDIR source=desktop_session.sh
. "$here/desktop_session.sh"
fail_logs+=("$work/host.jsonl" "$work/host.log")

# Only the fake desktop host offers services on the test's own bus.
start_session_bus

host() { DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$here/fake_desktop_host.py" "$@"; }
# record_has PYTHON_CONDITION: a line of the host's record satisfies it (the line is e).
record_has() {
  /usr/bin/python3 - "$work/host.jsonl" "$1" <<'EOF'
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]  # not a line half written
sys.exit(0 if any(eval("(" + sys.argv[2] + ")", {"e": json.loads(l)}) for l in lines) else 1)
EOF
}

DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 "$here/fake_desktop_host.py" serve "$work/host.jsonl" \
  >"$work/host.log" 2>&1 &
pids+=($!)
wait_for 10 "the desktop host owns the watcher and the notification service" \
  record_has 'e["event"] == "ready"'

start_firmware_server "$server"
rest_mouse
program_env=(DBUS_SESSION_BUS_ADDRESS="$bus")
start_program "$tool" AutoStart=1

# A balloon drawn by the program itself is a tooltip window of its own.
drawn_balloon() {
  local id
  for id in $(visible_windows); do
    window_type "$id" | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}

wait_for 20 "the window is shown at start" main_window
main="$(main_window)"
# The bus offers no credential store: the camera password falls back to the factory one at
# once instead of holding up the start.
grep -q "Credential store unreachable, factory camera password in use" "$work/library/trace.log" ||
  fail "no trace line tells that the credential store could not be reached"
echo "ok: without a credential store on the bus the factory camera password is used"
wait_for 20 "the program registers a tray item with the watcher" \
  record_has 'e["event"] == "RegisterStatusNotifierItem"'
read -r item_service item_path < <(/usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    e = json.loads(line)
    if e["event"] == "RegisterStatusNotifierItem":
        print(e["service"], e["path"])
        break' "$work/host.jsonl")
item() { host "$1" "$item_service" "$item_path" "${@:2}"; }

# The tooltip is (icon name, icon pixmaps, title, text); the tray tip is its title.
tip="Quorvane Firmware Upgrade Tool"  # [TrayMenu] Tip of the English layout, with the maker
tooltip="$(item get org.kde.StatusNotifierItem ToolTip)" || fail "the item's ToolTip cannot be read"
/usr/bin/python3 -c 'import json, sys; sys.exit(json.loads(sys.argv[1])[2] != sys.argv[2])' \
  "$tooltip" "$tip" || fail "the item's tooltip is $tooltip, not \"$tip\""
echo "ok: the item's tooltip carries the tray tip \"$tip\""

# Each finished series is announced; series finished within the balloon timer's period share one
# notice, naming the last of them.
downloaded='e["event"] == "Notify" and e["summary"] == "Information" and
            __import__("re").fullmatch(r"\S.* Series has been downloaded\.", e["body"])'
notified() {
  drawn_balloon && fail "the program drew a balloon window of its own"
  record_has "$downloaded"
}
select_all_until "a \"has been downloaded\" notification arrives" notified
record_has "$downloaded"' and e["expire_timeout"] == 10000' ||
  fail "the notification does not last 10000 ms"
echo "ok: the notification lasts 10 s"
wait_for 30 "the QC-3120 image is in the library" test -f "$work/library/qc3120_200.bin"
! drawn_balloon || fail "the program drew a balloon window of its own"
echo "ok: no balloon window drawn by the program"

xdotool windowfocus --sync "$main"
xdotool key Escape
wait_for 10 "Escape hides the window" unmapped "$main"
item call org.kde.StatusNotifierItem Activate 100 100 >/dev/null ||
  fail "Activate on the tray item failed"
wait_for 10 "activating the tray item shows the window" viewable "$main"

# The menu, as a host reads it on opening it.
menu_path="$(item get org.kde.StatusNotifierItem Menu | tr -d '"')"
# menu_field KEY [LABEL]: KEY of each shown entry, or of the entry labelled LABEL.
menu_field() {
  host menu "$item_service" "$menu_path" | /usr/bin/python3 -c '
import json, sys
for e in map(json.loads, sys.stdin):
    if e.get("visible", True) and sys.argv[2] in ("", e.get("label")):
        print(e.get(sys.argv[1], ""))' "$1" "${2:-}"
}
labels="$(menu_field label | paste -sd '|')"
# The layout file's Menu1 to Menu3, in the window's language.
expected="Show Main Window|Start automatically at log-on|Upgrade history…|Exit"
[ "$labels" = "$expected" ] || fail "the tray menu holds \"$labels\", not \"$expected\""
echo "ok: the tray menu holds Show Main Window, Start automatically at log-on, Upgrade history…, Exit"
autostart="Start automatically at log-on"
[ "$(menu_field toggle-type "$autostart")" = "checkmark" ] || fail "the autostart entry has no check mark"
[ "$(menu_field toggle-state "$autostart")" = "1" ] ||
  fail "the autostart entry is not checked while AutoStart is 1"
echo "ok: the autostart entry is checked while the setting is on"
item_click() { host call "$item_service" "$menu_path" com.canonical.dbusmenu Event "$1" '"clicked"' 0 0; }
item_click "$(menu_field id "$autostart")" >/dev/null || fail "the click on the autostart entry failed"
wait_for 10 "a click on the autostart entry stores AutoStart=0" grep -qx "AutoStart=0" "$settings_file"
[ "$(menu_field toggle-state "$autostart")" = "0" ] ||
  fail "the autostart entry stays checked after the setting was turned off"
echo "ok: the autostart entry is unchecked with the setting"

xdotool windowfocus --sync "$main"
xdotool key Escape
wait_for 10 "Escape hides the window again" unmapped "$main"
item_click "$(menu_field id "Show Main Window")" >/dev/null || fail "the click on Show Main Window failed"
wait_for 10 "\"Show Main Window\" from the item's menu shows the window" viewable "$main"

item_click "$(menu_field id Exit)" >/dev/null || fail "the click on Exit failed"
check_orderly_exit
