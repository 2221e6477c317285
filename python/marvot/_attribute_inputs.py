"""What net.attributes takes besides the tables: the level-path weight, the
reaches' names and columns to accumulate, each keyed by reach id, handed to
the library as one set of attribute inputs."""
from __future__ import annotations

import ctypes
import math
import numbers
from typing import Any, Mapping, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _arguments
from ._errors import OK, INVALID_ARGUMENT, raise_for

# The library's statuses of attribute inputs.
ATTRIBUTE_INPUTS_INVALID = 21
WEIGHT_UNION, WEIGHT_ROUTED = 0, 1
WITH_INPUTS = 1

Ids = npt.NDArray[np.int64]
Numbers = npt.NDArray[np.float64]

# Values keyed by reach id: a mapping {id: value} (a dict, a pandas Series
# by its index) or a pair (ids, values) of sequences of one length.
Keyed = Any


def _pairs(values: Keyed, what: str, width: int) -> tuple[Ids, list[Any]]:
    """The ids and the values of `values`, in its order; the ids by the
    rule of every reach id the package takes."""
    index = getattr(values, "index", None)
    if index is not None and hasattr(values, "to_numpy"):  # a pandas Series
        return _arguments.reach_ids(index.to_numpy(), what, width), list(values.to_numpy())
    if isinstance(values, Mapping):
        return _arguments.reach_ids(list(values.keys()), what, width), list(values.values())
    if isinstance(values, (tuple, list)) and len(values) == 2:
        ids, given = values
        ids = _arguments.reach_ids(ids, what, width)
        given = list(given)
        if len(given) != len(ids):
            raise ValueError(f"{what}: {len(ids)} ids and {len(given)} values")
        return ids, given
    raise TypeError(f"{what}: a mapping of reach id to value, a pandas Series indexed by "
                    f"reach id, or a pair (ids, values); got {type(values).__name__}")


def _missing(value: Any) -> bool:
    return value is None or (isinstance(value, float) and math.isnan(value))


def _numbers(given: list[Any], what: str) -> Numbers:
    try:
        return np.array([math.nan if _missing(v) else float(v) for v in given], dtype=np.float64)
    except (TypeError, ValueError):
        raise TypeError(f"{what}: the values are numbers (None or NaN for none)") from None


def _name(value: Any, what: str) -> Optional[bytes]:
    """A name as the command reads a source's field: a text as it stands, a
    whole number as its digits, another number in its shortest form."""
    if _missing(value):
        return None
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        return value.encode()
    if isinstance(value, numbers.Integral):
        return str(int(value)).encode()
    if isinstance(value, numbers.Real):
        number = float(value)
        return str(int(number)).encode() if number.is_integer() else repr(number).encode()
    raise TypeError(f"{what}: a name is a text or a number (None for none), not "
                    f"{type(value).__name__}")


def _columns(accumulate: Any) -> list[tuple[str, Keyed]]:
    """The columns to accumulate, by name, in their order: a mapping of
    name to keyed values, or a pandas DataFrame indexed by reach id."""
    if hasattr(accumulate, "columns") and hasattr(accumulate, "index"):
        return [(str(name), accumulate[name]) for name in accumulate.columns]
    if isinstance(accumulate, Mapping):
        return [(str(name), values) for name, values in accumulate.items()]
    raise TypeError("accumulate: a mapping of column name to values keyed by reach id, or a "
                    f"pandas DataFrame indexed by reach id; got {type(accumulate).__name__}")


class AttributeInputs:
    """The inputs made for one network, freed with close()."""

    def __init__(self, lib: ctypes.CDLL, network: ctypes.c_void_p, width: int,
                 weight: Union[str, Keyed, None], names: Optional[Keyed],
                 accumulate: Optional[Any]) -> None:
        self._lib = lib
        self._width = width
        self.handle = ctypes.c_void_p()
        self.columns: list[str] = []
        if weight is None and names is None and accumulate is None:
            return
        self._check(lib.marvot_attribute_inputs_open(network, ctypes.byref(self.handle)), "inputs")
        try:
            self._fill(weight, names, accumulate)
        except BaseException:
            self.close()
            raise

    def _fill(self, weight: Any, names: Any, accumulate: Any) -> None:
        lib, handle = self._lib, self.handle
        if isinstance(weight, str):
            kinds = {"union": WEIGHT_UNION, "routed": WEIGHT_ROUTED}
            if weight not in kinds:
                raise ValueError(f"weight={weight!r}: 'union', 'routed' or values keyed by "
                                 "reach id")
            self._check(lib.marvot_attribute_inputs_weight(handle, kinds[weight]), "weight")
        elif weight is not None:
            ids, given = _pairs(weight, "weight", self._width)
            values = _numbers(given, "weight")
            self._check(lib.marvot_attribute_inputs_weights(handle, _pointer(ids),
                                                            _pointer(values), len(ids)), "weight")
        if names is not None:
            ids, given = _pairs(names, "names", self._width)
            texts = (ctypes.c_char_p * max(len(given), 1))(*[_name(v, "names") for v in given])
            self._check(lib.marvot_attribute_inputs_names(handle, _pointer(ids), texts, len(ids)),
                        "names")
        if accumulate is not None:
            for name, column in _columns(accumulate):
                ids, given = _pairs(column, f"accumulate[{name!r}]", self._width)
                values = _numbers(given, f"accumulate[{name!r}]")
                self._check(lib.marvot_attribute_inputs_add_column(
                    handle, name.encode(), _pointer(ids), _pointer(values), len(ids)),
                    f"accumulate[{name!r}]")
                self.columns.append(name)

    def _check(self, status: int, what: str) -> None:
        if status == OK:
            return
        if status == ATTRIBUTE_INPUTS_INVALID:
            from ._library import LengthsReport
            report = LengthsReport()
            self._lib.marvot_attribute_inputs_info(self.handle, ctypes.byref(report))
            raise ValueError(f"{what}: {report.error.decode()}")
        if status == INVALID_ARGUMENT:
            raise ValueError(f"{what}: the library refused the values")
        raise_for(status)

    def options(self, options_type: Any) -> Any:
        """The options of marvot_attributes that carry these inputs."""
        if not self.handle:
            return options_type(0, None)
        return options_type(WITH_INPUTS, self.handle)

    def close(self) -> None:
        if self.handle:
            self._lib.marvot_attribute_inputs_free(self.handle)
            self.handle = ctypes.c_void_p()


def _pointer(array: Union[Ids, Numbers]) -> Any:
    """A pointer to the array's first value (a valid one for an empty array)."""
    if array.dtype == np.int64:
        return (ctypes.c_int64 * 1)() if array.size == 0 else array.ctypes.data_as(
            ctypes.POINTER(ctypes.c_int64))
    return (ctypes.c_double * 1)() if array.size == 0 else array.ctypes.data_as(
        ctypes.POINTER(ctypes.c_double))
