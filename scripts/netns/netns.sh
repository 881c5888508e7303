#!/usr/bin/env bash
# Runs a command inside private network namespaces so that discovery traffic (UDP broadcast,
# SSDP multicast) never reaches the machine's real interfaces.
#
#   netns.sh run [--cams N] [--far-cams N] [--cam-cmd CMD] [--keep-going] -- COMMAND [ARG...]
#
# Layout of one run (names unique per run, everything removed on exit, also after a failure):
#   <p>-hub   bridge br0 joining the two veth pairs below
#   <p>-tool  eth0 10.77.0.1/16: COMMAND runs here
#   <p>-cams  eth0 10.77.0.2/16 plus N camera addresses 10.77.1.1, 10.77.1.2, ... (250 per /24)
# With --far-cams N, also a subnet behind a router, which no broadcast or multicast crosses:
#   <p>-rtr   eth0 10.77.0.254/16 on the bridge, eth1 10.78.0.254/16, forwarding between them
#   <p>-far   eth0 10.78.0.1/16 plus N addresses 10.78.1.1, ... (250 per /24), routed via
#             <p>-rtr; the tool namespace routes 10.78.0.0/16 there too
# COMMAND gets these variables:
#   FUT_NETNS_TOOL, FUT_NETNS_CAMS   namespace names (start camera simulators with
#                                    `ip netns exec "$FUT_NETNS_CAMS" ...`)
#   FUT_NETNS_IFACE                  the interface in both namespaces (eth0)
#   FUT_NETNS_TOOL_ADDR              10.77.0.1
#   FUT_NETNS_CAM_ADDRS              the camera addresses, separated by blanks
#   FUT_NETNS_DIR                    a scratch folder removed afterwards
#   FUT_NETNS_FAR, FUT_NETNS_FAR_ADDRS  (--far-cams only) the routed namespace and its addresses
# --cam-cmd runs CMD (through bash -c) in the cams namespace in the background before COMMAND;
# it sees FUT_NETNS_READY and the harness waits (15 s at most) until that file exists, so
# `camsim --fleet F --ready-file "$FUT_NETNS_READY"` is ready when COMMAND starts.
# Without root or `ip netns`, COMMAND does not run: the reason goes to stderr and the exit code
# is 77, which ctest reports as a skip (SKIP_RETURN_CODE 77). Otherwise the exit code is COMMAND's.
set -euo pipefail

usage() { sed -n '2,27p' "$0" >&2; exit 2; }

[ "${1:-}" = "run" ] || usage
shift
cams=0
far_cams=0
cam_cmd=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cams) cams="$2"; shift 2 ;;
    --far-cams) far_cams="$2"; shift 2 ;;
    --cam-cmd) cam_cmd="$2"; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -gt 0 ] || usage
case "$cams" in ''|*[!0-9]*) usage ;; esac
case "$far_cams" in ''|*[!0-9]*) usage ;; esac
if [ "$cams" -gt 2500 ] || [ "$far_cams" -gt 2500 ]; then
  echo "netns: at most 2500 camera addresses" >&2; exit 2
fi

unavailable=""
if [ "$(id -u)" -ne 0 ]; then
  unavailable="network namespaces need root (run as root, as CI does)"
elif ! command -v ip >/dev/null 2>&1; then
  unavailable="the ip command (iproute2) is missing"
fi
probe="futprobe$$"
if [ -z "$unavailable" ] && ! ip netns add "$probe" 2>/dev/null; then
  unavailable="ip netns is not supported here"
fi
[ -z "$unavailable" ] && ip netns delete "$probe"
if [ -n "$unavailable" ]; then
  echo "netns: $unavailable; skipped" >&2
  exit 77
fi

prefix="fut$$$(head -c3 /dev/urandom | od -An -tx1 | tr -d ' \n')"
hub="$prefix-hub"
tool="$prefix-tool"
camns="$prefix-cams"
router="$prefix-rtr"
far="$prefix-far"
scratch="$(mktemp -d)"
cam_pid=""

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$cam_pid" ]; then kill "$cam_pid" 2>/dev/null || true; fi
  for ns in "$tool" "$camns" "$router" "$far" "$hub"; do
    if ip netns list | grep -qw "$ns"; then
      # Only processes of this run live in these namespaces.
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
    fi
  done
  sleep 0.2
  for ns in "$tool" "$camns" "$router" "$far" "$hub"; do
    if ip netns list | grep -qw "$ns"; then
      for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
      ip netns delete "$ns" 2>/dev/null || true
    fi
  done
  rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

