// Positions with known distances to mate, shared by the DTM tests.
#pragma once

#include <string>

#include "board/types.h"

struct DtmCase {
  std::string fen;
  int dm;  // moves to mate: positive the side to move mates, negative it is mated, 0 draw
};

// Won and lost positions of three and four pieces with their published distances.
inline const DtmCase Mates[] = {
    {"8/8/8/5k2/8/8/1Q6/K7 w - - 0 1", 10},   {"8/8/8/8/8/2k5/1R6/K7 w - - 0 1", 16},
    {"8/8/7N/8/8/8/8/K1k1B3 w - - 0 1", 33},  {"8/8/8/8/2r5/8/2k5/K6Q w - - 0 1", 35},
    {"8/8/8/8/3B4/3k4/2R5/K7 w - - 0 1", 16}, {"8/8/8/1k6/8/8/K5P1/8 w - - 0 1", 28},
    {"8/8/8/8/pP6/8/K7/7k b - - 0 1", -15},   {"8/7k/8/8/3p4/1K6/2P5/8 b - - 0 1", -19},
    {"8/8/8/8/8/8/r2N4/k1K5 w - - 0 1", 1},
};

// Moves to mate of a DTM value, and the value of a distance.
inline int dtm_moves(Value v) { return v > 0 ? (VALUE_MATE + 1 - v) / 2 : -((VALUE_MATE + v) / 2); }
inline Value dtm_value(int dm) { return dm > 0 ? mate_in(2 * dm - 1) : mated_in(-2 * dm); }
