#!/usr/bin/env bash
# Checks what a user installs, from a built tree (default build/):
#  1. the desktop entries (desktop-file-validate) and the AppStream metadata (appstreamcli);
#  2. an install into a scratch folder (DESTDIR): the installed programs run from there, show the
#     project's version, find their layout files in the installed data folder, and the shell
#     completion offers what --help lists;
#  3. the .deb (cpack) passes lintian without errors.
# Exits non-zero at the first failed check.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
staged="$build/packaging/staged"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }
bounded() { timeout 300 "$@"; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
app_id="$(sed -n 's/^FUT_APP_ID:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] && [ -n "$app_id" ] || fail "$build is not a configured build folder"
cmake --build "$build"  # nothing to do after scripts/build.sh

echo "== desktop entries and metadata"
desktop-file-validate "$staged/$app_id.desktop" "$staged/autostart/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$staged/$app_id.metainfo.xml"

echo "== installed tree"
DESTDIR="$scratch" cmake --install "$build" --prefix /usr >/dev/null
usr="$(realpath "$scratch")/usr"
for file in bin/firmware-upgrade-tool bin/firmware-upgrade-cli \
            "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
            share/man/man1/firmware-upgrade-tool.1.gz share/man/man1/firmware-upgrade-cli.1.gz \
            share/bash-completion/completions/firmware-upgrade-cli; do
  [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
if [ -f resources/artwork/icon.svg ]; then
  for icon in "scalable/apps/$app_id.svg" "16x16/apps/$app_id.png" "48x48/apps/$app_id.png" \
              "256x256/apps/$app_id.png"; do
    [ -f "$usr/share/icons/hicolor/$icon" ] || fail "not installed: icon $icon"
  done
  file "$usr/share/icons/hicolor/48x48/apps/$app_id.png" | grep -q "48 x 48" ||
    fail "the 48x48 icon is not 48 x 48 pixels"
else
  echo "check-package: no icon yet (resources/artwork/icon.svg); icon install not checked"
fi
[ -f "$scratch/etc/xdg/autostart/$app_id.desktop" ] ||
  fail "not installed: /etc/xdg/autostart/$app_id.desktop"
for program in firmware-upgrade-cli firmware-upgrade-tool; do
  shown="$("$usr/bin/$program" --version)"
  [ "$shown" = "$program $version" ] || fail "$program --version shows \"$shown\", not $version"
done
for page in firmware-upgrade-tool firmware-upgrade-cli; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
              "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "manual page $page: $warnings"
done

# The installed programs must read the installed layout files, not those of the source or build
# tree: the files they open are watched.
opened_layouts() {
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" \
    XDG_CONFIG_DIRS="$scratch/home/config" XDG_DATA_HOME="$scratch/home/data" \
    XDG_RUNTIME_DIR="$scratch/home/runtime" QT_QPA_PLATFORM=offscreen \
    strace -f -qq -e trace=openat -e status=successful -o "$scratch/trace" "$@" >/dev/null 2>&1 || true
  { grep -o '"[^"]*Layout_[A-Z]*\.ini"' "$scratch/trace" || true; } | tr -d '"' |
    xargs -r realpath -m | sort -u
}
mkdir -p "$scratch/home/config" "$scratch/home/data" "$scratch/home/runtime" "$scratch/home/store"
chmod 700 "$scratch/home/runtime"
if ls "$usr/share/firmware-upgrade-tool/"Layout_*.ini >/dev/null 2>&1; then
  opened="$(opened_layouts "$usr/bin/firmware-upgrade-cli" --storage "$scratch/home/store" \
            library status --offline)"
  [ "$opened" = "$usr/share/firmware-upgrade-tool/Layout_EN.ini" ] ||
    fail "the installed firmware-upgrade-cli read the layout files [$opened]"
  if ldd "$usr/bin/firmware-upgrade-tool" | grep -q libQt6Widgets; then
    # The window runs until its tray menu's Exit; it is ended after it has shown itself. It runs
    # in a namespace of its own (no network at all), so nothing it starts reaches a real network.
    isolate=()
    [ "$(id -u)" -eq 0 ] && isolate=("$PWD/scripts/netns/isolated.sh")
    opened="$(opened_layouts "${isolate[@]}" timeout -k 5 15 "$usr/bin/firmware-upgrade-tool")"
    [ "$opened" = "$usr/share/firmware-upgrade-tool/Layout_EN.ini" ] ||
      fail "the installed firmware-upgrade-tool read the layout files [$opened]"
  else
    echo "check-package: firmware-upgrade-tool has no window yet; its offscreen start is not checked"
  fi
else
  echo "check-package: no layout files are installed yet (resources/layout/Layout_*.ini); lookup not checked"
fi

# The completion offers the options and commands that --help lists, on every level.
for command in "" library "library status" "library records" "library tick" "library untick" \
               "library download" scan upgrade history cameras "cameras trust" \
               config "config set-server"; do
  # shellcheck disable=SC2086
  listed="$("$usr/bin/firmware-upgrade-cli" $command --help |
            grep -oE '^  (-[a-z], )?--[a-z-]+' | sed 's/.*--/--/' | sort -u)"
  offered="$(bash -c 'source "$1"; shift
                      COMP_WORDS=(firmware-upgrade-cli "$@" --); COMP_CWORD=$(($# + 1))
                      _firmware_upgrade_cli; printf "%s\n" "${COMPREPLY[@]}"' \
             _ "$usr/share/bash-completion/completions/firmware-upgrade-cli" $command | sort -u)"
  missing="$(comm -23 <(echo "$listed") <(echo "$offered"))"
  [ -z "$missing" ] || fail "completion of \"firmware-upgrade-cli $command\" lacks: $missing"
done

echo "== .deb"
rm -f "$build"/firmware-upgrade-tool_*.deb
(cd "$build" && bounded cpack -G DEB >/dev/null)
deb="$(ls "$build"/firmware-upgrade-tool_"$version"_*.deb)"
dpkg-deb --field "$deb" Version Depends
bounded lintian --fail-on error --info --display-level '>=warning' "$deb"
echo "check-package: $(basename "$deb") passed"
