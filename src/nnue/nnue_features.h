// HalfKP features: every piece other than the kings, seen from one side's king square.
#pragma once

#include "board/types.h"

// Offset of a piece's 64 squares within one king square's 641 features, [perspective][piece];
// the perspective's own pieces come first. Kings and empty codes are 0.
constexpr int PieceToIndex[2][16] = {
    {0, 1, 129, 257, 385, 513, 0, 0, 0, 65, 193, 321, 449, 577, 0, 0},
    {0, 65, 193, 321, 449, 577, 0, 0, 0, 1, 129, 257, 385, 513, 0, 0},
};

constexpr int FEATURES_PER_KING_SQUARE = 641;

// Black sees the board turned by 180 degrees.
constexpr int orient(Color perspective, Square s) { return perspective == WHITE ? s : s ^ 63; }

// Feature of piece pc on square s for the perspective whose king stands on ksq.
constexpr int feature_index(Color perspective, Square ksq, Piece pc, Square s) {
  return orient(perspective, ksq) * FEATURES_PER_KING_SQUARE + PieceToIndex[perspective][pc] + orient(perspective, s);
}
static_assert(feature_index(WHITE, 63, 13, 63) == 41023);
static_assert(feature_index(BLACK, 0, 5, 0) == 41023);
