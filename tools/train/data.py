"""Training records (tools/datagen/FORMAT.md) turned into HalfKP feature batches."""
import glob
import os

import numpy as np

RECORD = np.dtype([('occupancy', '<u8'), ('pieces', 'u1', 16), ('score', '<i2'), ('stm', 'u1'),
                   ('result', 'i1'), ('castling', 'u1'), ('ep', 'u1'), ('rule50', 'u1'), ('ply', 'u1')])
assert RECORD.itemsize == 32

FEATURES = 64 * 641  # HalfKP: king square x (10 piece kinds x 64 squares + 1)
FACTORS = 641        # the king-independent part of each feature, merged into HalfKP at export

# [perspective][piece code]: the piece's offset in a king's block of 641 features; kings have none.
PIECE_TO_INDEX = np.zeros((2, 16), dtype=np.int64)
for code, offset in zip((1, 2, 3, 4, 5), (1, 129, 257, 385, 513)):
    PIECE_TO_INDEX[0, code] = offset       # own pieces for White
    PIECE_TO_INDEX[0, code + 8] = offset + 64
    PIECE_TO_INDEX[1, code + 8] = offset   # own pieces for Black
    PIECE_TO_INDEX[1, code] = offset + 64
W_KING, B_KING = 6, 14


def shard_files(paths):
    files = []
    for p in paths:
        files += sorted(glob.glob(os.path.join(p, 'shard-*.bin'))) if os.path.isdir(p) else [p]
    return [f for f in files if os.path.getsize(f) >= RECORD.itemsize]


def load(paths):
    """All records of the given shard files (or folders of shards)."""
    parts = [np.memmap(f, dtype=RECORD, mode='r') for f in shard_files(paths)]
    return np.concatenate(parts) if parts else np.zeros(0, RECORD)


def load_classical(paths, checker):
    """The classical evaluation of every record, from SHARD.classical beside each shard (made with the
    engine's checker program where missing)."""
    import subprocess
    from concurrent.futures import ThreadPoolExecutor
    files = shard_files(paths)

    def label(f):
        if not os.path.exists(f + '.classical'):
            subprocess.run([checker, '--classical', f, f + '.classical.part'], check=True)
            os.replace(f + '.classical.part', f + '.classical')
    with ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        list(pool.map(label, files))
    parts = [np.fromfile(f + '.classical', dtype='<i2') for f in files]
    return np.concatenate(parts) if parts else np.zeros(0, np.int16)


def board_pieces(rec):
    """(row, square, piece) of every piece of the records, rows ascending, squares ascending in a row."""
    occ = rec['occupancy'].astype('<u8').view(np.uint8).reshape(-1, 8)
    bits = np.unpackbits(occ, axis=1, bitorder='little').astype(bool)  # [row][square]
    rows, squares = np.nonzero(bits)
    counts = bits.sum(axis=1)
    starts = np.cumsum(counts) - counts
    nth = np.arange(len(rows)) - starts[rows]
    nibbles = rec['pieces'][rows, nth >> 1]
    pieces = np.where(nth & 1, nibbles >> 4, nibbles & 15).astype(np.int64)
    return rows, squares.astype(np.int64), pieces


def features(rec, mirrored=None):
    """Feature indices of both perspectives, as (indices, offsets) bags for the side to move and the other.
    Rows marked in `mirrored` are read with files a and h exchanged: the features cannot see castling
    rights, so the mirror image is as true a position for the network as the original."""
    rows, squares, pieces = board_pieces(rec)
    if mirrored is not None:
        squares = np.where(mirrored[rows], squares ^ 7, squares)
    n = len(rec)
    ksq = np.zeros((2, n), dtype=np.int64)  # [colour][row]
    ksq[0, rows[pieces == W_KING]] = squares[pieces == W_KING]
    ksq[1, rows[pieces == B_KING]] = squares[pieces == B_KING]
    keep = (pieces != W_KING) & (pieces != B_KING)
    rows, squares, pieces = rows[keep], squares[keep], pieces[keep]
    white = ksq[0, rows] * 641 + PIECE_TO_INDEX[0, pieces] + squares
    black = (ksq[1, rows] ^ 63) * 641 + PIECE_TO_INDEX[1, pieces] + (squares ^ 63)
    stm = rec['stm'][rows].astype(bool)
    us = np.where(stm, black, white)
    them = np.where(stm, white, black)
    counts = np.bincount(rows, minlength=n)
    offsets = np.concatenate(([0], np.cumsum(counts)[:-1]))
    return us, them, offsets, rows


def split(count, holdout, seed=1):
    """Training and held-out row numbers; the held-out rows are whole blocks, so no game spans both."""
    block = max(64, min(4096, count // 50))
    blocks = (count + block - 1) // block
    rng = np.random.default_rng(seed)
    held = set(rng.choice(blocks, size=max(1, int(blocks * holdout)), replace=False).tolist()) if holdout else set()
    train = [np.arange(b * block, min(count, (b + 1) * block)) for b in range(blocks) if b not in held]
    test = [np.arange(b * block, min(count, (b + 1) * block)) for b in sorted(held)]
    cat = lambda xs: np.concatenate(xs) if xs else np.zeros(0, dtype=np.int64)
    return cat(train), cat(test)
