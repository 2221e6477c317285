"""The one rule for the values given to the package: reach ids, counts and
limits are checked before the library sees them, and a bad one raises with
the argument's name. Nothing is coerced: a float, a bool or a text is never
taken for an id, and an id outside the network's width is never wrapped."""
from __future__ import annotations

import math
import numbers
import os
import sys
from typing import Any, Dict, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Bounds = Tuple[int, int]

INT32 = (-2 ** 31, 2 ** 31 - 1)
UINT32 = (0, 2 ** 32 - 1)


def id_range(width: int) -> Bounds:
    """The ids a network of `width` bits holds: signed, both ends included."""
    return -2 ** (width - 1), 2 ** (width - 1) - 1


def integer(value: Any, name: str, what: str, bounds: Bounds, least: Optional[int] = None,
            rule: Optional[str] = None, held: Optional[str] = None) -> int:
    """`value` as an int, or the error that names `name`: TypeError unless it
    is an int or a numpy integer (a bool is not), ValueError below `least`
    (`rule` says what is allowed), OverflowError outside `bounds`, the
    width the library stores it in (`held` says whose, else `what`)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError(f"{name}={value!r}: {what} is an int, not {type(value).__name__}")
    value = int(value)
    if least is not None and value < least:
        raise ValueError(f"{name}={value!r}: {rule}")
    low, high = bounds
    if not low <= value <= high:
        raise OverflowError(f"{name}={value!r}: {held or what} lies between {low} and {high}")
    return value


_ID_RANGES = {32: id_range(32), 64: id_range(64)}


def reach_id(value: Any, name: str, width: int) -> int:
    """One reach id of a network of `width` bits."""
    low, high = _ID_RANGES[width]
    if type(value) is int and low <= value <= high:
        return value  # the common case, before any text is made
    return integer(value, name, "a reach id", (low, high),
                   held=f"a reach id of a {width}-bit network")


def reach_ids(values: Any, name: str, width: int) -> npt.NDArray[np.int64]:
    """Reach ids as a contiguous int64 array, from a sequence, an iterable,
    an integer array of any dtype or one id. The common cases (an integer
    array, a list of ints) are checked whole; anything else element by
    element, so that the first bad one is named with its place."""
    if isinstance(values, (str, bytes, bytearray)):
        raise TypeError(f"{name}={values!r}: a reach id is an int, not {type(values).__name__}")
    if not isinstance(values, (list, tuple, np.ndarray)) and hasattr(values, "__array__"):
        values = np.asarray(values)  # a pandas Series, a numpy scalar: checked as its array
    if isinstance(values, np.ndarray):
        if values.dtype.kind not in "iu":
            raise TypeError(f"{name}: a reach id is an int, not an array of {values.dtype}")
        masked_at(values, name)
        return _in_width(values.ravel(), name, width)
    if not hasattr(values, "__iter__"):
        values = [reach_id(values, name, width)]
    elif not isinstance(values, (list, tuple)):
        values = list(values)
    types = set(map(type, values))
    if types <= {int}:
        try:
            return _in_width(np.array(values, dtype=np.int64), name, width)
        except OverflowError:
            pass  # an int past 64 bits: named below
    for place, value in enumerate(values):
        reach_id(value, f"{name}[{place}]", width)
    return _in_width(np.array([int(v) for v in values], dtype=np.int64), name, width)


def masked_at(values: npt.NDArray[Any], name: str) -> None:
    """Refuses a masked array with a value masked: what lies under the mask
    (a netCDF fill value, say) is no value given."""
    mask: Any = getattr(values, "mask", False)  # nomask, one flag for all, or a flag each
    if isinstance(values, np.ma.MaskedArray) and np.any(mask):
        place = int(np.flatnonzero(np.broadcast_to(mask, values.shape).ravel())[0])
        raise TypeError(f"{name}[{place}]: a value is an int, not masked (missing)")


_FITS: Dict[Tuple[np.dtype[Any], int], bool] = {}  # (dtype, width): whether every value of the dtype is an id of that width


def _in_width(array: npt.NDArray[np.integer[Any]], name: str,
              width: int) -> npt.NDArray[np.int64]:
    low, high = _ID_RANGES[width]
    fits = _FITS.get((array.dtype, width))
    if fits is None:
        info = np.iinfo(array.dtype)
        fits = _FITS[array.dtype, width] = low <= info.min and info.max <= high
    if not fits and array.size:
        least, most = array.min(), array.max()
        for bad in (least, most):
            if not low <= int(bad) <= high:
                place = int(np.flatnonzero(array == bad)[0])
                raise OverflowError(f"{name}[{place}]={int(bad)}: a reach id of a {width}-bit "
                                    f"network lies between {low} and {high}")
    return np.ascontiguousarray(array, dtype=np.int64)


def limit(value: Any, name: str) -> float:
    """A distance limit: None for none, else a real number of 0 or more
    (+inf is no limit either); the library's value for it."""
    if value is None:
        return -1.0
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}={value!r}: a distance is a real number or None, "
                        f"not {type(value).__name__}")
    try:
        number = float(value)
    except OverflowError:
        raise OverflowError(f"{name}={value!r}: too large for a distance") from None
    if math.isnan(number):
        raise ValueError(f"{name}={value!r}: a distance is a number, not NaN")
    if number < 0:
        raise ValueError(f"{name}={value!r}: a distance of 0 or more, or None")
    return number


def id_width(value: Any) -> int:
    """The `ids=` of open: 32 or 64."""
    width = integer(value, "ids", "the id width", INT32)
    if width not in (32, 64):
        raise ValueError(f"ids={value!r}: the id width is 32 or 64")
    return width


def threads(value: Any) -> int:
    """The `threads=` of open: 0 for the default, or a count."""
    return integer(value, "threads", "a thread count", (0, INT32[1]), least=0,
                   rule="0 for the default, or 1 or more")


def count_k(value: Any) -> int:
    """The `k=` of nearest: 1 or more, stored in 32 bits."""
    return integer(value, "k", "k", (1, UINT32[1]), least=1, rule="1 or more")


def table_text(value: Any) -> bytes:
    """The text of open_text as bytes: str (written as UTF-8) or bytes-like."""
    if isinstance(value, str):
        return value.encode()
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"text={value!r}: a flow table's text is str or bytes, "
                    f"not {type(value).__name__}")


def path(value: Any, name: str) -> bytes:
    """A file's path as the library takes it: in the file system's encoding
    (on Windows the ANSI code page, as the library opens files with it)."""
    try:
        value = os.fspath(value)
    except TypeError:
        raise TypeError(f"{name}={value!r}: a path is str, bytes or os.PathLike, "
                        f"not {type(value).__name__}") from None
    return _no_nul(_encoded(value), name, value)


def request_bytes(value: Any) -> bytes:
    """A drainnavigation request as the library takes it: str encoded as
    paths are (its fields name files), bytes as they are."""
    if not isinstance(value, (str, bytes)):
        raise TypeError(f"request={value!r}: a request is str or bytes, "
                        f"not {type(value).__name__}")
    return _no_nul(_encoded(value), "request", value)


def _encoded(value: Union[str, bytes]) -> bytes:
    if isinstance(value, bytes):
        return value
    return value.encode("mbcs") if sys.platform == "win32" else os.fsencode(value)


def _no_nul(data: bytes, name: str, value: object) -> bytes:
    # The library reads up to the first NUL: a text holding one would be
    # cut short without a word.
    if b"\0" in data:
        raise ValueError(f"{name}={value!r}: holds a NUL character")
    return data
