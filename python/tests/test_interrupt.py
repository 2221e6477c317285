"""Stopping long calls: Ctrl-C during a batch raises KeyboardInterrupt at
once, the batch is stopped in the library and its reaches freed, and
net.interrupt() stops another thread's call with CancelledError. The
network is whole afterwards."""
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import marvot
from conftest import SOURCE, binary_tree

# Two seconds of N03 walks over every reach (670 MB of reaches when run to
# the end), interrupted three times 0.15 s in.
CHILD = textwrap.dedent("""
    import os, time
    import marvot
    from conftest import binary_tree

    def rss():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    net = marvot.open_text(binary_tree(1 << 18))
    for _ in range(3):
        print("ready", flush=True)
        try:
            net.batch([1] * 320, "N03")
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted", repr(time.time()), rss(), flush=True)
    # Still whole: the walk from the outlet reaches every reach.
    print("after", len(net.upstream(1, tributaries=True)), flush=True)
""")


def test_ctrl_c_stops_a_long_batch_at_once_and_frees_it():
    # A fixed mmap threshold hands freed reaches back to the system at once,
    # so that RSS shows what the process still holds, not what the
    # allocator keeps for later.
    env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="131072", PYTHONPATH=os.pathsep.join(
        [str(SOURCE / "python" / "tests")] + sys.path))
    child = subprocess.Popen([sys.executable, "-c", CHILD], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        sizes = []
        for _ in range(3):
            assert child.stdout.readline() == "ready\n"
            time.sleep(0.15)  # well inside the batch
            sent = time.time()
            child.send_signal(signal.SIGINT)
            word, at, size = child.stdout.readline().split()
            assert word == "interrupted"
            print(f"SIGINT sent at {sent:.6f}, KeyboardInterrupt at {float(at):.6f}")
            assert float(at) - sent < 0.2
            sizes.append(int(size))
        assert child.stdout.readline() == f"after {1 << 18}\n"
        assert child.wait(timeout=60) == 0, child.stderr.read()
    finally:
        child.kill()
        child.wait()
    # An interrupted batch leaves nothing behind: a leaked one would hold
    # tens of megabytes of reaches each time.
    print("RSS after each interrupted batch:", sizes)
    assert max(sizes) - sizes[0] < 4 << 20


def test_interrupt_stops_another_threads_call():
    net = marvot.open_text(binary_tree(1 << 18))
    with net:
        raised = []

        def batch():
            try:
                net.batch([1] * 160, "N03")
            except marvot.CancelledError as error:
                raised.append(error)

        thread = threading.Thread(target=batch)
        thread.start()
        while thread.is_alive():  # until the call has seen one
            net.interrupt()
            thread.join(0.05)
        assert len(raised) == 1
        error = raised[0]
        assert isinstance(error, marvot.Error)
        assert (error.status, error.text, str(error)) == (10, "the call was cancelled",
                                                          "the call was cancelled")
        # A call after the interrupt runs as usual.
        assert net.upstream(2, tributaries=True).size == 1 << 17


def test_a_cancelled_status_is_cancelled_error():
    from marvot import _network
    with pytest.raises(marvot.CancelledError, match="^the call was cancelled$"):
        _network._raise_for(_network.CANCELLED)
    assert issubclass(marvot.CancelledError, marvot.Error)
    assert np.int64(_network.CANCELLED) == 10


def test_a_stopped_call_returns_before_keyboard_interrupt_is_raised():
    # The worker's call raises Ctrl-C in the main thread itself, so the
    # interrupt lands while the call is surely running; it returns only
    # when interrupt() is called.
    import _thread
    from marvot import _calls
    events = []
    stop = threading.Event()

    def call():
        events.append("running")
        _thread.interrupt_main()
        stop.wait()
        events.append("returned")
        return 10

    def interrupt():
        events.append("interrupt")
        stop.set()

    with pytest.raises(KeyboardInterrupt):
        _calls.run_stoppable(call, interrupt)
    events.append("raised")
    assert events == ["running", "interrupt", "returned", "raised"]


def test_a_second_ctrl_c_does_not_leave_the_call_running():
    import _thread
    from marvot import _calls
    events = []
    stop = threading.Event()

    def call():
        _thread.interrupt_main()
        stop.wait()
        events.append("returned")

    def interrupt():
        events.append("interrupt")
        if events.count("interrupt") == 1:
            _thread.interrupt_main()  # pressed again while the call stops
        else:
            stop.set()

    with pytest.raises(KeyboardInterrupt):
        _calls.run_stoppable(call, interrupt)
    events.append("raised")
    assert events[-2:] == ["returned", "raised"] and events.count("interrupt") >= 2


def test_what_the_call_raises_or_returns_comes_back():
    from marvot import _calls
    assert _calls.run_stoppable(lambda: 7, lambda: None) == 7
    with pytest.raises(ZeroDivisionError):
        _calls.run_stoppable(lambda: 1 // 0, lambda: None)
    assert _calls.stoppable()  # pytest runs the tests in the main thread
    seen = []
    thread = threading.Thread(target=lambda: seen.append(_calls.stoppable()))
    thread.start()
    thread.join()
    assert seen == [False]


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_a_forked_child_gets_a_worker_of_its_own():
    from marvot import _calls
    assert _calls.run_stoppable(lambda: 1, lambda: None) == 1  # the parent's worker runs
    child = os.fork()
    if child == 0:
        signal.alarm(30)  # a child left without a worker would wait for ever
        code = 0 if _calls.run_stoppable(lambda: 2, lambda: None) == 2 else 1
        os._exit(code)
    _, status = os.waitpid(child, 0)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
