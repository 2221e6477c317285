"""Times net.batch over a starts file from Python against the batch
command on the same starts, median of 3 each.
usage: python_batch.py TABLE STARTS CLI"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import numpy as np  # noqa: E402

import marvot  # noqa: E402

table, starts_path, cli = sys.argv[1:4]
starts = np.loadtxt(starts_path, dtype=np.int64, ndmin=1)


def median(run):
    times = []
    for _ in range(3):
        begin = time.perf_counter()
        run()
        times.append(time.perf_counter() - begin)
    return statistics.median(times)


rows = []


def python_batch():
    with marvot.open(table, ids=32) as net:
        rows.append(len(net.batch(starts, "N03")[1]))


def command_batch():
    subprocess.run([cli, "batch", "--table", table, "--checks", "N03", "--starts", starts_path,
                    "--out", os.devnull], check=True, stderr=subprocess.DEVNULL)


py = median(python_batch)
cmd = median(command_batch)
print(f"batch: {len(starts)} random N03 starts, {rows[0]} rows: Python net.batch (open included) "
      f"{py:.3f} s, batch command {cmd:.3f} s, ratio {py / cmd:.2f} (goal 1.2)")