ip netns add "$hub"
ip netns add "$tool"
ip netns add "$camns"
# Every link is created inside a namespace of this run: the machine's own namespace never sees one.
ip -n "$hub" link add br0 type bridge
ip -n "$hub" link set br0 type bridge mcast_snooping 0
ip -n "$hub" link add t0 type veth peer name eth0 netns "$tool"
ip -n "$hub" link add c0 type veth peer name eth0 netns "$camns"
for l in t0 c0; do
  ip -n "$hub" link set "$l" master br0
  ip -n "$hub" link set "$l" up
done
ip -n "$hub" link set br0 up
ip -n "$tool" addr add 10.77.0.1/16 dev eth0
ip -n "$camns" addr add 10.77.0.2/16 dev eth0
addresses=""
for ((i = 0; i < cams; i++)); do
  a="10.77.$((1 + i / 250)).$((1 + i % 250))"
  addresses+="$a "
done
if [ "$cams" -gt 0 ]; then
  for a in $addresses; do echo "addr add $a/16 dev eth0"; done | ip -n "$camns" -batch -
fi
for ns in "$tool" "$camns"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
done

# Addresses a.b.1.1, a.b.1.2, ... of a /16 prefix, 250 per /24.
addresses_of() {
  local prefix16="$1" count="$2" i list=""
  for ((i = 0; i < count; i++)); do list+="$prefix16.$((1 + i / 250)).$((1 + i % 250)) "; done
  echo "${list% }"
}

far_addresses=""
if [ "$far_cams" -gt 0 ]; then
  ip netns add "$router"
  ip netns add "$far"
  ip -n "$hub" link add r0 type veth peer name eth0 netns "$router"
  ip -n "$hub" link set r0 master br0
  ip -n "$hub" link set r0 up
  ip -n "$router" link add eth1 type veth peer name eth0 netns "$far"
  ip -n "$router" addr add 10.77.0.254/16 dev eth0
  ip -n "$router" addr add 10.78.0.254/16 dev eth1
  ip -n "$far" addr add 10.78.0.1/16 dev eth0
  far_addresses="$(addresses_of 10.78 "$far_cams")"
  for a in $far_addresses; do echo "addr add $a/16 dev eth0"; done | ip -n "$far" -batch -
  for ns in "$router" "$far"; do
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
  done
  ip -n "$router" link set eth1 up
  ip netns exec "$router" sysctl -qw net.ipv4.ip_forward=1
  ip -n "$far" route add default via 10.78.0.254
  ip -n "$tool" route add 10.78.0.0/16 via 10.77.0.254
fi

export FUT_NETNS_TOOL="$tool" FUT_NETNS_CAMS="$camns" FUT_NETNS_IFACE=eth0
far_ns=""
if [ "$far_cams" -gt 0 ]; then far_ns="$far"; fi
export FUT_NETNS_FAR="$far_ns" FUT_NETNS_FAR_ADDRS="$far_addresses"
export FUT_NETNS_TOOL_ADDR=10.77.0.1 FUT_NETNS_CAM_ADDRS="${addresses% }" FUT_NETNS_DIR="$scratch"

if [ -n "$cam_cmd" ]; then
  export FUT_NETNS_READY="$scratch/ready.json"
  ip netns exec "$camns" bash -c "$cam_cmd" &
  cam_pid=$!
  for ((t = 0; t < 150; t++)); do
    [ -e "$FUT_NETNS_READY" ] && break
    if ! kill -0 "$cam_pid" 2>/dev/null; then echo "netns: --cam-cmd ended early" >&2; exit 1; fi
    sleep 0.1
  done
  [ -e "$FUT_NETNS_READY" ] || { echo "netns: --cam-cmd did not write \$FUT_NETNS_READY" >&2; exit 1; }
fi

set +e
ip netns exec "$tool" "$@"
status=$?
set -e
exit "$status"
