#!/usr/bin/env python3
"""Checks that the includes of the library and its programs point down.

Every header of include/ is either shared (the types every folder may
use, below every folder) or the header of one folder. Folders stand in one
order; a file may include the shared headers, the headers of its own
folder and those of the folders below it, and never a header of a folder
above it, nor another folder's internal headers (those beside its sources).
Shared headers include only shared headers.

usage: check_layers.py SOURCE_ROOT
Prints every include that breaks the order and exits 1 when there is one.
"""
import os
import re
import sys

# Lowest first.
FOLDERS = ["platform", "output", "flow", "navigation", "distance", "native", "attributes",
           "entry", "api", "tools"]
SHARED = {"platform.h", "network.h", "run_state.h", "walk_state.h", "call_status.h", "bits.h",
          "cancel.h", "walks.h", "bits.h", "marvot_navigate.h"}
FOLDER_HEADERS = {"console.h": "platform", "replacement.h": "platform", "output.h": "output", "flow.h": "flow", "navigation.h": "navigation",
                  "distance.h": "distance", "lengths_watched.h": "distance",
                  "native.h": "native", "attributes.h": "attributes", "entry.h": "entry",
                  "marvot.h": "api"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank(folder):
    return FOLDERS.index(folder)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 64
    root = sys.argv[1]
    internal = {}  # an internal header's name -> its folder
    files = []     # (path, folder or None for a shared header)
    for name in sorted(os.listdir(os.path.join(root, "include"))):
        if not name.endswith(".h"):
            continue
        if name not in SHARED and name not in FOLDER_HEADERS:
            print(f"include/{name}: neither shared nor a folder's header: add it to "
                  f"tests/layers/check_layers.py", file=sys.stderr)
            return 1
        files.append((os.path.join("include", name), FOLDER_HEADERS.get(name)))
    for folder in FOLDERS:
        base = "tools" if folder == "tools" else os.path.join("src", folder)
        for dirpath, _, names in os.walk(os.path.join(root, base)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                files.append((path, folder))
                if name.endswith(".h"):
                    internal[name] = folder
    broken = []
    for path, folder in files:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            name = os.path.basename(included)
            if name in SHARED:
                continue
            if folder is None:
                broken.append(f"{path}: the shared header includes {included}")
                continue
            owner = FOLDER_HEADERS.get(name)
            if owner is None:
                owner = internal.get(name)
                if owner is not None and owner != folder:
                    broken.append(f"{path}: includes {included}, internal to {owner}")
                    continue
            if owner is not None and rank(owner) > rank(folder):
                broken.append(f"{path} ({folder}) includes {included} of {owner}, a folder above it")
    for line in broken:
        print(line)
    if not broken:
        print(f"layers: {len(files)} files, every include points down "
              f"({' < '.join(FOLDERS)})")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
