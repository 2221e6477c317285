"""A program that uses the package as a typed host would: mypy --strict
checks it against the package's hints (never run), so that a function
whose declared shape drifts, or loses its hints, fails the check."""
from typing import Any, Dict, Tuple

import numpy as np
import numpy.typing as npt
from typing_extensions import assert_type

import marvot

Ids = npt.NDArray[np.int64]
Distances = npt.NDArray[np.float64]


def every_shape(net: marvot.Network) -> None:
    assert_type(net.navigate(5329303, "N03"), Ids)
    assert_type(net.upstream(5329303, tributaries=True), Ids)
    assert_type(net.downstream(np.int64(5329339)), Ids)
    assert_type(net.navigate_with_errors(5329303, ["N01", "N03"]), Tuple[Ids, Tuple[str, ...]])
    assert_type(net.distances(5329303, "up", max_distance=2.5), Tuple[Ids, Distances])
    assert_type(net.nearest([5329315], np.array([5329303]), "down", k=2),
                Tuple[Ids, Ids, Distances])
    assert_type(net.batch(range(3), "N01,N04"), Tuple[Ids, Ids])
    assert_type(net.batch_with_errors([5329315], 15),
                Tuple[Ids, Ids, npt.NDArray[np.uint8]])
    # The deprecated forms are typed loosely: their shape depends on a value.
    assert_type(net.upstream(5329303, max_distance=2), Any)
    assert_type(net.batch([1], "N01", errors=True), Any)
    assert_type(net.closed, bool)
    assert_type(net.links, int)
    # The attributes: a dict of arrays asked for by name; else a frame where
    # pandas is installed, which the hints cannot know.
    assert_type(net.attributes(as_frame=False), Dict[str, npt.NDArray[Any]])
    assert_type(net.attributes(lengths="lengths.csv", areas="areas.csv"), Any)


def the_module() -> None:
    with marvot.open("examples/walker/dflow.txt", ids=32, lengths="lengths.csv") as net:
        every_shape(net)
    assert_type(marvot.open_text(b"from_id,to_id,branch_level,flow_code\n"), marvot.Network)
    assert_type(marvot.walk_bits("N01"), int)
    assert_type(marvot.status_name(10), str)
    assert_type(marvot.version(), str)
    assert_type(marvot.__version__, str)
    assert_type(marvot.run_request("N03`1`a`b/`none`./"), int)
    areas: marvot.Error = marvot.AreasError(17, "the areas table has an error")
    assert_type(areas.text, str)
    error: marvot.Error = marvot.TableError(6, "the flow table holds no record")
    assert_type(error.status, int)


def sources_arrays_and_frames() -> None:
    # A source, its layout and fields named, and links held in memory.
    assert_type(marvot.open("rivers.csv", layout="hydrorivers", lengths="source"), marvot.Network)
    assert_type(marvot.open("rivers.csv", fields={"id": "HYRIV_ID", "to": "NEXT_DOWN"},
                            length_unit="m"), marvot.Network)
    assert_type(marvot.from_arrays([1, 2], np.array([2, 0]), levels=[0, 0], codes=None),
                marvot.Network)
    source_error: marvot.Error = marvot.SourceError(18, "the source cannot be read as a network")
    assert_type(source_error.text, str)
