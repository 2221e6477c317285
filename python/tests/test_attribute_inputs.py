"""net.attributes with weight, names and accumulate: values keyed by reach id
(a dict, a pandas Series, a pair of sequences, a DataFrame of columns) give
the rows that the attributes command writes from the same values as
tables; values at fault raise."""
import csv
import math
import os
import subprocess

import numpy as np
import pandas
import pytest

import marvot
from test_attributes import BRAIDED, REACHES

# Weights that choose against the arbolate sum at the braid's rejoin (2)
# and the loop (7), names that carry the outlet's level path up the
# tributary 6, and two columns with values missing; 99 is no reach.
WEIGHTS = {3: 10.0, 4: 1.0, 6: 0.5, 8: 2.0, 9: None, 99: 4.0}
NAMES = {1: "Oak, Run", 2: 'the "Oak"', 6: 'the "Oak"', 4: "Elm", 3: "", 99: "Ash"}
GNIS = {1: 1560660, 2: 1570038, 6: 1570038, 4: 7, 99: 8}
RAIN = {1: 1.0, 2: 2.5, 5: None, 6: 4.0, 9: 1.5, 21: -1.0, 99: 3.0}
PEOPLE = {3: 10.0, 20: 0.25}


@pytest.fixture
def braided(tmp_path):
    (tmp_path / "dflow.txt").write_text(BRAIDED, newline="")
    (tmp_path / "lengths.csv").write_text(
        "reach_id,length\n" + "".join(f"{r},{0.1 * r + 0.05}\n" for r in REACHES))
    return tmp_path


def write_table(path, header, columns):
    ids = sorted(set().union(*[set(c) for c in columns]))
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["reach_id", *header])
        for reach in ids:
            values = [c.get(reach) for c in columns]
            writer.writerow([reach, *["" if v is None else v for v in values]])


def command_rows(folder, options):
    cli = os.environ.get("MARVOT_CLI")
    if not cli:
        pytest.skip("MARVOT_CLI names no marvot-navigate")
    out = subprocess.run([cli, "attributes", "--table", str(folder / "dflow.txt"),
                          "--lengths", str(folder / "lengths.csv"), *options],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    return out[0].split(","), [line.split(",") for line in out[1:]]


def same_rows(frame, header, rows):
    assert list(frame.columns) == header
    assert len(frame) == len(rows)
    for row, (_, got) in zip(rows, frame.iterrows()):
        for name, field in zip(header, row):
            if field == "":
                assert math.isnan(got[name]), name
            else:  # the shortest form reads back as the same double
                assert float(got[name]) == float(field), name


def keyed(values, form):
    """`values` in one of the forms net.attributes takes."""
    if form == "dict":
        return values
    if form == "series":
        return pandas.Series(list(values.values()), index=list(values.keys()), dtype=object)
    return (np.array(list(values.keys()), dtype=np.int64), list(values.values()))


@pytest.mark.parametrize("weight, form", [("union", None), ("routed", None), ("given", "dict"),
                                          ("given", "series"), ("given", "pair")])
@pytest.mark.parametrize("names", [None, "texts", "numbers"])
@pytest.mark.parametrize("accumulate", [None, "dicts", "frame"])
def test_keyed_values_give_the_commands_rows(braided, weight, form, names, accumulate):
    options, kwargs = [], {}
    if weight == "given":
        write_table(braided / "weights.csv", ["weight"], [WEIGHTS])
        options += ["--weight", str(braided / "weights.csv")]
        kwargs["weight"] = keyed(WEIGHTS, form)
    else:
        options += ["--weight", weight]
        kwargs["weight"] = weight
    if names:
        given = NAMES if names == "texts" else GNIS
        write_table(braided / "names.csv", ["gnis"], [given])
        options += ["--name", str(braided / "names.csv")]
        kwargs["names"] = keyed(given, form or "dict")
    if accumulate:
        write_table(braided / "sums.csv", ["rain", "people"], [RAIN, PEOPLE])
        options += ["--accumulate", str(braided / "sums.csv")]
        kwargs["accumulate"] = ({"rain": RAIN, "people": PEOPLE} if accumulate == "dicts" else
                                pandas.DataFrame({"rain": pandas.Series(RAIN, dtype=float),
                                                  "people": pandas.Series(PEOPLE, dtype=float)}))
    header, rows = command_rows(braided, options)
    with marvot.open(braided / "dflow.txt", threads=2) as net:
        frame = net.attributes(lengths=braided / "lengths.csv", **kwargs)
    same_rows(frame, header, rows)


def test_the_names_choose_the_level_paths():
    with marvot.open_text(BRAIDED) as net:
        plain = net.attributes().set_index("reach_id").levelpath_id
        named = net.attributes(names={2: "Oak", 6: "Oak"}).set_index("reach_id").levelpath_id
    # Without names the braid's arms tie above 2 (5 upstream of each) and
    # the smaller id, 3, goes on; with them the tributary 6 of 2's name.
    assert plain[3] == plain[2] != plain[6]
    assert named[6] == named[2] != named[3]


def test_the_sums_of_a_column_without_any_value_are_missing():
    with marvot.open_text(BRAIDED) as net:
        columns = net.attributes(accumulate={"none": {}, "one": {5: 2.0}}, as_frame=False)
    assert list(columns)[-4:] == ["none_total", "none_routed", "one_total", "one_routed"]
    assert np.isnan(columns["none_total"]).all()
    total = dict(zip(columns["reach_id"].tolist(), columns["one_total"].tolist()))
    assert (total[5], total[2], total[1]) == (2.0, 2.0, 2.0)
    assert math.isnan(total[6])


@pytest.mark.parametrize("kwargs, error, match", [
    ({"weight": ([3, 4, 3], [1.0, 2.0, 3.0])}, ValueError,
     "weight: rows 1 and 3: reach 3 stands twice"),
    ({"names": ([2, 2], ["a", "b"])}, ValueError, "names: rows 1 and 2: reach 2 stands twice"),
    ({"accumulate": {"": {1: 1.0}}}, ValueError, "a column has no name"),
    ({"weight": "heaviest"}, ValueError, "'union', 'routed'"),
    ({"weight": ([1, 2], [1.0])}, ValueError, "2 ids and 1 values"),
    ({"weight": {1: "heavy"}}, TypeError, "the values are numbers"),
    ({"weight": [1.0, 2.0, 3.0]}, TypeError, "keyed by reach id|a pair"),
    ({"weight": {1.5: 1.0}}, TypeError, "weight\\[0\\]=1.5: a reach id is an int"),
    ({"names": {2 ** 63: "a"}}, OverflowError, "names\\[0\\]=9223372036854775808"),
    ({"names": {1: object()}}, TypeError, "a text or a number"),
    ({"accumulate": [1.0]}, TypeError, "accumulate"),
])
def test_values_at_fault_raise(kwargs, error, match):
    with marvot.open_text(BRAIDED) as net:
        with pytest.raises(error, match=match):
            net.attributes(**kwargs)
        # The network serves on.
        assert len(net.attributes(as_frame=False)["reach_id"]) == len(REACHES)
