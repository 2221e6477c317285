"""Where a map puts a reached flowline's colour, for the tests that look at
the picture drawn from it (the PNG, the page in Chromium)."""
import math
import re

SVG = "{http://www.w3.org/2000/svg}"


def polylines(d):
    """The parts of a path's data, each a list of (x, y)."""
    return [[tuple(map(float, p)) for p in re.findall(r"(-?[\d.]+) (-?[\d.]+)", part)]
            for part in d.split("M")[1:]]


def segment_distance(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = 0 if dx == dy == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def sample_point(root, clearance=8):
    """(x, y, (r, g, b), reach id): the middle point of the last-drawn
    reached flowline that nothing drawn after it (a later flowline, the
    start's circle) comes within `clearance` pixels of."""
    paths = root.find(f".//{SVG}g[@id='reached']").findall(f"{SVG}path")
    start = root.find(f".//{SVG}circle[@id='start']")
    centre = (float(start.get("cx")), float(start.get("cy"))) if start is not None else None
    for k in range(len(paths) - 1, -1, -1):
        points = [p for part in polylines(paths[k].get("d")) for p in part]
        x, y = points[len(points) // 2]
        if centre is not None and math.hypot(x - centre[0], y - centre[1]) < clearance + 6:
            continue
        later = [part for p in paths[k + 1:] for part in polylines(p.get("d"))]
        if any(segment_distance((x, y), a, b) < clearance
               for part in later for a, b in zip(part, part[1:] or part)):
            continue
        colour = paths[k].get("stroke")
        return x, y, tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)), paths[k].get("data-id")
    raise AssertionError("no reached flowline stands clear of the others")
