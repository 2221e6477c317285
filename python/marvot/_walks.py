"""The walks a navigation runs, by code and by bit."""
from __future__ import annotations

import re
from typing import Any, Dict, Sequence, Union

import numpy as np

# The walks and their bits, in the order they run: the library's table.
WALKS: Dict[str, int] = {"N01": 1, "N02": 2, "N03": 4, "N04": 8}
_ALL_WALKS = sum(WALKS.values())
_NAMES = ", ".join(WALKS)
# A run of the codes, a comma allowed between two.
_CODES = re.compile("(" + "|".join(re.escape(code) for code in WALKS) + ")(,?)")
_BITS_OF: Dict[str, int] = {}  # the walk texts already read, so that a call does not read its text again

# What a caller may name walks with.
Walks = Union[str, Sequence[str], int, "np.integer[Any]"]


def walk_bits(walks: Walks) -> int:
    """The walk bits of codes or bits.

    Parameters
    ----------
    walks : str, sequence of str or int
        Codes run together or with commas ("N03", "N01N04", "N01,N04"), a
        list of codes (["N01", "N04"]), or the bits themselves (0 to 15).

    Returns
    -------
    int
        The bits: N01 = 1, N02 = 2, N03 = 4, N04 = 8.

    Raises
    ------
    TypeError
        `walks` is none of those types, or a listed code is not a str.
    ValueError
        A code other than N01 to N04, an empty text, a trailing comma, or
        bits outside 0 to 15.

    Examples
    --------
    >>> import marvot
    >>> marvot.walk_bits("N01N04"), marvot.walk_bits("N01,N04"), marvot.walk_bits(["N03"])
    (9, 9, 4)
    >>> marvot.walk_bits("N05")
    Traceback (most recent call last):
        ...
    ValueError: walks 'N05': not a run of the codes N01, N02, N03, N04
    """
    if isinstance(walks, (int, np.integer)) and not isinstance(walks, (bool, np.bool_)):
        if not 0 <= walks <= _ALL_WALKS or walks & ~_ALL_WALKS:
            raise ValueError(f"walk bits {walks} are outside 0 to {_ALL_WALKS}")
        return int(walks)
    if not isinstance(walks, (str, list, tuple)):
        raise TypeError(f"walks={walks!r}: codes as a str or a list, or bits as an int, "
                        f"not {type(walks).__name__}")
    if type(walks) is str and walks in _BITS_OF:
        return _BITS_OF[walks]
    if isinstance(walks, str):
        text = walks
        codes = []
        pos = 0
        while pos < len(text):
            match = _CODES.match(text, pos)
            if match is None or (match.group(2) and match.end() == len(text)):
                raise ValueError(f"walks {walks!r}: not a run of the codes {_NAMES}")
            codes.append(match.group(1))
            pos = match.end()
        if not codes:
            raise ValueError(f"no walk given: name one or more of {_NAMES}")
    else:
        codes = list(walks)
    bits = 0
    for code in codes:
        if not isinstance(code, str):
            raise TypeError(f"walks={walks!r}: a walk is a code such as 'N01', "
                            f"not {type(code).__name__}")
        if code not in WALKS:
            raise ValueError(f"unknown walk {code!r}: the walks are {_NAMES}")
        bits |= WALKS[code]
    if type(walks) is str and len(_BITS_OF) < 256:
        _BITS_OF[walks] = bits
    return bits


def codes(bits: int) -> tuple[str, ...]:
    """The codes of the walks whose bits are set, in the order they run."""
    return tuple(code for code, bit in WALKS.items() if bits & bit)
