// The root move list each search thread keeps (its position owns one); the tablebases rank it.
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
  // The first root move as the last completed iteration left it (valid while completedDepth > 0):
  // what the final `info` line reports when a later iteration is cut short.
  RootMove completedBest;
};
