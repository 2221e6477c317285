"""Finding and loading the marvot C library, and its functions' types."""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
from typing import List, Optional, Tuple

_NAMES = {"win32": ["marvot.dll"], "darwin": ["libmarvot.dylib"]}.get(
    sys.platform, ["libmarvot.so", "libmarvot.so.1"])


class LibraryNotFound(OSError):
    """The C library is in none of the places looked in.

    It is looked for in this order: MARVOT_LIBRARY (when set, it alone),
    beside the package, then the system's library path. The message lists
    every place looked at and why each failed.

    Examples
    --------
    >>> import marvot
    >>> issubclass(marvot.LibraryNotFound, OSError)
    True
    """


class Options(ctypes.Structure):
    _fields_ = [("id_width", ctypes.c_int32), ("threads", ctypes.c_int32)]


class Info(ctypes.Structure):
    _fields_ = [("links", ctypes.c_int64), ("reaches", ctypes.c_int64),
                ("skipped", ctypes.c_int64),
                ("skipped_lines", ctypes.POINTER(ctypes.c_int64)),
                ("id_width", ctypes.c_int32), ("threads", ctypes.c_int32)]


class LengthsReport(ctypes.Structure):
    _fields_ = [("unknown_ids", ctypes.c_int64), ("first_unknown_line", ctypes.c_int64),
                ("first_unknown_id", ctypes.c_int64), ("zeroed", ctypes.c_int64),
                ("error", ctypes.c_char_p), ("warnings", ctypes.c_char_p)]


class SourceOptions(ctypes.Structure):
    _fields_ = [("open", Options), ("layout", ctypes.c_char_p), ("id_field", ctypes.c_char_p),
                ("from_field", ctypes.c_char_p), ("to_field", ctypes.c_char_p),
                ("divergence_field", ctypes.c_char_p), ("length_field", ctypes.c_char_p),
                ("area_field", ctypes.c_char_p), ("length_in_metres", ctypes.c_int32)]


class AttributeOptions(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint32), ("inputs", ctypes.c_void_p)]


