#!/usr/bin/env python3
"""Checks that the includes of the library and its programs point down.

The library's headers live beside their sources, under src/, and are
included by their path from there ("flow/flow.h"); include/ holds only the
two headers hosts see. Folders stand in one order. A file may include the
headers of its own folder and the interface headers of the folders below
it: never a header of a folder above it, nor another folder's internal
headers (those not listed as its interface below). A program's own headers
(tools/) are included by name from beside the file that includes them.

usage: check_layers.py SOURCE_ROOT
Prints every include that breaks the order and exits 1 when there is one.
"""
import os
import re
import sys

# Lowest first.
FOLDERS = ["base", "platform", "core", "output", "flow", "navigation", "distance", "native",
           "attributes", "map", "entry", "api", "tools"]
# What each folder offers the folders above it; None: every header in it.
INTERFACE = {
    "base": None,
    "platform": {"platform.h", "console.h", "replacement.h"},
    "core": None,
    "output": {"output.h", "ordered_blocks.h"},
    "flow": {"flow.h"},
    "navigation": {"navigation.h"},
    "distance": {"distance.h", "lengths_watched.h"},
    "native": {"native.h", "result_layer.h"},
    "attributes": {"attributes.h", "nesting.h"},
    "map": {"map.h"},
    "entry": {"entry.h"},
    "api": set(),
    "tools": set(),
}
PUBLIC = {"marvot.h": "api", "marvot_navigate.h": "base"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(folder):
    return FOLDERS.index(folder)


def sources(root):
    """Every file of the library and the programs, with its folder."""
    for folder in FOLDERS:
        base = "tools" if folder == "tools" else os.path.join("src", folder)
        for dirpath, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".c")):
                    yield os.path.relpath(os.path.join(dirpath, name), root), folder


def check(root, path, folder, included):
    """What is wrong with one include, or None."""
    if included in PUBLIC:
        owner = PUBLIC[included]
        if rank(owner) > rank(folder):
            return f"{path} ({folder}) includes {included} of {owner}, a folder above it"
        return None
    if "/" not in included:
        beside = os.path.join(root, os.path.dirname(path), included)
        if folder == "tools" and os.path.exists(beside):
            return None
        return f"{path}: includes {included} by bare name, not by its path from src/"
    owner, name = included.split("/", 1)
    if owner not in INTERFACE or not os.path.exists(os.path.join(root, "src", included)):
        return f"{path}: includes {included}, which is not a header of src/"
    if rank(owner) > rank(folder):
        return f"{path} ({folder}) includes {included} of {owner}, a folder above it"
    offered = INTERFACE[owner]
    if owner != folder and offered is not None and name not in offered:
        return f"{path}: includes {included}, internal to {owner}"
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 64
    root = sys.argv[1]
    strays = sorted(set(os.listdir(os.path.join(root, "include"))) - set(PUBLIC))
    broken = [f"include/{name}: include/ holds the public headers alone" for name in strays]
    for folder in os.listdir(os.path.join(root, "src")):
        if os.path.isdir(os.path.join(root, "src", folder)) and folder not in INTERFACE:
            broken.append(f"src/{folder}: a folder without a place in the order: add it to "
                          f"tests/layers/check_layers.py")
    files = list(sources(root))
    for path, folder in files:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            fault = check(root, path, folder, included)
            if fault:
                broken.append(fault)
    for line in broken:
        print(line)
    if not broken:
        print(f"layers: {len(files)} files, every include points down "
              f"({' < '.join(FOLDERS)})")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
