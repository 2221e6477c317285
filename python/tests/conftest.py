"""The tests run against the built C library: MARVOT_LIBRARY names it (the
CTest entry sets it), and MARVOT_SOURCE the source tree for the examples."""
import os
import pathlib
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("MARVOT_SOURCE", pathlib.Path(__file__).parents[2]))
if os.environ.get("MARVOT_TEST_INSTALLED") != "1":
    sys.path.insert(0, str(SOURCE / "python"))

HEADER = "from_id,to_id,branch_level,flow_code\r\n"
# Tributaries joining the mainstem 11 -> 12 -> 13; line 5 is skipped.
TRIBUTARIES = HEADER + "11,12,0,709\r\n12,13,0,709\r\n15,13,1,709\r\n7,8\r\n16,15,0,709\r\n17,12,2,709\r\n"


@pytest.fixture
def walker():
    return SOURCE / "examples" / "walker" / "dflow.txt"


@pytest.fixture
def tributaries():
    import marvot
    with marvot.open_text(TRIBUTARIES) as net:
        yield net


def binary_tree(reaches):
    """A flow table in which reach i flows into reach i // 2: N03 from reach
    1 walks every reach, as long a walk per link as a table can give."""
    return HEADER + "".join(f"{i},{i // 2},0,709\r\n" for i in range(2, reaches + 1))
