"""Result frames with flowlines: a GeoDataFrame in the source's CRS, rows in
their order, the rows without a flowline left out and counted."""
import sys

import pytest

import marvot

# 13 -> 11 -> 10 <- 12, 10 the outlet.
TABLE = "from_id,to_id,branch_level,flow_code\r\n11,10,0,709\r\n12,10,0,709\r\n13,11,0,709\r\n"


@pytest.fixture
def flowlines(tmp_path):
    """A GeoPackage of the network's flowlines in UTM 17N, 12 left out."""
    geopandas = pytest.importorskip("geopandas")
    from shapely.geometry import LineString
    frame = geopandas.GeoDataFrame(
        {"COMID": [13, 11, 10, 99]},
        geometry=[LineString([(700000, 3950000), (701000, 3951000)]),
                  LineString([(701000, 3951000), (701500, 3951500)]),
                  LineString([(701500, 3951500), (702500, 3952500)]),
                  LineString([(0, 0), (1, 1)])],
        crs="EPSG:32617")
    path = tmp_path / "flowlines.gpkg"
    frame.to_file(path, driver="GPKG")
    return path


@pytest.fixture
def net():
    with marvot.open_text(TABLE) as network:
        yield network


def test_batch_frame_takes_each_reachs_flowline(net, flowlines):
    frame = net.batch_frame([13, 11], "N01", geometry=flowlines)
    assert type(frame).__name__ == "GeoDataFrame"
    assert frame.crs.to_epsg() == 32617
    assert frame[["start_id", "com_id"]].values.tolist() == [[13, 13], [13, 11], [13, 10],
                                                             [11, 11], [11, 10]]
    assert [list(g.coords)[0] for g in frame.geometry] == [
        (700000, 3950000), (701000, 3951000), (701500, 3951500),
        (701000, 3951000), (701500, 3951500)]
    assert str(frame["com_id"].dtype) == "int64"


def test_rows_without_a_flowline_are_left_out_and_counted(net, flowlines):
    with pytest.warns(UserWarning, match=r"1 rows have no flowline .*\(the first, reach 12\)"):
        frame = net.batch_frame([12], "N01", geometry=flowlines)
    assert frame["com_id"].tolist() == [10]


def test_nearest_frame_takes_the_targets_flowline(net, flowlines):
    frame = net.nearest_frame([13], [10], geometry=flowlines)
    assert frame[["start_id", "target_id", "distance"]].values.tolist() == [[13, 10, 2.0]]
    assert list(frame.geometry.iloc[0].coords)[0] == (701500, 3951500)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"geometry": "missing.gpkg"}, FileNotFoundError, "no such file"),
    ({"geometry_id": "name"}, ValueError, r"has no id field \(name\); its first layer holds COMID"),
    ({"geometry": True}, TypeError, "the path of a geometry source"),
])
def test_bad_sources_are_named(net, flowlines, kwargs, error, text):
    given = {"geometry": flowlines, **kwargs}
    with pytest.raises(error, match=text):
        net.batch_frame([13], "N01", **given)


def test_without_geopandas_the_error_says_what_to_install(net, monkeypatch):
    monkeypatch.setitem(sys.modules, "geopandas", None)
    with pytest.raises(ImportError, match="python3-geopandas"):
        net.batch_frame([13], "N01", geometry="flowlines.gpkg")
