/*
 * Builds a Position around two zero-filled heap blocks and releases all three together.
 */
#include "board/position_alloc.h"

#include <cstdlib>
#include <cstring>

Position* position_new(int states, int moves) {
  Position* pos = new Position{};
  // The 64 spare bytes leave room to round the start up by at most 63. The raw pointer is kept for
  // free.
  size_t bytes = sizeof(PlyState) * size_t(states) + 64;
  pos->stateStackBlock = std::calloc(1, bytes);
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(pos->stateStackBlock) + 63) & ~uintptr_t(63);
  pos->stateStack = reinterpret_cast<PlyState*>(aligned);
  pos->stateStackSize = size_t(states);
  pos->moveBuffer = static_cast<ScoredMove*>(std::calloc(size_t(moves), sizeof(ScoredMove)));
  pos->moveBufferSize = size_t(moves);
  pos->state = pos->stateStack;
  return pos;
}

void position_delete(Position* pos) {
  if (!pos) return;
  std::free(pos->stateStackBlock);
  std::free(pos->moveBuffer);
  delete pos;
}
