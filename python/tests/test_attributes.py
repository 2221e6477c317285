"""net.attributes: the rows the attributes command writes, as a DataFrame or
as numpy arrays; the tables' errors; an interrupt from another thread."""
import math
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import marvot
from conftest import HEADER, binary_tree

# A braid (5 -> 4, 5 -> 3 -> 2, 4 -> 2), a tributary, a loop (9 -> 8 -> 7 -> 9)
# draining to the outlet 1, and a second outlet 20.
BRAIDED = HEADER + "".join(f"{line}\r\n" for line in [
    "5,4,0,709", "5,3,1,709", "4,2,0,709", "3,2,0,709", "2,1,0,709", "6,2,0,709",
    "9,8,0,709", "8,7,0,709", "7,9,0,709", "7,1,0,709", "21,20,0,709"])
REACHES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 20, 21]
INTEGERS = ["reach_id", "hydroseq", "terminal_id", "levelpath_id", "stream_order",
            "stream_calc", "upstream_count"]
NUMBERS = ["pathlength", "arbolate_sum", "total_area", "divergence_routed_area"]


@pytest.fixture
def braided(tmp_path):
    (tmp_path / "dflow.txt").write_text(BRAIDED, newline="")
    (tmp_path / "lengths.csv").write_text(
        "reach_id,length\n" + "".join(f"{r},{0.1 * r + 0.05}\n" for r in REACHES))
    (tmp_path / "areas.csv").write_text(
        "reach_id,area\n" + "".join(f"{r},{r / 3}\n" for r in REACHES))
    return tmp_path


def command_rows(folder, *options):
    cli = os.environ.get("MARVOT_CLI")
    if not cli:
        pytest.skip("MARVOT_CLI names no marvot-navigate")
    out = subprocess.run([cli, "attributes", "--table", str(folder / "dflow.txt"), *options],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    header = out[0].split(",")
    assert header == [name for name, _ in marvot._network.ATTRIBUTE_COLUMNS]
    return header, [line.split(",") for line in out[1:]]


@pytest.mark.parametrize("with_lengths, with_areas",
                         [(False, False), (True, False), (False, True), (True, True)])
def test_the_frame_holds_the_commands_rows(braided, with_lengths, with_areas):
    options, kwargs = [], {}
    if with_lengths:
        options += ["--lengths", str(braided / "lengths.csv")]
        kwargs["lengths"] = braided / "lengths.csv"
    if with_areas:
        options += ["--areas", str(braided / "areas.csv")]
        kwargs["areas"] = str(braided / "areas.csv")
    header, rows = command_rows(braided, *options)
    with marvot.open(braided / "dflow.txt", threads=2) as net:
        frame = net.attributes(**kwargs)
    assert list(frame.columns) == header
    assert len(frame) == len(rows) == len(REACHES)
    for name in INTEGERS:
        assert frame[name].dtype == np.int64
    for name in NUMBERS:
        assert frame[name].dtype == np.float64
    for row, (_, got) in zip(rows, frame.iterrows()):
        for name, field in zip(header, row):
            if name in INTEGERS:
                assert int(got[name]) == int(field), name
            elif field == "":  # an area without areas
                assert math.isnan(got[name]), name
            else:  # the shortest form reads back as the same double
                assert got[name] == float(field), name


def test_lengths_at_open_serve_when_none_are_given(braided):
    with marvot.open(braided / "dflow.txt", lengths=braided / "lengths.csv") as net:
        own = net.attributes(as_frame=False)
        given = net.attributes(lengths=braided / "lengths.csv", as_frame=False)
    with marvot.open(braided / "dflow.txt") as net:
        counted = net.attributes(as_frame=False)
    assert own["arbolate_sum"].tolist() == given["arbolate_sum"].tolist()
    # Without lengths the sums count reaches.
    assert counted["arbolate_sum"].tolist() == counted["upstream_count"].astype(float).tolist()
    assert own["arbolate_sum"].tolist() != counted["arbolate_sum"].tolist()


def test_without_pandas_a_dict_of_arrays(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    with marvot.open_text(BRAIDED) as net:
        columns = net.attributes()
        with pytest.raises(ImportError):
            net.attributes(as_frame=True)
        with pytest.raises(TypeError, match="as_frame"):
            net.attributes(as_frame="yes")
    assert list(columns) == INTEGERS[:4] + NUMBERS + INTEGERS[4:]
    assert columns["reach_id"].tolist() == REACHES
    # The braid's reaches count once each below it; the loop is one reach.
    count = dict(zip(columns["reach_id"].tolist(), columns["upstream_count"].tolist()))
    assert (count[2], count[1], count[7], count[20]) == (5, 9, 3, 2)
    assert np.isnan(columns["total_area"]).all()


def test_a_tables_error_names_its_line(braided):
    (braided / "bad.csv").write_text("reach_id,area\n1,1\n2,-3\n")
    with marvot.open(braided / "dflow.txt") as net:
        with pytest.raises(marvot.AreasError) as raised:
            net.attributes(areas=braided / "bad.csv")
        assert raised.value.status == 19
        assert raised.value.text == "line 3: reach 2 has a negative area, -3"
        with pytest.raises(marvot.LengthsError, match="expected the header reach_id,length"):
            net.attributes(lengths=braided / "areas.csv")
        with pytest.raises(marvot.LengthsError, match="cannot open the lengths table"):
            net.attributes(lengths=braided / "none.csv")
        with pytest.raises(marvot.AreasError, match="cannot open the areas table"):
            net.attributes(areas=braided / "none.csv")
        assert len(net.attributes(areas=braided / "areas.csv", as_frame=False)["reach_id"]) == 11


def test_interrupt_stops_another_threads_attributes():
    net = marvot.open_text(binary_tree(1 << 18))
    with net:
        raised = []

        def attributes():
            try:
                for _ in range(50):
                    net.attributes(as_frame=False)
            except marvot.CancelledError as error:
                raised.append(error)

        thread = threading.Thread(target=attributes)
        thread.start()
        while thread.is_alive():  # until the call has seen one
            net.interrupt()
            thread.join(0.01)
        assert len(raised) == 1
        # A call after the interrupt runs as usual.
        assert net.attributes(as_frame=False)["upstream_count"].max() == (1 << 18)
