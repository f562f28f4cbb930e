#!/usr/bin/env bash
# shellcheck disable=SC2016 # the single-quoted ${Field}s are dpkg-query's own formats
# Builds the Debian package as the README describes, checks it with lintian (and its AppStream metainfo
# with appstreamcli), installs it with apt like any package, and starts
# the installed program from its desktop entry (gio launch, as a desktop's menu does) on a private
# virtual screen; the screen is kept in build-release/desktop-entry.png.
# Usage: scripts/check-package.sh [--remove | --fresh]
#   (none)    install on this machine; the package stays installed
#   --remove  install on this machine, and remove the package again at the end
#   --fresh   install into a fresh, minimal Debian 12 (debootstrap, as root) instead, where apt has to
#             bring every library the package needs; the fresh system is deleted at the end
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build-release
remove=0
fresh=0
case "${1:-}" in
--remove) remove=1 ;;
--fresh) fresh=1 ;;
"") ;;
*)
    sed -n '6,10p' "$0" >&2
    exit 2
    ;;
esac

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

bash "$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack)
package=$(ls "$build"/tovalin_*.deb)
# Debian's own checks of the package and of the metainfo software centres read; an error stops here.
echo "==> lintian $(basename "$package")"
lintian --fail-on error --tag-display-limit 0 "$package"
echo "==> appstreamcli validate"
appstreamcli validate --no-net "$repo/packaging/org.example.tovalin.metainfo.xml"
entry=/usr/share/applications/tovalin.desktop

work=$(mktemp -d "${TMPDIR:-/tmp}/tovalin-package.XXXXXX")
xvfb_pid=
root=
inside=()
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    if [ -n "$root" ]; then
        umount "$root/tmp/.X11-unix" "$root/proc" 2>/dev/null || true
        rm -rf --one-file-system "$root"
    fi
    rm -rf "$work"
}
trap cleanup EXIT

if ((fresh)); then
    [ "$(id -u)" -eq 0 ] || { echo "check-package.sh: --fresh needs root (debootstrap, chroot)" >&2; exit 1; }
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
    root=$work/debian12
    echo "==> A minimal Debian 12 in $root"
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    cp "$package" "$root/tmp/"
    inside=(chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root)
    echo "==> $("${inside[@]}" dpkg-query -W -f='${Package}\n' | wc -l) packages before"
    "${inside[@]}" apt-get update -qq
    # gio launches the desktop entry as a desktop's menu would; it is no dependency of the package.
    "${inside[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$package")" \
        libglib2.0-bin >"$work/apt.log"
    echo "==> $("${inside[@]}" dpkg-query -W -f='${Package}\n' | wc -l) packages after installing the package"
else
    echo "==> Installing $package"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --reinstall "$package"
fi
desktop-file-validate "${root}$entry"
echo "==> $("${inside[@]}" dpkg-query -W -f='${Package} ${Version} ${Status}' tovalin)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY
if ((fresh)); then
    "${inside[@]}" DISPLAY="$DISPLAY" sh -c "cd && gio launch $entry" >"$work/program.log" 2>&1 &
else
    mkdir -m 700 "$work/home" "$work/runtime"
    # A fresh user's session: an empty home folder, nothing but the desktop entry to start from.
    (cd "$work/home" && HOME=$work/home XDG_RUNTIME_DIR=$work/runtime gio launch "$entry") &
fi
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tovalin PostgreSQL query builder' | head -n1)
[ -n "$window" ] || { echo "check-package.sh: the program did not start from $entry" >&2; exit 1; }
sleep 1
pid=$(xdotool getwindowpid "$window" 2>/dev/null || true)
echo "==> Started from $entry: window $window, process ${pid:-?} ($(readlink "/proc/$pid/exe" 2>/dev/null || echo '?'))"
[ -z "$root" ] || echo "    inside $(readlink "/proc/$pid/root" 2>/dev/null || echo '?')"
import -window root "$build/desktop-entry.png"
echo "==> Screen in ${build#"$repo"/}/desktop-entry.png"
[ -z "$pid" ] || kill "$pid"
if ((remove)); then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y tovalin
fi
