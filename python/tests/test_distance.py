"""Distances and nearest targets from Python: the divergence whose minor
path is the short way, the lengths option and its errors, and agreement
with scipy.sparse.csgraph.dijkstra (with `limit`) on random networks."""
import numpy as np
import pytest

import marvot

HEADER = "from_id,to_id,branch_level,flow_code\r\n"
# 1 diverges: main path through 2 (10 long), minor path through 3 (1 long).
DIVERGENCE = HEADER + "1,2,0,709\r\n1,3,1,709\r\n2,4,0,709\r\n3,4,1,709\r\n4,5,0,709\r\n"


def table(tmp_path, name, text):
    path = tmp_path / name
    path.write_text(text)
    return path


@pytest.fixture
def divergence(tmp_path):
    flow = table(tmp_path, "dflow.txt", DIVERGENCE)
    lengths = table(tmp_path, "lengths.csv", "reach_id,length\n1,1\n2,10\n3,1\n4,5\n5,2\n")
    with marvot.open(flow, lengths=lengths) as net:
        yield net


def test_divergence_takes_the_minor_path(divergence):
    ids, distance = divergence.distances(1, "down")
    assert ids.tolist() == [1, 2, 3, 4, 5]
    assert distance.tolist() == [0, 1, 1, 2, 7]
    ids, distance = divergence.distances(5, "up", max_distance=6.5)
    assert ids.tolist() == [5, 4]  # 2 and 3 lie at 7, past the limit
    assert distance.tolist() == [0, 2]
    start, target, distance = divergence.nearest([1, 2, 5], [4, 5], "down")
    assert start.tolist() == [1, 2, 5] and target.tolist() == [4, 4, 5]
    assert distance.tolist() == [2, 10, 0]
    frame = divergence.nearest_frame([1], [4, 5], "down", k=2)
    assert frame.to_dict("list") == {"start_id": [1, 1], "target_id": [4, 5], "distance": [2.0, 7.0]}


def test_lengths_errors_and_leniency(tmp_path):
    flow = table(tmp_path, "dflow.txt", DIVERGENCE)
    cases = [("reach_id,length\n1,1\n2,-1\n", "line 3: reach 2 has a negative length, -1"),
             ("reach_id,length\n1,x\n", "line 2: reach 1 has a length that is not a number, \"x\""),
             ("reach_id,length\n1,1\n1,2\n", "lines 2 and 3: reach 1 has two lengths"),
             ("reach_id,length\n1,1\n", "reach 2 has no length (and 3 more reaches)"),
             ("", "the lengths table is empty")]
    for text, error in cases:
        with pytest.raises(marvot.LengthsError) as raised:
            marvot.open(flow, lengths=table(tmp_path, "bad.csv", text))
        assert raised.value.text == error
    with marvot.open(flow, lengths=table(tmp_path, "some.csv", "reach_id,length\n1,3\n9,1\n"),
                     missing_length="zero") as net:
        assert net.length_warnings[0] == "reach 2 has no length: taken as 0"
        assert len(net.length_warnings) == 4 and net.unknown_length_ids == 1
        assert net.distances(1, "down")[1].tolist() == [0, 3, 3, 3, 3]
    with marvot.open(flow) as net:  # no lengths: distances count reaches
        assert net.distances(1, "down", max_distance=1)[1].tolist() == [0, 1, 1]
        with pytest.raises(ValueError):
            net.nearest([1], [2], "sideways")
        with pytest.raises(ValueError):
            net.distances(1, "up", max_distance=-1)


def random_network(rng, reaches):
    ids = rng.choice(np.arange(1, 10 * reaches), size=reaches, replace=False) + 55000100000000
    length = dict(zip(ids.tolist(), rng.uniform(0.5, 20.0, size=reaches).tolist()))
    rows, followed = [], set()
    for i in range(1, reaches):
        a, b = int(ids[i]), int(ids[rng.integers(0, i)])
        rows.append((a, b, 0, 709 if rng.random() < 0.9 else 714))
        roll = rng.random()
        if roll < 0.15:
            rows.append((a, int(ids[rng.integers(0, reaches)]), 1, 709))  # divergence or braid
        elif roll < 0.2:
            rows.append((b, a, 0, 709))  # a cycle
        elif roll < 0.25:
            rows.append((a, 0, 0, 709))
        elif roll < 0.3:
            rows.append((0, a, 0, 709))
        elif roll < 0.35:
            rows.append((a, int(ids[rng.integers(0, reaches)]), 0, 999))
    for a, b, _, code in rows:
        if code in (709, 714) and a != 0 and b != 0 and a != b:
            followed.add((a, b))
    text = HEADER + "".join(f"{a},{b},{lv},{c}\r\n" for a, b, lv, c in rows)
    return ids, length, followed, text


