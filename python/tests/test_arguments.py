"""One rule for ids, counts and limits in every function: what is taken,
what is refused and with which exception, the argument named. Nothing is
coerced: a float, a bool or a text never walks from a reach, and an id past
the network's width never wraps onto another."""
import ctypes
from fractions import Fraction

import numpy as np
import pytest

import marvot
from conftest import TRIBUTARIES

# Every place a single reach id goes, as a call of the 64-bit network.
ONE_ID = {
    "navigate": lambda net, v: net.navigate(v, "N01"),
    "navigate_with_errors": lambda net, v: net.navigate_with_errors(v, "N03")[0],
    "upstream": lambda net, v: net.upstream(v),
    "downstream": lambda net, v: net.downstream(v, divergences=True),
    "upstream distances": lambda net, v: net.distances(v, "up", max_distance=5),
    "downstream distances": lambda net, v: net.distances(v, "down"),
}
# Every place an array of ids goes.
MANY_IDS = {
    "batch starts": lambda net, v: net.batch(v, "N01"),
    "batch_with_errors starts": lambda net, v: net.batch_with_errors(v, "N01"),
    "nearest starts": lambda net, v: net.nearest(v, [13]),
    "nearest targets": lambda net, v: net.nearest([16], v),
}

BAD_ID = [
    (16.0, TypeError, "a reach id is an int, not float"),
    (np.float64(16), TypeError, "a reach id is an int, not float64"),
    ("16", TypeError, "a reach id is an int, not str"),
    (True, TypeError, "a reach id is an int, not bool"),
    (np.bool_(True), TypeError, "a reach id is an int, not bool"),
    (None, TypeError, "a reach id is an int, not NoneType"),
    (2 ** 64 + 16, OverflowError, "a reach id of a 64-bit network lies between"),
    (2 ** 63, OverflowError, "a reach id of a 64-bit network lies between"),
    (-2 ** 63 - 1, OverflowError, "a reach id of a 64-bit network lies between"),
    (np.uint64(2 ** 64 - 1), OverflowError, "a reach id of a 64-bit network lies between"),
]
GOOD_ID = [16, np.int64(16), np.int32(16), np.uint64(16), np.int8(16), np.uint16(16)]


@pytest.mark.parametrize("place", ONE_ID)
@pytest.mark.parametrize("value, error, text", BAD_ID)
def test_a_bad_id_is_refused(tributaries, place, value, error, text):
    with pytest.raises(error) as raised:
        ONE_ID[place](tributaries, value)
    assert str(raised.value).startswith(f"start={value!r}: {text}")


@pytest.mark.parametrize("place", ONE_ID)
def test_an_integer_of_any_kind_is_an_id(tributaries, place):
    expected = ONE_ID[place](tributaries, 16)
    for value in GOOD_ID:
        got = ONE_ID[place](tributaries, value)
        got, expected = np.atleast_2d(got), np.atleast_2d(expected)
        assert np.array_equal(got, expected), value


@pytest.mark.parametrize("place", MANY_IDS)
@pytest.mark.parametrize("value, error, text", BAD_ID)
def test_a_bad_id_in_a_list_is_named_with_its_place(tributaries, place, value, error, text):
    name = place.split()[1]
    with pytest.raises(error) as raised:
        MANY_IDS[place](tributaries, [16, 13, value])
    assert str(raised.value).startswith(f"{name}[2]=")
    assert text in str(raised.value)


@pytest.mark.parametrize("place", MANY_IDS)
@pytest.mark.parametrize("value, error, text", [
    (np.array([16.0]), TypeError, "a reach id is an int, not an array of float64"),
    (np.array([16], dtype=object), TypeError, "a reach id is an int, not an array of object"),
    (np.array([True]), TypeError, "a reach id is an int, not an array of bool"),
    (np.array(["16"]), TypeError, "a reach id is an int, not an array of <U2"),
    ("16", TypeError, "a reach id is an int, not str"),
    (b"\x10", TypeError, "a reach id is an int, not bytes"),
    (16.0, TypeError, "a reach id is an int, not float"),
    (np.array([16, 2 ** 63], dtype=np.uint64), OverflowError,
     "[1]=9223372036854775808: a reach id of a 64-bit network lies between"),
    (np.array([16, 2 ** 64 - 1], dtype=np.uint64), OverflowError,
     "[1]=18446744073709551615: a reach id of a 64-bit network"),
])
def test_a_bad_array_of_ids_is_refused(tributaries, place, value, error, text):
    with pytest.raises(error, match=None) as raised:
        MANY_IDS[place](tributaries, value)
    assert text in str(raised.value)
    assert str(raised.value).startswith(place.split()[1])


