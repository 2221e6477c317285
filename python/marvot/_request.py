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
    """Runs one drainnavigation request without ending the process.

    The same files and message lines as drainnavigation, and the same value
    returned (0, or 2 to 7 as the call returns them), except that a flow
    table that is missing, cannot be opened or holds no record returns 1
    where the call would end the process. Requests share the library's one
    call state, so the package runs them one at a time, whatever thread asks.

    Parameters
    ----------
    request : str or bytes
        The six fields, separated by backticks: walks, start, unit code,
        view name, data path, folder ("N03`5329303`walker`walker/`none`./").
        A str is encoded as paths are; bytes are taken as they are.

    Returns
    -------
    int
        What drainnavigation returns, or 1 for a missing, unopenable or
        empty flow table.

    Raises
    ------
    TypeError
        `request` is neither str nor bytes.
    ValueError
        `request` holds a NUL character.
    marvot.LibraryNotFound
        The C library cannot be loaded.

    Examples
    --------
    >>> import marvot, os, shutil, tempfile
    >>> folder = tempfile.mkdtemp()
    >>> _ = shutil.copy("examples/walker/dflow.txt", os.path.join(folder, "v_dflow.txt"))
    >>> marvot.run_request(f"N01`5329339`unit`v_`none`{folder}{os.sep}")
    0
    >>> with open(os.path.join(folder, "v_results.txt")) as results:
    ...     results.read().split()[:3]
    ['"com_id"', '5329339', '5329315']
    >>> marvot.run_request(f"N01`5329339`unit`missing_`none`{folder}{os.sep}")
    1
    >>> shutil.rmtree(folder)
    """
    data = _arguments.request_bytes(request)
    lib = _library.library()
    with _one_at_a_time:
        return int(lib.marvot_run_request(data))
