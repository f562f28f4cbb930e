#!/usr/bin/env bash
# Builds the Debian package as the README describes, installs it with apt like any package, and starts
# the installed program from its desktop entry (gio launch, as a desktop's menu does) on a private
# virtual screen; the screen is kept in build-release/desktop-entry.png. The package stays installed
# unless --remove is given.
# Usage: scripts/check-package.sh [--remove]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-release
remove=0
[ "${1:-}" = --remove ] && remove=1

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack)
package=$(ls "$build"/tovalin_*.deb)
echo "==> Installing $package"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --reinstall "$package"
entry=/usr/share/applications/tovalin.desktop
desktop-file-validate "$entry"
echo "==> $(dpkg-query -W -f='${Package} ${Version} ${Status}' tovalin)"

work=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-package.XXXXXX")
xvfb_pid=
cleanup() {
    pkill -P $$ -x tovalin 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY
mkdir -m 700 "$work/home" "$work/runtime"
# A fresh user's session: an empty home folder, nothing but the desktop entry to start from.
(cd "$work/home" && HOME=$work/home XDG_RUNTIME_DIR=$work/runtime gio launch "$entry") &
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tovalin PostgreSQL query builder' | head -n1)
[ -n "$window" ] || { echo "check-package.sh: the program did not start from $entry" >&2; exit 1; }
sleep 1
pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
echo "==> Started from $entry: window $window, process ${pid:-?} ($(readlink "/proc/$pid/exe" 2>/dev/null || echo '?'))"
import -window root "$build/desktop-entry.png"
echo "==> Screen in ${build#"$repo"/}/desktop-entry.png"
[ -z "$pid" ] || kill "$pid"
if ((remove)); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y tovalin
fi
