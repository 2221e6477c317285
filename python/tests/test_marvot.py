"""The Python package through the real built library: each method, each
exception, and batches with and without pandas."""
import os
import subprocess
import sys

import numpy as np
import pytest

import marvot
from conftest import HEADER, SOURCE


@pytest.mark.parametrize("method, args, expected", [
    ("navigate", (13, "N03"), [13, 12, 11, 15, 16, 17]),
    ("navigate", (16, "N01,N04"), [16, 15, 13]),
    ("navigate", (16, ["N01"]), [16, 15, 13]),
    ("navigate", (13, 0), []),
    ("navigate", (0, "N01N02N03N04"), []),
    ("navigate", (99, "N01"), [99]),
    ("upstream", (13,), [13, 12, 11]),
    ("upstream", (13, True), [13, 12, 11, 15, 16, 17]),
    ("downstream", (16,), [16, 15, 13]),
    ("downstream", (11, True), [11, 12, 13]),
])
def test_walks(tributaries, method, args, expected):
    ids = getattr(tributaries, method)(*args)
    assert ids.dtype == np.int64
    assert ids.tolist() == expected


def test_what_the_network_holds(tributaries):
    assert (tributaries.links, tributaries.reaches, tributaries.id_width) == (5, 6, 64)
    assert tributaries.skipped_lines.tolist() == [5]
    assert repr(tributaries) == "<marvot.Network 5 links, 6 reaches, 64-bit ids>"


def test_navigation_error_is_reported():
    with marvot.open_text(HEADER + "11,12,0,709\r\n12,11,0,709\r\n") as net:
        ids, errors = net.navigate_with_errors(11, "N01N02")
        assert errors == ("N01", "N02")
        assert net.navigate_with_errors(12, "N01")[1] == ("N01",)
        assert net.navigate_with_errors(12, "N03")[1] == ("N03",)  # past its budget
        assert net.navigate_with_errors(12, "N04")[1] == ()


def test_batch_arrays(tributaries):
    start_id, com_id = tributaries.batch([16, 0, 99, 16], "N01")
    assert start_id.tolist() == [16, 16, 16, 99, 16, 16, 16]
    assert com_id.tolist() == [16, 15, 13, 99, 16, 15, 13]
    start_id, com_id, errors = tributaries.batch_with_errors(np.array([13]), "N03")
    assert com_id.tolist() == [13, 12, 11, 15, 16, 17]
    assert errors.tolist() == [0]
    empty = tributaries.batch([], "N03")
    assert [a.tolist() for a in empty] == [[], []]


def test_batch_frame_with_pandas(tributaries):
    pandas = pytest.importorskip("pandas")
    frame = tributaries.batch_frame([16, 13], "N01")
    expected = pandas.DataFrame({"start_id": [16, 16, 16, 13], "com_id": [16, 15, 13, 13]})
    pandas.testing.assert_frame_equal(frame, expected, check_dtype=False)
    assert str(frame["com_id"].dtype) == "int64"


