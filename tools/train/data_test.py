"""Checks of the trainer's feature extraction that the engine comparison cannot make: the mirrored reading
of a record equals the features of the mirror-image record, encoded from scratch.

    /usr/bin/python3 tools/train/data_test.py SHARD
"""
import sys

import numpy as np

from data import board_pieces, features, load


def mirror_record(rec):
    """The record of the position with files a and h exchanged, encoded as the data generator does:
    occupancy bits by square, piece nibbles in ascending square order."""
    out = rec.copy()
    rows, squares, pieces = board_pieces(rec)
    for r in range(len(rec)):
        board = dict(zip(squares[rows == r] ^ 7, pieces[rows == r]))
        occupancy, nibbles = 0, np.zeros(16, np.uint8)
        for n, sq in enumerate(sorted(board)):
            occupancy |= 1 << int(sq)
            nibbles[n >> 1] |= int(board[sq]) << (4 * (n & 1))
        out['occupancy'][r], out['pieces'][r] = occupancy, nibbles
    return out


def bags(us, them, offsets, count):
    ends = np.append(offsets[1:], len(us))
    return [(sorted(us[offsets[r]:ends[r]]), sorted(them[offsets[r]:ends[r]])) for r in range(count)]


def main():
    rec = np.ascontiguousarray(load([sys.argv[1]])[:500])
    half = np.arange(len(rec)) % 2 == 1
    direct = bags(*features(rec, half)[:3], len(rec))
    us, them, offsets, _ = features(rec)
    plain = bags(us, them, offsets, len(rec))
    encoded = bags(*features(mirror_record(rec))[:3], len(rec))
    for r in range(len(rec)):
        expected = encoded[r] if half[r] else plain[r]
        assert direct[r] == expected, f'record {r}: mirrored features differ from the mirrored position'
    assert any(encoded[r] != plain[r] for r in range(len(rec))), 'the mirror changed no position'
    print(f'mirrored features checked on {len(rec)} records')


if __name__ == '__main__':
    main()
