#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the tools need. Idempotent: apt-get
# runs only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qtkeychain-qt6-dev
  fonts-liberation2 fonts-noto-cjk python3-pil
  libcurl4-openssl-dev libssl-dev
  libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  openssl curl iproute2 procps time gmediarender gstreamer1.0-plugins-base
  desktop-file-utils appstream lintian dpkg-dev fakeroot file man-db strace librsvg2-bin
  xvfb xdotool x11-utils trayer dbus-daemon python3-dbus python3-gi
  weston qt6-wayland qt6-translations-l10n
  at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
