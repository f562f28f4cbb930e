#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; as a normal user sudo is used.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  # the pictures are SVG files, rendered by Qt Svg
  qt6-svg-dev
  libqscintilla2-qt6-dev
  # the query history: SQLite through Qt's SQL module
  libqt6sql6-sqlite
  libpq-dev postgresql-15 postgresql-client-15
  libicu-dev
  python3
  clang libclang-rt-14-dev
  xvfb xdotool imagemagick fonts-dejavu-core xterm
  # the Windows batch files of the tools run in wine's command interpreter
  wine wine64
  # the accessibility test drives the window through the accessibility bus of a private session bus
  dbus at-spi2-core python3-pyatspi xclip
  # the install test checks the desktop entry, the icon renderings and the metainfo (starting the entry
  # with gio); packaging reads library deps, the package check runs lintian
  desktop-file-utils librsvg2-bin dpkg-dev libglib2.0-bin appstream lintian
  # the dark screenshot: Adwaita dark reaches Qt through the GTK platform theme
  qt6-gtk-platformtheme
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
