// Leaf counts of the legal move tree, the check of move generation and move making.
#pragma once

#include <cstdint>

#include "board/position.h"

// Prints "move: count" for every root move and returns the total.
uint64_t perft(Position* pos, int depth);
// Counts without printing; depth is at least 2.
uint64_t perft_helper(Position* pos, int depth);
