#!/usr/bin/env bash
# Renders packaging/icons/hicolor/scalable/apps/tovalin.svg (the icon the window shows too, from the
# program's resource) into the PNG sizes that desktops look for, in the icon theme's own layout
# (packaging/icons/hicolor/SIZExSIZE/apps/tovalin.png). The PNGs are committed, so installing needs no
# SVG renderer; run this again after changing the drawing. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
svg=$repo/packaging/icons/hicolor/scalable/apps/tovalin.svg
for size in 16 24 32 48 64 128 256; do
    folder=$repo/packaging/icons/hicolor/${size}x${size}/apps
    mkdir -p "$folder"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$folder/tovalin.png"
done
echo "Rendered the PNG sizes of ${svg#"$repo"/}"
