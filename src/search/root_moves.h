// The root move list each search thread keeps.
#pragma once

#include "board/types.h"

struct RootMove {
  int pvSize;
  Value score;
  Value previousScore;
  int selDepth;
  int tablebaseRank;
  Value tablebaseScore;
  Move pv[MAX_PLY];
};

struct RootMoves {
  int size;
  RootMove move[MAX_MOVES];
};
