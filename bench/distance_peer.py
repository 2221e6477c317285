#!/usr/bin/env python3
"""The distance queries again with scipy.sparse.csgraph.dijkstra, on the
table, lengths, starts and targets that marvot-bench-distance wrote beside
the table, in the same run: the same answers, and the times side by side.

usage: distance_peer.py TABLE_DIR

TABLE_DIR holds dflow.txt and what marvot-bench-distance wrote next to it
(distance-lengths.csv, distance-starts.txt, distance-targets.txt,
distance-nearest.csv, distance-upstream-{1,10,100}.csv and
distance-figures.txt). The graph is the one the library walks: 709 and 714
links only, none naming reach 0, each costing the length of the reach the
walk leaves. Times are after the graph is built, medians of 3, like the
library's after its network is loaded. Exit status 1 when an answer
differs.
"""
import os
import sys
import time

import numpy as np
import pandas as pd
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra

RELATIVE = 1e-9


def median_of_3(run):
    times, result = [], None
    for _ in range(3):
        begin = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - begin)
    return sorted(times)[1], result


def close(a, b):
    return np.abs(a - b) <= RELATIVE * np.maximum(np.abs(a), np.abs(b))


def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            name, value = line.split()
            figures[name] = float(value)
    return figures


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 64
    folder = sys.argv[1]
    beside = lambda name: os.path.join(folder, name)
    figures = read_figures(beside("distance-figures.txt"))

    flow = pd.read_csv(beside("dflow.txt"), dtype="int64")
    lengths = pd.read_csv(beside("distance-lengths.csv"), dtype={"reach_id": "int64", "length": "float64"})
    ids = lengths["reach_id"].to_numpy()
    order = np.argsort(ids, kind="stable")
    sorted_ids = ids[order]
    length = lengths["length"].to_numpy()

    def dense(values):
        at = np.searchsorted(sorted_ids, values)
        at = np.minimum(at, len(sorted_ids) - 1)
        if not np.all(sorted_ids[at] == values):
            raise SystemExit("distance_peer: an id with no length")
        return order[at]

    followed = flow[flow["flow_code"].isin([709, 714]) & (flow["from_id"] != 0) & (flow["to_id"] != 0)]
    links = followed[["from_id", "to_id"]].drop_duplicates()  # csr would add repeated links up
    up_end = dense(links["from_id"].to_numpy())
    down_end = dense(links["to_id"].to_numpy())
    n = len(ids)
    # Upstream a walk leaves the downstream reach; the nearest pass runs from
    # the targets up too, and a start looking down leaves the upstream reach.
    upstream = csr_matrix((length[down_end], (down_end, up_end)), shape=(n, n))
    reversed_down = csr_matrix((length[up_end], (down_end, up_end)), shape=(n, n))

    failures = []
    rows = []

    outlet = int(dense(np.array([int(figures["outlet"])]))[0])
    for percent in (1, 10, 100):
        limit = figures[f"upstream_{percent}_limit"]
        seconds, dist = median_of_3(
            lambda: dijkstra(upstream, directed=True, indices=outlet, limit=limit))
        within = np.flatnonzero(np.isfinite(dist))
        library = pd.read_csv(beside(f"distance-upstream-{percent}.csv"),
                              dtype={"com_id": "int64", "distance": "float64"})
        got = pd.Series(dist[within], index=ids[within])
        if len(got) != len(library) or int(figures[f"upstream_{percent}_reaches"]) != len(library):
            failures.append(f"upstream {percent}%: scipy {len(got)} reaches, library {len(library)}")
        else:
            theirs = got.reindex(library["com_id"].to_numpy()).to_numpy()
            bad = ~close(theirs, library["distance"].to_numpy())
            if bad.any():
                failures.append(f"upstream {percent}%: {int(bad.sum())} reaches differ")
        rows.append((f"upstream of the outlet within {percent}% of the basin", f"{len(library):,} reaches",
                     figures[f"upstream_{percent}_seconds"], seconds))

    read_ids = lambda name: pd.read_csv(beside(name), header=None, dtype="int64")[0].to_numpy()
    starts = read_ids("distance-starts.txt")
    drawn = read_ids("distance-targets.txt")
    targets = np.unique(drawn)
    sources = dense(targets)

    def nearest():
        dist, _, source = dijkstra(reversed_down, directed=True, indices=sources, min_only=True,
                                   return_predecessors=True, limit=np.inf)
        at = dense(starts)
        return dist[at], source[at]

    seconds, (dist, source) = median_of_3(nearest)
    answered = np.isfinite(dist)
    library = pd.read_csv(beside("distance-nearest.csv"),
                          dtype={"start_id": "int64", "target_id": "Int64", "distance": "float64"})
    if len(library) != len(starts) or not np.array_equal(library["start_id"].to_numpy(), starts):
        failures.append("nearest: the library's rows are not one per start")
    else:
        found = library["target_id"].notna().to_numpy()
        if not np.array_equal(found, answered):
            failures.append(f"nearest: scipy answers {int(answered.sum())} starts, library {int(found.sum())}")
        else:
            bad = ~close(dist[answered], library["distance"].to_numpy()[answered])
            if bad.any():
                failures.append(f"nearest: {int(bad.sum())} distances differ")
            # Two targets at one distance may be named either way by scipy.
            other = ids[source[answered]] != library["target_id"].to_numpy()[answered].astype(np.int64)
            if (other & ~bad).any():
                print(f"nearest: {int((other & ~bad).sum())} starts have two targets at one distance")
    rows.insert(0, (f"nearest down, {len(starts):,} starts, {len(drawn):,} targets",
                    f"{int(answered.sum()):,} starts answered", figures["nearest_seconds"], seconds))

    print(f"{'query':<52} {'answers':>24} {'library ms':>11} {'scipy ms':>10} {'scipy/library':>14}")
    for name, answers, mine, theirs in rows:
        ratio = theirs / mine if mine > 0 else float("inf")
        print(f"{name:<52} {answers:>24} {mine * 1000:>11.1f} {theirs * 1000:>10.1f} {ratio:>13.1f}x")
    for failure in failures:
        print("distance_peer: " + failure, file=sys.stderr)
    if not failures:
        print("scipy agrees: every count, every reach within each limit and every nearest distance")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
