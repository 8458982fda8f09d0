// Creating and releasing a Position with its state stack and move buffer.
#pragma once

#include <memory>

#include "board/position.h"

// A zero-filled Position whose stack holds `states` records (the first 64-byte aligned)
// and whose move buffer holds `moves` entries. `state` points at the first record.
Position* position_new(int states, int moves);
void position_delete(Position* pos);

struct PositionDeleter {
  void operator()(Position* pos) const { position_delete(pos); }
};
using PositionPtr = std::unique_ptr<Position, PositionDeleter>;