def test_batch_frame_without_pandas(tributaries, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now fails
    with pytest.raises(ImportError):
        tributaries.batch_frame([16], "N01")
    # The arrays need no pandas.
    assert tributaries.batch([16], "N01")[1].tolist() == [16, 15, 13]


def test_batch_agrees_with_the_batch_command(walker, tmp_path):
    cli = os.environ.get("MARVOT_CLI")
    if not cli:
        pytest.skip("MARVOT_CLI names no marvot-navigate")
    with marvot.open(walker, ids=32) as net:
        starts = np.unique(np.loadtxt(walker, delimiter=",", skiprows=1, usecols=(0, 1),
                                      dtype=np.int64))
        start_id, com_id = net.batch(starts, "N03,N04")
    starts_file = tmp_path / "starts.txt"
    starts_file.write_text("\n".join(map(str, starts)) + "\n")
    out = subprocess.run([cli, "batch", "--table", str(walker), "--checks", "N03,N04",
                          "--starts", str(starts_file)], check=True, capture_output=True).stdout
    rows = "".join(f"{s},{c}\n" for s, c in zip(start_id, com_id))
    assert out.decode() == "start_id,com_id\n" + rows
    assert len(com_id) > len(starts)


def test_fourteen_digit_ids():
    table = HEADER + "55000100000001,55000100000002,0,709\r\n55000100000002,55000100000003,0,709\r\n"
    with marvot.open_text(table) as net:
        assert net.downstream(55000100000001).tolist() == [55000100000001, 55000100000002,
                                                           55000100000003]
    with marvot.open_text(table, ids=32) as narrow:
        # Read as a call reads them: modulo 2^32. A start is given as the
        # network holds it; the 14-digit one is past its width.
        wrapped = [np.int64(i & 0xFFFFFFFF).astype(np.int32) for i in
                   (55000100000001, 55000100000002, 55000100000003)]
        assert narrow.downstream(wrapped[0]).tolist() == [int(w) for w in wrapped]
        with pytest.raises(OverflowError, match="a reach id of a 32-bit network"):
            narrow.downstream(55000100000001)


def test_with_block_closes(walker):
    with marvot.open(str(walker)) as net:
        assert not net.closed
    assert net.closed
    assert repr(net) == "<marvot.Network closed>"
    with pytest.raises(marvot.ClosedError, match="the network is closed"):
        net.navigate(5329315, "N01")
    net.close()  # twice is harmless


@pytest.mark.parametrize("make, error, text", [
    (lambda d: d / "missing.txt", FileNotFoundError, "the flow table does not exist"),
    (lambda d: d, marvot.TableError, "the flow table is a directory"),
    (lambda d: d / "empty.txt", marvot.TableError, "the flow table holds no record"),
    (lambda d: d / "header.txt", marvot.TableError, "the flow table holds no record"),
])
def test_open_failures(tmp_path, make, error, text):
    (tmp_path / "empty.txt").write_bytes(b"")
    (tmp_path / "header.txt").write_text(HEADER)
    path = make(tmp_path)
    with pytest.raises(error) as raised:
        marvot.open(path)
    assert text in str(raised.value)
    assert str(path) in str(raised.value)
    if error is marvot.TableError:
        assert raised.value.text == text
        assert isinstance(raised.value, marvot.Error)


@pytest.mark.parametrize("call", [
    lambda net: net.navigate(13, "N05"),
    lambda net: net.navigate(13, "n03"),
    lambda net: net.navigate(13, "N03,"),
    lambda net: net.navigate(13, ""),
    lambda net: net.navigate(13, 16),
    lambda net: net.batch([13], ["N01", "X"]),
    lambda net: marvot.open_text(HEADER + "1,2,0,709\n", ids=16),
    lambda net: marvot.open_text(HEADER + "1,2,0,709\n", threads=-1),
])
def test_bad_arguments_raise_value_error(tributaries, call):
    with pytest.raises(ValueError):
        call(tributaries)


def test_statuses_become_their_exceptions():
    from marvot import _network
    with pytest.raises(MemoryError, match="out of memory"):
        _network._raise_for(_network.OUT_OF_MEMORY)
    with pytest.raises(marvot.Error, match="internal error") as raised:
        _network._raise_for(_network.INTERNAL_ERROR)
    assert raised.value.status == _network.INTERNAL_ERROR
    assert marvot.status_text(99) == "unknown status"


def test_library_not_found_says_where_it_looked(tmp_path):
    missing = tmp_path / "libmarvot.so"
    env = dict(os.environ, MARVOT_LIBRARY=str(missing))
    code = "import marvot\ntry:\n    marvot.version()\nexcept marvot.LibraryNotFound as e:\n    print(e)\n"
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                         cwd=str(SOURCE / "python"), check=True).stdout
    assert "the marvot C library was not found" in out
    assert f"{missing} (MARVOT_LIBRARY: no such file)" in out


def test_version_is_the_library_version():
    header = (SOURCE / "include" / "marvot_navigate.h").read_text()
    parts = [line.split()[-1] for line in header.splitlines()
             if line.startswith("#define MARVOT_NAVIGATE_VERSION_") and
             line.split()[1].rsplit("_", 1)[-1] in ("MAJOR", "MINOR", "PATCH")]
    assert marvot.version() == ".".join(parts) == marvot.__version__
