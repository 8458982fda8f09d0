// The limits of the current search, filled by `go` and read by the search.
#pragma once

#include <cstdint>

#include "board/types.h"

struct SearchLimits {
  int32_t clock[2];      // [colour], ms
  int32_t increment[2];  // [colour], ms
  int32_t movesToGo;
  int32_t depthLimit;
  int32_t moveTime;
  int32_t mateLimit;
  bool infinite;
  int64_t nodeLimit;
  int64_t startTime;
  int32_t searchMoveCount;
  Move searchMoves[MAX_MOVES];
};

extern SearchLimits Limits;
