"""Networks from native sources, arrays and frames: each the network of the
same links read from a flow table, and what cannot be read, named."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import marvot
from conftest import SOURCE

SAMPLES = SOURCE.parent / "shared" / "data" / "native"
needs_samples = pytest.mark.skipif(not SAMPLES.is_dir(), reason="no shared samples on this machine")

# (sample, source under the samples folder): a GeoPackage, a File
# Geodatabase of 14-digit ids, a distribution folder of dBASE tables.
SOURCES = [("new_hope", "nhdplusv2_newhope_gpkg/new_hope.gpkg"),
           ("rondout", "nhdplushr_rondout_0202_gdb/NHDPlus_HR_1.gdb"),
           ("tylerforks", "nhdplusv2_tylerforks_dbf/NHDPlus")]


def imported(source, out):
    """The folder of the tables that the program's import writes of `source`."""
    cli = os.environ.get("MARVOT_CLI")
    if not cli:
        pytest.skip("MARVOT_CLI names no marvot-navigate to import with")
    subprocess.run([cli, "import", str(source), "--out", str(out)], check=True,
                   capture_output=True)
    return out


def outlets(net_text):
    """The reaches that no followed link leaves for a real reach."""
    rows = [line.split(",") for line in net_text.splitlines()[1:] if line]
    links = [(int(a), int(b), int(code)) for a, b, _, code in rows]
    leaving = {a for a, b, code in links if code in (709, 714) and a and b}
    reaches = {r for a, b, _ in links for r in (a, b) if r}
    return sorted(reaches - leaving)


@needs_samples
@pytest.mark.parametrize("name,path", SOURCES, ids=[name for name, _ in SOURCES])
def test_a_source_opens_as_its_imported_tables(name, path, tmp_path):
    source = SAMPLES / path
    tables = imported(source, tmp_path / "imported")
    dflow = (tables / "dflow.txt").read_text()
    starts = outlets(dflow)
    with marvot.open(source, lengths="source", missing_length="zero") as own, \
            marvot.open(tables / "dflow.txt", lengths=tables / "lengths.txt",
                        missing_length="zero") as table:
        assert (own.links, own.reaches, own.id_width) == (table.links, table.reaches, 64)
        for walks in ("N03", "N01N02N03N04"):
            a, b = own.batch(starts, walks), table.batch(starts, walks)
            assert np.array_equal(a[0], b[0]) and np.array_equal(a[1], b[1])
        assert own.length_warnings == table.length_warnings
        for outlet in starts:
            ids_a, d_a = own.distances(outlet, "up")
            ids_b, d_b = table.distances(outlet, "up")
            assert ids_a.tolist() == ids_b.tolist()
            assert d_a.tobytes() == d_b.tobytes()  # bit for bit


RIVERS = "HYRIV_ID,NEXT_DOWN,LENGTH_KM\n10,0,1.5\n11,10,0.5\n12,10,2\n13,11,1\n"


def test_a_table_of_another_layout_reads_by_its_fields(tmp_path):
    rivers = tmp_path / "rivers.csv"
    rivers.write_text(RIVERS)
    cases = [
        ({"layout": "hydrorivers", "lengths": "source"}, [0.0, 1.5, 1.5, 2.0]),
        ({"fields": {"id": "HYRIV_ID", "to": "NEXT_DOWN", "length": "LENGTH_KM"},
          "lengths": "source"}, [0.0, 1.5, 1.5, 2.0]),
        ({"fields": {"id": "HYRIV_ID", "to": "NEXT_DOWN", "length": "LENGTH_KM"},
          "length_unit": "m", "lengths": "source"}, [0.0, 0.0015, 0.0015, 0.002]),
        ({"layout": "hydrorivers"}, [0.0, 1.0, 1.0, 2.0]),
    ]
    for keywords, distances in cases:
        with marvot.open(rivers, **keywords) as net:
            ids, d = net.distances(10, "up")
            assert ids.tolist() == [10, 11, 12, 13], keywords
            assert d.tolist() == distances, keywords
    # Without them a .csv is a flow table, read as before: rows of three
    # fields are no links.
    with pytest.raises(marvot.TableError, match="holds no record"):
        marvot.open(rivers)


def test_what_cannot_be_read_is_named(tmp_path):
    (tmp_path / "text.gpkg").write_text("not a GeoPackage\n")
    (tmp_path / "plain.csv").write_text("name,size\na,1\n")
    with pytest.raises(FileNotFoundError):
        marvot.open(tmp_path / "none.gpkg")
    with pytest.raises(marvot.SourceError, match="cannot be opened as a network source") as caught:
        marvot.open(tmp_path / "text.gpkg")
    assert caught.value.status == 18 and caught.value.path == os.fspath(tmp_path / "text.gpkg")
    with pytest.raises(marvot.SourceError, match=r"has the fields id and down"):
        marvot.open(tmp_path / "plain.csv", fields={"id": "id", "to": "down"})
    with pytest.raises(ValueError, match="the layout is one of auto, nhdplusv2"):
        marvot.open(tmp_path / "plain.csv", layout="shp")
    with pytest.raises(ValueError, match="length_field and area_field need id_field"):
        marvot.open(tmp_path / "plain.csv", fields={"from": "a", "to": "b", "length": "c"})
    with pytest.raises(ValueError, match="the keys are id, from, to"):
        marvot.open(tmp_path / "plain.csv", fields={"next": "b"})
    with pytest.raises(TypeError, match=r"fields\['to'\]=5: a field name is a str"):
        marvot.open(tmp_path / "plain.csv", fields={"id": "a", "to": 5})
    with pytest.raises(ValueError, match="length_unit='mi'"):
        marvot.open(tmp_path / "plain.csv", fields={"id": "a", "to": "b"}, length_unit="mi")
    # The lengths of a source, asked of a flow table.
    table = tmp_path / "dflow.txt"
    table.write_text("h\n1,2,0,709\n")
    with pytest.raises(marvot.LengthsError, match="the network's source holds no lengths"):
        marvot.open(table, lengths="source")


