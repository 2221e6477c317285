"""Closing a network that other threads are navigating: close() waits for
the calls inside the library to return, then frees it; every call begun
after it raises ClosedError. Before, the network was freed under the
running calls and the interpreter died of SIGSEGV, so the threads run in a
child process whose exit status the test reads."""
import os
import subprocess
import sys
import textwrap

import pytest

import marvot
from conftest import SOURCE, TRIBUTARIES

CHILD = textwrap.dedent("""
    import sys, threading, time
    import numpy as np
    import marvot
    from conftest import binary_tree

    net = marvot.open_text(binary_tree(1 << 16))
    expected = net.batch([1, 2, 3], "N03")[1]
    calls, closed, spans, failures = [], [], [], []
    running = threading.Barrier(9)

    def navigate(which):
        running.wait()
        while True:
            begin = time.monotonic()
            try:
                if which % 2:
                    com_id = net.batch([1, 2, 3], "N03")[1]
                else:
                    com_id = np.concatenate([net.upstream(s, tributaries=True) for s in (1, 2, 3)])
            except marvot.ClosedError:
                closed.append(which)
                return
            spans.append((begin, time.monotonic()))
            if not np.array_equal(com_id, expected):
                failures.append(which)

    threads = [threading.Thread(target=navigate, args=(w,)) for w in range(8)]
    for thread in threads:
        thread.start()
    running.wait()
    time.sleep(0.2)
    begun = time.monotonic()
    net.close()
    for thread in threads:
        thread.join()
    # Calls that were running when close() began gave whole reaches: the
    # network was not freed under them.
    across = [(b, e) for b, e in spans if b < begun < e]
    print(len(spans), len(closed), len(failures), len(across))
""")


def test_close_waits_for_the_running_calls():
    # A fixed mmap threshold gives the network's arrays back to the system
    # when it is freed, so that a call still reading them faults at once.
    env = dict(os.environ, MALLOC_MMAP_THRESHOLD_="131072", PYTHONPATH=os.pathsep.join(
        [str(SOURCE / "python" / "tests")] + sys.path))
    for _ in range(3):
        child = subprocess.run([sys.executable, "-c", CHILD], env=env, capture_output=True,
                               text=True, timeout=120)
        assert child.returncode == 0, child.stderr
        calls, closed, failures, across = child.stdout.split()
        assert int(calls) > 8 and closed == "8" and failures == "0"
        assert int(across) >= 1


def test_every_method_raises_closed_error_after_close():
    net = marvot.open_text(TRIBUTARIES)
    net.close()
    calls = [lambda: net.navigate(13, "N03"), lambda: net.upstream(13),
             lambda: net.downstream(16, divergences=True), lambda: net.distances(13, "up"),
             lambda: net.distances(16, "down", 2), lambda: net.batch([13], "N01"),
             lambda: net.nearest([16], [13]), lambda: net.interrupt()]
    for call in calls:
        with pytest.raises(marvot.ClosedError, match="^the network is closed$"):
            call()
    assert net.closed and repr(net) == "<marvot.Network closed>"
    assert (net.links, net.reaches, net.id_width) == (5, 6, 64)  # kept, not read from the library
    net.close()
