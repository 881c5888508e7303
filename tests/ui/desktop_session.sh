# The steps the desktop tests share, sourced inside the test's own namespaces: a scratch folder
# cleaned on exit, a network that leads nowhere, an X server, the firmware server on 127.0.0.1,
# the program started with a clean environment, helpers on its windows, and the check of its
# orderly exit. The sourcing script sets test_name and may add files to fail_logs.

work="$(mktemp -d "/tmp/fwup-$test_name.XXXXXX")"
pids=()
fail_logs=("$work/tool.log" "$work/xvfb.log")
program_env=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  local log
  echo "FAIL: $*" >&2
  for log in "${fail_logs[@]}"; do
    echo "--- ${log#"$work/"}" >&2
    cat "$log" >&2 2>/dev/null || true
  done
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

# started_or_skip FILE WHAT LOG: a server just started writes FILE once it serves; if it never
# does, the machine cannot run this test (a skip, not a failure).
started_or_skip() {
  local _
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  echo "$test_name: $2 could not start; skipped: $(tail -n 3 "$3")" >&2
  exit 77
}

# The window checks the library only while the machine looks connected (an interface up and a
# default route): a veth pair inside this namespace gives it one.
ip link set lo up
ip link add fwdesk0 type veth peer name fwdesk1
ip addr add 10.99.0.1/24 dev fwdesk0
ip link set fwdesk0 up
ip link set fwdesk1 up
ip route add default dev fwdesk0

# Xvfb listens only on the abstract socket of this network namespace, so a server of a test
# running beside this one can neither take nor remove its socket (a file in /tmp/.X11-unix is
# shared by all namespaces). Without -noreset it resets whenever its last client leaves, and a
# client connecting just then (the program, right after an xdotool call) was refused in about 1
# start of 15.
exec 5>"$work/display"
Xvfb -noreset -nolisten tcp -nolisten unix -displayfd 5 -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
started_or_skip "$work/display" Xvfb "$work/xvfb.log"
export DISPLAY=":$(head -n 1 "$work/display")"

# start_firmware_server SERVER: the demonstration's firmware server on 127.0.0.1:8080.
start_firmware_server() {
  "$1" --port 8080 >"$work/server.log" 2>&1 &
  pids+=($!)
  server_url="http://127.0.0.1:8080/fw"
  wait_for 10 "the firmware server answers" curl -sf -o /dev/null "$server_url/Firmware_V2.xml"
}

# start_program TOOL [LINE...]: the program with its settings (the server, a library folder in the
# scratch folder and the given lines) and nothing of the caller's environment but PATH and DISPLAY;
# extra environment comes in program_env.
start_program() {
  local tool="$1" line
  shift
  mkdir -p "$work/settings/Quorvane" "$work/library" "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  settings_file="$work/settings/Quorvane/Firmware Upgrade Tool.conf"
  printf '[General]\nURL=%s\nStorage=%s\n' "$server_url" "$work/library" >"$settings_file"
  for line in "$@"; do echo "$line" >>"$settings_file"; done
  program_environment "$tool" >"$work/tool.log" 2>&1 &
  program=$!
  pids+=("$program")
}
# program_environment COMMAND...: runs in the background (&) only: it replaces its subshell, so that
# $! is the program's own process.
program_environment() {
  exec env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/settings" \
    XDG_CONFIG_DIRS="$work/settings" XDG_DATA_HOME="$work/home/data" FWUP_TIME_SCALE=5 \
    "${program_env[@]}" "$@"
}
# second_start TOOL: the program started again while it runs; it must end at once with status 0.
second_start() {
  local second status=0
  program_environment "$1" >"$work/second.log" 2>&1 &
  second=$!
  pids+=("$second")
  wait_for 20 "the second start ends" bash -c "! kill -0 $second 2>/dev/null || ps -o stat= -p $second | grep -q Z"
  wait "$second" || status=$?
  [ "$status" -eq 0 ] || fail "the second start exited with $status"
  echo "ok: the second start ended at once with status 0"
}

# start_session_bus: a session bus of the test's own with no service directories, so nothing is
# started on demand (no keyring, no accessibility bus); sets bus to its address.
start_session_bus() {
  cat >"$work/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  exec 6>"$work/bus.address"
  dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=6 >"$work/bus.log" 2>&1 &
  pids+=($!)
  exec 6>&-
  started_or_skip "$work/bus.address" dbus-daemon "$work/bus.log"
  bus="$(head -n 1 "$work/bus.address")"
}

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
rest_mouse() { xdotool mousemove 1000 100; }  # off the window and the tray: no tooltip shows

# select_all_until DESCRIPTION COMMAND...: clicks Select All (its place on the download page of the
# 800 x 600 window; it ticks and downloads every series) until COMMAND succeeds. The page ignores
# clicks while the start-up check runs, so the click is repeated every 10 s, for a minute.
select_all_until() {
  local what="$1" deadline=$((SECONDS + 60)) next_click=0
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ "$SECONDS" -ge "$next_click" ]; then
      xdotool mousemove --window "$main" 125 508 click 1
      rest_mouse
      next_click=$((SECONDS + 10))
    fi
    "$@" && { echo "ok: Select All: $what"; return 0; }
    sleep 0.1
  done
  fail "Select All: $what (not within 60 s)"
}
exited() {  # gone, or a zombie waiting for this shell
  local state
  state="$(ps -o stat= -p "$program" || true)"
  [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}

# After Exit from the tray menu: the program ends with status 0 after the whole exit sequence (a
# trace line per deleted manager, the ticks saved).
check_orderly_exit() {
  local status=0 manager
  wait_for 60 "Exit from the tray menu ends the program" exited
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
}
