"""Networks from native sources (NHDPlusV2, NHDPlus HR, RouteLink,
MERIT-Basins, HydroRIVERS, any table GDAL opens) and from links already
held as arrays or as a pandas or geopandas frame."""
from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Any, Mapping, Optional

import numpy as np
import numpy.typing as npt

from . import _arguments, _library
from ._errors import (INVALID_ARGUMENT, OK, SOURCE_INVALID, SOURCE_UNAVAILABLE, SourceError,
                      raise_for)

if TYPE_CHECKING:
    import pandas  # type: ignore[import]

    from ._network import Network, Path

# The fields= keys, as the C options name their fields.
_FIELDS = ("id", "from", "to", "divergence", "length", "area")
# What lengths= names to take the source's own lengths.
SOURCE_LENGTHS = "source"


def is_source(path: Any) -> bool:
    """Whether `path` is read as a native source rather than a flow table:
    the library's rule (the command-line program's --table follows it)."""
    return bool(_library.library().marvot_is_source(_arguments.path(path, "path")))


def takes_source_lengths(lengths: Any, from_source: bool) -> bool:
    """Whether lengths= asks for the source's own lengths: "source", unless
    the network is a flow table's and a file of that name is there."""
    return isinstance(lengths, str) and lengths == SOURCE_LENGTHS and (
        from_source or not os.path.exists(lengths))


def _text(value: Optional[str], name: str) -> Optional[bytes]:
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{name}={value!r}: a field name is a str, not {type(value).__name__}")
    # Named as the caller gave it: a NUL in fields['id'] is said of fields['id'].
    return _arguments._no_nul(_arguments._encoded(value), name, value)


def source_options(ids: int, threads: int, layout: Optional[str],
                   fields: Optional[Mapping[str, str]],
                   length_unit: str) -> _library.SourceOptions:
    """The C options of a source, every argument checked and named."""
    options = _library.SourceOptions()
    options.open = _library.Options(_arguments.id_width(ids), _arguments.threads(threads))
    if layout is not None:
        options.layout = _text(layout, "layout")
    given = dict(fields or {})
    unknown = sorted(set(given) - set(_FIELDS))
    if unknown:
        raise ValueError(f"fields={fields!r}: the keys are {', '.join(_FIELDS)}, not "
                         f"{', '.join(map(repr, unknown))}")
    for key in _FIELDS:
        setattr(options, f"{key}_field", _text(given.get(key), f"fields[{key!r}]"))
    if length_unit not in ("km", "m"):
        raise ValueError(f"length_unit={length_unit!r}: 'km' or 'm'")
    options.length_in_metres = 1 if length_unit == "m" else 0
    return options


def open_source(path: Path, options: _library.SourceOptions) -> ctypes.c_void_p:
    """The handle of the network of the source at `path`; the library's
    message in the exception when it cannot be read."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    message = ctypes.create_string_buffer(1024)
    where = _arguments.path(path, "path")
    status = lib.marvot_open_source(where, ctypes.byref(options), ctypes.byref(handle), message,
                                    len(message))
    if status in (SOURCE_INVALID, SOURCE_UNAVAILABLE):
        raise SourceError(status, message.value.decode(errors="replace"), os.fspath(path))
    if status != OK:
        # A bad layout or fields: the message says which.
        if status == INVALID_ARGUMENT:
            raise ValueError(message.value.decode(errors="replace"))
        raise_for(status, os.fspath(path))
    return handle


def open_links(from_ids: Any, to_ids: Any, levels: Any, codes: Any, ids: int,
               threads: int) -> ctypes.c_void_p:
    """The handle of the network of the links given as arrays."""
    width = _arguments.id_width(ids)
    if _no_rows(from_ids) and _no_rows(to_ids):
        from_ids = to_ids = np.empty(0, np.int64)  # the library then says the table is empty
    froms = _arguments.reach_ids(from_ids, "from_ids", width)
    tos = _arguments.reach_ids(to_ids, "to_ids", width)
    if froms.size != tos.size:
        raise ValueError(f"from_ids and to_ids: one to-id for each from-id, not {froms.size} "
                         f"and {tos.size}")
    level = _int32s(levels, "levels", froms.size)
    code = _int32s(codes, "codes", froms.size)
    lib = _library.library()
    handle = ctypes.c_void_p()
    options = _library.Options(width, _arguments.threads(threads))

    def pointer(array: Optional[npt.NDArray[Any]], kind: Any) -> Any:
        return None if array is None else array.ctypes.data_as(ctypes.POINTER(kind))
    status = lib.marvot_open_links(froms.size, pointer(froms, ctypes.c_int64),
                                   pointer(tos, ctypes.c_int64), pointer(level, ctypes.c_int32),
                                   pointer(code, ctypes.c_int32), ctypes.byref(options),
                                   ctypes.byref(handle))
    raise_for(status)
    return handle


def _no_rows(values: Any) -> bool:
    """Whether `values` is an array of no rows, of any dtype: an empty
    frame's columns are floats or objects, and hold no link all the same."""
    return (hasattr(values, "__len__") and not isinstance(values, (str, bytes, bytearray))
            and len(values) == 0)


def _int32s(values: Any, name: str, count: int) -> Optional[npt.NDArray[np.int32]]:
    """Branch levels or flow codes: None for the default, else `count`
    integers of 32 bits, never a float or a wrapped value."""
    if values is None:
        return None
    array = np.asanyarray(values)  # a masked array keeps its mask, to be refused
    if array.dtype.kind not in "iu":
        if array.dtype == object and all(isinstance(v, int) and not isinstance(v, bool)
                                         for v in array.ravel()):
            array = array.astype(np.int64)
        else:
            raise TypeError(f"{name}: an int per link, not an array of {array.dtype}")
    _arguments.masked_at(array, name)
    array = array.ravel()
    if array.size != count:
        raise ValueError(f"{name}: one per link, {count}, not {array.size}")
    low, high = _arguments.INT32
    if array.size and (int(array.min()) < low or int(array.max()) > high):
        bad = array.min() if int(array.min()) < low else array.max()
        place = int(np.flatnonzero(array == bad)[0])
        raise OverflowError(f"{name}[{place}]={int(bad)}: lies between {low} and {high}")
    return np.ascontiguousarray(array, dtype=np.int32)


def frame_columns(frame: "pandas.DataFrame", from_column: str, to_column: str,
                  level_column: Optional[str], code_column: Optional[str]) -> tuple[Any, ...]:
    """The columns of a frame's links; the level and code columns named,
    else those of a flow table's header where the frame has them."""
    columns = getattr(frame, "columns", None)
    if columns is None:
        raise TypeError(f"frame: a pandas or geopandas DataFrame, not {type(frame).__name__}")
    chosen = []
    for name, given, default in (("from_column", from_column, None),
                                 ("to_column", to_column, None),
                                 ("level_column", level_column, "branch_level"),
                                 ("code_column", code_column, "flow_code")):
        if given is None:
            chosen.append(frame[default].to_numpy() if default in columns else None)
        elif given not in columns:
            raise KeyError(f"{name}={given!r}: the frame has no such column (it has "
                           f"{', '.join(map(str, columns))})")
        else:
            chosen.append(frame[given].to_numpy())
    return tuple(chosen)
