// The alpha-beta search and the quiescence search at its leaves.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"

// Marks of the positions near the root that some thread is searching right now:
// the key with its low 16 bits replaced by (thread index + 1), 0 when free.
extern std::atomic<uint64_t> breadcrumbs[1024];

// Principal-variation node (alpha < beta - 1; the root is the PV node of ply 0).
Value search_PV(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth);
// Null-window node: beta = alpha + 1; cutNode marks nodes expected to fail high.
Value search_NonPV(Position* pos, PlyState* ss, Value alpha, Depth depth, bool cutNode);

// Quiescence search by node kind and whether the side to move is in check.
Value qsearch_PV_true(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth);
Value qsearch_PV_false(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth);
Value qsearch_NonPV_true(Position* pos, PlyState* ss, Value alpha, Depth depth);
Value qsearch_NonPV_false(Position* pos, PlyState* ss, Value alpha, Depth depth);

// The draw score of the search: -1 or +1 by the parity of the thread's node count, so that
// repetition lines are not all scored alike.
inline Value value_draw(const Position* pos) { return Value(2 * (pos->nodes & 1)) - 1; }

// Copies move followed by the 0-terminated child line (which may be null) into pv.
inline void update_pv(Move* pv, Move move, const Move* childPv) {
  *pv++ = move;
  if (childPv)
    while (*childPv) *pv++ = *childPv++;
  *pv = 0;
}
