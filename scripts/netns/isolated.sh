#!/usr/bin/env bash
# Runs a command in a new network namespace (only a loopback interface, down; no routes) and a
# private mount namespace, so that a test may add interfaces, routes and mounts that the machine
# never sees; everything goes with the command.
#
#   isolated.sh COMMAND [ARG...]
#
# Without root or unshare, COMMAND does not run: the reason goes to stderr and the exit code is
# 77, which ctest reports as a skip (SKIP_RETURN_CODE 77). Otherwise the exit code is COMMAND's.
# COMMAND gets FUT_OUTER_NET and FUT_OUTER_MNT: the namespaces it was started from
# ("net:[...]", "mnt:[...]").
set -euo pipefail

[ $# -gt 0 ] || { sed -n '2,9p' "$0" >&2; exit 2; }
unavailable=""
if [ "$(id -u)" -ne 0 ]; then
  unavailable="namespaces need root (run as root, as CI does)"
elif ! command -v unshare >/dev/null 2>&1; then
  unavailable="the unshare command (util-linux) is missing"
elif ! unshare --net --mount true 2>/dev/null; then
  unavailable="unshare --net --mount is not supported here"
fi
if [ -n "$unavailable" ]; then
  echo "isolated: $unavailable; skipped" >&2
  exit 77
fi
# The namespaces left behind, so that COMMAND can check that it runs in others.
FUT_OUTER_NET="$(readlink /proc/self/ns/net)" FUT_OUTER_MNT="$(readlink /proc/self/ns/mnt)" \
  exec unshare --net --mount --propagation private -- "$@"
