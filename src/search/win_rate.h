// The win-rate model: the chances of a win, a draw and a loss for the side to move from a search
// score and the material on the board, fitted on Velmar's own games (tools/wdl).
#pragma once

#include "board/position.h"

struct WinDrawLoss {
  int win, draw, loss;  // per mille, summing to 1000
};

// Material as the model counts it: pawn 1, knight and bishop 3, rook 5, queen 9, both sides.
int win_rate_material(const Position* pos);

// The chances for a score v (internal units, side to move's view) with that much material.
WinDrawLoss win_rate(Value v, int material);
