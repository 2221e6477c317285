"""A flow table opened once and navigated many times."""
import ctypes
import errno
import os
import re

import numpy as np

from . import _library

OK, INVALID_ARGUMENT, TABLE_MISSING, TABLE_IS_DIRECTORY, TABLE_NOT_OPENED, \
    TABLE_READ_FAILED, TABLE_EMPTY, OUT_OF_MEMORY, INTERNAL_ERROR = range(9)

WALKS = {"N01": 1, "N02": 2, "N03": 4, "N04": 8}
_CODES = re.compile(r"(N0[1-4])(,?)")


class Error(Exception):
    """A failure of the library: `status` is its number, `text` its
    sentence."""

    def __init__(self, status, text, path=None):
        self.status = status
        self.text = text
        self.path = path
        super().__init__(f"{text}: {path}" if path else text)


class TableError(Error):
    """The flow table is a directory, cannot be opened or read in full, or
    holds no record."""


class ClosedError(Error):
    """The network was closed."""

    def __init__(self):
        super().__init__(-1, "the network is closed")


def status_text(status):
    return _library.library().marvot_status_text(status).decode()


def _raise_for(status, path=None):
    if status == OK:
        return
    text = status_text(status)
    if status == TABLE_MISSING:
        raise FileNotFoundError(errno.ENOENT, text, path)
    if status == OUT_OF_MEMORY:
        raise MemoryError(text)
    if status == INVALID_ARGUMENT:
        raise ValueError(text)
    if status in (TABLE_IS_DIRECTORY, TABLE_NOT_OPENED, TABLE_READ_FAILED, TABLE_EMPTY):
        raise TableError(status, text, path)
    raise Error(status, text, path)


def walk_bits(walks):
    """The walk bits of "N03", "N01N04", "N01,N04", ["N01", "N04"] or an int."""
    if isinstance(walks, (int, np.integer)) and not isinstance(walks, bool):
        if not 0 <= walks <= 15:
            raise ValueError(f"walk bits {walks} are outside 0 to 15")
        return int(walks)
    if isinstance(walks, str):
        text = walks
        codes = []
        pos = 0
        while pos < len(text):
            match = _CODES.match(text, pos)
            if match is None or (match.group(2) and match.end() == len(text)):
                raise ValueError(f"walks {walks!r}: not a run of the codes N01, N02, N03, N04")
            codes.append(match.group(1))
            pos = match.end()
        if not codes:
            raise ValueError("no walk given: name one or more of N01, N02, N03, N04")
    else:
        codes = list(walks)
    bits = 0
    for code in codes:
        if code not in WALKS:
            raise ValueError(f"unknown walk {code!r}: the walks are N01, N02, N03, N04")
        bits |= WALKS[code]
    return bits


def _width(ids):
    if ids not in (32, 64):
        raise ValueError(f"ids={ids!r}: the id width is 32 or 64")
    return ids


def _options(ids, threads):
    if threads < 0:
        raise ValueError(f"threads={threads!r}: 0 for the default, or 1 or more")
    return _library.Options(_width(ids), threads)


