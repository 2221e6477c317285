"""Running a long library call so that Ctrl-C stops it.

A ctypes call blocks the thread that makes it, and Python runs its signal
handlers only in the main thread between bytecodes: a SIGINT during a
ten-second batch would be seen ten seconds late. So a long call from the
main thread runs on a worker thread while the main thread waits, where a
signal does reach it; on KeyboardInterrupt the call is interrupted in the
library, the main thread waits for it to return (its result is then freed
by the caller) and raises. Short calls and calls from other threads run
directly, at no cost."""
from __future__ import annotations

import os
import queue
import threading
from typing import Callable, Optional

# How long the main thread waits at a time. On POSIX a signal ends the wait
# at once; where it does not (Windows), this is how late Ctrl-C can be.
_SLICE = 0.05
# How often an interrupt is repeated until the call returns: a call that
# had not begun to watch when the first came sees a later one.
_REPEAT = 0.01


class _Job:
    __slots__ = ("call", "status", "error", "stopped", "done")

    def __init__(self, call: Callable[[], int]) -> None:
        self.call = call
        self.status: Optional[int] = None
        self.error: Optional[BaseException] = None
        self.stopped = False
        self.done = threading.Event()

    def run(self) -> None:
        try:
            if not self.stopped:
                self.status = self.call()
        except BaseException as error:  # handed to the waiting thread
            self.error = error
        finally:
            self.done.set()


class _Worker:
    """One daemon thread that runs the main thread's long calls in turn."""

    def __init__(self) -> None:
        self.jobs: queue.SimpleQueue[_Job] = queue.SimpleQueue()
        threading.Thread(target=self._serve, name="marvot-call", daemon=True).start()

    def _serve(self) -> None:
        while True:
            self.jobs.get().run()


_worker: Optional[_Worker] = None
_worker_lock = threading.Lock()
_main = threading.main_thread()


def _the_worker() -> _Worker:
    global _worker
    with _worker_lock:
        if _worker is None:
            _worker = _Worker()
        return _worker


def _forked() -> None:
    # A forked child has no worker thread, and the lock may have been held
    # by a thread that is not there either.
    global _worker, _worker_lock
    _worker = None
    _worker_lock = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forked)


def stoppable() -> bool:
    """True where a signal can arrive during a call: in the main thread."""
    return threading.current_thread() is _main


def run_stoppable(call: Callable[[], int], interrupt: Callable[[], object]) -> int:
    """call() on the worker thread, its status returned or its exception
    raised. Anything raised while waiting (KeyboardInterrupt from Ctrl-C)
    stops the call: interrupt() is called until the call has returned, and
    only then is the exception raised, so that the caller can free the
    result and nothing is left running."""
    job = _Job(call)
    _the_worker().jobs.put(job)
    try:
        while not job.done.wait(_SLICE):
            pass
    except BaseException:
        job.stopped = True
        _stop(job, interrupt)
        raise
    if job.error is not None:
        raise job.error
    assert job.status is not None  # it ran: only a stopped job is passed over
    return job.status


def _stop(job: _Job, interrupt: Callable[[], object]) -> None:
    while True:
        try:
            interrupt()
            if job.done.wait(_REPEAT):
                return
        except KeyboardInterrupt:  # a second Ctrl-C: the call must still return first
            continue
