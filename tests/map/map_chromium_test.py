#!/usr/bin/env python3
"""The new_hope map as an HTML page, loaded in headless Chromium.

The page loads without a console message, its DOM holds the inline SVG
with a tooltip title on every reached flowline, and a screenshot shows a
reached flowline's colour where the SVG puts it, over a white page.
Skipped (exit 77) where Chromium or Pillow is missing or cannot run; with
CI=true that is a failure instead. Skipped too where the shared samples
are not beside the source tree.

usage: map_chromium_test.py CLI DATA_DIR NEW_HOPE_GPKG
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from map_points import sample_point

SKIP = 77


def unavailable(why):
    if os.environ.get("CI") == "true":
        print(f"FAIL {why} (CI needs it: scripts/install-map-tools.sh installs it)")
        return 1
    print(f"skip: {why} (scripts/install-map-tools.sh installs it)")
    return SKIP


def chromium(tmp, *args):
    """Runs headless Chromium (as root it needs --no-sandbox), bounded in time."""
    command = [shutil.which("chromium") or shutil.which("chromium-browser"), "--headless",
               "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
               "--hide-scrollbars", f"--user-data-dir={os.path.join(tmp, 'profile')}",
               "--enable-logging=stderr", "--log-level=0", *args]
    return subprocess.run(command, capture_output=True, text=True, timeout=90)


def main():
    cli, _, new_hope = sys.argv[1:4]
    if not os.path.exists(new_hope):
        # The shared samples lie beside the source tree: no install brings them.
        print(f"skip: no {new_hope}")
        return SKIP
    if shutil.which("chromium") is None and shutil.which("chromium-browser") is None:
        return unavailable("no chromium")
    try:
        from PIL import Image
    except ImportError:
        return unavailable("no Pillow to read the screenshot")
    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "new_hope.html")
        r = subprocess.run([cli, "map", "--table", new_hope, "--reach", "8897784", "--direction", "up",
                            "--lengths", "source", "--out", page], capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            print(f"FAIL the map is not drawn: {r.stderr}")
            return 1
        html = open(page, encoding="utf-8").read()
        svg = html[html.index("<svg"):html.index("</svg>") + len("</svg>")]
        root = ET.fromstring(svg)
        width, height = int(root.get("width")), int(root.get("height"))
        count = int(re.search(r": (\d+) reaches", root.find("{http://www.w3.org/2000/svg}title").text).group(1))

        try:
            loaded = chromium(tmp, "--dump-dom", "file://" + page)
        except subprocess.TimeoutExpired:
            return unavailable("chromium did not finish loading the page in 90 s")
        if loaded.returncode != 0 and "<svg" not in loaded.stdout:
            return unavailable(f"chromium cannot run here: {loaded.stderr.strip()[-300:]}")
        console = [line for line in loaded.stderr.splitlines() if ":CONSOLE" in line]
        check(loaded.returncode == 0 and not console, f"the page loads without console messages {console}")
        titles = re.findall(r"<title>reach \d+: [^<]* km from the start</title>", loaded.stdout)
        check(len(titles) == count == 746, f"the loaded page has a tooltip on each of the {count} reaches")

        shot = os.path.join(tmp, "shot.png")
        taken = chromium(tmp, f"--window-size={width},{height}", f"--screenshot={shot}", "file://" + page)
        check(taken.returncode == 0 and os.path.exists(shot), "chromium takes a screenshot")
        if os.path.exists(shot):
            image = Image.open(shot).convert("RGB")
            check(image.size == (width, height), f"the screenshot is the map's size {image.size}")
            x, y, want, reach = sample_point(root)
            pixel = image.getpixel((int(x), int(y)))
            check(max(abs(a - b) for a, b in zip(pixel, want)) <= 40,
                  f"reach {reach} shows its colour {want} at ({x}, {y}): {pixel}")
            check(image.getpixel((5, 5)) == (255, 255, 255), "the page around the map is white")
    print(f"{len(failures)} failed" if failures else "every check held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