class AttributeInfo(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_int64), ("loops", ctypes.c_int64),
                ("divergences", ctypes.c_int64), ("has_areas", ctypes.c_int32)]


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    p = ctypes.c_void_p
    size = ctypes.c_size_t
    ids = ctypes.POINTER(ctypes.c_int64)
    signatures = {
        "marvot_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(Options), ctypes.POINTER(p)]),
        "marvot_open_text": (ctypes.c_int, [ctypes.c_char_p, size, ctypes.POINTER(Options),
                                            ctypes.POINTER(p)]),
        "marvot_network_info": (ctypes.c_int, [p, ctypes.POINTER(Info)]),
        "marvot_navigate": (ctypes.c_int, [p, ctypes.c_int64, ctypes.c_uint32, ctypes.POINTER(p)]),
        "marvot_navigate_batch": (ctypes.c_int, [p, ids, size, ctypes.c_uint32, ctypes.POINTER(p)]),
        "marvot_result_ids": (ids, [p, ctypes.POINTER(size)]),
        "marvot_result_offsets": (ids, [p, ctypes.POINTER(size)]),
        "marvot_result_errors": (ctypes.c_uint32, [p, size]),
        "marvot_result_free": (None, [p]),
        "marvot_interrupt": (None, [p]),
        "marvot_close": (None, [p]),
        "marvot_status_text": (ctypes.c_char_p, [ctypes.c_int]),
        "marvot_status_name": (ctypes.c_char_p, [ctypes.c_int]),
        "marvot_version": (ctypes.c_char_p, []),
        "marvot_run_request": (ctypes.c_int, [ctypes.c_char_p]),
        "marvot_lengths_open": (ctypes.c_int, [p, ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(p)]),
        "marvot_lengths_info": (ctypes.c_int, [p, ctypes.POINTER(LengthsReport)]),
        "marvot_lengths_free": (None, [p]),
        "marvot_distances": (ctypes.c_int, [p, p, ctypes.c_int64, ctypes.c_int32, ctypes.c_double,
                                            ctypes.POINTER(p)]),
        "marvot_nearest": (ctypes.c_int, [p, p, ids, size, ids, size, ctypes.c_int32,
                                          ctypes.c_double, ctypes.c_uint32, ctypes.POINTER(p)]),
        "marvot_result_distances": (ctypes.POINTER(ctypes.c_double), [p, ctypes.POINTER(size)]),
        "marvot_open_links": (ctypes.c_int, [size, ids, ids, ctypes.POINTER(ctypes.c_int32),
                                             ctypes.POINTER(ctypes.c_int32),
                                             ctypes.POINTER(Options), ctypes.POINTER(p)]),
        "marvot_open_source": (ctypes.c_int, [ctypes.c_char_p, ctypes.POINTER(SourceOptions),
                                              ctypes.POINTER(p), ctypes.c_char_p, size]),
        "marvot_is_source": (ctypes.c_int, [ctypes.c_char_p]),
        "marvot_lengths_of_source": (ctypes.c_int, [p, ctypes.c_uint32, ctypes.POINTER(p)]),
        "marvot_areas_open": (ctypes.c_int, [p, ctypes.c_char_p, ctypes.POINTER(p)]),
        "marvot_areas_info": (ctypes.c_int, [p, ctypes.POINTER(LengthsReport)]),
        "marvot_areas_free": (None, [p]),
        "marvot_attributes": (ctypes.c_int, [p, p, p, ctypes.POINTER(AttributeOptions),
                                             ctypes.POINTER(p)]),
        "marvot_attribute_table_info": (ctypes.c_int, [p, ctypes.POINTER(AttributeInfo)]),
        "marvot_attribute_integers": (ids, [p, ctypes.c_int32, ctypes.POINTER(size)]),
        "marvot_attribute_numbers": (ctypes.POINTER(ctypes.c_double),
                                     [p, ctypes.c_int32, ctypes.POINTER(size)]),
        "marvot_attribute_loop": (ids, [p, size, ctypes.POINTER(size)]),
        "marvot_attribute_table_free": (None, [p]),
        "marvot_attribute_inputs_open": (ctypes.c_int, [p, ctypes.POINTER(p)]),
        "marvot_attribute_inputs_weight": (ctypes.c_int, [p, ctypes.c_int32]),
        "marvot_attribute_inputs_weights": (ctypes.c_int, [p, ids, ctypes.POINTER(ctypes.c_double),
                                                           size]),
        "marvot_attribute_inputs_names": (ctypes.c_int, [p, ids, ctypes.POINTER(ctypes.c_char_p),
                                                         size]),
        "marvot_attribute_inputs_add_column": (ctypes.c_int, [p, ctypes.c_char_p, ids,
                                                              ctypes.POINTER(ctypes.c_double), size]),
        "marvot_attribute_inputs_info": (ctypes.c_int, [p, ctypes.POINTER(LengthsReport)]),
        "marvot_attribute_inputs_free": (None, [p]),
        "marvot_attribute_accumulated_count": (size, [p]),
        "marvot_attribute_accumulated_name": (ctypes.c_char_p, [p, size]),
        "marvot_attribute_accumulated": (ctypes.POINTER(ctypes.c_double),
                                         [p, size, ctypes.c_int32, ctypes.POINTER(size)]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def candidates() -> List[Tuple[str, str]]:
    """Where the library is looked for, in order: MARVOT_LIBRARY, beside
    this package, then the system's library path."""
    found = []
    explicit = os.environ.get("MARVOT_LIBRARY")
    if explicit:
        found.append(("MARVOT_LIBRARY", explicit))
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _NAMES:
        found.append(("beside the package", os.path.join(here, name)))
    system = ctypes.util.find_library("marvot")
    for name in ([system] if system else []) + _NAMES:
        found.append(("the system's library path", name))
    return found


_lib: Optional[ctypes.CDLL] = None


def library() -> ctypes.CDLL:
    """The loaded C library; raises LibraryNotFound saying where it looked."""
    global _lib
    if _lib is not None:
        return _lib
    tried = []
    for where, path in candidates():
        if os.path.isabs(path) and not os.path.exists(path):
            tried.append(f"{path} ({where}: no such file)")
        else:
            try:
                _lib = _declare(ctypes.CDLL(path))
                return _lib
            except OSError as error:
                tried.append(f"{path} ({where}: {error})")
        if where == "MARVOT_LIBRARY":
            break  # an explicit choice is not replaced by another library
    raise LibraryNotFound("the marvot C library was not found; looked at:\n  " +
                          "\n  ".join(tried) +
                          "\nset MARVOT_LIBRARY to the path of libmarvot.so (marvot.dll)")
