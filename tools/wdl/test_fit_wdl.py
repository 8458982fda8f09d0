#!/usr/bin/env python3
"""Self-test of the win-rate fit: record decoding, game splitting, and recovery of a known model from
games drawn from it. Needs only numpy; no training data."""
import os
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fit_wdl  # noqa: E402


def make_records(pieces_per_record, scores, results, plies):
    """Records whose occupied squares are the lowest ones, holding the given piece codes."""
    r = np.zeros(len(scores), dtype=fit_wdl.RECORD)
    for i, codes in enumerate(pieces_per_record):
        r["occupancy"][i] = (1 << len(codes)) - 1
        nib = list(codes) + [0] * (32 - len(codes))
        r["pieces"][i] = [nib[2 * k] | (nib[2 * k + 1] << 4) for k in range(16)]
    r["score"], r["result"], r["ply"] = scores, results, plies
    return r


START = [4, 2, 3, 5, 6, 3, 2, 4] + [1] * 8 + [9] * 8 + [12, 10, 11, 13, 14, 11, 10, 12]


class Decoding(unittest.TestCase):
    def test_material_and_games(self):
        recs = make_records([START, [6, 14], [6, 5, 14, 9, 9], START, [6, 14]], [0, 10, -20, 5, 0],
                            [0, 1, -1, 0, 0], [10, 11, 12, 3, 4])
        np.testing.assert_array_equal(fit_wdl.material(recs), [78, 0, 11, 78, 0])
        with tempfile.TemporaryDirectory() as d:
            recs[:3].tofile(os.path.join(d, "shard-1.bin"))
            recs[3:].tofile(os.path.join(d, "shard-2.bin"))
            loaded, games = fit_wdl.load(fit_wdl.shard_paths([d]))
        self.assertEqual(len(loaded), 5)
        np.testing.assert_array_equal(games, [0, 0, 0, 1, 1])


class Fit(unittest.TestCase):
    def test_recovers_a_known_model(self):
        rng = np.random.default_rng(7)
        n = 50000
        theta_true = np.array([300.0, -120.0, 0.0, 40.0, 90.0, 120.0, 0.0, 0.0])
        queens = rng.integers(0, 9, n)
        pawns = rng.integers(0, 7, n)
        pieces = [[6, 14] + [5] * int(q) + [1] * int(p) for q, p in zip(queens, pawns)]
        v = rng.uniform(-900, 900, n).round()
        T = fit_wdl.powers((9 * queens + pawns).astype(np.float64))
        win, draw, loss, _, _ = fit_wdl.predict(theta_true, v, T)
        u = rng.uniform(size=n)
        result = np.where(u < win, 1, np.where(u < win + draw, 0, -1))
        recs = make_records(pieces, v, result, np.zeros(n))

        mat = fit_wdl.material(recs)
        np.testing.assert_array_equal(mat, 9 * queens + pawns)
        theta = fit_wdl.fit(recs["score"].astype(np.float64), fit_wdl.powers(mat.astype(np.float64)), result, 1500)
        grid_v = np.repeat(np.linspace(-800, 800, 17), 5)
        grid_T = fit_wdl.powers(np.tile(np.array([10.0, 25.0, 40.0, 55.0, 70.0]), 17))
        got = np.stack(fit_wdl.predict(theta, grid_v, grid_T)[:3])
        want = np.stack(fit_wdl.predict(theta_true, grid_v, grid_T)[:3])
        self.assertLess(np.abs(got - want).max(), 0.04)


if __name__ == "__main__":
    unittest.main()
