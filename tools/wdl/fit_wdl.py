#!/usr/bin/env python3
"""Fits Velmar's win-rate model to its own games and reports how well it predicts held-out games.

The model gives the chance that the side to move wins, draws or loses from the search score v (the
engine's internal units, side to move's view) and the material m on the board (pawn 1, knight and bishop
3, rook 5, queen 9; both sides together):

    win  = 1 / (1 + exp((a(m) - v) / b(m)))
    loss = 1 / (1 + exp((a(m) + v) / b(m)))
    draw = 1 - win - loss
    a(m), b(m) = cubic polynomials in t = clamp(m, 10, 78) / 58

a is the score at which a win is as likely as not, b how quickly the chance grows with the score. The
parameters maximise the likelihood of the game results of the training games; every tenth game (by its
order in the data) is held out and only used for the report.

Usage: fit_wdl.py [--holdout-every N] [--steps N] [--max-train N] FILE_OR_FOLDER...
Input: training-data shards as written by velmar-datagen (32-byte records, see its FORMAT.md).
"""
import argparse
import glob
import os
import sys

import numpy as np

RECORD = np.dtype([
    ("occupancy", "<u8"), ("pieces", "u1", 16), ("score", "<i2"), ("stm", "u1"), ("result", "i1"),
    ("castling", "u1"), ("ep", "u1"), ("fifty", "u1"), ("ply", "u1"),
])
assert RECORD.itemsize == 32

# Material of a piece code (low three bits: 1 pawn .. 6 king; 0 is an unused slot).
PIECE_MATERIAL = np.array([0, 1, 3, 3, 5, 9, 0, 0], dtype=np.int32)
MATERIAL_LOW, MATERIAL_HIGH, MATERIAL_SCALE = 10, 78, 58.0
DEGREE = 3


def shard_paths(args):
    paths = []
    for a in args:
        paths += sorted(glob.glob(os.path.join(a, "**", "*.bin"), recursive=True)) if os.path.isdir(a) else [a]
    return paths


def load(paths):
    """Records of all shards, with a game number per record (a game starts where the ply does not grow)."""
    parts, starts = [], []
    for p in paths:
        r = np.fromfile(p, dtype=RECORD)
        if len(r):
            parts.append(r)
            s = np.ones(len(r), dtype=bool)
            s[1:] = r["ply"][1:] <= r["ply"][:-1]
            starts.append(s)
    if not parts:
        sys.exit("no records found")
    records = np.concatenate(parts)
    games = np.cumsum(np.concatenate(starts)) - 1
    return records, games


def material(records):
    occ = np.ascontiguousarray(records["occupancy"])
    count = np.unpackbits(occ.view(np.uint8).reshape(-1, 8), axis=1).sum(axis=1)
    nibbles = np.empty((len(records), 32), dtype=np.uint8)
    nibbles[:, 0::2] = records["pieces"] & 0xF
    nibbles[:, 1::2] = records["pieces"] >> 4
    used = np.arange(32)[None, :] < count[:, None]
    return (PIECE_MATERIAL[nibbles & 7] * used).sum(axis=1)


def powers(m):
    t = np.clip(m, MATERIAL_LOW, MATERIAL_HIGH) / MATERIAL_SCALE
    return np.stack([t ** k for k in range(DEGREE + 1)], axis=1)


def predict(theta, v, T):
    """Win, draw and loss chances; theta holds the a coefficients, then the b coefficients."""
    a = T @ theta[: DEGREE + 1]
    b = np.maximum(T @ theta[DEGREE + 1:], 1.0)
    win = 1 / (1 + np.exp((a - v) / b))
    loss = 1 / (1 + np.exp((a + v) / b))
    return win, np.clip(1 - win - loss, 1e-12, 1), loss, a, b


def loss_and_gradient(theta, v, T, result):
    win, draw, loss, a, b = predict(theta, v, T)
    eps = 1e-12
    p = np.where(result > 0, win, np.where(result < 0, loss, draw))
    nll = -np.mean(np.log(np.maximum(p, eps)))
    zw, zl = (v - a) / b, (-v - a) / b
    dw = win * (1 - win)  # d win / d zw
    dl = loss * (1 - loss)
    # d p / d a and d p / d b for each outcome.
    dwin_da, dwin_db = -dw / b, -dw * zw / b
    dloss_da, dloss_db = -dl / b, -dl * zl / b
    dp_da = np.where(result > 0, dwin_da, np.where(result < 0, dloss_da, -dwin_da - dloss_da))
    dp_db = np.where(result > 0, dwin_db, np.where(result < 0, dloss_db, -dwin_db - dloss_db))
    g_a = -(dp_da / np.maximum(p, eps)) @ T / len(v)
    g_b = -(dp_db / np.maximum(p, eps)) @ T / len(v)
    return nll, np.concatenate([g_a, g_b])


