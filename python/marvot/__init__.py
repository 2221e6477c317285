"""marvot: river network navigation over a flow table opened once.

    >>> import marvot
    >>> with marvot.open("examples/walker/dflow.txt") as net:
    ...     net.upstream(5329315, tributaries=True)
"""
from ._library import LibraryNotFound
from ._network import (WALKS, CancelledError, ClosedError, Error, LengthsError, Network,
                       TableError, open, open_text, status_name, status_text, walk_bits)
from ._request import run_request
from . import _library
# The package's own version, the same as the C library's, known without
# loading the library.
from ._version import __version__


def version():
    """The C library's version, "1.0.0"."""
    return _library.library().marvot_version().decode()


__all__ = ["open", "open_text", "Network", "Error", "TableError", "ClosedError", "CancelledError",
           "LengthsError", "LibraryNotFound", "WALKS", "walk_bits", "status_name", "status_text",
           "version", "run_request"]