def open(path, ids=64, threads=0):  # noqa: A001 - the package's verb, as in io.open
    """Opens the flow table at `path` by the rules of dflow.txt. ids=64
    reads ids as signed 64-bit; ids=32 exactly as drainnavigation does
    (modulo 2^32). threads=0 uses MARVOT_THREADS or the machine's cores."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    status = lib.marvot_open(os.fsencode(path), ctypes.byref(options), ctypes.byref(handle))
    _raise_for(status, os.fspath(path))
    return Network(handle)


def open_text(text, ids=64, threads=0):
    """Opens a flow table given as text (str or bytes), header line first."""
    lib = _library.library()
    data = text.encode() if isinstance(text, str) else bytes(text)
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    status = lib.marvot_open_text(data, len(data), ctypes.byref(options), ctypes.byref(handle))
    _raise_for(status)
    return Network(handle)


class Network:
    """A loaded flow table: read-only, so any number of threads may
    navigate it at once. Close it, or use it in a `with` block."""

    def __init__(self, handle):
        self._lib = _library.library()
        self._handle = handle
        info = _library.Info()
        _raise_for(self._lib.marvot_network_info(handle, ctypes.byref(info)))
        self.links = info.links
        self.reaches = info.reaches
        self.id_width = info.id_width
        self.skipped_lines = np.array(info.skipped_lines[:info.skipped] if info.skipped else [],
                                      dtype=np.int64)

    def _live(self):
        if not self._handle:
            raise ClosedError()
        return self._handle

    @property
    def closed(self):
        return not self._handle

    def close(self):
        if self._handle:
            self._lib.marvot_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        if getattr(self, "_handle", None):
            self.close()

    def __repr__(self):
        if self.closed:
            return "<marvot.Network closed>"
        return (f"<marvot.Network {self.links} links, {self.reaches} reaches, "
                f"{self.id_width}-bit ids>")

    def _run(self, call):
        result = ctypes.c_void_p()
        _raise_for(call(ctypes.byref(result)))
        return result

    def _ids(self, result, accessor):
        count = ctypes.c_size_t()
        pointer = accessor(result, ctypes.byref(count))
        if not pointer:
            return np.empty(0, dtype=np.int64)
        return np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()

    def navigate(self, start, walks, errors=False):
        """The reaches that a fresh drainnavigation call with these walks
        ("N03", "N01N04", ...) and this start writes to results.txt, in
        order, reach 0 left out: a numpy int64 array. With errors=True,
        also the walks that ended with NAVIGATION ERROR, as a tuple of
        codes."""
        bits = walk_bits(walks)
        handle = self._live()
        result = self._run(lambda out: self._lib.marvot_navigate(handle, int(start), bits, out))
        try:
            ids = self._ids(result, self._lib.marvot_result_ids)
            failed = self._lib.marvot_result_errors(result, 0)
        finally:
            self._lib.marvot_result_free(result)
        if errors:
            return ids, tuple(code for code, bit in WALKS.items() if failed & bit)
        return ids

    def upstream(self, start, tributaries=False, errors=False):
        """N02 (the main path), or N03 with every tributary."""
        return self.navigate(start, "N03" if tributaries else "N02", errors=errors)

    def downstream(self, start, divergences=False, errors=False):
        """N01 (the main path), or N04 with every divergence."""
        return self.navigate(start, "N04" if divergences else "N01", errors=errors)

    def batch(self, starts, walks, as_frame=False, errors=False):
        """Every start in turn, as separate calls: (start_id, com_id) int64
        arrays, one row per reach output. as_frame=True gives a pandas
        DataFrame with those columns. errors=True adds, per start, the
        walks' NAVIGATION ERROR bits (N01 = 1, N02 = 2, N03 = 4, N04 = 8)."""
        bits = walk_bits(walks)
        handle = self._live()
        starts = np.ascontiguousarray(np.asarray(starts, dtype=np.int64).ravel())
        pointer = starts.ctypes.data_as(ctypes.POINTER(ctypes.c_int64))
        result = self._run(lambda out: self._lib.marvot_navigate_batch(
            handle, pointer, starts.size, bits, out))
        try:
            com_id = self._ids(result, self._lib.marvot_result_ids)
            offsets = self._ids(result, self._lib.marvot_result_offsets)
            failed = np.array([self._lib.marvot_result_errors(result, k)
                               for k in range(starts.size)] if errors else [], dtype=np.uint8)
        finally:
            self._lib.marvot_result_free(result)
        start_id = np.repeat(starts, np.diff(offsets))
        if as_frame:
            import pandas
            rows = pandas.DataFrame({"start_id": start_id, "com_id": com_id})
            return (rows, failed) if errors else rows
        return (start_id, com_id, failed) if errors else (start_id, com_id)