def fit(v, T, result, steps):
    """Adam on the mean negative log-likelihood, full batch."""
    theta = np.zeros(2 * (DEGREE + 1))
    theta[0], theta[DEGREE + 1] = 300.0, 150.0
    m, s = np.zeros_like(theta), np.zeros_like(theta)
    rate, beta1, beta2 = 2.0, 0.9, 0.999
    for i in range(1, steps + 1):
        nll, g = loss_and_gradient(theta, v, T, result)
        m = beta1 * m + (1 - beta1) * g
        s = beta2 * s + (1 - beta2) * g * g
        theta -= rate * (m / (1 - beta1 ** i)) / (np.sqrt(s / (1 - beta2 ** i)) + 1e-12)
        if i % 500 == 0:
            print(f"  step {i}: training loss {nll:.5f}", file=sys.stderr)
    return theta


def report(theta, v, T, result, mat, label):
    win, draw, loss, _, _ = predict(theta, v, T)
    p = np.where(result > 0, win, np.where(result < 0, loss, draw))
    nll = -np.mean(np.log(p))
    freq = np.array([np.mean(result > 0), np.mean(result == 0), np.mean(result < 0)])
    base = -np.mean(np.log(np.where(result > 0, freq[0], np.where(result < 0, freq[2], freq[1]))))
    pick = np.argmax(np.stack([win, draw, loss], axis=1), axis=1)
    actual = np.where(result > 0, 0, np.where(result < 0, 2, 1))
    expected = win + draw / 2
    score = (result + 1) / 2
    print(f"{label}: {len(v)} positions")
    print(f"  log loss {nll:.4f} (outcome frequencies alone: {base:.4f})")
    print(f"  outcome picked right {np.mean(pick == actual) * 100:.1f}%")
    print(f"  expected score error: mean absolute {np.mean(np.abs(expected - score)):.4f}, "
          f"root mean square {np.sqrt(np.mean((expected - score) ** 2)):.4f}")
    print("  calibration (predicted win chance: games won, positions)")
    for lo in np.arange(0, 1, 0.1):
        sel = (win >= lo) & (win < lo + 0.1)
        if sel.sum():
            print(f"    {lo:.1f}-{lo + 0.1:.1f}: {np.mean(result[sel] > 0):.3f} ({sel.sum()})")
    print("  by material (predicted / actual win, draw, loss)")
    for lo, hi in [(0, 20), (20, 40), (40, 60), (60, 100)]:
        sel = (mat >= lo) & (mat < hi)
        if sel.sum():
            print(f"    {lo:2d}-{hi:3d}: {win[sel].mean():.3f} {draw[sel].mean():.3f} {loss[sel].mean():.3f} / "
                  f"{np.mean(result[sel] > 0):.3f} {np.mean(result[sel] == 0):.3f} {np.mean(result[sel] < 0):.3f}"
                  f" ({sel.sum()})")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("inputs", nargs="+")
    ap.add_argument("--holdout-every", type=int, default=10)
    ap.add_argument("--steps", type=int, default=3000)
    ap.add_argument("--max-train", type=int, default=2000000,
                    help="fit on every k-th training game so that at most this many positions remain")
    args = ap.parse_args()

    records, games = load(shard_paths(args.inputs))
    v = records["score"].astype(np.float64)
    result = records["result"].astype(np.int64)
    mat = material(records)
    T = powers(mat.astype(np.float64))
    held = games % args.holdout_every == args.holdout_every - 1
    print(f"{len(records)} positions of {games[-1] + 1} games; {held.sum()} positions of "
          f"{len(np.unique(games[held]))} games held out")

    train = ~held
    if train.sum() > args.max_train:
        k = int(np.ceil(train.sum() / args.max_train))
        train &= (games // args.holdout_every) % k == 0
    print(f"fitting on {train.sum()} positions of {len(np.unique(games[train]))} games")
    theta = fit(v[train], T[train], result[train], args.steps)
    report(theta, v[train], T[train], result[train], mat[train], "training games")
    report(theta, v[held], T[held], result[held], mat[held], "held-out games")
    print("constexpr double WinRateA[] = {" + ", ".join(f"{c:.3f}" for c in theta[: DEGREE + 1]) + "};")
    print("constexpr double WinRateB[] = {" + ", ".join(f"{c:.3f}" for c in theta[DEGREE + 1:]) + "};")


if __name__ == "__main__":
    main()
