"""A flow table opened once and navigated many times."""
from __future__ import annotations

import ctypes
import os
import threading
import warnings
from typing import (TYPE_CHECKING, Any, Callable, Iterable, Literal, Mapping, Optional, Union,
                    overload)

import numpy as np
import numpy.typing as npt


from . import _arguments, _attribute_inputs, _calls, _geometry, _library, _sources
from ._errors import (OK, INVALID_ARGUMENT, TABLE_MISSING, TABLE_IS_DIRECTORY,  # noqa: F401
                      TABLE_NOT_OPENED, TABLE_READ_FAILED, TABLE_EMPTY, OUT_OF_MEMORY,
                      INTERNAL_ERROR, LENGTHS_INVALID, CANCELLED, CancelledError, ClosedError,
                      Error, LengthsError, TableError, raise_for as _raise_for, status_name,
                      status_text)
from ._errors import AREAS_INVALID, AreasError
from ._walks import WALKS, Walks, codes, walk_bits  # noqa: F401

if TYPE_CHECKING:
    import pandas  # type: ignore[import]

DIRECTIONS = {"up": 1, "down": 2}

# What the queries give: reach ids, distances, and per start the bits of the
# walks that ended with NAVIGATION ERROR.
Ids = npt.NDArray[np.int64]
Distances = npt.NDArray[np.float64]
ErrorBits = npt.NDArray[np.uint8]
# What they take: one reach id, and many (a list, an iterable, an integer array).
ReachId = Union[int, "np.integer[Any]"]
ReachIds = Union[Iterable[ReachId], "npt.NDArray[np.integer[Any]]", ReachId]
Limit = Optional[Union[float, int, "np.floating[Any]", "np.integer[Any]"]]
Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Direction = Literal["up", "down"]
# The attribute columns, in the order of the library's column numbers;
# True for a column of whole numbers.
ATTRIBUTE_COLUMNS = (("reach_id", True), ("hydroseq", True), ("terminal_id", True),
                     ("levelpath_id", True), ("pathlength", False), ("arbolate_sum", False),
                     ("total_area", False), ("divergence_routed_area", False),
                     ("stream_order", True), ("stream_calc", True), ("upstream_count", True))

# Work (links examined, at most) from which a call from the main thread
# runs where Ctrl-C can stop it: below it a call ends sooner than a person
# can press a key, and the hand-over to the worker (about 0.1 ms) would
# only slow it.
_LONG = 1 << 17
# What a main-path walk (N01, N02) is taken to cost: it follows one link a
# reach, so even on a national network it ends within a few thousand.
_MAIN_PATH = 4096
_BRANCHING = WALKS["N03"] | WALKS["N04"]


def _deprecated(old: str, new: str, depth: int = 1) -> None:
    # The warning names the caller's line: `depth` frames of the package
    # lie between it and here.
    warnings.warn(f"{old} is deprecated: use {new}", DeprecationWarning, stacklevel=2 + depth)


def _options(ids: int, threads: int) -> _library.Options:
    return _library.Options(_arguments.id_width(ids), _arguments.threads(threads))


def open(path: Path, ids: int = 64, threads: int = 0, lengths: Optional[Path] = None,  # noqa: A001
         missing_length: Optional[str] = None, layout: Optional[str] = None,
         fields: Optional[Mapping[str, str]] = None, length_unit: str = "km") -> Network:
    """Opens a flow table file, or a native source.

    A flow table is read by the rules of dflow.txt: line 1 is the header,
    lines of fewer than four fields are skipped and counted, CR LF reads as
    LF, a 0x1A byte ends the file. A native source (NHDPlusV2, NHDPlus HR,
    RouteLink, MERIT-Basins, HydroRIVERS, any table GDAL opens) is read
    through GDAL, with nothing written, as the network of the dflow.txt that
    `marvot-navigate import` writes of it: a path ending in .gpkg, .shp,
    .dbf, .nc, .gdb, .geojson, .json, .fgb, .sqlite, .gml or .parquet, a File
    Geodatabase, an NHDPlusV2 distribution folder or a folder of .shp or
    .dbf files, or any path when `layout` or `fields` is given.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The flow table or the source.
    ids : {64, 32}, optional
        64 reads ids as signed 64-bit; 32 exactly as drainnavigation does
        (modulo 2^32).
    threads : int, optional
        The worker threads of the load and of every query: 0 for
        MARVOT_THREADS or the machine's cores.
    lengths : str, bytes or os.PathLike, optional
        A table "reach_id,length" for the distance queries; without it
        every reach is 1 long. "source": the source's own lengths (km),
        read as the lengths.txt that import writes.
    missing_length : {None, "error", "zero"}, optional
        "zero" takes a missing, negative or non-number length as 0 with a
        warning in `Network.length_warnings`, instead of LengthsError.
    layout : str, optional
        How a source is read: "auto" (found from the file and its fields),
        "nhdplusv2", "plusflow", "nhdplushr", "routelink", "merit",
        "hydrorivers" or "fields".
    fields : mapping of str to str, optional
        The fields of a table of another layout: "id" and "to" (one row a
        reach) or "from" and "to" (one row a link); "divergence", "length"
        and "area" where it has them.
    length_unit : {"km", "m"}, optional
        The unit of the "length" field.

    Returns
    -------
    Network
        The loaded network; close it, or open it in a `with` block.

    Raises
    ------
    FileNotFoundError
        The table does not exist.
    marvot.TableError
        The table is a directory, cannot be opened or read in full, or
        holds no record.
    marvot.LengthsError
        The lengths table has an error (its `text` names the line).
    marvot.SourceError
        The source cannot be read as a network (the message says why), or
        the library is built without GDAL.
    TypeError, ValueError, OverflowError
        A bad argument, named in the message.
    MemoryError
        Storage ran out.

    Examples
    --------
    >>> import marvot
    >>> with marvot.open("examples/walker/dflow.txt") as net:
    ...     print(net.links, net.reaches, net.id_width)
    61 62 64

    A HydroRIVERS table, its fields named:

    >>> import pathlib, tempfile
    >>> rivers = pathlib.Path(tempfile.mkdtemp()) / "rivers.csv"
    >>> _ = rivers.write_text("HYRIV_ID,NEXT_DOWN,LENGTH_KM\\n10,0,1.5\\n11,10,0.5\\n12,10,2\\n")
    >>> with marvot.open(rivers, fields={"id": "HYRIV_ID", "to": "NEXT_DOWN",
    ...                                  "length": "LENGTH_KM"}, lengths="source") as net:
    ...     net.distances(10, "up")[1].tolist()
    [0.0, 1.5, 1.5]
    >>> with marvot.open("examples/walker/dflow.txt",
    ...                  lengths="examples/walker/lengths.csv") as net:
    ...     net.distances(5329303, "up", max_distance=2)[1].tolist()
    [0.0, 1.849, 1.849]
    """
    lib = _library.library()
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    where = _arguments.path(path, "path")
    from_source = layout is not None or fields is not None or _sources.is_source(path)
    own_lengths = _sources.takes_source_lengths(lengths, from_source)
    lengths_path = None if lengths is None or own_lengths else _arguments.path(lengths, "lengths")
    if missing_length not in (None, "error", "zero"):
        raise ValueError(f"missing_length={missing_length!r}: None or 'zero'")
    if from_source:
        handle = _sources.open_source(path, _sources.source_options(ids, threads, layout, fields,
                                                                    length_unit))
    else:
        status = lib.marvot_open(where, ctypes.byref(options), ctypes.byref(handle))
        _raise_for(status, os.fspath(path))
    net = Network(handle)
    if lengths is not None:
        try:
            net._read_lengths(lengths_path, os.fspath(path if own_lengths else lengths),
                              missing_length == "zero")
        except BaseException:
            net.close()
            raise
    return net


