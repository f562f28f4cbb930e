#!/usr/bin/env python3
"""Draws the include graph between the rooms of the source tree and checks that every arrow points down.

    scripts/include-graph.py            prints the graph in Graphviz form
    scripts/include-graph.py --check    prints nothing and exits 1 when an include points up

A room is a folder (core library) or its ui/ subfolder (window library); app/ is one room. Tests and benchmarks are not
rooms: they may include anything.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUBSYSTEMS = ["connection", "workbench", "schema", "scripting", "tools", "about"]

# What each room may include besides itself. The main window (app) sits on top; each subsystem's
# window room may use its own core room, the rooms below the subsystems and the core room of another
# subsystem (where that subsystem offers its interfaces, such as schema/SchemaPort.h), never another
# subsystem's ui/; a subsystem's core room only common/ and db/; db/ only common/ (the Outcome type).
BELOW = {"app": None}  # anything
for s in SUBSYSTEMS:
    BELOW[s + "/ui"] = set(SUBSYSTEMS) | {"common/ui", "common", "db"}
    BELOW[s] = {"common", "db"}
BELOW["common/ui"] = {"common", "db"}
BELOW["common"] = set()
BELOW["db"] = {"common"}
LEVEL = {"app": 5, "common/ui": 2, "common": 0, "db": 1}
for s in SUBSYSTEMS:
    LEVEL[s + "/ui"] = 4
    LEVEL[s] = 3

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(path: str):
    parts = path.split("/")
    if parts[0] == "app":
        key = "app"
    elif len(parts) >= 3 and parts[1] == "ui":
        key = parts[0] + "/ui"
    else:
        key = parts[0]
    return key if key in LEVEL else None


def allowed(source: str, target: str) -> bool:
    permitted = BELOW[source]
    return permitted is None or target in permitted


def edges():
    found = {}
    for file in sorted(ROOT.rglob("*")):
        if file.suffix not in (".cpp", ".h") or any(p.startswith("build") for p in file.relative_to(ROOT).parts):
            continue
        relative = file.relative_to(ROOT).as_posix()
        source = room_of(relative)
        if source is None:
            continue
        for target_path in INCLUDE.findall(file.read_text(encoding="utf-8")):
            target = room_of(target_path)
            if target is None or target == source:
                continue
            found.setdefault((source, target), []).append(f"{relative} -> {target_path}")
    return found


def main() -> int:
    found = edges()
    bad = {k: v for k, v in found.items() if not allowed(*k)}
    if "--check" in sys.argv:
        for (source, target), lines in sorted(bad.items()):
            for line in lines:
                print(f"upward include {source} -> {target}: {line}", file=sys.stderr)
        return 1 if bad else 0
    print("digraph rooms {")
    print('  rankdir=TB; node [shape=box, fontname="DejaVu Sans", fontsize=11]; edge [color="#555555"];')
    for level in sorted(set(LEVEL.values()), reverse=True):
        rooms = [r for r, l in LEVEL.items() if l == level]
        print("  { rank=same; " + " ".join(f'"{r}";' for r in sorted(rooms)) + " }")
    for (source, target) in sorted(found):
        colour = ' [color=red, penwidth=2]' if (source, target) in bad else ""
        print(f'  "{source}" -> "{target}"{colour};')
    print("}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
