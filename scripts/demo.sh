#!/usr/bin/env bash
# A demonstration without any camera: a simulated fleet of twelve cameras (camsim) and a local
# firmware server, each in network namespaces of their own (scripts/netns/netns.sh), with the
# program's storage and settings in a temporary folder. Everything is removed at the end.
#
#   sudo ./scripts/demo.sh [--time-scale N]          the window, on the user's display
#   sudo ./scripts/demo.sh --cli [--time-scale N]    the command line in this terminal
#
# --time-scale N: every wait of the tool runs N times faster (default 5; 1 = real time, where a
# camera takes about 1.5 minutes and a 74xR-family camera about 3 minutes). Needs the built tree
# (./scripts/build.sh or ./scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

fleet="$root/tests/cli/demo/fleet.json"
cli="$root/build/src/cli/firmware-upgrade-cli"
tool="$root/build/src/firmware-upgrade-tool"
camsim="$root/build/tools/camsim/camsim"
server="$root/build/tests/cli/cli_demo_server"
server_url="http://127.0.0.1:8080/fw"
password="yard-secret"  # the camera "Yard" (fleet.json)

usage() { sed -n '2,11p' "$0" >&2; exit 2; }

# Inside the tool namespace (started by the harness below): the firmware server, then the
# front end.
if [ "${1:-}" = "--inside" ]; then
  mode="$2" work="$3" scale="$4"
  # The simulators run in sessions of their own: a Ctrl-C reaches only the front end, and cameras
  # already rebooting come back.
  setsid "$server" --port 8080 >"$work/server.log" 2>&1 &
  for _ in $(seq 50); do
    curl -s -o /dev/null "$server_url/Firmware_V2.xml" && break
    sleep 0.1
  done
  export FWUP_TIME_SCALE="$scale"
  if [ "$mode" = window ]; then
    # The window checks the library only while the machine looks connected (an interface up and a
    # default route). A default route on the namespace's own link leads nowhere beyond the
    # namespaces.
    link="$(ip -o -4 route show 10.77.0.0/16 | awk '{print $3; exit}')"
    [ -n "$link" ] && ip route replace default dev "$link"
    # The program runs as the user who called sudo, on that user's display and session bus, with
    # the demo's settings and a runtime folder of its own (so an instance of the user's own
    # program does not stop it).
    user="${SUDO_USER:-root}"
    user_runtime="/run/user/$(id -u "$user")"
    wayland="${WAYLAND_DISPLAY:-}"
    [ -n "$wayland" ] && [ "${wayland#/}" = "$wayland" ] && wayland="$user_runtime/$wayland"
    bus="${DBUS_SESSION_BUS_ADDRESS:-}"
    [ -z "$bus" ] && [ -S "$user_runtime/bus" ] && bus="unix:path=$user_runtime/bus"
    xauthority="${XAUTHORITY:-$(getent passwd "$user" | cut -d: -f6)/.Xauthority}"
    exec runuser -u "$user" -- env -i PATH="$PATH" HOME="$work/home" LANG="${LANG:-C.UTF-8}" \
      DISPLAY="${DISPLAY:-}" XAUTHORITY="$xauthority" ${wayland:+WAYLAND_DISPLAY="$wayland"} \
      DBUS_SESSION_BUS_ADDRESS="$bus" XDG_RUNTIME_DIR="$work/runtime" \
      XDG_CONFIG_HOME="$work/settings" XDG_CONFIG_DIRS="$work/settings" \
      XDG_DATA_HOME="$work/data" FWUP_TIME_SCALE="$scale" "$tool"
  fi
  # Ctrl-C reaches the program, which stops what has not started; the demonstration then ends.
  interrupted=0
  trap 'interrupted=1' INT
  status=0
  step() {
    echo
    echo "\$ firmware-upgrade-cli $*"
    "$cli" --settings "$work/settings" "$@" || status=$?
    [ "$interrupted" = 0 ] || exit 130
  }
  step library download --all
  step scan
  # "Yard" needs its own password; every other camera keeps the factory login.
  FWUP_PASSWORD="$password" step upgrade --all --report "$work/report.csv"
  step scan
  step history --last 12
  echo
  exit "$status"  # 0: every series downloaded, every camera upgraded or already current
fi

arguments="$*"
mode=window
scale=5
while [ $# -gt 0 ]; do
  case "$1" in
    --cli) mode=cli; shift ;;
    --time-scale) scale="${2:-}"; shift 2 || usage ;;
    *) usage ;;
  esac
done
case "$scale" in ''|*[!0-9]*|0) usage ;; esac
if [ "$(id -u)" -ne 0 ]; then
  echo "demo: the simulated network needs root: sudo $0 $arguments" >&2
  exit 2
fi
needed=("$cli" "$camsim" "$server")
[ "$mode" = window ] && needed+=("$tool")
for program in "${needed[@]}"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program is missing; build first with ./scripts/build.sh" >&2
    exit 1
  fi
done
if [ "$mode" = window ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no desktop display here (DISPLAY, WAYLAND_DISPLAY); try: sudo $0 --cli" >&2
  exit 1
fi

work="$(mktemp -d /tmp/fwup-demo.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings/Quorvane" "$work/library" "$work/home" "$work/runtime" "$work/data"
# The machine's firmware server and the user's storage folder, as the program reads them.
cat >"$work/settings/Quorvane/Firmware Upgrade Tool.conf" <<EOF
[General]
URL=$server_url
Storage=$work/library
EOF
chmod 700 "$work/runtime"
[ "$mode" = window ] && chown -R "${SUDO_USER:-root}" "$work"

cat <<EOF
Firmware Upgrade Tool demonstration
  12 simulated cameras on 10.77.1.1 to 10.77.1.12 ($(basename "$fleet")): QC-3120 cameras, two
  speed domes (EQN-280R), three of the 74xR family, "Office" already current.
  The camera "Yard" (10.77.1.2) needs the password: $password
  Firmware server: $server_url (QC-3120 2.0.0, KX-740R 3.0.0 and 3.1.0, EQN gk1.2.4NSA)
  Waits run $scale times faster than real time. Storage and settings: $work (removed at the end)
EOF

"$root/scripts/netns/netns.sh" run --cams 12 \
  --cam-cmd "exec setsid '$camsim' --fleet '$fleet' --ready-file \"\$FUT_NETNS_READY\" --time-scale $scale" \
  -- "$root/scripts/demo.sh" --inside "$mode" "$work" "$scale"
