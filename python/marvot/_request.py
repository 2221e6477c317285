"""One drainnavigation request, run by the library without ending the
process where the call would."""
from __future__ import annotations

import threading
from typing import Union

from . import _arguments, _library

# Requests share the library's one call state: they must not overlap, so the
# package runs them one at a time whatever thread asks.
_one_at_a_time = threading.Lock()


def run_request(request: Union[str, bytes]) -> int:
    """Runs `request` ("N03`5329303`walker`walker/`none`./") as
    drainnavigation does: the same files and message lines, the same value
    returned (0, or 2 to 7 as the call returns them), except that a flow
    table that is missing, cannot be opened or holds no record returns 1
    where the call would end the process. A str request is encoded as paths
    are; bytes are taken as they are."""
    data = _arguments.request_bytes(request)
    lib = _library.library()
    with _one_at_a_time:
        return int(lib.marvot_run_request(data))