def test_arrays_give_the_network_of_the_same_rows(tmp_path):
    froms = [0, 5, 5, 6, 7, -3, 10000700031282]
    tos = [5, 6, 7, 8, 8, 8, 5]
    levels = [0, 0, 1, 0, 0, 2, 0]
    codes = [714, 709, 709, 709, 709, 710, 709]
    text = "from_id,to_id,branch_level,flow_code\n" + "".join(
        f"{a},{b},{lv},{c}\n" for a, b, lv, c in zip(froms, tos, levels, codes))
    starts = [5, 6, 7, 8, -3, 10000700031282, 99]
    given = [(froms, tos, levels, codes),
             (np.array(froms, dtype=np.int64), np.array(tos, dtype=np.int32),
              np.array(levels, dtype=np.int16), np.array(codes, dtype=np.uint16))]
    for arrays in given:
        with marvot.from_arrays(*arrays) as a, marvot.open_text(text) as b:
            for walks in ("N01", "N02", "N03", "N04"):
                assert np.array_equal(a.batch(starts, walks)[0], b.batch(starts, walks)[0])
    with marvot.from_arrays([5, 5, 6], [6, 7, 8]) as plain, \
            marvot.open_text("h\n5,6,0,709\n5,7,0,709\n6,8,0,709\n") as table:
        assert plain.navigate(5, "N04").tolist() == table.navigate(5, "N04").tolist()
        assert len(plain.navigate(5, "N04")) == 4


@pytest.mark.parametrize("call,error,message", [
    (lambda: marvot.from_arrays([], []), marvot.TableError, "holds no record"),
    (lambda: marvot.from_arrays([1.0], [2]), TypeError, "from_ids"),
    (lambda: marvot.from_arrays([1, 2], [2]), ValueError, "one to-id for each from-id"),
    (lambda: marvot.from_arrays([1], [2], levels=[2 ** 31]), OverflowError, r"levels\[0\]"),
    (lambda: marvot.from_arrays([1], [2], codes=[709.0]), TypeError, "codes"),
    (lambda: marvot.from_arrays([1], [2], levels=[0, 0]), ValueError, "levels: one per link"),
    (lambda: marvot.from_arrays([2 ** 31], [2], ids=32), OverflowError, "32-bit"),
], ids=["empty", "float_id", "unequal", "level_overflow", "float_code", "level_count",
        "wide_id_at_32"])
def test_bad_arrays_are_named(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_frame_gives_the_network_of_its_rows():
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame({"from_id": [11, 12, 15, 16, 17], "to_id": [12, 13, 13, 15, 12],
                              "branch_level": [0, 0, 1, 0, 2], "flow_code": [709] * 5})
    text = "h\n" + "".join(f"{a},{b},{lv},{c}\n" for a, b, lv, c in frame.itertuples(index=False))
    with marvot.from_frame(frame) as a, marvot.open_text(text) as b:
        for walks in ("N01", "N02", "N03", "N04"):
            assert np.array_equal(a.batch([11, 13, 15], walks)[0], b.batch([11, 13, 15], walks)[0])
    reaches = pandas.DataFrame({"HYRIV_ID": [10, 11, 12], "NEXT_DOWN": [0, 10, 10]})
    with marvot.from_frame(reaches, "HYRIV_ID", "NEXT_DOWN") as net:
        assert net.upstream(10, tributaries=True).tolist() == [10, 11, 12]
    with pytest.raises(KeyError, match="to_column='down'"):
        marvot.from_frame(reaches, "HYRIV_ID", "down")
    with pytest.raises(TypeError, match="from_ids"):  # a missing value makes floats
        marvot.from_frame(pandas.DataFrame({"from_id": [1, None], "to_id": [2, 3]}))
    with pytest.raises(TypeError, match="a pandas or geopandas DataFrame"):
        marvot.from_frame([[1, 2]])


def test_a_geopandas_frame_is_read_without_its_geometry():
    geopandas = pytest.importorskip("geopandas")
    shapely = pytest.importorskip("shapely.geometry")
    frame = geopandas.GeoDataFrame(
        {"comid": [1, 2], "tocomid": [2, 0]},
        geometry=[shapely.LineString([(0, 0), (1, 1)]), shapely.LineString([(1, 1), (2, 1)])])
    with marvot.from_frame(frame, "comid", "tocomid") as net:
        assert net.downstream(1).tolist() == [1, 2]


def test_names_tell_sources_from_tables(tmp_path):
    (tmp_path / "n.gdb").mkdir()
    for path, expected in [("a.gpkg", True), ("a.SHP", True), (tmp_path / "n.gdb", True),
                           ("dflow.txt", False), ("t.csv", False)]:
        assert marvot._sources.is_source(path) is expected, path
