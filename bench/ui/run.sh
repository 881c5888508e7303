#!/usr/bin/env bash
# Window benchmark (root): the time from starting the program to its first painted window, and the
# GUI thread's worst delay while the window checks a catalogue of CATALOGUE_ENTRIES series,
# switches pages and cancels a download from a stalled server, downloads the library, searches a
# fleet of simulated cameras (real time; the command line's scan of the same fleet alongside) and
# upgrades another fleet (waits TIME_SCALE times faster).
#   bench/ui/run.sh [BUILD_DIR] [SEARCHED_CAMERAS=250] [UPGRADED_CAMERAS=100] [TIME_SCALE=2]
#                   [CATALOGUE_ENTRIES=150000]
# (0 cameras or entries skips that run.)
# The simulated cameras run at nice 19: on a network they are machines of their own, while here
# they share the cores with the window, whose thread would otherwise wait behind their bursts and
# count their work as its own delay (the command line's reference scan meets the same cameras).
# Both runs use an X server (Xvfb, a display of its own) when it is installed, else Qt's offscreen
# platform. The fleet runs inside scripts/netns/netns.sh with camsim and the demonstration's
# firmware server (127.0.0.1 in the tool namespace); the program's first start runs in a
# namespace without network (scripts/netns/isolated.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

# Inside a namespace: an X server if there is one, then the command.
if [ "${1:-}" = "--inside" ]; then
  work="$2"
  export FWUP_TIME_SCALE="$3"
  shift 3
  if command -v Xvfb >/dev/null 2>&1; then
    exec 5>"$work/display.$$"
    # No reset between the program's starts; the socket only in this network namespace.
    Xvfb -noreset -nolisten tcp -nolisten unix -displayfd 5 -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb=$!
    exec 5>&-
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
      [ -s "$work/display.$$" ] && break
      sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$work/display.$$")" QT_QPA_PLATFORM=xcb
  else
    export QT_QPA_PLATFORM=offscreen
  fi
  echo "platform: $QT_QPA_PLATFORM"
  if [ "$1" = fleet ]; then
    # The window checks the library only with a default route; this one leads nowhere beyond the
    # namespaces.
    ip route replace default dev "$FUT_NETNS_IFACE"
    setsid "$server" --port 8080 >/dev/null 2>&1 &
    server_pid=$!
    trap 'kill $server_pid 2>/dev/null || true; kill ${xvfb:-} 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
      curl -s -o /dev/null "$FUT_BENCH_SERVER/Firmware_V2.xml" && break
      sleep 0.1
    done
  fi
  status=0
  if [ "$1" = fleet ]; then
    # The command line's scan of the same fleet first, as the reference for the window's.
    start=$(date +%s.%N)
    "$cli" scan >/dev/null 2>&1 || status=$?
    echo "command line: scan listed its fleet in $(echo "$(date +%s.%N) - $start" | bc) s (status $status)"
  fi
  "$bench" "$@" || status=$?
  exit "$status"
fi

build="${1:-build}"
searched="${2:-250}"
upgraded="${3:-100}"
scale="${4:-2}"
entries="${5:-150000}"
camsim="$root/$build/tools/camsim/camsim"
export bench="$root/$build/bench/ui/ui_bench"
export server="$root/$build/tests/cli/cli_demo_server"
export cli="$root/$build/src/cli/firmware-upgrade-cli"
tool="$root/$build/src/firmware-upgrade-tool"
for program in "$camsim" "$bench" "$server" "$tool" "$cli"; do
  [ -x "$program" ] || { echo "build ui_bench in $build first ($program is missing)" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export FUT_BENCH_SERVER="http://127.0.0.1:8080/fw" QT_LOGGING_RULES="fut.trace=false"

status=0
echo "== first paint (the program's start, 5 runs)"
mkdir -p "$work/settings/Quorvane" "$work/library" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
printf '[General]\nURL=%s\nStorage=%s\n' "$FUT_BENCH_SERVER" "$work/library" \
  >"$work/settings/Quorvane/Firmware Upgrade Tool.conf"
# Settings, storage and runtime folder of the runs' own.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/settings" \
  XDG_CONFIG_DIRS="$work/settings" XDG_DATA_HOME="$work/home/data"
scripts/netns/isolated.sh "$0" --inside "$work" 1 first-paint 5 "$tool" || status=1

if [ "$entries" -gt 0 ]; then
  echo "== a catalogue of $entries series, page switches, Cancel All against a stalled server"
  scripts/netns/isolated.sh "$0" --inside "$work" 1 library "$entries" || status=1
fi

# fleet CAMERAS UPGRADED SCALE
fleet() {
  "$camsim" --generate-fleet "$1" --first-address 10.77.1.1 >"$work/fleet-$1.json"
  scripts/netns/netns.sh run --cams "$1" \
    --cam-cmd "exec nice -n 19 '$camsim' --fleet '$work/fleet-$1.json' --ready-file \"\$FUT_NETNS_READY\" --time-scale $3 2>/dev/null" \
    -- "$0" --inside "$work" "$3" fleet "$1" "$2"
}
if [ "$searched" -gt 0 ]; then
  echo "== $searched cameras searched (real time)"
  fleet "$searched" 0 1 || status=1
fi
if [ "$upgraded" -gt 0 ]; then
  echo "== $upgraded cameras searched and upgraded (waits $scale times faster)"
  fleet "$upgraded" "$upgraded" "$scale" || status=1
fi
exit "$status"