@pytest.mark.parametrize("place", MANY_IDS)
def test_integers_of_any_dtype_are_ids(tributaries, place):
    expected = MANY_IDS[place](tributaries, np.array([16, 13], dtype=np.int64))
    for value in ([16, 13], (16, 13), [np.int32(16), np.uint64(13)], iter([16, 13]),
                  np.array([16, 13], dtype=np.uint8), np.array([16, 13], dtype=np.int16),
                  np.array([16, 13], dtype=np.uint64), np.array([[16], [13]], dtype=np.int32)):
        got = MANY_IDS[place](tributaries, value)
        assert all(np.array_equal(g, e) for g, e in zip(got, expected)), value
    one = MANY_IDS[place](tributaries, np.int32(16))
    assert all(np.array_equal(g, e) for g, e in zip(one, MANY_IDS[place](tributaries, [16])))


@pytest.mark.parametrize("place", MANY_IDS)
def test_a_pandas_column_is_checked_as_its_array(tributaries, place):
    pandas = pytest.importorskip("pandas")
    expected = MANY_IDS[place](tributaries, [16, 13])
    for value in (pandas.Series([16, 13]), pandas.Series([16, 13], dtype="uint32")):
        got = MANY_IDS[place](tributaries, value)
        assert all(np.array_equal(g, e) for g, e in zip(got, expected)), value
    with pytest.raises(TypeError, match="not an array of float64"):
        MANY_IDS[place](tributaries, pandas.Series([16, None]))


def test_the_width_is_the_networks():
    narrow = marvot.open_text(TRIBUTARIES, ids=32)
    with narrow:
        assert narrow.downstream(-2 ** 31).tolist() == [-2 ** 31]
        assert narrow.downstream(2 ** 31 - 1).tolist() == [2 ** 31 - 1]
        # 2^32 + 16 would wrap onto 16 in the library: refused instead.
        for place in (lambda v: narrow.downstream(v), lambda v: narrow.navigate(v, "N03"),
                      lambda v: narrow.distances(v, "up", 1)):
            for value in (2 ** 31, -2 ** 31 - 1, 2 ** 32 + 16, np.int64(2 ** 32 + 16)):
                with pytest.raises(OverflowError, match="of a 32-bit network lies between "
                                                        "-2147483648 and 2147483647"):
                    place(value)
        for place in (lambda v: narrow.batch(v, "N01"), lambda v: narrow.nearest(v, [13]),
                      lambda v: narrow.nearest([16], v)):
            for value in ([16, 2 ** 32 + 16], np.array([16, 2 ** 32 + 16])):
                with pytest.raises(OverflowError, match=r"\[1\]=4294967312: a reach id of a "
                                                        r"32-bit network"):
                    place(value)


def test_the_message_names_the_argument_and_the_value(walker):
    with marvot.open(walker) as net:
        with pytest.raises(TypeError) as raised:
            net.downstream(5329339.9)
    assert str(raised.value) == "start=5329339.9: a reach id is an int, not float"


@pytest.mark.parametrize("value, error, text", [
    (0, ValueError, "k=0: 1 or more"),
    (-1, ValueError, "k=-1: 1 or more"),
    (2 ** 32 + 1, OverflowError, "k=4294967297: k lies between 1 and 4294967295"),
    (1.0, TypeError, "k=1.0: k is an int, not float"),
    (True, TypeError, "k=True: k is an int, not bool"),
    ("1", TypeError, "k='1': k is an int, not str"),
    (None, TypeError, "k=None: k is an int, not NoneType"),
])
def test_k(tributaries, value, error, text):
    with pytest.raises(error) as raised:
        tributaries.nearest([16], [13], k=value)
    assert str(raised.value) == text


def test_k_of_any_integer_kind(tributaries):
    for k in (2, np.int64(2), np.uint32(2), 1000):
        assert tributaries.nearest([16], [13, 15], k=k)[1].tolist() == [15, 13]


LIMITED = {
    "upstream": lambda net, v: net.distances(13, "up", max_distance=v),
    "downstream": lambda net, v: net.distances(16, "down", max_distance=v),
    "nearest": lambda net, v: net.nearest([16], [13], max_distance=v),
}


@pytest.mark.parametrize("place", LIMITED)
@pytest.mark.parametrize("value, error, text", [
    (float("nan"), ValueError, "max_distance=nan: a distance is a number, not NaN"),
    (np.float32("nan"), ValueError, "a distance is a number, not NaN"),
    (-1, ValueError, "max_distance=-1: a distance of 0 or more, or None"),
    (-0.5, ValueError, "max_distance=-0.5: a distance of 0 or more, or None"),
    (float("-inf"), ValueError, "a distance of 0 or more, or None"),
    ("1", TypeError, "max_distance='1': a distance is a real number or None, not str"),
    (True, TypeError, "max_distance=True: a distance is a real number or None, not bool"),
    (1j, TypeError, "a distance is a real number or None, not complex"),
    (10 ** 400, OverflowError, "too large for a distance"),
])
def test_a_bad_limit_is_refused(tributaries, place, value, error, text):
    with pytest.raises(error) as raised:
        LIMITED[place](tributaries, value)
    assert text in str(raised.value)