def open_text(text: Union[str, bytes, bytearray, memoryview], ids: int = 64,
              threads: int = 0) -> Network:
    """Opens a flow table given as text.

    Parameters
    ----------
    text : str, bytes, bytearray or memoryview
        The table, header line first; a str is written as UTF-8.
    ids : {64, 32}, optional
        As `open` takes it.
    threads : int, optional
        As `open` takes it.

    Returns
    -------
    Network
        The loaded network.

    Raises
    ------
    marvot.TableError
        The text holds no record.
    TypeError, ValueError, OverflowError
        A bad argument, named in the message.

    Examples
    --------
    >>> import marvot
    >>> table = "from_id,to_id,branch_level,flow_code\\n11,12,0,709\\n12,13,0,709\\n"
    >>> with marvot.open_text(table) as net:
    ...     net.downstream(11).tolist()
    [11, 12, 13]
    """
    lib = _library.library()
    data = _arguments.table_text(text)
    handle = ctypes.c_void_p()
    options = _options(ids, threads)
    status = lib.marvot_open_text(data, len(data), ctypes.byref(options), ctypes.byref(handle))
    _raise_for(status)
    return Network(handle)


def from_arrays(from_ids: ReachIds, to_ids: ReachIds, levels: Optional[Any] = None,
                codes: Optional[Any] = None, ids: int = 64, threads: int = 0) -> Network:
    """Opens the network of links given as arrays.

    Link k runs from ``from_ids[k]`` to ``to_ids[k]``, at branch level
    ``levels[k]`` with flow code ``codes[k]``, in the order given, as the
    rows of a flow table would give them: the walks are those of the same
    table.

    Parameters
    ----------
    from_ids, to_ids : sequence or array of int
        The ends of each link; 0 is no reach (a start link from 0, a link to
        0 at an outlet).
    levels : sequence or array of int, optional
        The branch level of each link (0 on the main path); 0 for all when
        left out.
    codes : sequence or array of int, optional
        The flow code of each link; 709 for all when left out.
    ids : {64, 32}, optional
        The id width; an id outside it is an OverflowError, never wrapped.
    threads : int, optional
        As `open` takes it.

    Returns
    -------
    Network
        The network.

    Raises
    ------
    marvot.TableError
        No link was given.
    TypeError, ValueError, OverflowError
        A bad argument (a float id, arrays of different lengths), named in
        the message.

    Examples
    --------
    >>> import marvot
    >>> with marvot.from_arrays([11, 12, 12], [12, 13, 14], levels=[0, 0, 1]) as net:
    ...     net.downstream(11).tolist(), net.navigate(11, "N04").tolist()
    ([11, 12, 13], [11, 12, 13, 14])
    """
    return Network(_sources.open_links(from_ids, to_ids, levels, codes, ids, threads))


def from_frame(frame: "pandas.DataFrame", from_column: str = "from_id", to_column: str = "to_id",
               level_column: Optional[str] = None, code_column: Optional[str] = None,
               ids: int = 64, threads: int = 0) -> Network:
    """Opens the network of the links of a pandas or geopandas frame, one
    row a link, as `from_arrays` opens them.

    Parameters
    ----------
    frame : pandas.DataFrame or geopandas.GeoDataFrame
        The links, one row each, in load order; the geometry, where there
        is one, is not read.
    from_column, to_column : str, optional
        The columns of the ends of each link: "from_id" and "to_id", as a
        flow table's header names them. A reach table (HydroRIVERS'
        HYRIV_ID and NEXT_DOWN, say) gives one link a reach.
    level_column, code_column : str, optional
        The columns of the branch level and the flow code; left out, the
        "branch_level" and "flow_code" columns where the frame has them,
        else level 0 and code 709.
    ids : {64, 32}, optional
        As `from_arrays` takes it.
    threads : int, optional
        As `open` takes it.

    Returns
    -------
    Network
        The network.

    Raises
    ------
    KeyError
        A named column is not in the frame.
    marvot.TableError
        The frame has no row.
    TypeError, ValueError, OverflowError
        A column of floats (a missing value makes one) or of ids outside
        the width, named in the message.

    Examples
    --------
    >>> import marvot, pandas
    >>> rivers = pandas.DataFrame({"HYRIV_ID": [10, 11, 12], "NEXT_DOWN": [0, 10, 10]})
    >>> with marvot.from_frame(rivers, "HYRIV_ID", "NEXT_DOWN") as net:
    ...     net.upstream(10, tributaries=True).tolist()
    [10, 11, 12]
    """
    froms, tos, levels, codes = _sources.frame_columns(frame, from_column, to_column,
                                                       level_column, code_column)
    return from_arrays(froms, tos, levels, codes, ids, threads)


