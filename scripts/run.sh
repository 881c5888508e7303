#!/usr/bin/env bash
# Builds and starts the program on the user's desktop; arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no desktop display here (neither DISPLAY nor WAYLAND_DISPLAY is set); use the command line (./scripts/build.sh, then build/src/cli/firmware-upgrade-cli --help) or the demonstration (sudo ./scripts/demo.sh --cli)" >&2
  exit 1
fi
./scripts/build.sh >/dev/null
exec ./build/src/firmware-upgrade-tool "$@"
