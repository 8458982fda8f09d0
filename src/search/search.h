// The alpha-beta search and the quiescence search at its leaves.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/evaluate.h"
#include "search/params.h"
#include "search/tt.h"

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

// ---- Shared by the search and the quiescence search ----

// A stored entry answers a null-window node when it is deep enough and its bound holds at beta.
inline bool tt_answers(const TTEntry* tte, Value ttValue, Depth depth, Value beta) {
  return ttValue != VALUE_NONE && tt_depth(tte) >= depth &&
         (tt_bound(tte) & (ttValue >= beta ? BOUND_LOWER : BOUND_UPPER));
}

// The static evaluation kept in a found entry, or a fresh one where the entry has none.
inline Value tt_static_eval(Position* pos, const TTEntry* tte) {
  const Value stored = tt_eval(tte);
  return stored == VALUE_NONE ? evaluate(pos) : stored;
}

// The static evaluation of a node without an entry: after a null move the parent's, negated.
inline Value fresh_static_eval(Position* pos, const PlyState* ss) {
  return (ss - 1)->currentMove == MOVE_NULL ? NULL_MOVE_EVAL_SHIFT - (ss - 1)->staticEval : evaluate(pos);
}

// The stored search value is a better estimate than the static one when its bound allows.
inline bool tt_value_refines(const TTEntry* tte, Value ttValue, Value eval) {
  return ttValue != VALUE_NONE && (tt_bound(tte) & (ttValue > eval ? BOUND_LOWER : BOUND_UPPER));
}

// Copies move followed by the 0-terminated child line (which may be null) into pv.
inline void update_pv(Move* pv, Move move, const Move* childPv) {
  *pv++ = move;
  if (childPv)
    while (*childPv) *pv++ = *childPv++;
  *pv = 0;
}