class Network:
    """A loaded flow table, made by `open` or `open_text`.

    Read-only, so any number of threads may navigate it at once. Close it,
    or use it in a `with` block. close() waits for the calls running on it
    in other threads to return; a call begun after close() raises
    ClosedError.

    Attributes
    ----------
    links : int
        The records loaded.
    reaches : int
        The distinct ids (reach 0 counted when a link names it).
    id_width : int
        32 or 64.
    threads : int
        The worker threads chosen at open, used by every query of it.
    skipped_lines : numpy.ndarray of int64
        The numbers of the lines skipped (the header is line 1).
    length_warnings : list of str
        What missing_length="zero" took as 0.
    unknown_length_ids : int
        The lengths table's ids that the network does not hold.

    Examples
    --------
    >>> import marvot
    >>> net = marvot.open("examples/walker/dflow.txt")
    >>> net
    <marvot.Network 61 links, 62 reaches, 64-bit ids>
    >>> net.close()
    >>> net
    <marvot.Network closed>
    """

    def __init__(self, handle: ctypes.c_void_p) -> None:
        self._lib = _library.library()
        self._handle: Optional[ctypes.c_void_p] = handle
        self._lengths: Optional[ctypes.c_void_p] = None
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
        self.links: int = info.links
        self.reaches: int = info.reaches
        self.id_width: int = info.id_width
        self.threads: int = info.threads
        self.length_warnings: list[str] = []
        self.unknown_length_ids = 0
        self.skipped_lines: Ids = np.array(
            info.skipped_lines[:info.skipped] if info.skipped else [], dtype=np.int64)

    def _inside(self, run: Callable[[ctypes.c_void_p], Any]) -> Any:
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
    def closed(self) -> bool:
        """True once close() has begun.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     net.closed
        False
        >>> net.closed
        True
        """
        return self._closing or not self._handle

    def _read_lengths(self, path: Optional[bytes], shown: Union[str, bytes], zero: bool) -> None:
        # A national lengths table takes a while to read: Ctrl-C stops it
        # as it stops a walk, and the lengths are freed whatever is raised.
        # No path: the lengths of the network's source.
        lengths = ctypes.c_void_p()

        def read(handle: ctypes.c_void_p) -> int:
            def call() -> int:
                if path is None:
                    return int(self._lib.marvot_lengths_of_source(handle, 1 if zero else 0,
                                                                  ctypes.byref(lengths)))
                return int(self._lib.marvot_lengths_open(handle, path, 1 if zero else 0,
                                                         ctypes.byref(lengths)))
            if self.links >= _LONG and _calls.stoppable():
                return int(_calls.run_stoppable(call, lambda: self._lib.marvot_interrupt(handle)))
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

    def close(self) -> None:
        """Frees the network once every call running on it has returned.

        Later calls raise ClosedError; closing twice is harmless. Since it
        waits, it must not be called from a signal handler that interrupts
        a call of the same network in the same thread.

        Returns
        -------
        None

        Raises
        ------
        Nothing.

        Examples
        --------
        >>> import marvot
        >>> net = marvot.open("examples/walker/dflow.txt")
        >>> net.close()
        >>> net.close()
        >>> net.closed
        True
        """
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

    def interrupt(self) -> None:
        """Makes every call running on this network now, in any thread,
        return soon with CancelledError.

        Calls begun afterwards run as usual.

        Returns
        -------
        None

        Raises
        ------
        marvot.ClosedError
            The network is closed.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     net.interrupt()        # no call is running: nothing to stop
        ...     net.downstream(5329339).tolist()
        [5329339, 5329315, 5329317, 5329305, 5329293, 5329303]
        """
        self._inside(self._lib.marvot_interrupt)

    def __enter__(self) -> Network:
        return self

    def __exit__(self, *exc: object) -> Literal[False]:
        self.close()
        return False

    def __del__(self) -> None:
        if getattr(self, "_handle", None):
            self.close()

    def __repr__(self) -> str:
        if self.closed:
            return "<marvot.Network closed>"
        return (f"<marvot.Network {self.links} links, {self.reaches} reaches, "
                f"{self.id_width}-bit ids>")

    def _call(self, function: Any, work: int, take: Callable[[ctypes.c_void_p], Any],
              *args: Any, ids: str = "start") -> Any:
        """function(network, *args, &result), then take(result); the result
        is freed whatever is raised. A call of `work` at least _LONG from
        the main thread runs where Ctrl-C can stop it. `ids` names the
        call's reach ids in an error."""
        result = ctypes.c_void_p()

        def run(handle: ctypes.c_void_p) -> int:
            if work >= _LONG and _calls.stoppable():
                return _calls.run_stoppable(
                    lambda: int(function(handle, *args, ctypes.byref(result))),
                    lambda: self._lib.marvot_interrupt(handle))
            return int(function(handle, *args, ctypes.byref(result)))
        try:
            status = self._inside(run)
            _raise_for(status, ids=ids)
            return take(result)
        finally:
            self._lib.marvot_result_free(result)

    def _ids(self, result: ctypes.c_void_p, accessor: Any) -> Ids:
        count = ctypes.c_size_t()
        pointer = accessor(result, ctypes.byref(count))
        if not pointer:
            return np.empty(0, dtype=np.int64)
        return np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()

    def _walk_cost(self, bits: int) -> int:
        return self.links if bits & _BRANCHING else min(self.links, _MAIN_PATH) if bits else 0

    def _walk(self, start: ReachId, walks: Walks) -> tuple[Ids, int]:
        start = _arguments.reach_id(start, "start", self.id_width)
        bits = walk_bits(walks)

        def take(result: ctypes.c_void_p) -> tuple[Ids, int]:
            return (self._ids(result, self._lib.marvot_result_ids),
                    int(self._lib.marvot_result_errors(result, 0)))
        walked: tuple[Ids, int] = self._call(self._lib.marvot_navigate, self._walk_cost(bits),
                                             take, start, bits)
        return walked

    def navigate(self, start: ReachId, walks: Walks, errors: bool = False) -> Ids:
        """The reaches that a fresh drainnavigation call with these walks
        writes to results.txt, in order, reach 0 left out.

        Parameters
        ----------
        start : int or numpy integer
            The start reach. A start in no link gives itself; 0 gives
            nothing.
        walks : str, sequence of str or int
            "N03", "N01N04", "N01,N04", ["N01", "N04"] or bits (see
            `walk_bits`).
        errors : bool, optional
            Deprecated: True gives a tuple, as `navigate_with_errors` does.

        Returns
        -------
        numpy.ndarray of int64
            The reaches, with the call's order and repeats.

        Raises
        ------
        TypeError, ValueError, OverflowError
            A bad start or walk, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     main_stem = net.navigate(5329435, "N01")
        >>> len(main_stem), main_stem[:4].tolist()
        (18, [5329435, 5329389, 5329397, 5329395])
        """
        if errors:
            _deprecated("navigate(start, walks, errors=True)",
                        "navigate_with_errors(start, walks)")
            return self.navigate_with_errors(start, walks)  # type: ignore[return-value]
        return self._walk(start, walks)[0]

    def navigate_with_errors(self, start: ReachId, walks: Walks) -> tuple[Ids, tuple[str, ...]]:
        """The reaches of `navigate`, and the walks that ended with
        NAVIGATION ERROR (N01 or N02 on a cycle, N03 past its budget).

        Parameters
        ----------
        start : int or numpy integer
            The start reach.
        walks : str, sequence of str or int
            As `navigate` takes them.

        Returns
        -------
        reaches : numpy.ndarray of int64
            As `navigate` gives them.
        failed : tuple of str
            The codes of the walks that failed, in the order they run.

        Raises
        ------
        TypeError, ValueError, OverflowError
            A bad start or walk, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> table = "from_id,to_id,branch_level,flow_code\\n11,12,0,709\\n12,11,0,709\\n"
        >>> with marvot.open_text(table) as net:
        ...     reaches, failed = net.navigate_with_errors(11, "N01N04")
        >>> failed
        ('N01',)
        """
        ids, failed = self._walk(start, walks)
        return ids, codes(failed)

    @overload
    def upstream(self, start: ReachId, tributaries: bool = False,
                 errors: Literal[False] = False, *, max_distance: None = None,
                 distances: Literal[False] = False) -> Ids: ...

    @overload
    def upstream(self, start: ReachId, tributaries: bool = False, errors: bool = False, *,
                 max_distance: Limit = None, distances: bool = False) -> Any: ...

    def upstream(self, start: ReachId, tributaries: bool = False, errors: bool = False, *,
                 max_distance: Limit = None, distances: bool = False) -> Any:
        """N02, the main path upstream, or N03 with every tributary.

        Parameters
        ----------
        start : int or numpy integer
            The start reach.
        tributaries : bool, optional
            True walks N03, every tributary; False N02, the main path.
        errors : bool, optional
            Deprecated: use `navigate_with_errors` with "N02" or "N03".
        max_distance : float, optional
            Deprecated: use `distances` with "up".
        distances : bool, optional
            Deprecated: use `distances` with "up".

        Returns
        -------
        numpy.ndarray of int64
            The reaches, as `navigate` gives them.

        Raises
        ------
        TypeError, OverflowError
            A bad start, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     basin = net.upstream(5329303, tributaries=True)
        ...     main = net.upstream(5329303)
        >>> len(basin), basin[:3].tolist(), len(main)
        (62, [5329303, 5329293, 5329305], 18)
        """
        return self._one_way("upstream", "up", start, "N03" if tributaries else "N02", errors,
                             max_distance, distances)

    @overload
    def downstream(self, start: ReachId, divergences: bool = False,
                   errors: Literal[False] = False, *, max_distance: None = None,
                   distances: Literal[False] = False) -> Ids: ...

    @overload
    def downstream(self, start: ReachId, divergences: bool = False, errors: bool = False, *,
                   max_distance: Limit = None, distances: bool = False) -> Any: ...

    def downstream(self, start: ReachId, divergences: bool = False, errors: bool = False, *,
                   max_distance: Limit = None, distances: bool = False) -> Any:
        """N01, the main path downstream, or N04 with every divergence.

        Parameters
        ----------
        start : int or numpy integer
            The start reach.
        divergences : bool, optional
            True walks N04, every divergence; False N01, the main path.
        errors : bool, optional
            Deprecated: use `navigate_with_errors` with "N01" or "N04".
        max_distance : float, optional
            Deprecated: use `distances` with "down".
        distances : bool, optional
            Deprecated: use `distances` with "down".

        Returns
        -------
        numpy.ndarray of int64
            The reaches, as `navigate` gives them.

        Raises
        ------
        TypeError, OverflowError
            A bad start, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     net.downstream(5329339).tolist()
        [5329339, 5329315, 5329317, 5329305, 5329293, 5329303]
        """
        return self._one_way("downstream", "down", start, "N04" if divergences else "N01",
                             errors, max_distance, distances)

    def _one_way(self, name: str, direction: Direction, start: ReachId, walk: str,
                 errors: bool, max_distance: Limit, distances: bool) -> Any:
        """upstream's or downstream's walk, or the call that one of their
        deprecated keywords stands for."""
        if max_distance is not None or distances:
            _deprecated(f"{name}(start, max_distance=..., distances=True)",
                        f"distances(start, {direction!r}, max_distance)", depth=2)
            return self.distances(start, direction, max_distance)
        if errors:
            _deprecated(f"{name}(start, errors=True)", f"navigate_with_errors(start, {walk!r})",
                        depth=2)
            return self.navigate_with_errors(start, walk)
        return self._walk(start, walk)[0]

    def _distances(self, result: ctypes.c_void_p) -> Distances:
        count = ctypes.c_size_t()
        pointer = self._lib.marvot_result_distances(result, ctypes.byref(count))
        if not pointer:
            return np.empty(0, dtype=np.float64)
        return np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()

    def _direction(self, direction: str) -> int:
        if not isinstance(direction, str):
            raise TypeError(f"direction={direction!r}: 'up' or 'down', "
                            f"not {type(direction).__name__}")
        if direction not in DIRECTIONS:
            raise ValueError(f"direction={direction!r}: 'up' or 'down'")
        return DIRECTIONS[direction]

    def distances(self, start: ReachId, direction: Direction,
                  max_distance: Limit = None) -> tuple[Ids, Distances]:
        """Every reach at most `max_distance` from `start` over every
        followed path in `direction`, nearest first, ties by id.

        A distance is the least total, over every 709 and 714 path, of the
        lengths of the reaches left, the start at 0; the first reach past
        the limit is left out. Without lengths every reach is 1 long.

        Parameters
        ----------
        start : int or numpy integer
            The start reach; a start in no link gives itself at 0.
        direction : {"up", "down"}
            The way the paths go.
        max_distance : float, optional
            The limit, a reach at exactly it included; None (or inf) for
            none.

        Returns
        -------
        com_id : numpy.ndarray of int64
            The reaches.
        distance : numpy.ndarray of float64
            Their distances.

        Raises
        ------
        TypeError, ValueError, OverflowError
            A bad start, direction or limit, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     com_id, distance = net.distances(5329303, "up", max_distance=2)
        >>> com_id.tolist()
        [5329303, 5329293, 5329295, 5329291, 5329305]
        >>> distance.tolist()
        [0.0, 1.0, 1.0, 2.0, 2.0]
        """
        start = _arguments.reach_id(start, "start", self.id_width)
        way = self._direction(direction)
        limit = _arguments.limit(max_distance, "max_distance")

        def take(result: ctypes.c_void_p) -> tuple[Ids, Distances]:
            return self._ids(result, self._lib.marvot_result_ids), self._distances(result)
        found: tuple[Ids, Distances] = self._call(self._lib.marvot_distances, self.links, take,
                                                  self._lengths, start, way, limit)
        return found

    @overload
    def nearest(self, starts: ReachIds, targets: ReachIds, direction: Direction = "down",
                max_distance: Limit = None, k: int = 1,
                as_frame: Literal[False] = False) -> tuple[Ids, Ids, Distances]: ...

    @overload
    def nearest(self, starts: ReachIds, targets: ReachIds, direction: Direction = "down",
                max_distance: Limit = None, k: int = 1, as_frame: bool = False) -> Any: ...

    def nearest(self, starts: ReachIds, targets: ReachIds, direction: Direction = "down",
                max_distance: Limit = None, k: int = 1, as_frame: bool = False) -> Any:
        """For every start, its k nearest targets in `direction` within
        `max_distance`, nearest first, ties by id, all in one pass from the
        targets.

        A start that is a target is its own nearest, at 0. A start with no
        target in reach has no row: an int64 column has no empty value, and
        a made-up one (0, -1) would be a reach id. The starts with none are
        those missing from `start_id` (``numpy.setdiff1d(starts,
        start_id)``). The `nearest` command, which writes text, gives such a
        start one row with an empty target and distance instead.

        Parameters
        ----------
        starts, targets : int, sequence of int or integer array
            The reach ids.
        direction : {"down", "up"}, optional
            The way from a start to its targets.
        max_distance : float, optional
            The limit, as `distances` takes it.
        k : int, optional
            How many targets a start is given, at most.
        as_frame : bool, optional
            Deprecated: use `nearest_frame`.

        Returns
        -------
        start_id, target_id : numpy.ndarray of int64
            One row per answer, in the order of the starts.
        distance : numpy.ndarray of float64
            The distance of each answer.

        Raises
        ------
        TypeError, ValueError, OverflowError
            A bad id, direction, limit or k, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     rows = net.nearest([5329315, 5329303], [5329303, 5329293], "down", k=2)
        >>> [column.tolist() for column in rows]
        [[5329315, 5329315, 5329303], [5329293, 5329303, 5329303], [3.0, 4.0, 0.0]]
        """
        if as_frame:
            _deprecated("nearest(..., as_frame=True)", "nearest_frame(...)")
            return self.nearest_frame(starts, targets, direction, max_distance, k)
        return self._nearest(starts, targets, direction, max_distance, k)

    def _nearest(self, starts: ReachIds, targets: ReachIds, direction: str,
                 max_distance: Limit, k: int) -> tuple[Ids, Ids, Distances]:
        froms = _arguments.reach_ids(starts, "starts", self.id_width)
        tos = _arguments.reach_ids(targets, "targets", self.id_width)
        way = self._direction(direction)
        limit = _arguments.limit(max_distance, "max_distance")
        k = _arguments.count_k(k)
        ids = ctypes.POINTER(ctypes.c_int64)

        def take(result: ctypes.c_void_p) -> tuple[Ids, Ids, Distances]:
            return (self._ids(result, self._lib.marvot_result_ids),
                    self._ids(result, self._lib.marvot_result_offsets), self._distances(result))
        target_id, offsets, distance = self._call(
            self._lib.marvot_nearest, self.links + froms.size, take, self._lengths,
            froms.ctypes.data_as(ids), froms.size, tos.ctypes.data_as(ids), tos.size,
            way, limit, k, ids="starts or targets")
        return np.repeat(froms, np.diff(offsets)), target_id, distance

    def nearest_frame(self, starts: ReachIds, targets: ReachIds, direction: Direction = "down",
                      max_distance: Limit = None, k: int = 1, *,
                      geometry: Optional[Path] = None,
                      geometry_id: Optional[str] = None) -> pandas.DataFrame:
        """The rows of `nearest` as a pandas DataFrame.

        Parameters
        ----------
        starts, targets, direction, max_distance, k
            As `nearest` takes them.
        geometry : str or os.PathLike, optional
            A source of flowlines (GeoPackage, shapefile, File Geodatabase):
            the rows come as a geopandas GeoDataFrame with the flowline of
            each target, in the source's CRS; rows without one are left out
            with a warning.
        geometry_id : str, optional
            The source's id field, when it is none of COMID, NHDPlusID,
            HYRIV_ID, LINKNO, link.

        Returns
        -------
        pandas.DataFrame
            Columns start_id, target_id (int64) and distance (float64); with
            `geometry`, a geopandas.GeoDataFrame with a geometry column too.

        Raises
        ------
        ImportError
            pandas is not installed; geopandas, for `geometry`.
        FileNotFoundError, ValueError
            The geometry source is missing, or has no id field.
        TypeError, ValueError, OverflowError, marvot.ClosedError, marvot.CancelledError
            As `nearest` raises them.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     frame = net.nearest_frame([5329315, 5329303], [5329303, 5329293])
        >>> print(frame.to_string(index=False))
         start_id  target_id  distance
          5329315    5329293       3.0
          5329303    5329303       0.0
        """
        import pandas
        start_id, target_id, distance = self._nearest(starts, targets, direction,
                                                      max_distance, k)
        frame = pandas.DataFrame({"start_id": start_id, "target_id": target_id,
                                  "distance": distance})
        if geometry is None:
            return frame
        return _geometry.with_geometry(frame, "target_id", geometry, geometry_id)

    def _batch(self, starts: ReachIds, walks: Walks, errors: bool) -> tuple[Ids, Ids, ErrorBits]:
        froms = _arguments.reach_ids(starts, "starts", self.id_width)
        bits = walk_bits(walks)
        pointer = froms.ctypes.data_as(ctypes.POINTER(ctypes.c_int64))

        def take(result: ctypes.c_void_p) -> tuple[Ids, Ids, ErrorBits]:
            return (self._ids(result, self._lib.marvot_result_ids),
                    self._ids(result, self._lib.marvot_result_offsets),
                    np.array([self._lib.marvot_result_errors(result, k)
                              for k in range(froms.size)] if errors else [], dtype=np.uint8))
        com_id, offsets, failed = self._call(self._lib.marvot_navigate_batch,
                                             self._walk_cost(bits) * froms.size, take,
                                             pointer, froms.size, bits, ids="starts")
        return np.repeat(froms, np.diff(offsets)), com_id, failed

    @overload
    def batch(self, starts: ReachIds, walks: Walks, as_frame: Literal[False] = False,
              errors: Literal[False] = False) -> tuple[Ids, Ids]: ...

    @overload
    def batch(self, starts: ReachIds, walks: Walks, as_frame: bool = False,
              errors: bool = False) -> Any: ...

    def batch(self, starts: ReachIds, walks: Walks, as_frame: bool = False,
              errors: bool = False) -> Any:
        """Every start in turn, as separate calls, in one call into the
        library: the rows of `marvot-navigate batch` with the same starts
        and walks.

        Parameters
        ----------
        starts : int, sequence of int or integer array
            The start reaches.
        walks : str, sequence of str or int
            As `navigate` takes them.
        as_frame : bool, optional
            Deprecated: use `batch_frame`.
        errors : bool, optional
            Deprecated: use `batch_with_errors`.

        Returns
        -------
        start_id, com_id : numpy.ndarray of int64
            One row per reach written.

        Raises
        ------
        TypeError, ValueError, OverflowError
            A bad start or walk, named in the message.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     start_id, com_id = net.batch([5329339, 5329315], "N01")
        >>> start_id.tolist()
        [5329339, 5329339, 5329339, 5329339, 5329339, 5329339, 5329315, 5329315, 5329315, 5329315, 5329315]
        >>> com_id[:6].tolist()
        [5329339, 5329315, 5329317, 5329305, 5329293, 5329303]
        """
        if as_frame and errors:
            _deprecated("batch(..., as_frame=True, errors=True)",
                        "batch_with_errors(...) and a DataFrame of its first two arrays")
            start_id, com_id, failed = self._batch(starts, walks, True)
            return _frame(start_id, com_id), failed
        if as_frame:
            _deprecated("batch(..., as_frame=True)", "batch_frame(...)")
            return self.batch_frame(starts, walks)
        if errors:
            _deprecated("batch(..., errors=True)", "batch_with_errors(...)")
            return self.batch_with_errors(starts, walks)
        return self._batch(starts, walks, False)[:2]

    def batch_with_errors(self, starts: ReachIds, walks: Walks) -> tuple[Ids, Ids, ErrorBits]:
        """The rows of `batch`, and per start the bits of the walks that
        ended with NAVIGATION ERROR (N01 = 1, N02 = 2, N03 = 4, N04 = 8).

        Parameters
        ----------
        starts, walks
            As `batch` takes them.

        Returns
        -------
        start_id, com_id : numpy.ndarray of int64
            As `batch` gives them.
        failed : numpy.ndarray of uint8
            One value per start given, in their order.

        Raises
        ------
        TypeError, ValueError, OverflowError, marvot.ClosedError, marvot.CancelledError
            As `batch` raises them.

        Examples
        --------
        >>> import marvot
        >>> table = "from_id,to_id,branch_level,flow_code\\n11,12,0,709\\n12,11,0,709\\n"
        >>> with marvot.open_text(table) as net:
        ...     start_id, com_id, failed = net.batch_with_errors([11, 99], "N01")
        >>> failed.tolist()
        [1, 0]
        """
        return self._batch(starts, walks, True)

    def batch_frame(self, starts: ReachIds, walks: Walks, *, geometry: Optional[Path] = None,
                    geometry_id: Optional[str] = None) -> pandas.DataFrame:
        """The rows of `batch` as a pandas DataFrame.

        Parameters
        ----------
        starts, walks
            As `batch` takes them.
        geometry : str or os.PathLike, optional
            A source of flowlines (GeoPackage, shapefile, File Geodatabase):
            the rows come as a geopandas GeoDataFrame with each reach's
            flowline, in the source's CRS; rows without one are left out
            with a warning.
        geometry_id : str, optional
            The source's id field, when it is none of COMID, NHDPlusID,
            HYRIV_ID, LINKNO, link.

        Returns
        -------
        pandas.DataFrame
            Columns start_id and com_id, int64; with `geometry`, a
            geopandas.GeoDataFrame with a geometry column too.

        Raises
        ------
        ImportError
            pandas is not installed; geopandas, for `geometry`.
        FileNotFoundError, ValueError
            The geometry source is missing, or has no id field.
        TypeError, ValueError, OverflowError, marvot.ClosedError, marvot.CancelledError
            As `batch` raises them.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     frame = net.batch_frame([5329339], "N01")
        >>> print(frame.to_string(index=False))
         start_id  com_id
          5329339 5329339
          5329339 5329315
          5329339 5329317
          5329339 5329305
          5329339 5329293
          5329339 5329303
        """
        start_id, com_id, _ = self._batch(starts, walks, False)
        if geometry is None:
            return _frame(start_id, com_id)
        return _geometry.with_geometry(_frame(start_id, com_id), "com_id", geometry, geometry_id)

    def _read_values(self, opener: Any, info: Any, free: Any, path: Path, name: str,
                     invalid: int, error: type, *flags: int) -> ctypes.c_void_p:
        """A lengths or areas table read for this network: its handle, which
        the caller frees; `error` raised with the table's own text when it
        has one."""
        where = _arguments.path(path, name)
        handle = ctypes.c_void_p()

        def read(network: ctypes.c_void_p) -> int:
            def call() -> int:
                return int(opener(network, where, *flags, ctypes.byref(handle)))
            if self.links >= _LONG and _calls.stoppable():
                return int(_calls.run_stoppable(call, lambda: self._lib.marvot_interrupt(network)))
            return call()
        try:
            status = self._inside(read)
            if status not in (OK, invalid):
                _raise_for(status, os.fspath(path))
            if status == invalid:
                report = _library.LengthsReport()
                info(handle, ctypes.byref(report))
                raise error(status, report.error.decode(), os.fspath(path))
        except BaseException:
            free(handle)
            raise
        return handle

    @overload
    def attributes(self, lengths: Optional[Path] = None, areas: Optional[Path] = None, *,
                   weight: Any = None, names: Any = None, accumulate: Any = None,
                   as_frame: Literal[False]) -> dict[str, npt.NDArray[Any]]: ...

    @overload
    def attributes(self, lengths: Optional[Path] = None, areas: Optional[Path] = None, *,
                   weight: Any = None, names: Any = None, accumulate: Any = None,
                   as_frame: Optional[bool] = None) -> Any: ...

    def attributes(self, lengths: Optional[Path] = None, areas: Optional[Path] = None, *,
                   weight: Any = None, names: Any = None, accumulate: Any = None,
                   as_frame: Optional[bool] = None) -> Any:
        """The value-added attributes of every reach, one row per reach by
        ascending id, as the attributes command writes them.

        The links followed are the 709 and 714 links between reaches other
        than 0. Sums over the reaches upstream count each reach once,
        through braids and divergences; reaches on a loop are taken as one.
        Computed on the threads chosen at open.

        Parameters
        ----------
        lengths : str, bytes or os.PathLike, optional
            A table "reach_id,length" read for this call. Without it, the
            lengths the network was opened with; without those, every reach
            is 1 long, so pathlength and arbolate_sum count reaches.
        areas : str, bytes or os.PathLike, optional
            A table "reach_id,area"; without it both area columns are NaN.
        weight : {'union', 'routed'} or values keyed by reach id, optional
            What a level path weighs, after the name, to choose the reach
            above that continues it: 'union' (the arbolate sum, the
            default), 'routed' (the arbolate sum routed down main links),
            or a number per reach. Values keyed by reach id are a dict
            {id: value}, a pandas Series indexed by id, or a pair (ids,
            values); a reach not given, or given None or NaN, has no
            weight, below every weight.
        names : values keyed by reach id, optional
            A name per reach, a text or a number (a GNIS id; None or NaN
            for none; a whole number is one name with its digits): a level
            path goes on first up the reach of its own name.
        accumulate : dict of values keyed by reach id, or pandas.DataFrame, optional
            Columns to sum, by name (a DataFrame indexed by reach id gives
            its columns): each adds NAME_total, over the reach and its
            union upstream, and NAME_routed, routed down main links, NaN
            where no value reached the sum.
        as_frame : bool, optional
            True for a pandas DataFrame, False for a dict of numpy arrays;
            None (the default) for a DataFrame when pandas is installed.

        Returns
        -------
        pandas.DataFrame or dict of numpy.ndarray
            The columns reach_id, hydroseq, terminal_id, levelpath_id
            (int64), pathlength, arbolate_sum, total_area,
            divergence_routed_area (float64), stream_order, stream_calc and
            upstream_count (int64), then NAME_total and NAME_routed
            (float64) for each accumulated column in its order.

        Raises
        ------
        marvot.LengthsError, marvot.AreasError
            The table has an error (its `text` names the line).
        ValueError
            A reach given twice among the weights, the names or a column,
            a weight other than 'union' and 'routed', an empty column name.
        TypeError
            Values that are not keyed by reach id, or not numbers (names:
            texts or numbers).
        ImportError
            as_frame=True and pandas is not installed.
        marvot.ClosedError
            The network is closed.
        marvot.CancelledError
            The call was interrupted.
        MemoryError
            Storage ran out.

        Examples
        --------
        >>> import marvot
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     frame = net.attributes(lengths="examples/walker/lengths.csv")
        >>> len(frame)
        62
        >>> outlet = frame[frame.reach_id == 5329303].iloc[0]
        >>> int(outlet.hydroseq), int(outlet.terminal_id), int(outlet.upstream_count)
        (1, 5329303, 62)
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     columns = net.attributes(as_frame=False)
        >>> columns["upstream_count"].max(), columns["stream_order"].max()
        (62, 4)

        Weights, names and columns come keyed by reach id. Above the
        outlet, the short reach 5329295 of the outlet's name continues its
        level path before 5329293 of the greater arbolate sum; the rain
        sums over each reach's upstream:

        >>> names = {5329303: "Walker Creek", 5329295: "Walker Creek"}
        >>> with marvot.open("examples/walker/dflow.txt") as net:
        ...     frame = net.attributes(weight="routed", names=names,
        ...                            accumulate={"rain": {5329303: 2.0, 5329295: 0.5}})
        >>> outlet = frame.set_index("reach_id").loc[[5329303, 5329295, 5329293]]
        >>> outlet.levelpath_id.tolist(), outlet.rain_total.tolist()
        ([1, 1, 2], [2.5, 0.5, nan])
        """
        if as_frame not in (None, True, False):
            raise TypeError(f"as_frame={as_frame!r}: True, False or None")
        frame = None
        if as_frame is not False:
            try:
                import pandas
                frame = pandas
            except ImportError:
                if as_frame:
                    raise
        lib = self._lib
        read_lengths = areas_handle = None
        if lengths is not None:
            read_lengths = self._read_values(lib.marvot_lengths_open, lib.marvot_lengths_info,
                                             lib.marvot_lengths_free, lengths, "lengths",
                                             LENGTHS_INVALID, LengthsError, 0)
        table = ctypes.c_void_p()
        try:
            if areas is not None:
                areas_handle = self._read_values(lib.marvot_areas_open, lib.marvot_areas_info,
                                                 lib.marvot_areas_free, areas, "areas",
                                                 AREAS_INVALID, AreasError)
            chosen = read_lengths if read_lengths is not None else self._lengths

            def run(network: ctypes.c_void_p) -> int:
                inputs = _attribute_inputs.AttributeInputs(lib, network, self.id_width, weight,
                                                            names, accumulate)
                try:
                    options = inputs.options(_library.AttributeOptions)

                    def call() -> int:
                        return int(lib.marvot_attributes(network, chosen, areas_handle,
                                                         ctypes.byref(options),
                                                         ctypes.byref(table)))
                    if self.links >= _LONG and _calls.stoppable():
                        return int(_calls.run_stoppable(call,
                                                        lambda: lib.marvot_interrupt(network)))
                    return call()
                finally:
                    inputs.close()
            _raise_for(self._inside(run))
            columns = self._attribute_columns(table)
        finally:
            lib.marvot_attribute_table_free(table)
            lib.marvot_lengths_free(read_lengths)
            lib.marvot_areas_free(areas_handle)
        if frame is None:
            return columns
        return frame.DataFrame(columns)

    def _attribute_columns(self, table: ctypes.c_void_p) -> dict[str, npt.NDArray[Any]]:
        info = _library.AttributeInfo()
        self._lib.marvot_attribute_table_info(table, ctypes.byref(info))
        columns: dict[str, npt.NDArray[Any]] = {}
        for number, (name, whole) in enumerate(ATTRIBUTE_COLUMNS):
            count = ctypes.c_size_t()
            accessor = (self._lib.marvot_attribute_integers if whole
                        else self._lib.marvot_attribute_numbers)
            pointer = accessor(table, number, ctypes.byref(count))
            if pointer and count.value:
                columns[name] = np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()
            else:  # no rows, or an area column without areas
                columns[name] = (np.zeros(info.rows, dtype=np.int64) if whole
                                 else np.full(info.rows, np.nan))
        for index in range(self._lib.marvot_attribute_accumulated_count(table)):
            name = self._lib.marvot_attribute_accumulated_name(table, index).decode()
            for routed, suffix in ((0, "_total"), (1, "_routed")):
                count = ctypes.c_size_t()
                pointer = self._lib.marvot_attribute_accumulated(table, index, routed,
                                                                 ctypes.byref(count))
                columns[name + suffix] = (np.ctypeslib.as_array(pointer, shape=(count.value,)).copy()
                                          if pointer and count.value else np.full(info.rows, np.nan))
        return columns


def _frame(start_id: Ids, com_id: Ids) -> pandas.DataFrame:
    import pandas
    return pandas.DataFrame({"start_id": start_id, "com_id": com_id})
