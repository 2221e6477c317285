"""A flow table opened once and navigated many times."""
import ctypes
import errno
import os
import re
import threading

import numpy as np

from . import _arguments, _calls, _library

OK, INVALID_ARGUMENT, TABLE_MISSING, TABLE_IS_DIRECTORY, TABLE_NOT_OPENED, \
    TABLE_READ_FAILED, TABLE_EMPTY, OUT_OF_MEMORY, INTERNAL_ERROR, LENGTHS_INVALID, \
    CANCELLED = range(11)
DIRECTIONS = {"up": 1, "down": 2}

# The walks and their bits, in the order they run: the library's table.
WALKS = {"N01": 1, "N02": 2, "N03": 4, "N04": 8}
_ALL_WALKS = sum(WALKS.values())
_NAMES = ", ".join(WALKS)
# A run of the codes, a comma allowed between two.
_CODES = re.compile("(" + "|".join(re.escape(code) for code in WALKS) + ")(,?)")
_BITS_OF = {}  # the walk texts already read, so that a call does not read its text again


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


class LengthsError(Error):
    """The lengths table has an error: `text` says which, with its line."""


class ClosedError(Error):
    """The network was closed."""

    def __init__(self):
        super().__init__(-1, "the network is closed")


class CancelledError(Error):
    """The call was interrupted (net.interrupt(), or Ctrl-C in the main
    thread during another call on the same network) and returned early."""


def status_text(status):
    return _library.library().marvot_status_text(status).decode()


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


def status_name(status):
    """The library's name of a status ("MARVOT_CANCELLED", ...)."""
    return _library.library().marvot_status_name(status).decode()


def _raise_for(status, path=None, ids="start"):
    if status == OK:
        return
    text = status_text(status)
    if status > CANCELLED:
        error, argument = _ARGUMENT_STATUSES.get(status_name(status), (None, None))
        if error is not None:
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
    raise Error(status, text, path)


def walk_bits(walks):
    """The walk bits of "N03", "N01N04", "N01,N04", ["N01", "N04"] or an int."""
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


# Work (links examined, at most) from which a call from the main thread
# runs where Ctrl-C can stop it: below it a call ends sooner than a person
# can press a key, and the hand-over to the worker (about 0.1 ms) would
# only slow it.
_LONG = 1 << 17
# What a main-path walk (N01, N02) is taken to cost: it follows one link a
# reach, so even on a national network it ends within a few thousand.
_MAIN_PATH = 4096
_BRANCHING = WALKS["N03"] | WALKS["N04"]


def _options(ids, threads):
    return _library.Options(_arguments.id_width(ids), _arguments.threads(threads))


def open(path, ids=64, threads=0, lengths=None, missing_length=None):  # noqa: A001
    """Opens the flow table at `path` by the rules of dflow.txt. ids=64
    reads ids as signed 64-bit; ids=32 exactly as drainnavigation does
    (modulo 2^32). threads=0 uses MARVOT_THREADS or the machine's cores.
    lengths names a table "reach_id,length" for the distance queries
    (without it every reach is 1 long); missing_length="zero" gives a reach
    with no length, a negative length or a non-number 0 and a warning
    (net.length_warnings) instead of LengthsError."""
    lib = _library.library()
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    where = _arguments.path(path, "path")
    lengths_path = None if lengths is None else _arguments.path(lengths, "lengths")
    if missing_length not in (None, "error", "zero"):
        raise ValueError(f"missing_length={missing_length!r}: None or 'zero'")
    status = lib.marvot_open(where, ctypes.byref(options), ctypes.byref(handle))
    _raise_for(status, os.fspath(path))
    net = Network(handle)
    if lengths_path is not None:
        try:
            net._read_lengths(lengths_path, os.fspath(lengths), missing_length == "zero")
        except BaseException:
            net.close()
            raise
    return net


def open_text(text, ids=64, threads=0):
    """Opens a flow table given as text (str or bytes), header line first."""
    lib = _library.library()
    data = _arguments.table_text(text)
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    status = lib.marvot_open_text(data, len(data), ctypes.byref(options), ctypes.byref(handle))
    _raise_for(status)
    return Network(handle)


