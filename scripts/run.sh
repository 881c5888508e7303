#!/usr/bin/env bash
# Builds and starts the program; arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
exec ./build/src/firmware-upgrade-tool "$@"
