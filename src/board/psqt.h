// Piece values, piece-square scores and material-key increments.
#pragma once

#include "board/types.h"

extern Value PieceValue[2][16];         // [mg/eg][piece]
extern uint32_t NonPawnPieceValue[16];  // [piece]: white in the low 16 bits, black in the high 16 bits
extern Score psqt[16][64];              // [piece][square], material included, from White's side
extern const uint64_t matKey[16];       // [piece]

void psqt_init();
