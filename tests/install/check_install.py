#!/usr/bin/env python3
"""Installs the build into a scratch prefix, as `cmake --install` does for a package, and checks that
a desktop finds the program there: the executable, a valid desktop entry that starts it in its own
state folder and whose Icon points at what was installed, the icon in every PNG size plus the SVG, each
PNG the SVG's own rendering, the AppStream metainfo, the copyright file, changelog and manual page.

Usage: check_install.py BUILD_DIR"""
import configparser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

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


def check_working_folder(entry, scratch):
    """Starts the entry as a desktop's menu does (gio launch), with a stand-in for the program that
    writes down where it was started: its own state folder, made with mode 0700 when missing, under
    XDG_STATE_HOME or, without it, ~/.local/state; a blank in the path changes nothing."""
    stand_in = os.path.join(scratch, "bin")
    os.mkdir(stand_in)
    seen = os.path.join(scratch, "started-in")
    with open(os.path.join(stand_in, "tovalin"), "w") as f:
        f.write(f'#!/bin/sh\npwd > "{seen}"\nstat -c %a . >> "{seen}"\n')
    os.chmod(os.path.join(stand_in, "tovalin"), 0o755)
    home = os.path.join(scratch, "a home")
    os.mkdir(home)
    for state in (None, os.path.join(scratch, "state dir")):
        environment = dict(os.environ, HOME=home, PATH=stand_in + os.pathsep + os.environ["PATH"])
        environment.pop("XDG_STATE_HOME", None)
        if state:
            environment["XDG_STATE_HOME"] = state
        if os.path.exists(seen):
            os.remove(seen)
        subprocess.run(["gio", "launch", entry], env=environment, check=True, capture_output=True)
        # gio returns before the stand-in has run; its two lines are the event waited for, and the bound
        # only ends a wait that would never end (a busy machine can take seconds to start a process).
        end = time.monotonic() + 120
        while not (os.path.exists(seen) and open(seen).read().count("\n") == 2):
            if time.monotonic() > end:
                fail("the desktop entry did not start the program within 120 s")
            time.sleep(0.05)
        folder, mode = open(seen).read().splitlines()
        wanted = os.path.join(state or os.path.join(home, ".local", "state"), "tovalin")
        if (folder, mode) != (wanted, "700"):
            fail(f"started in {folder} (mode {mode}), expected {wanted} (mode 700)")


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    build = sys.argv[1]
    for tool in ("desktop-file-validate", "rsvg-convert", "compare", "gio", "appstreamcli"):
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
        expected = {"Type": "Application", "Name": "Tovalin", "TryExec": "tovalin", "Icon": "tovalin",
                    "Terminal": "false"}
        for key, value in expected.items():
            if desktop.get(key) != value:
                fail(f"{key}={desktop.get(key)} in the desktop entry, expected {value}")
        # TryExec names the program by its bare name: the one installed into the prefix's bin folder.
        if os.path.basename(program) != desktop["TryExec"]:
            fail("TryExec does not name the installed program")
        check_working_folder(entry, scratch)

        docs = os.path.join(prefix, "share", "doc", "tovalin")
        for path in (os.path.join(docs, "copyright"), os.path.join(docs, "changelog.gz"),
                     os.path.join(prefix, "share", "man", "man1", "tovalin.1.gz")):
            if not os.path.isfile(path):
                fail(f"no {path}")
        with open(os.path.join(docs, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        for licence in ("License: GPL-3.0-or-later", "License: Expat", "License: PostgreSQL"):
            if licence not in copyright_text:
                fail(f"the copyright file names no {licence}")
        metainfo = os.path.join(prefix, "share", "metainfo", "org.example.tovalin.metainfo.xml")
        check = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True,
                               text=True)
        if check.returncode != 0:
            fail("appstreamcli validate: " + check.stdout + check.stderr)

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
    print(f"installed and found: bin/tovalin, tovalin.desktop, the SVG and {len(SIZES)} PNG sizes, "
          "the metainfo, copyright, changelog and manual page")


if __name__ == "__main__":
    main()
