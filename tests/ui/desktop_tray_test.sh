#!/usr/bin/env bash
# The window on a real X desktop: Xvfb with trayer as the notification area (XEmbed; there is no
# session bus, so Qt draws its own balloons). In a network namespace of its own (no network but a
# veth pair that leads nowhere, and the firmware server on 127.0.0.1) it checks that
#  - the tray icon is embedded in trayer's panel and the window is shown at start;
#  - Select All downloads the library and a "has been downloaded" balloon appears at the icon;
#  - Escape hides the window, a left click on the tray icon shows it again;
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
work="$(mktemp -d /tmp/fwup-desktop.XXXXXX)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- program output" >&2
  cat "$work/tool.log" >&2 2>/dev/null || true
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local seconds="$1" what="$2"
  local deadline=$((SECONDS + seconds))
  shift 2
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (not within $seconds s)"
    sleep 0.1
  done
  echo "ok: $what"
}

# The window checks the library only while the machine looks connected (an interface up and a
# default route): a veth pair inside this namespace gives it one.
ip link set lo up
ip link add fwdesk0 type veth peer name fwdesk1
ip addr add 10.99.0.1/24 dev fwdesk0
ip link set fwdesk0 up
ip link set fwdesk1 up
ip route add default dev fwdesk0

# Xvfb picks a free display number itself, so parallel runs do not collide.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "desktop_tray_test: Xvfb could not start; skipped: $(tail -n 3 "$work/xvfb.log")" >&2
  exit 77
fi
export DISPLAY=":$(head -n 1 "$work/display")"

trayer --edge bottom --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 "trayer's panel is up" xdotool search --onlyvisible --class trayer

"$server" --port 8080 >"$work/server.log" 2>&1 &
pids+=($!)
server_url="http://127.0.0.1:8080/fw"
wait_for 10 "the firmware server answers" curl -sf -o /dev/null "$server_url/Firmware_V2.xml"

mkdir -p "$work/settings/Quorvane" "$work/library" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/settings/Quorvane/Firmware Upgrade Tool.conf" <<EOF
[General]
URL=$server_url
Storage=$work/library
EOF

xdotool mousemove 1000 100  # nowhere near a tooltip
env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
  XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/settings" \
  XDG_CONFIG_DIRS="$work/settings" XDG_DATA_HOME="$work/home/data" FWUP_TIME_SCALE=5 \
  "$tool" >"$work/tool.log" 2>&1 &
program=$!
pids+=("$program")

# ---- helpers on the window tree ----
visible_windows() { xdotool search --onlyvisible --pid "$program" 2>/dev/null || true; }
geometry() {  # X Y WIDTH HEIGHT of a window, on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                          /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
viewable() { xwininfo -id "$1" | grep -q "Map State: IsViewable"; }
unmapped() { xwininfo -id "$1" | grep -q "Map State: IsUnMapped"; }
window_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE; }

main_window() {
  local id w h
  for id in $(visible_windows); do
    read -r _ _ w h <<<"$(geometry "$id")"
    [ "$w $h" = "800 600" ] && { echo "$id"; return 0; }
  done
  return 1
}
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
exited() {  # gone, or a zombie waiting for this shell
  local state
  state="$(ps -o stat= -p "$program" || true)"
  [ -z "$state" ] || [ "${state#Z}" != "$state" ]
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

# Select All (its place on the download page of the 800 x 600 window) ticks and downloads every
# series; each finished series raises the balloon. The page ignores clicks while the start-up
# check runs, so the click is repeated until the balloon shows.
balloon_after_select_all() {
  local deadline=$((SECONDS + 60)) next_click=0
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ "$SECONDS" -ge "$next_click" ]; then
      xdotool mousemove --window "$main" 125 508 click 1
      xdotool mousemove 1000 100
      next_click=$((SECONDS + 10))
    fi
    balloon_at_icon && return 0
    sleep 0.1
  done
  return 1
}
balloon_after_select_all || fail "no balloon at the tray icon within 60 s of Select All"
echo "ok: Select All: a balloon appears at the tray icon"
wait_for 30 "the QC-3120 image is in the library" test -f "$work/library/qc3120_200.bin"

xdotool windowfocus --sync "$main"
xdotool key Escape
wait_for 10 "Escape hides the window" unmapped "$main"
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 1
wait_for 10 "a click on the tray icon shows the window" viewable "$main"

# Exit from the tray menu (Up from the opened menu selects its last entry, "Exit").
xdotool mousemove $((icon_x + icon_w / 2)) $((icon_y + icon_h / 2)) click 3
wait_for 10 "the tray menu opens" a_menu_open
xdotool key Up Return
wait_for 60 "Exit from the tray menu ends the program" exited
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with $status"
for manager in "firmware control" "camera control" "download manager" "upgrade manager" \
               "firmware manager"; do
  grep -q "Delete $manager spend time" "$work/library/trace.log" ||
    fail "the exit trace line of the $manager is missing"
done
grep -q 'Series="QC-3120 Series" Checked="1"' "$work/library/firmware.xml" ||
  fail "the ticks were not saved at exit"
echo "ok: the exit sequence ran (five trace lines, ticks saved)"
