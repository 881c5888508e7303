#!/usr/bin/env bash
# Discovery benchmark: for fleets of 10, 100 and 250 simulated cameras (every fifth a speed dome
# answering both searches, the others UPnP cameras), runs both searches inside the namespaces of
# scripts/netns/netns.sh and prints the time until every camera reached the listener, the run
# time against the protocol's floor (last reply + 2 s quiet phase) and the CPU time.
#   bench/discovery/run.sh [BUILD_DIR] [SIZES...]      (root; default build/ and 10 100 250)
# HANDLER_THREADS=N in the environment sets the searches' handler threads (default: the built-in).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 250)
camsim="$PWD/$build/tools/camsim/camsim"
bench="$PWD/$build/bench/discovery/discovery_bench"
[ -x "$camsim" ] && [ -x "$bench" ] || { echo "build camsim and discovery_bench in $build first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in "${sizes[@]}"; do
  "$camsim" --generate-fleet "$n" --first-address 10.77.1.1 > "$work/fleet-$n.json"
  echo "== $n cameras"
  scripts/netns/netns.sh run --cams "$n" \
    --cam-cmd "exec '$camsim' --fleet '$work/fleet-$n.json' --ready-file \"\$FUT_NETNS_READY\" 2>/dev/null" \
    -- "$bench" "$n" eth0 ${HANDLER_THREADS:+"$HANDLER_THREADS"}
done
