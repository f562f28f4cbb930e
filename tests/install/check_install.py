#!/usr/bin/env python3
"""Installs the build into a scratch prefix, as `cmake --install` does for a package, and checks that
a desktop finds the program there: the executable, a valid desktop entry whose Exec and Icon point at
what was installed, and the icon in every PNG size plus the SVG, each PNG the SVG's own rendering.

Usage: check_install.py BUILD_DIR"""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SIZES = (16, 24, 32, 48, 64, 128, 256)


def fail(message):
    print("check_install: " + message, file=sys.stderr)
    sys.exit(1)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        fail(f"{path} is no PNG file")
    return struct.unpack(">II", head[16:24])


def differs_from_svg(png, svg, size, scratch):
    """The root-mean-square difference of the PNG from a fresh rendering of the SVG, 0..1."""
    fresh = os.path.join(scratch, f"fresh-{size}.png")
    subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
                    svg, "--output", fresh], check=True)
    # compare prints "ABSOLUTE (NORMALISED)" on stderr and exits 1 when the pictures differ at all.
    result = subprocess.run(["compare", "-metric", "RMSE", png, fresh, "null:"], capture_output=True,
                            text=True)
    if result.returncode > 1:
        fail(f"compare failed: {result.stderr.strip()}")
    return float(result.stderr.split("(")[1].split(")")[0])


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    build = sys.argv[1]
    for tool in ("desktop-file-validate", "rsvg-convert", "compare"):
        if not shutil.which(tool):
            fail(f"{tool} is missing; scripts/install-deps.sh installs it")
    with tempfile.TemporaryDirectory(prefix="tovalin-install.") as scratch:
        prefix = os.path.join(scratch, "usr")
        run = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True,
                             text=True)
        if run.returncode != 0:
            fail("cmake --install failed:\n" + run.stdout + run.stderr)

        program = os.path.join(prefix, "bin", "tovalin")
        if not os.access(program, os.X_OK):
            fail(f"no executable {program}")

        entry = os.path.join(prefix, "share", "applications", "tovalin.desktop")
        if not os.path.isfile(entry):
            fail(f"no desktop entry {entry}")
        validate = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        if validate.returncode != 0 or validate.stdout.strip():
            fail("desktop-file-validate: " + validate.stdout + validate.stderr)
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        desktop = parser["Desktop Entry"]
        expected = {"Type": "Application", "Name": "Tovalin", "Exec": "tovalin", "Icon": "tovalin",
                    "Terminal": "false"}
        for key, value in expected.items():
            if desktop.get(key) != value:
                fail(f"{key}={desktop.get(key)} in the desktop entry, expected {value}")
        # Exec names the program by its bare name: the one installed into the prefix's bin folder.
        if os.path.basename(program) != desktop["Exec"].split()[0]:
            fail("Exec does not name the installed program")

        icons = os.path.join(prefix, "share", "icons", "hicolor")
        svg = os.path.join(icons, "scalable", "apps", desktop["Icon"] + ".svg")
        if not os.path.isfile(svg):
            fail(f"no scalable icon {svg}")
        for size in SIZES:
            png = os.path.join(icons, f"{size}x{size}", "apps", desktop["Icon"] + ".png")
            if not os.path.isfile(png):
                fail(f"no {size}x{size} icon {png}")
            if png_size(png) != (size, size):
                fail(f"{png} is {png_size(png)}, expected {size}x{size}")
            # Committed renderings must follow the drawing: scripts/render-icons.sh redoes them.
            difference = differs_from_svg(png, svg, size, scratch)
            if difference > 0.01:
                fail(f"{png} differs from the SVG by {difference:.3f}; run scripts/render-icons.sh")
    print(f"installed and found: bin/tovalin, tovalin.desktop, the SVG and {len(SIZES)} PNG sizes")


if __name__ == "__main__":
    main()
