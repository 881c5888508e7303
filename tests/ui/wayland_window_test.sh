#!/usr/bin/env bash
# The window on Wayland: weston's headless backend (pixman renderer, desktop shell on a plain
# background) with Qt's Wayland platform, in a network namespace of its own. It checks that
#  - the window appears, 800 x 600, and a screenshot shows its corners transparent (the desktop
#    shows through) with antialiased edges (colours between the desktop and the window);
#  - a second start of the program ends at once with status 0 and the window is on the screen;
#  - with ACCESS_TEST (ui_window_access_test): its close-button case on Wayland, where the click
#    comes from the test's own code (headless weston takes no pointer input): the window hides or
#    minimises, the program does not end, and the second start's request shows it again.
# Screenshots are kept in $FUT_WAYLAND_SHOTS when set.
#
#   wayland_window_test.sh TOOL [ACCESS_TEST]
#
# Exit 77 (a skip) only where weston or Qt's Wayland plugin is missing or namespaces are not
# available.
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  [ $# -eq 1 ] || [ $# -eq 2 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
  for tool in weston weston-screenshooter /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "wayland_window_test: $tool is missing; skipped (scripts/setup.sh installs it)" >&2; exit 77; }
  done
  exec "$(dirname "$0")/../../scripts/netns/isolated.sh" "$0" --inside "$@"
fi
tool="$2"
access_test="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d /tmp/fwup-wayland.XXXXXX)"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${FUT_WAYLAND_SHOTS:-}" ]; then mkdir -p "$FUT_WAYLAND_SHOTS"; cp "$work"/*.png "$FUT_WAYLAND_SHOTS"/ 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in corners.log weston.log tool.log second.log close.log; do
    echo "--- $log" >&2
    tail -n 40 "$work/$log" >&2 2>/dev/null || true
  done
  exit 1
}
wait_for() {
  local seconds="$1" what="$2" deadline
  deadline=$((SECONDS + seconds))
  shift 2
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (not within $seconds s)"
    sleep 0.2
  done
  echo "ok: $what"
}
ip link set lo up

mkdir -p "$work/runtime" "$work/settings/Quorvane" "$work/home" "$work/shots"
chmod 700 "$work/runtime"
# A plain background without a panel: the corners are told from the window by colour.
printf '[shell]\nbackground-color=0xff336699\npanel-position=none\n' >"$work/weston.ini"
XDG_RUNTIME_DIR="$work/runtime" weston --backend=headless-backend.so --use-pixman \
  --socket=fwup-wayland --width=1280 --height=800 --debug --idle-time=0 \
  --config="$work/weston.ini" >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for 10 "weston is up" test -S "$work/runtime/fwup-wayland"

program_environment() {
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 QT_QPA_PLATFORM=wayland \
    WAYLAND_DISPLAY=fwup-wayland XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/settings" XDG_CONFIG_DIRS="$work/settings" \
    XDG_DATA_HOME="$work/home/data" "$@"
}
screenshot() {  # prints the path of a new screenshot
  local dir file
  dir="$(mktemp -d "$work/shots/shot.XXXXXX")"
  (cd "$dir" && XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=fwup-wayland \
     timeout 10 weston-screenshooter >/dev/null 2>&1) || true
  file="$(ls "$dir"/*.png 2>/dev/null | head -n 1)"
  [ -n "$file" ] && echo "$file"
}
# window_shown NAME: the screenshot shows the 800 x 600 window with rounded, antialiased corners;
# it is kept as NAME.png.
window_shown() {
  local file
  file="$(screenshot)" || return 1
  cp "$file" "$work/$1.png"
  /usr/bin/python3 "$here/wayland_corners.py" "$file" 0x336699 >"$work/corners.log" 2>&1
}

ls /usr/lib/*/qt6/plugins/platforms/libqwayland*.so >/dev/null 2>&1 ||
  { echo "wayland_window_test: Qt's Wayland plugin (qt6-wayland) is missing; skipped" >&2; exit 77; }

# A start: the window appears with transparent antialiased corners.
program_environment "$tool" >"$work/tool.log" 2>&1 &
program=$!
pids+=("$program")
wait_for 30 "the window appears with transparent, antialiased corners" window_shown wayland-start
cat "$work/corners.log"
wait_for 20 "the program listens for a second start" \
  bash -c "ls '$work/runtime' | grep -q 'Firmware Upgrade Tool.show'"

# A second start asks the running program to show its window (mapped anew where it was
# minimised: a Wayland client cannot undo a minimise) and ends with status 0.
status=0
program_environment "$tool" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start exited with $status"
echo "ok: the second start ended with status 0"
wait_for 20 "after the second start the window is on the screen" window_shown wayland-second-start
kill -0 "$program" || fail "the first program ended"

if [ -n "$access_test" ]; then
  program_environment "$access_test" CloseButtonLeavesTheWindowReachable >"$work/close.log" 2>&1 ||
    fail "the close button on Wayland"
  grep -q '^PASS   : .*CloseButtonLeavesTheWindowReachable' "$work/close.log" ||
    fail "the close-button case did not run"
  echo "ok: the close button hides the window on Wayland and a second start's request shows it"
fi
echo "ok: the window on Wayland"
