"""One shape a function: the explicit functions that replaced the keywords
which changed what a call gave, the old forms still giving what they gave
with a DeprecationWarning that names the new call, and the package's names
as tracebacks and reprs show them."""
import traceback
import warnings

import numpy as np
import pytest

import marvot
from conftest import HEADER

# 11 <-> 12 is a cycle, so N01 and N02 fail from either; 13 flows into 11.
CYCLE = HEADER + "11,12,0,709\r\n12,11,0,709\r\n13,11,0,709\r\n"


@pytest.fixture
def cycle():
    with marvot.open_text(CYCLE) as net:
        yield net


def plain(value):
    """A result as lists and tuples, so that two results compare whole."""
    if isinstance(value, tuple):
        return tuple(plain(part) for part in value)
    if isinstance(value, np.ndarray):
        return (str(value.dtype), value.tolist())
    if hasattr(value, "to_dict"):
        return ("frame", list(value.columns), value.to_dict("list"))
    return value


# (old form, the form it now names, that form)
OLD_FORMS = [
    (lambda n: n.navigate(13, "N01N03", errors=True), "navigate_with_errors(start, walks)",
     lambda n: n.navigate_with_errors(13, "N01N03")),
    (lambda n: n.upstream(11, errors=True), "navigate_with_errors(start, 'N02')",
     lambda n: n.navigate_with_errors(11, "N02")),
    (lambda n: n.upstream(11, True, True), "navigate_with_errors(start, 'N03')",
     lambda n: n.navigate_with_errors(11, "N03")),
    (lambda n: n.downstream(13, errors=True), "navigate_with_errors(start, 'N01')",
     lambda n: n.navigate_with_errors(13, "N01")),
    (lambda n: n.downstream(13, divergences=True, errors=True),
     "navigate_with_errors(start, 'N04')", lambda n: n.navigate_with_errors(13, "N04")),
    (lambda n: n.upstream(11, max_distance=1), "distances(start, 'up', max_distance)",
     lambda n: n.distances(11, "up", 1)),
    (lambda n: n.upstream(11, distances=True), "distances(start, 'up', max_distance)",
     lambda n: n.distances(11, "up")),
    (lambda n: n.downstream(13, max_distance=1, distances=True),
     "distances(start, 'down', max_distance)", lambda n: n.distances(13, "down", 1)),
    (lambda n: n.batch([13, 12], "N01", errors=True), "batch_with_errors(...)",
     lambda n: n.batch_with_errors([13, 12], "N01")),
]
FRAME_FORMS = [
    (lambda n: n.batch([13, 12], "N01", as_frame=True), "batch_frame(...)",
     lambda n: n.batch_frame([13, 12], "N01")),
    (lambda n: n.batch([13, 12], "N01", as_frame=True, errors=True),
     "batch_with_errors(...) and a DataFrame of its first two arrays",
     lambda n: (n.batch_frame([13, 12], "N01"), n.batch_with_errors([13, 12], "N01")[2])),
    (lambda n: n.nearest([13, 12], [11], "down", as_frame=True), "nearest_frame(...)",
     lambda n: n.nearest_frame([13, 12], [11], "down")),
]


def check_old_form(net, old, named, new):
    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        expected = new(net)  # the new form gives no warning
    with pytest.warns(DeprecationWarning) as caught:
        got = old(net)
    assert len(caught) == 1
    assert str(caught[0].message).endswith("is deprecated: use " + named)
    assert caught[0].filename == __file__  # it names the caller's line
    assert plain(got) == plain(expected)


@pytest.mark.parametrize("old, named, new", OLD_FORMS)
def test_old_forms_warn_and_give_what_they_gave(cycle, old, named, new):
    check_old_form(cycle, old, named, new)


@pytest.mark.parametrize("old, named, new", FRAME_FORMS)
def test_old_frame_forms_warn_and_give_what_they_gave(cycle, old, named, new):
    pytest.importorskip("pandas")
    check_old_form(cycle, old, named, new)


def test_each_function_has_one_shape(cycle):
    ids, failed = cycle.navigate_with_errors(11, "N01N02N04")
    assert (ids.dtype, ids.tolist(), failed) == (np.int64, [11, 12], ("N01", "N02"))
    ids, failed = cycle.navigate_with_errors(0, "N01")  # nothing walked, nothing failed
    assert (ids.dtype, ids.tolist(), failed) == (np.int64, [], ())
    for limit in (None, 0, 1.5, float("inf")):
        com_id, distance = cycle.distances(13, "down", limit)
        assert (com_id.dtype, distance.dtype) == (np.int64, np.float64)
    assert [a.tolist() for a in cycle.distances(13, "down", 0)] == [[13], [0.0]]
    start_id, com_id, failed = cycle.batch_with_errors([13, 0, 12], "N01")
    assert failed.dtype == np.uint8 and failed.tolist() == [1, 0, 1]
    assert len(cycle.batch([13], "N01", errors=False)) == 2  # False keeps the plain shape


@pytest.mark.parametrize("direction, error, text", [
    ("sideways", ValueError, "direction='sideways': 'up' or 'down'"),
    (1, TypeError, "direction=1: 'up' or 'down', not int"),
])
def test_distances_name_a_bad_direction(cycle, direction, error, text):
    with pytest.raises(error) as raised:
        cycle.distances(13, direction)
    assert str(raised.value) == text


ERRORS = [marvot.Error, marvot.TableError, marvot.LengthsError, marvot.ClosedError,
          marvot.CancelledError, marvot.LibraryNotFound]


@pytest.mark.parametrize("error", ERRORS, ids=lambda e: e.__name__)
def test_errors_are_shown_by_the_packages_names(error):
    assert f"{error.__module__}.{error.__qualname__}" == f"marvot.{error.__name__}"
    assert getattr(marvot, error.__name__) is error


def test_a_traceback_names_marvot_table_error(tmp_path):
    try:
        marvot.open(tmp_path)
    except marvot.TableError as raised:
        shown = traceback.format_exception_only(type(raised), raised)
        assert repr(raised) == "marvot.TableError(3, 'the flow table is a directory')"
    assert shown == [f"marvot.TableError: the flow table is a directory: {tmp_path}\n"]


def test_a_closed_network_names_marvot_closed_error(cycle):
    cycle.close()
    with pytest.raises(marvot.ClosedError) as raised:
        cycle.navigate(13, "N01")
    assert traceback.format_exception_only(raised.type, raised.value) == [
        "marvot.ClosedError: the network is closed\n"]
    assert repr(raised.value) == "marvot.ClosedError(-1, 'the network is closed')"