class Network:
    """A loaded flow table: read-only, so any number of threads may
    navigate it at once. Close it, or use it in a `with` block. close()
    waits for the calls running on it in other threads to return; a call
    begun after close() raises ClosedError."""

    def __init__(self, handle):
        self._lib = _library.library()
        self._handle = handle
        self._lengths = None
        # The calls running now, and whether close() has begun: the network
        # is freed only when no call is inside the library.
        self._lock = threading.Lock()
        self._state = threading.Condition(self._lock)
        self._running = 0
        self._closing = False
        info = _library.Info()
        status = self._lib.marvot_network_info(handle, ctypes.byref(info))
        if status != OK:
            self.close()
            _raise_for(status)
        self.links = info.links
        self.reaches = info.reaches
        self.id_width = info.id_width
        self.threads = info.threads
        self.length_warnings = []
        self.unknown_length_ids = 0
        self.skipped_lines = np.array(info.skipped_lines[:info.skipped] if info.skipped else [],
                                      dtype=np.int64)

    def _inside(self, run):
        """run(handle) with the network counted as in use, so that close()
        waits for it; ClosedError once close() has begun. The count is
        taken and given back where no signal handler can run between it
        and the try that gives it back, so Ctrl-C cannot leave close()
        waiting for ever."""
        counted = False
        try:
            with self._lock:
                if self._closing or not self._handle:
                    raise ClosedError()
                self._running += 1
                counted = True
            return run(self._handle)
        finally:
            if counted:
                with self._lock:
                    self._running -= 1
                    if self._closing and not self._running:
                        self._state.notify_all()

    @property
    def closed(self):
        return self._closing or not self._handle

    def _read_lengths(self, path, shown, zero):
        # A national lengths table takes a while to read: Ctrl-C stops it
        # as it stops a walk, and the lengths are freed whatever is raised.
        lengths = ctypes.c_void_p()

        def read(handle):
            def call():
                return self._lib.marvot_lengths_open(handle, path, 1 if zero else 0,
                                                     ctypes.byref(lengths))
            if self.links >= _LONG and _calls.stoppable():
                return _calls.run_stoppable(call, lambda: self._lib.marvot_interrupt(handle))
            return call()
        try:
            status = self._inside(read)
            if status not in (OK, LENGTHS_INVALID):
                _raise_for(status, shown)
            report = _library.LengthsReport()
            self._lib.marvot_lengths_info(lengths, ctypes.byref(report))
            if status == LENGTHS_INVALID:
                raise LengthsError(status, report.error.decode(), shown)
            warnings = report.warnings.decode().splitlines()
        except BaseException:
            self._lib.marvot_lengths_free(lengths)
            raise
        self._lengths = lengths
        self.length_warnings = warnings
        self.unknown_length_ids = report.unknown_ids

    def close(self):
        """Frees the network once every call running on it has returned;
        later calls raise ClosedError. Closing twice is harmless."""
        with self._state:
            self._closing = True
            while self._running:
                self._state.wait()
            if self._lengths:
                self._lib.marvot_lengths_free(self._lengths)
                self._lengths = None
            if self._handle:
                self._lib.marvot_close(self._handle)
                self._handle = None

    def interrupt(self):
        """Makes every call running on this network now, in any thread,
        return soon with CancelledError. Later calls run as usual."""
        self._inside(self._lib.marvot_interrupt)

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

    def _call(self, function, work, take, *args, ids="start"):
        """function(network, *args, &result), then take(result); the result
        is freed whatever is raised. A call of `work` at least _LONG from
        the main thread runs where Ctrl-C can stop it. `ids` names the
        call's reach ids in an error."""
        result = ctypes.c_void_p()

        def run(handle):
            if work >= _LONG and _calls.stoppable():
                return _calls.run_stoppable(lambda: function(handle, *args, ctypes.byref(result)),
                                            lambda: self._lib.marvot_interrupt(handle))
            return function(handle, *args, ctypes.byref(result))
        try:
            status = self._inside(run)
            _raise_for(status, ids=ids)
            return take(result)
        finally:
            self._lib.marvot_result_free(result)

    def _ids(self, result, accessor):
        count = ctypes.c_size_t()
        pointer = accessor(result, ctypes.byref(count))
        if not pointer:
            return np.empty(0, dtype=np.int64)
        return np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()

    def _walk_cost(self, bits):
        return self.links if bits & _BRANCHING else min(self.links, _MAIN_PATH) if bits else 0

    def _walked(self, result):
        return self._ids(result, self._lib.marvot_result_ids), \
            self._lib.marvot_result_errors(result, 0)

    def navigate(self, start, walks, errors=False):
        """The reaches that a fresh drainnavigation call with these walks
        ("N03", "N01N04", ...) and this start writes to results.txt, in
        order, reach 0 left out: a numpy int64 array. With errors=True,
        also the walks that ended with NAVIGATION ERROR, as a tuple of
        codes."""
        start = _arguments.reach_id(start, "start", self.id_width)
        bits = walk_bits(walks)
        ids, failed = self._call(self._lib.marvot_navigate, self._walk_cost(bits), self._walked,
                                 start, bits)
        if errors:
            return ids, tuple(code for code, bit in WALKS.items() if failed & bit)
        return ids

    def upstream(self, start, tributaries=False, errors=False, *, max_distance=None,
                 distances=False):
        """N02 (the main path), or N03 with every tributary. With
        max_distance or distances=True, instead the distance query: every
        reach at most max_distance upstream over every path, nearest first,
        ties by id, as (com_id, distance) arrays; the first reach past the
        limit is not included."""
        if max_distance is not None or distances:
            return self._within(start, "up", max_distance)
        return self.navigate(start, "N03" if tributaries else "N02", errors=errors)

    def downstream(self, start, divergences=False, errors=False, *, max_distance=None,
                   distances=False):
        """N01 (the main path), or N04 with every divergence; with
        max_distance or distances=True the distance query downstream, as
        upstream gives it."""
        if max_distance is not None or distances:
            return self._within(start, "down", max_distance)
        return self.navigate(start, "N04" if divergences else "N01", errors=errors)

    def _distances(self, result):
        count = ctypes.c_size_t()
        pointer = self._lib.marvot_result_distances(result, ctypes.byref(count))
        if not pointer:
            return np.empty(0, dtype=np.float64)
        return np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()

    def _direction(self, direction):
        if not isinstance(direction, str):
            raise TypeError(f"direction={direction!r}: 'up' or 'down', "
                            f"not {type(direction).__name__}")
        if direction not in DIRECTIONS:
            raise ValueError(f"direction={direction!r}: 'up' or 'down'")
        return DIRECTIONS[direction]

    def _within(self, start, direction, max_distance):
        start = _arguments.reach_id(start, "start", self.id_width)
        limit = _arguments.limit(max_distance, "max_distance")

        def take(result):
            return self._ids(result, self._lib.marvot_result_ids), self._distances(result)
        return self._call(self._lib.marvot_distances, self.links, take,
                          self._lengths, start, DIRECTIONS[direction], limit)

    def nearest(self, starts, targets, direction="down", max_distance=None, k=1, as_frame=False):
        """For every start, its k nearest targets in `direction` ("up" or
        "down") within max_distance, nearest first, ties by id, all in one
        pass from the targets: (start_id, target_id, distance) arrays, one
        row per answer (a start with none has no row). A start that is a
        target is its own nearest, at 0. as_frame=True gives a DataFrame."""
        starts = _arguments.reach_ids(starts, "starts", self.id_width)
        targets = _arguments.reach_ids(targets, "targets", self.id_width)
        way = self._direction(direction)
        limit = _arguments.limit(max_distance, "max_distance")
        k = _arguments.count_k(k)
        ids = ctypes.POINTER(ctypes.c_int64)

        def take(result):
            return (self._ids(result, self._lib.marvot_result_ids),
                    self._ids(result, self._lib.marvot_result_offsets), self._distances(result))
        target_id, offsets, distance = self._call(
            self._lib.marvot_nearest, self.links + starts.size, take, self._lengths,
            starts.ctypes.data_as(ids), starts.size, targets.ctypes.data_as(ids), targets.size,
            way, limit, k, ids="starts or targets")
        start_id = np.repeat(starts, np.diff(offsets))
        if as_frame:
            import pandas
            return pandas.DataFrame({"start_id": start_id, "target_id": target_id,
                                     "distance": distance})
        return start_id, target_id, distance

    def batch(self, starts, walks, as_frame=False, errors=False):
        """Every start in turn, as separate calls: (start_id, com_id) int64
        arrays, one row per reach output. as_frame=True gives a pandas
        DataFrame with those columns. errors=True adds, per start, the
        walks' NAVIGATION ERROR bits (N01 = 1, N02 = 2, N03 = 4, N04 = 8)."""
        starts = _arguments.reach_ids(starts, "starts", self.id_width)
        bits = walk_bits(walks)
        pointer = starts.ctypes.data_as(ctypes.POINTER(ctypes.c_int64))

        def take(result):
            return (self._ids(result, self._lib.marvot_result_ids),
                    self._ids(result, self._lib.marvot_result_offsets),
                    np.array([self._lib.marvot_result_errors(result, k)
                              for k in range(starts.size)] if errors else [], dtype=np.uint8))
        com_id, offsets, failed = self._call(self._lib.marvot_navigate_batch,
                                             self._walk_cost(bits) * starts.size, take,
                                             pointer, starts.size, bits, ids="starts")
        start_id = np.repeat(starts, np.diff(offsets))
        if as_frame:
            import pandas
            rows = pandas.DataFrame({"start_id": start_id, "com_id": com_id})
            return (rows, failed) if errors else rows
        return (start_id, com_id, failed) if errors else (start_id, com_id)