def graph(ids, length, followed):
    from scipy.sparse import csr_matrix
    place = {int(r): i for i, r in enumerate(ids)}
    rows = [place[a] for a, _ in followed]
    cols = [place[b] for _, b in followed]
    weights = [length[a] for a, _ in followed]
    down = csr_matrix((weights, (rows, cols)), shape=(len(ids), len(ids)))
    up = csr_matrix(([length[b] for _, b in followed], (cols, rows)), shape=(len(ids), len(ids)))
    return place, down, up


def test_agreement_with_scipy_dijkstra(tmp_path):
    from scipy.sparse.csgraph import dijkstra
    rng = np.random.default_rng(13)
    for round_ in range(12):
        ids, length, followed, text = random_network(rng, 40 + 20 * round_)
        flow = table(tmp_path, "dflow.txt", text)
        lengths = table(tmp_path, "lengths.csv", "reach_id,length\n" + "".join(
            f"{r},{v!r}\n" for r, v in length.items()))
        place, down, up = graph(ids, length, followed)
        with marvot.open(flow, lengths=lengths) as net:
            for q in range(8):
                start = int(ids[rng.integers(0, len(ids))])
                limit = np.inf if q < 3 else float(rng.uniform(0, 60))
                matrix = down if q % 2 == 0 else up
                expected = dijkstra(matrix, indices=place[start], limit=limit)
                direction = "down" if q % 2 == 0 else "up"
                got, distance = net.distances(start, direction,
                                              None if np.isinf(limit) else limit)
                reached = np.isfinite(expected)
                assert sorted(got.tolist()) == sorted(int(r) for r in ids[reached])
                np.testing.assert_allclose(distance, [expected[place[int(r)]] for r in got],
                                           rtol=1e-9)
                assert (np.diff(distance) >= 0).all()
            # Nearest, one pass from the targets: scipy from the targets over
            # the transposed graph, keeping the nearest.
            targets = ids[rng.choice(len(ids), size=1 + round_ % 7, replace=False)]
            direction = "down" if round_ % 2 == 0 else "up"
            limit = np.inf if round_ % 3 == 0 else 40.0
            forward = down if direction == "down" else up
            nearest = dijkstra(forward.T.tocsr(), indices=[place[int(t)] for t in targets],
                               min_only=True, limit=limit)
            start_id, target_id, distance = net.nearest(
                ids, targets, direction, max_distance=None if np.isinf(limit) else limit)
            answered = dict(zip(start_id.tolist(), zip(target_id.tolist(), distance.tolist())))
            for r in ids.tolist():
                want = nearest[place[r]]
                if not np.isfinite(want):
                    assert r not in answered
                    continue
                target, d = answered[r]
                assert d == pytest.approx(want, rel=1e-9)
                to_target = dijkstra(forward, indices=place[r], limit=limit)[place[target]]
                assert to_target == pytest.approx(d, rel=1e-9)


def test_nearest_agrees_with_the_nearest_command(walker, tmp_path):
    """The command's rows with a target are the package's rows, and its rows
    with an empty target and distance are the starts missing from start_id:
    the one difference, kept because an int64 column has no empty value."""
    import os
    import subprocess
    cli = os.environ.get("MARVOT_CLI")
    if not cli:
        pytest.skip("MARVOT_CLI names no marvot-navigate")
    starts, targets = [5329315, 5329435, 5329303, 5329339], [5329303, 5329293]
    (tmp_path / "targets.txt").write_text("".join(f"{t}\n" for t in targets))
    reaches = [arg for start in starts for arg in ("--reach", str(start))]
    out = subprocess.run([cli, "nearest", "--table", str(walker), *reaches, "--targets",
                          str(tmp_path / "targets.txt"), "--direction", "down", "--max", "3"],
                         check=True, capture_output=True, text=True).stdout.splitlines()
    assert out[0] == "start_id,target_id,distance"
    rows = [line.split(",") for line in out[1:]]
    with marvot.open(walker) as net:
        start_id, target_id, distance = net.nearest(starts, targets, "down", max_distance=3)
    answered = [(int(s), int(t), float(d)) for s, t, d in rows if t]
    assert answered == list(zip(start_id.tolist(), target_id.tolist(), distance.tolist()))
    unanswered = [int(s) for s, t, d in rows if not t and not d]
    assert unanswered == [5329435, 5329339]  # in the order of the starts
    assert np.setdiff1d(starts, start_id).tolist() == sorted(unanswered)
    assert len(answered) + len(unanswered) == len(rows)
