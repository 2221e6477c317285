"""The library's statuses and the exceptions they become."""
from __future__ import annotations

import errno
from typing import NoReturn, Union

from . import _library

OK, INVALID_ARGUMENT, TABLE_MISSING, TABLE_IS_DIRECTORY, TABLE_NOT_OPENED, \
    TABLE_READ_FAILED, TABLE_EMPTY, OUT_OF_MEMORY, INTERNAL_ERROR, LENGTHS_INVALID, \
    CANCELLED = range(11)
SOURCE_UNAVAILABLE, SOURCE_INVALID = 17, 18
AREAS_INVALID = 19

# A path as an error shows it: as the caller gave it.
Shown = Union[str, bytes, None]


class Error(Exception):
    """A failure of the library.

    Parameters
    ----------
    status : int
        The library's status number.
    text : str
        The library's sentence for it.
    path : str or bytes, optional
        The file the failure is about, added to the message.

    Attributes
    ----------
    status, text, path
        As given.

    Examples
    --------
    >>> import marvot
    >>> error = marvot.Error(8, "internal error")
    >>> error.status, str(error)
    (8, 'internal error')
    >>> error
    marvot.Error(8, 'internal error')
    """

    def __init__(self, status: int, text: str, path: Shown = None) -> None:
        self.status = status
        self.text = text
        self.path = path
        super().__init__(f"{text}: {path!s}" if path else text)

    def __repr__(self) -> str:
        # Shown as the package names it, not as the module that defines it.
        return f"marvot.{type(self).__qualname__}({self.status!r}, {self.text!r})"


class TableError(Error):
    """The flow table is a directory, cannot be opened or read in full, or
    holds no record.

    Examples
    --------
    >>> import marvot
    >>> marvot.open("examples")
    Traceback (most recent call last):
        ...
    marvot.TableError: the flow table is a directory: examples
    """


class LengthsError(Error):
    """The lengths table has an error: `text` says which, with its line.

    Examples
    --------
    >>> import marvot
    >>> marvot.open("examples/walker/dflow.txt", lengths="examples/walker/dflow.txt")
    Traceback (most recent call last):
        ...
    marvot.LengthsError: line 1: expected the header reach_id,length, found "from_id,to_id,branch_level,flow_code": examples/walker/dflow.txt
    """


class AreasError(Error):
    """The areas table has an error: `text` says which, with its line.

    Examples
    --------
    >>> import marvot
    >>> with marvot.open("examples/walker/dflow.txt") as net:
    ...     net.attributes(areas="examples/walker/lengths.csv")
    Traceback (most recent call last):
        ...
    marvot.AreasError: line 1: expected the header reach_id,area, found "reach_id,length": examples/walker/lengths.csv
    """


class ClosedError(Error):
    """The network was closed, or its close() has begun.

    Examples
    --------
    >>> import marvot
    >>> net = marvot.open("examples/walker/dflow.txt")
    >>> net.close()
    >>> net.upstream(5329303)
    Traceback (most recent call last):
        ...
    marvot.ClosedError: the network is closed
    """

    def __init__(self) -> None:
        super().__init__(-1, "the network is closed")


class CancelledError(Error):
    """The call was interrupted (net.interrupt(), or Ctrl-C in the main
    thread during another call on the same network) and returned early.

    Examples
    --------
    >>> import marvot
    >>> marvot.CancelledError(10, marvot.status_text(10))
    marvot.CancelledError(10, 'the call was cancelled')
    """


class SourceError(Error):
    """A native source cannot be read as a network (`text` says why: it
    cannot be opened or read in full, matches no layout, lacks a field,
    holds a null id), or the library is built without GDAL (status 17).

    Examples
    --------
    >>> import marvot
    >>> marvot.open("examples/walker/lengths.csv", layout="auto")
    Traceback (most recent call last):
        ...
    marvot.SourceError: examples/walker/lengths.csv matches no known layout; it holds layer lengths (fields reach_id, length): examples/walker/lengths.csv
    """


# Shown as the package's own names (marvot.TableError) in tracebacks and
# reprs, wherever they are defined.
for _shown in (Error, TableError, LengthsError, AreasError, ClosedError, CancelledError, SourceError):
    _shown.__module__ = "marvot"


def status_text(status: int) -> str:
    """The library's sentence for a status.

    Parameters
    ----------
    status : int
        A status number, as `Error.status` holds it.

    Returns
    -------
    str
        Its sentence; "unknown status" for a number the library has not.

    Raises
    ------
    marvot.LibraryNotFound
        The C library cannot be loaded.

    Examples
    --------
    >>> import marvot
    >>> marvot.status_text(6)
    'the flow table holds no record'
    >>> marvot.status_text(99)
    'unknown status'
    """
    return str(_library.library().marvot_status_text(status).decode())


def status_name(status: int) -> str:
    """The library's name of a status.

    Parameters
    ----------
    status : int
        A status number.

    Returns
    -------
    str
        Its name in the C header ("MARVOT_CANCELLED", ...).

    Raises
    ------
    marvot.LibraryNotFound
        The C library cannot be loaded.

    Examples
    --------
    >>> import marvot
    >>> marvot.status_name(10)
    'MARVOT_CANCELLED'
    """
    return str(_library.library().marvot_status_name(status).decode())


# The library's statuses of one bad argument, which the checks here keep it
# from seeing: should one come back all the same, the exception for it and
# the argument it names ("ids" for the call's own reach ids).
_ARGUMENT_STATUSES = {
    "MARVOT_LIMIT_NAN": (ValueError, "max_distance"),
    "MARVOT_DIRECTION_INVALID": (ValueError, "direction"),
    "MARVOT_K_ZERO": (ValueError, "k"),
    "MARVOT_LENGTHS_OTHER_NETWORK": (ValueError, "lengths"),
    "MARVOT_COUNT_TOO_LARGE": (OverflowError, "ids"),
    "MARVOT_ID_OUTSIDE_WIDTH": (OverflowError, "ids"),
}


def raise_for(status: int, path: Shown = None, ids: str = "start") -> None:
    """Nothing for OK, else the exception of `status`."""
    if status != OK:
        _raise(status, path, ids)


def _raise(status: int, path: Shown, ids: str) -> NoReturn:
    text = status_text(status)
    if status > CANCELLED:
        known = _ARGUMENT_STATUSES.get(status_name(status))
        if known is not None:
            error, argument = known
            raise error(f"{ids if argument == 'ids' else argument}: {text}")
    if status == TABLE_MISSING:
        raise FileNotFoundError(errno.ENOENT, text, path)
    if status == OUT_OF_MEMORY:
        raise MemoryError(text)
    if status == INVALID_ARGUMENT:
        raise ValueError(text)
    if status in (TABLE_IS_DIRECTORY, TABLE_NOT_OPENED, TABLE_READ_FAILED, TABLE_EMPTY):
        raise TableError(status, text, path)
    if status == CANCELLED:
        raise CancelledError(status, text)
    if status in (SOURCE_UNAVAILABLE, SOURCE_INVALID):
        raise SourceError(status, text, path)
    raise Error(status, text, path)
