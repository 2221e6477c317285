#!/usr/bin/env python3
"""The map command end to end.

The tiny fixture's SVG is compared whole with its golden file
(MARVOT_REGENERATE_MAPS=1 rewrites it); new_hope's maps are parsed as XML
and held to the distance command on the imported tables; the PNG is
decoded; bad input gives its exit status and message and writes nothing.

usage: map_cli_test.py CLI DATA_DIR NEW_HOPE_GPKG WITH_PNG(0|1)
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from map_points import sample_point

SVG = "{http://www.w3.org/2000/svg}"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True, text=True, timeout=120)


def reached_paths(svg_path):
    """The reached flowlines of a map: (attributes, title text), in drawing order."""
    root = ET.parse(svg_path).getroot()  # raises on anything that is not XML
    group = root.find(f".//{SVG}g[@id='reached']")
    return root, [(p.attrib, p.find(f"{SVG}title").text) for p in group.findall(f"{SVG}path")]


def title_count(root):
    return int(re.search(r": (\d+) reach", root.find(f"{SVG}title").text).group(1))


def golden(cli, data, tmp):
    out = os.path.join(tmp, "tiny.svg")
    r = run(cli, "map", "--table", os.path.join(data, "two_headwaters.geojson"), "--reach", "14",
            "--direction", "up", "--lengths", "source", "--out", out)
    check(r.returncode == 0, f"tiny map drawn ({r.returncode}: {r.stderr.strip()})")
    expected_path = os.path.join(data, "two_headwaters_up.svg")
    got = open(out, "rb").read()
    if os.environ.get("MARVOT_REGENERATE_MAPS"):
        open(expected_path, "wb").write(got)
    check(got == open(expected_path, "rb").read(), "tiny map equals two_headwaters_up.svg byte for byte")
    root, paths = reached_paths(out)
    check([a["data-id"] for a, _ in paths] == ["11", "12", "13", "14"],
          "tiny: farthest drawn first, ties in the layer's order")
    check([a["data-distance"] for a, _ in paths] == ["1.5", "1.5", "0.5", "0"],
          "tiny: each reach at the length of the reaches below it")


def distances_agree(cli, data, new_hope, tmp):
    imported = os.path.join(tmp, "imported")
    r = run(cli, "import", new_hope, "--out", imported)
    check(r.returncode == 0, "new_hope imported")
    r = run(cli, "distance", "--table", os.path.join(imported, "dflow.txt"), "--lengths",
            os.path.join(imported, "lengths.txt"), "--reach", "8893700", "--direction", "up")
    expected = {line.split(",")[1]: line.split(",")[2] for line in r.stdout.splitlines()[1:]}
    out = os.path.join(tmp, "up.svg")
    r = run(cli, "map", "--table", new_hope, "--reach", "8893700", "--direction", "up",
            "--lengths", "source", "--out", out)
    check(r.returncode == 0, "new_hope distance map drawn")
    readme = os.path.join(data, "..", "..", "..", "docs", "map", "new_hope_up.svg")
    if os.environ.get("MARVOT_REGENERATE_MAPS"):
        open(readme, "wb").write(open(out, "rb").read())
    check(open(out, "rb").read() == open(readme, "rb").read(),
          "docs/map/new_hope_up.svg, the README's map, is what the program draws")
    root, paths = reached_paths(out)
    got = {a["data-id"]: a["data-distance"] for a, _ in paths}
    check(got == expected, f"map distances equal distance --lengths lengths.txt ({len(got)} reaches)")
    check(title_count(root) == len(expected), "the title counts the reaches found")
    check(all(t == f"reach {a['data-id']}: {a['data-distance']} km from the start" for a, t in paths),
          "every reached flowline has a tooltip with its id and distance")
    network = root.find(f".//{SVG}g[@id='network']").findall(f"{SVG}path")
    check(len(network) > 0 and all(p.get("data-id") is None for p in network),
          "the flowlines around the result are drawn apart, in grey")
    check(root.find(f".//{SVG}circle[@id='start']") is not None, "the start is marked")
    check(root.find(f".//{SVG}g[@id='scale-bar']/{SVG}text").text.endswith(" km"), "the scale bar is in km")

    # The imported flow table with the source's flowlines draws the map the
    # source draws (distances in reaches, so that both name one unit).
    common = ["--reach", "8893700", "--direction", "up", "--max", "12"]
    r = run(cli, "map", "--table", os.path.join(imported, "dflow.txt"), "--geometry", new_hope, *common,
            "--out", os.path.join(tmp, "up_table.svg"))
    r2 = run(cli, "map", "--table", new_hope, *common, "--out", os.path.join(tmp, "up_source.svg"))
    same = open(os.path.join(tmp, "up_table.svg"), "rb").read() == open(os.path.join(tmp, "up_source.svg"), "rb").read()
    check(r.returncode == 0 and r2.returncode == 0 and same,
          "a flow table with --geometry draws the map its source draws")


def walks(cli, new_hope, tmp):
    out = os.path.join(tmp, "n03.svg")
    r = run(cli, "map", "--table", new_hope, "--reach", "8897784", "--walk", "N03", "--out", out)
    root, paths = reached_paths(out)
    check(r.returncode == 0 and len(paths) == 746 and title_count(root) == 746,
          "N03 from the outlet reaches and draws every one of the 746 flowlines")
    out = os.path.join(tmp, "n01n02.svg")
    r = run(cli, "map", "--table", new_hope, "--reach", "8893700", "--walk", "N01,N02", "--lengths", "source",
            "--out", out)
    root, paths = reached_paths(out)
    colours = {}
    for a, _ in paths:
        colours.setdefault(a["data-walk"], set()).add(a["stroke"])
    check(r.returncode == 0 and sorted(colours) == ["N01", "N02"] and
          all(len(c) == 1 for c in colours.values()) and colours["N01"] != colours["N02"],
          "each walk has one colour of its own")
    check(root.find(f"{SVG}title").text.startswith("N01 + N02 from reach 8893700: "), "the title names the walks")
    # Each tooltip gives the reach's distance the way its walk goes.
    for walk, direction in (("N01", "down"), ("N02", "up")):
        r = run(cli, "distance", "--table", os.path.join(tmp, "imported", "dflow.txt"), "--lengths",
                os.path.join(tmp, "imported", "lengths.txt"), "--reach", "8893700", "--direction", direction)
        expected = {line.split(",")[1]: line.split(",")[2] for line in r.stdout.splitlines()[1:]}
        mine = [(a, t) for a, t in paths if a["data-walk"] == walk]
        check(len(mine) > 1 and all(a["data-distance"] == expected[a["data-id"]] and
                                    t.endswith(f", {a['data-distance']} km from the start") for a, t in mine),
              f"{walk}'s tooltips give each reach's distance {direction} from the start")


def orders_beside(cli, new_hope, tmp):
    """NHDPlus HR keeps its stream orders in the value-added attributes, not
    on the flowlines: the widths come from there, by id."""
    gdb = os.path.join(os.path.dirname(os.path.dirname(new_hope)), "nhdplushr_rondout_0202_gdb", "NHDPlus_HR_1.gdb")
    out = os.path.join(tmp, "hr.svg")
    r = run(cli, "map", "--table", gdb, "--reach", "10000700040004", "--walk", "N01", "--out", out)
    root, paths = reached_paths(out)
    check(r.returncode == 0 and "orders from NHDPlusFlowlineVAA.StreamOrde" in root.findall(f"{SVG}text")[1].text,
          "NHDPlus HR: the orders come from NHDPlusFlowlineVAA")
    widths = {a["data-id"]: float(a["stroke-width"]) for a, _ in paths}
    try:
        from osgeo import ogr
    except ImportError:
        check(len(set(widths.values())) > 1, "NHDPlus HR: the widths differ with the order")
        return
    source = ogr.Open(gdb)  # held while its layer is read: GDAL frees the layer with it
    order = {str(int(f.GetField("NHDPlusID"))): f.GetField("StreamOrde")
             for f in source.GetLayerByName("NHDPlusFlowlineVAA")}
    check(all(abs(w - (1.5 + 0.7 * (min(order[i], 10) - 1))) < 0.006 for i, w in widths.items()) and
          len(set(widths.values())) > 1, "NHDPlus HR: each reached flowline as wide as its own order")


def png(cli, new_hope, tmp, with_png):
    out = os.path.join(tmp, "up.png")
    args = ["map", "--table", new_hope, "--reach", "8893700", "--direction", "up", "--lengths", "source"]
    r = run(cli, *args, "--out", out)
    if not with_png:
        check(r.returncode == 2 and "built without librsvg" in r.stderr and not os.path.exists(out),
              "a build without librsvg says so for PNG")
        return
    check(r.returncode == 0, f"PNG drawn ({r.stderr.strip()})")
    try:
        from PIL import Image
    except ImportError:
        if os.environ.get("CI") == "true":
            check(False, "Pillow is needed to decode the PNG (scripts/install-map-tools.sh)")
        else:
            print("skip PNG decoding: no Pillow (scripts/install-map-tools.sh installs it)")
        return
    run(cli, *args, "--out", os.path.join(tmp, "up.svg"))
    root, paths = reached_paths(os.path.join(tmp, "up.svg"))
    image = Image.open(out).convert("RGB")
    check(image.size == (int(root.get("width")), int(root.get("height"))), f"the PNG decodes at the SVG's size {image.size}")
    x, y, want, reach = sample_point(root)
    pixel = image.getpixel((int(x), int(y)))
    check(max(abs(a - b) for a, b in zip(pixel, want)) <= 40,
          f"the PNG shows reach {reach}'s colour {want} where the SVG puts it ({x}, {y}): {pixel}")


def bad_input(cli, data, new_hope, tmp):
    tiny = os.path.join(data, "two_headwaters.geojson")
    out = os.path.join(tmp, "bad.svg")
    with open(out, "w") as f:
        f.write("old")
    link = os.path.join(tmp, "link.svg")
    os.symlink(os.path.abspath(tiny), link)
    plain = os.path.join(tmp, "plain.csv")
    with open(plain, "w") as f:
        f.write("COMID,name\n14,x\n")
    cut = os.path.join(tmp, "cut.gpkg")  # a GeoPackage cut short
    with open(new_hope, "rb") as f, open(cut, "wb") as g:
        g.write(f.read(200000))
    empty = os.path.join(tmp, "empty.shp")
    open(empty, "wb").close()
    rows = [
        ("a corrupt GeoPackage", ["--table", new_hope, "--geometry", cut, "--reach", "8893700", "--walk", "N03"], 2,
         "cannot open " + cut),
        ("a 0-byte .shp", ["--table", tiny, "--geometry", empty, "--reach", "14", "--walk", "N03"], 2,
         "cannot open " + empty),
        ("a missing source", ["--table", os.path.join(tmp, "none.gpkg"), "--reach", "1", "--walk", "N01"], 2, "none.gpkg"),
        ("no walk asked", ["--table", tiny, "--reach", "14"], 64, "give --walk CODES or --direction up|down"),
        ("both kinds asked", ["--table", tiny, "--reach", "14", "--walk", "N03", "--direction", "up"], 64,
         "give --walk CODES or --direction up|down"),
        ("an unknown walk", ["--table", tiny, "--reach", "14", "--walk", "N05"], 64, "--walk expects walk codes"),
        ("--max with a walk", ["--table", tiny, "--reach", "14", "--walk", "N03", "--max", "2"], 64,
         "--max goes with --direction"),
        ("--missing-length without lengths", ["--table", tiny, "--reach", "14", "--walk", "N03",
                                              "--missing-length", "zero"], 64, "--missing-length goes with --lengths"),
        ("lengths of a flow table", ["--table", os.path.join(tmp, "d.txt"), "--geometry", tiny, "--reach", "14",
                                     "--direction", "up", "--lengths", "source"], 64, "no lengths of its own"),
        ("no flowlines in the geometry", ["--table", tiny, "--geometry", plain, "--reach", "14", "--walk", "N03"], 2,
         "holds no layer of flowlines with a reach id"),
        ("no reach found has a flowline", ["--table", tiny, "--geometry", new_hope, "--reach", "14", "--walk", "N03"], 2,
         "no reach of the 4 reaches found has a flowline"),
    ]
    for name, args, status, message in rows:
        r = run(cli, "map", *args, "--out", out)
        check(r.returncode == status and message in r.stderr and open(out).read() == "old",
              f"{name}: exit {r.returncode}, {r.stderr.strip()!r}, the old map kept")
    r = run(cli, "map", "--table", tiny, "--reach", "14", "--walk", "N03", "--out", os.path.join(tmp, "m.jpg"))
    check(r.returncode == 64 and "--out names a .svg, .png or .html file" in r.stderr, "an unknown picture kind")
    r = run(cli, "map", "--table", tiny, "--reach", "14", "--walk", "N03", "--out", link)
    check(r.returncode == 2 and "names the network source" in r.stderr and open(tiny).read().startswith("{"),
          f"--out naming the source through a link is refused ({r.stderr.strip()!r})")


def main():
    cli, data, new_hope, with_png = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as tmp:
        golden(cli, data, tmp)
        if not os.path.exists(new_hope):
            # The shared samples lie beside the source tree, not in it.
            print(f"skip: the checks on new_hope: no {new_hope}")
        else:
            distances_agree(cli, data, new_hope, tmp)
            walks(cli, new_hope, tmp)
            orders_beside(cli, new_hope, tmp)
            png(cli, new_hope, tmp, with_png in ("1", "ON", "TRUE", "true"))
            bad_input(cli, data, new_hope, tmp)
    print(f"{len(failures)} failed" if failures else "every check held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
