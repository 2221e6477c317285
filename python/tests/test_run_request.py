"""marvot.run_request: drainnavigation's request from a host that must
survive it. Where the call ends the process (a missing table, one with no
record), the host gets 1 and goes on, with the same files written."""
import pytest

import marvot
from conftest import HEADER


def echo(folder, checks, reach):
    return (f"Checks: {checks}\r\nReach: {reach}\r\nCU: 07\r\nData Path: data\r\n"
            f"Message File: {folder}/07.out\r\nViewName: v1_\r\n\r\n\r\n"
            f"Path: {folder}/v1_, Output File: {folder}/v1_results.txt\r\n"
            f"\r\nReading FLOW file into structure array\r\nPath: {folder}/v1_dflow.txt\r\n")


def run(folder, checks, reach):
    return marvot.run_request(f"{checks}`{reach}`07`v1_`data`{folder}/")


def test_a_missing_table_returns_1_and_writes_what_the_call_writes(tmp_path):
    status = run(tmp_path, "N03", 812)
    assert status == 1
    table = f"{tmp_path}/v1_dflow.txt"
    assert (tmp_path / "07.out").read_bytes() == (
        echo(tmp_path, "N03", 812) + f"The input file {table} was not opened\r\n"
        "The file dflow.txt was not opened.\r\n").encode()
    assert (tmp_path / "v1_results.txt").read_bytes() == b'"com_id"\r\n'


def test_the_host_goes_on_and_its_next_request_runs(tmp_path):
    (tmp_path / "v1_dflow.txt").write_text(HEADER)
    assert run(tmp_path, "N01", 11) == 1
    assert (tmp_path / "07.out").read_bytes() == (
        echo(tmp_path, "N01", 11) + "There are no FLOW records in this quad.\r\n").encode()
    (tmp_path / "v1_dflow.txt").write_bytes((HEADER + "11,12,0,709\r\n").encode())
    assert run(tmp_path, "N01", 11) == 0
    assert (tmp_path / "v1_results.txt").read_bytes() == b'"com_id"\r\n11\r\n12\r\n'
    assert (tmp_path / "07.out").read_bytes() == (
        echo(tmp_path, "N01", 11) + "Successfully read 1 records from the DFLOW file\r\n"
        "Subscripts range from 0 to 0\r\n\r\nRead_all completed\r\nOutput ROID: 11\r\n"
        "Output ROID: 12\r\nNavigation completed\r\n").encode()


def test_a_request_of_too_few_fields_returns_2(tmp_path):
    assert marvot.run_request(b"N01`12`t") == 2


@pytest.mark.parametrize("request_, error", [
    (None, TypeError), (5, TypeError), (["N01"], TypeError),
    ("N01`12`07`v1_`data`./\0x", ValueError),
])
def test_a_request_is_a_text(request_, error):
    with pytest.raises(error, match="^request="):
        marvot.run_request(request_)