@pytest.mark.parametrize("place", LIMITED)
def test_a_limit_is_any_real_number(tributaries, place):
    unlimited = LIMITED[place](tributaries, None)
    assert all(np.array_equal(a, b) for a, b in zip(unlimited, LIMITED[place](tributaries,
                                                                               float("inf"))))
    two = LIMITED[place](tributaries, 2)
    for value in (2.0, np.float32(2), np.int64(2), Fraction(2)):
        assert all(np.array_equal(a, b) for a, b in zip(two, LIMITED[place](tributaries, value)))


@pytest.mark.parametrize("call, error, text", [
    (lambda: marvot.open_text(5), TypeError,
     "text=5: a flow table's text is str or bytes, not int"),
    (lambda: marvot.open_text(None), TypeError, "text=None: a flow table's text is str or bytes"),
    (lambda: marvot.open(5), TypeError, "path=5: a path is str, bytes or os.PathLike, not int"),
    (lambda: marvot.open(None), TypeError, "path=None: a path is str, bytes or os.PathLike"),
    (lambda: marvot.open_text(TRIBUTARIES, ids=32.0), TypeError,
     "ids=32.0: the id width is an int, not float"),
    (lambda: marvot.open_text(TRIBUTARIES, ids=True), TypeError,
     "ids=True: the id width is an int, not bool"),
    (lambda: marvot.open_text(TRIBUTARIES, ids="64"), TypeError,
     "ids='64': the id width is an int, not str"),
    (lambda: marvot.open_text(TRIBUTARIES, ids=16), ValueError,
     "ids=16: the id width is 32 or 64"),
    (lambda: marvot.open_text(TRIBUTARIES, ids=2 ** 64 + 64), OverflowError,
     "ids=18446744073709551680: the id width lies between"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=-1), ValueError,
     "threads=-1: 0 for the default, or 1 or more"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=2 ** 32), OverflowError,
     "threads=4294967296: a thread count lies between 0 and 2147483647"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=2 ** 31), OverflowError,
     "threads=2147483648: a thread count lies between"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=1.0), TypeError,
     "threads=1.0: a thread count is an int, not float"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=None), TypeError,
     "threads=None: a thread count is an int, not NoneType"),
    (lambda: marvot.open_text(TRIBUTARIES, threads=False), TypeError,
     "threads=False: a thread count is an int, not bool"),
])
def test_opening_arguments(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value).startswith(text)


def test_open_lengths_path_is_checked(walker):
    with pytest.raises(TypeError, match="lengths=5: a path is str, bytes or os.PathLike"):
        marvot.open(walker, lengths=5)


@pytest.mark.parametrize("walks, error", [
    (3.0, TypeError), (None, TypeError), (True, TypeError), ([1], TypeError),
    (16, ValueError), (-1, ValueError),
])
def test_walks(tributaries, walks, error):
    for call in (lambda: tributaries.navigate(16, walks), lambda: tributaries.batch([16], walks)):
        with pytest.raises(error):
            call()


def test_threads_and_widths_that_are_taken():
    for ids, threads, chosen in ((32, 1, 1), (np.int32(64), np.int64(2), 2), (64, 10000, 16)):
        with marvot.open_text(TRIBUTARIES.encode(), ids=ids, threads=threads) as net:
            assert (net.id_width, net.threads, net.reaches) == (ids, chosen, 6)
    with marvot.open_text(bytearray(TRIBUTARIES.encode())) as net:
        assert net.links == 5


def test_the_librarys_own_checks_name_the_argument_too(tributaries):
    # Past the package's checks, straight to the library: its status for the
    # bad argument becomes the same exception, naming the argument.
    lib = tributaries._lib
    ids = np.array([16], dtype=np.int64)
    pointer = ids.ctypes.data_as(ctypes.POINTER(ctypes.c_int64))
    cases = [
        (lambda: tributaries._call(lib.marvot_distances, 0, None, None, 16, 2, float("nan")),
         ValueError, "max_distance: the distance limit is NaN"),
        (lambda: tributaries._call(lib.marvot_distances, 0, None, None, 16, 3, -1.0),
         ValueError, "direction: the direction is neither MARVOT_UPSTREAM (1) nor "
                     "MARVOT_DOWNSTREAM (2)"),
        (lambda: tributaries._call(lib.marvot_nearest, 0, None, None, pointer, 1, pointer, 1, 2,
                                   -1.0, 0, ids="starts or targets"),
         ValueError, "k: k is 0: ask for at least one nearest target"),
    ]
    for call, error, text in cases:
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) == text
    with marvot.open_text(TRIBUTARIES, ids=32) as narrow:
        with pytest.raises(OverflowError) as raised:
            narrow._call(lib.marvot_distances, 0, None, None, 2 ** 32 + 16, 2, -1.0)
    assert str(raised.value).startswith("start: an id outside the network's width")
    from marvot import _network
    assert [_network.status_name(s) for s in (10, 15)] == ["MARVOT_CANCELLED",
                                                          "MARVOT_COUNT_TOO_LARGE"]
    with pytest.raises(OverflowError, match="^starts: a count of starts or targets too large"):
        _network._raise_for(15, ids="starts")
