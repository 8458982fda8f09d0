// The quiescence search: captures (and quiet checks at its first level), or every
// evasion when in check, below the leaves of the alpha-beta search.
#include <algorithm>

#include "board/psqt.h"
#include "eval/evaluate.h"
#include "moves/movepick.h"
#include "search/history.h"
#include "search/params.h"
#include "search/search.h"
#include "search/tt.h"

namespace {

// The child's PV pointer names this node's local buffer only while the node runs.
struct ChildPvScope {
  PlyState* child;
  ~ChildPvScope() { child->pv = nullptr; }
};

template <bool PvNode, bool InCheck>
Value qsearch(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth) {
  Move pv[MAX_PLY + 1];
  const Value oldAlpha = alpha;
  const Color us = stm(pos);
  const int ply = ss->ply;

  ChildPvScope childPv{ss + 1};
  if (PvNode) {
    (ss + 1)->pv = pv;
    ss->pv[0] = MOVE_NONE;
  }

  // Fifty-move rule, repetitions and the end of the stack: an exact draw here.
  // A full move buffer ends the line like the end of the stack.
  const bool atLimit = ply >= MAX_PLY || !mp_has_room(pos);
  if (atLimit || is_draw(pos)) return atLimit && !InCheck ? evaluate(pos) : VALUE_DRAW;

  // Only two depths are stored: with quiet checks (and evasions) or without.
  const Depth ttDepth = InCheck || depth >= DEPTH_QS_CHECKS ? DEPTH_QS_CHECKS : DEPTH_QS_NO_CHECKS;

  const Key posKey = pos->state->key;
  TTEntry* tte = tt_probe(posKey, &ss->ttFound);
  const bool ttHit = ss->ttFound;
  const Value ttValue = ttHit ? tt_value_out(tt_value(tte), ply, pos->state->halfmoveClock) : VALUE_NONE;
  const Move ttMove = ttHit ? tt_move(tte) : MOVE_NONE;
  const bool pvHit = ttHit && tt_pv(tte);

  // A deep enough entry with a fitting bound answers a null-window node.
  if (!PvNode && ttHit && tt_answers(tte, ttValue, ttDepth, beta)) return ttValue;

  // Stand pat: the side to move may decline every capture.
  Value bestValue, futilityBase;
  if (InCheck) {
    ss->staticEval = VALUE_NONE;
    bestValue = futilityBase = -VALUE_INFINITE;
  } else {
    if (ttHit) {
      ss->staticEval = bestValue = tt_static_eval(pos, tte);
      if (tt_value_refines(tte, ttValue, bestValue)) bestValue = ttValue;
    } else
      ss->staticEval = bestValue = fresh_static_eval(pos, ss);

    if (bestValue >= beta) {
      if (!ttHit)
        tt_store(tte, posKey, tt_value_in(bestValue, ply), false, BOUND_LOWER, DEPTH_NONE, MOVE_NONE, ss->staticEval);
      return bestValue;
    }
    if (PvNode && bestValue > alpha) alpha = bestValue;
    futilityBase = bestValue + QS_FUTILITY_MARGIN;
  }

  mp_init_qsearch(pos, ttMove, depth);

  int moveCount = 0;
  Move bestMove = MOVE_NONE;
  Move move;
  while ((move = next_move(pos, false)) != MOVE_NONE) {
    const bool givesCheck = gives_check(pos, move);
    const bool captureOrPromotion = is_capture_or_promotion(pos, move);
    const Square from = from_sq(move), to = to_sq(move);
    const Piece movedPiece = piece_on(pos, from);
    moveCount++;

    // Futility: captures that cannot lift the score to alpha even with a free piece.
    if (!InCheck && !givesCheck && futilityBase > -VALUE_KNOWN_WIN &&
        !(type_of(movedPiece) == PAWN && relative_rank_of(us, from) >= RANK_5)) {
      if (moveCount > QS_FUTILITY_MAX_MOVES) continue;
      const Value futilityValue = futilityBase + PieceValue[EG][piece_on(pos, to)];
      if (futilityValue <= alpha) {
        bestValue = std::max(bestValue, futilityValue);
        continue;
      }
      if (futilityBase <= alpha && !see_test(pos, move, QS_FUTILITY_SEE_MARGIN)) {
        bestValue = std::max(bestValue, futilityBase);
        continue;
      }
    }

    // Losing exchanges are not worth resolving, unless they uncover a check.
    if (!InCheck && !(givesCheck && (pos->state->kingBlockers[us ^ 1] & sq_bb(from))) && !see_test(pos, move, 0))
      continue;

    tt_prefetch(key_after(pos, move));
    if (!is_legal(pos, move)) {
      moveCount--;
      continue;
    }

    ss->currentMove = move;
    ss->contTable = cmh_table(pos, InCheck, captureOrPromotion, movedPiece, to);

    // Quiet checks and evasions with a bad continuation record are skipped, but not before one
    // evasion has been searched: skipping them all would score a position that is not mate as mated.
    if (!captureOrPromotion && bestValue > VALUE_TB_LOSS_IN_MAX_PLY && (*(ss - 1)->contTable)[movedPiece][to] < 0 &&
        (*(ss - 2)->contTable)[movedPiece][to] < 0)
      continue;

    do_move(pos, move, givesCheck);
    const Value value = givesCheck ? -qsearch<PvNode, true>(pos, ss + 1, -beta, -alpha, depth - 1)
                                   : -qsearch<PvNode, false>(pos, ss + 1, -beta, -alpha, depth - 1);
    undo_move(pos, move);

    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        bestMove = move;
        if (PvNode) update_pv(ss->pv, move, (ss + 1)->pv);
        if (PvNode && value < beta)
          alpha = value;
        else
          break;
      }
    }
  }

  // In check with no evasion searched: mated.
  if (InCheck && bestValue == -VALUE_INFINITE) return mated_in(ply);

  tt_store(tte, posKey, tt_value_in(bestValue, ply), pvHit,
           bestValue >= beta                ? BOUND_LOWER
           : PvNode && bestValue > oldAlpha ? BOUND_EXACT
                                            : BOUND_UPPER,
           ttDepth, bestMove, ss->staticEval);
  return bestValue;
}

}  // namespace

Value qsearch_PV_true(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth) {
  return qsearch<true, true>(pos, ss, alpha, beta, depth);
}
Value qsearch_PV_false(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth) {
  return qsearch<true, false>(pos, ss, alpha, beta, depth);
}
Value qsearch_NonPV_true(Position* pos, PlyState* ss, Value alpha, Depth depth) {
  return qsearch<false, true>(pos, ss, alpha, alpha + 1, depth);
}
Value qsearch_NonPV_false(Position* pos, PlyState* ss, Value alpha, Depth depth) {
  return qsearch<false, false>(pos, ss, alpha, alpha + 1, depth);
}
