#!/usr/bin/env bash
# The window on a real X desktop: Xvfb with trayer as the notification area (XEmbed; there is no
# session bus, so Qt draws its own balloons). In a network namespace of its own (no network but a
# veth pair that leads nowhere, and the firmware server on 127.0.0.1) it checks that
#  - the tray icon is embedded in trayer's panel and the window is shown at start;
#  - Select All downloads the library and a "has been downloaded" balloon appears at the icon;
#  - Escape hides the window, a left click on the tray icon shows it again;
#  - a second start of the program while the window is hidden shows it and ends with status 0;
#  - Exit from the tray menu ends the program in order (trace lines, ticks saved).
#
#   desktop_tray_test.sh TOOL FIRMWARE_SERVER
#
# Exit 77 (a skip) only where Xvfb cannot start or namespaces are not available.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "desktop_tray_test: Xvfb is not installed; skipped" >&2
    exit 77
  fi
  for tool in trayer xdotool xwininfo xprop curl; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "desktop_tray_test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  done
  exec "$(dirname "$0")/../../scripts/netns/isolated.sh" "$0" --inside "$@"
fi

tool="$2" server="$3"
test_name=desktop_tray_test
# shellcheck source-path=SCRIPTDIR source=desktop_session.sh
. "$(dirname "$0")/desktop_session.sh"

trayer --edge bottom --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 "trayer's panel is up" xdotool search --onlyvisible --class trayer

start_firmware_server "$server"
rest_mouse
start_program "$tool"

# The program's window that trayer has taken into its panel (XEmbed reparents it there).
embedded_icon() {
  local panel child id
  for panel in $(xdotool search --class trayer); do
    for child in $(xwininfo -id "$panel" -tree | awk '/^ +0x/ {print $1}'); do
      for id in $(visible_windows); do
        [ "$((child))" = "$id" ] && { echo "$id"; return 0; }
      done
    done
  done
  return 1
}
# A balloon: a tooltip window of the program beside the tray icon (not a control's tooltip).
balloon_at_icon() {
  local id bx by bw bh
  for id in $(visible_windows); do
    window_type "$id" | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP || continue
    read -r bx by bw bh <<<"$(geometry "$id")"
    [ $((bx + bw)) -ge $((icon_x - 64)) ] && [ "$bx" -le $((icon_x + icon_w + 64)) ] &&
      [ $((by + bh)) -ge $((icon_y - 64)) ] && [ "$by" -le $((icon_y + icon_h + 64)) ] &&
      return 0
  done
  return 1
}
a_menu_open() {  # a window of the program that is neither the window, the icon nor a tooltip
  local id
  for id in $(visible_windows); do
    [ "$id" = "$main" ] || [ "$id" = "$icon" ] || window_type "$id" | grep -q TOOLTIP ||
      return 0
  done
  return 1
}

wait_for 20 "the window is shown at start" main_window
main="$(main_window)"
wait_for 20 "the tray icon is embedded in trayer's panel" embedded_icon
icon="$(embedded_icon)"
read -r icon_x icon_y icon_w icon_h <<<"$(geometry "$icon")"

# Each finished series raises the balloon.
select_all_until "a balloon appears at the tray icon" balloon_at_icon
wait_for 30 "the QC-3120 image is in the library" test -f "$work/library/qc3120_200.bin"

xdotool windowfocus --sync "$main"
xdotool key Escape
wait_for 10 "Escape hides the window" unmapped "$main"
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for 10 "a click on the tray icon shows the window" viewable "$main"

# Started again from the menu while hidden in the tray: the running window shows itself.
xdotool key Escape
wait_for 10 "Escape hides the window again" unmapped "$main"
second_start "$tool"
wait_for 10 "a second start shows the running window" viewable "$main"

# Exit from the tray menu (Up from the opened menu selects its last entry, "Exit").
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
wait_for 10 "the tray menu opens" a_menu_open
xdotool key Up Return
check_orderly_exit
