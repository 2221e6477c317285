"""marvot: river network navigation over a flow table opened once.

A network is opened from a flow table file or a native source (`open`),
table text (`open_text`) or links held as arrays or a frame (`from_arrays`,
`from_frame`) and asked many times: the walks of drainnavigation (`Network.navigate`,
`Network.upstream`, `Network.downstream`, `Network.batch`), the distances
over every followed path (`Network.distances`) and the nearest targets of
many starts (`Network.nearest`), and the attributes of every reach
(`Network.attributes`).

Examples
--------
>>> import marvot
>>> with marvot.open("examples/walker/dflow.txt") as net:
...     basin = net.upstream(5329315, tributaries=True)
>>> len(basin), basin[:3].tolist()
(53, [5329315, 5329339, 5329343])
"""
from . import _library
from ._errors import (AreasError, CancelledError, ClosedError, Error, LengthsError, SourceError,
                      TableError, status_name, status_text)
from ._library import LibraryNotFound
from ._network import Network, from_arrays, from_frame, open, open_text
from ._request import run_request
from ._walks import WALKS, walk_bits
# The package's own version, the same as the C library's, known without
# loading the library.
from ._version import __version__

# Shown as the package names it in tracebacks (marvot.LibraryNotFound), as
# the library's errors are.
LibraryNotFound.__module__ = __name__


def version() -> str:
    """The C library's version.

    Returns
    -------
    str
        "MAJOR.MINOR.PATCH", the same as `__version__`.

    Raises
    ------
    marvot.LibraryNotFound
        The C library cannot be loaded.

    Examples
    --------
    >>> import marvot
    >>> marvot.version() == marvot.__version__
    True
    """
    return str(_library.library().marvot_version().decode())


__all__ = ["open", "open_text", "from_arrays", "from_frame", "Network", "Error", "TableError",
           "ClosedError", "CancelledError", "LengthsError", "AreasError", "SourceError",
           "LibraryNotFound", "WALKS", "walk_bits", "status_name", "status_text",
           "version", "run_request", "__version__"]
