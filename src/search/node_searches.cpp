// The cut-off tests of a node that search or probe: tablebases, null move, ProbCut and the
// singular test.
#include <algorithm>
#include <cstdlib>

#include "board/relaxed.h"
#include "moves/movepick.h"
#include "search/history.h"
#include "search/node.h"
#include "search/params.h"
#include "search/search.h"
#include "tablebases/tbprobe.h"

TbProbe tablebase_probe(const Node& n, Value alpha) {
  Position* pos = n.pos;
  const PlyState* ss = n.ss;
  const Key posKey = n.posKey;
  TTEntry* tte = n.tte;
  const Value beta = n.beta;
  const Depth depth = n.depth;
  TbProbe r{false, VALUE_NONE, false, false};
  const int pieceCount = popcount(pieces(pos));
  if (!TB_Cardinality || pieceCount > TB_Cardinality || (pieceCount == TB_Cardinality && depth < TB_ProbeDepth) ||
      pos->state->halfmoveClock || pos->state->castlingRights)
    return r;

  int success;
  const int wdl = TB_probe_wdl(pos, &success);
  if (!success) return r;

  relaxed_store(pos->tbHits, pos->tbHits + 1);
  const int drawScore = TB_UseRule50 ? 1 : 0;
  const int ply = ss->ply;
  Value value;
  int bound;
  if (wdl < -drawScore) {
    value = ply - VALUE_MATE_IN_MAX_PLY + 1;
    bound = BOUND_UPPER;
  } else if (wdl > drawScore) {
    value = VALUE_MATE_IN_MAX_PLY - 1 - ply;
    bound = BOUND_LOWER;
  } else {
    value = 2 * wdl * drawScore;
    bound = BOUND_EXACT;
  }

  const Depth storeDepth = std::min(depth + TB_STORE_DEPTH_BONUS, MAX_PLY - 1);
  if (bound == BOUND_EXACT || (bound == BOUND_LOWER && value >= beta) || (bound == BOUND_UPPER && value <= alpha)) {
    tt_store(tte, posKey, tt_value_in(value, ply), ss->pvFlag, bound, storeDepth, MOVE_NONE, VALUE_NONE);
    return {true, value, false, false};
  }

  // The exact distance to mate, where the DTM tables reach.
  if (pieceCount <= TB_CardinalityDTM) {
    const Value v = TB_probe_dtm(pos, wdl, &success);
    if (success) {
      value = wdl > 0 ? v - ply : v + ply;
      tt_store(tte, posKey, tt_value_in(value, ply), ss->pvFlag, BOUND_EXACT, storeDepth, MOVE_NONE, VALUE_NONE);
      return {true, value, false, false};
    }
  }

  r.value = value;
  r.win = bound == BOUND_LOWER;
  r.loss = bound == BOUND_UPPER;
  return r;
}

// Null-move pruning with verification at high depth; returns VALUE_NONE when it does not cut.
Value null_move_search(Position* pos, PlyState* ss, Value beta, Depth depth, Value eval, bool cutNode) {
  const Depth R = (NULL_MOVE_R_BASE + NULL_MOVE_R_PER_DEPTH * depth) / NULL_MOVE_R_DIVISOR +
                  std::min((eval - beta) / NULL_MOVE_R_EVAL_STEP, NULL_MOVE_R_EVAL_MAX);

  ss->currentMove = MOVE_NULL;
  ss->contTable = cmh_sentinel(pos);
  do_null_move(pos);
  ss->moveListEnd = (ss - 1)->moveListEnd;
  Value nullValue = -search_NonPV(pos, ss + 1, -beta, depth - R, !cutNode);
  pos->state--;
  pos->sideToMove ^= 1;

  if (nullValue < beta) return VALUE_NONE;
  // Unproven mate scores from a null move are not trusted.
  if (nullValue >= VALUE_TB_WIN_IN_MAX_PLY) nullValue = beta;
  if (pos->nullMoveMinPly || (depth < NULL_MOVE_VERIFY_MIN_DEPTH && std::abs(beta) < VALUE_KNOWN_WIN)) return nullValue;

  // At high depth confirm with a reduced search in which this side may not pass again.
  pos->nullMoveMinPly = ss->ply + NULL_MOVE_VERIFY_PLY_NUM * (depth - R) / NULL_MOVE_VERIFY_PLY_DEN;
  pos->nullMoveColor = stm(pos);
  const Value v = search_NonPV(pos, ss, beta - 1, depth - R, false);
  pos->nullMoveMinPly = 0;
  return v >= beta ? nullValue : VALUE_NONE;
}

// ProbCut: a good capture that beats beta by a margin in a reduced search cuts the node.
// Returns VALUE_NONE when it does not cut.
Value probcut(const Node& n) {
  Position* pos = n.pos;
  PlyState* ss = n.ss;
  TTEntry* tte = n.tte;
  const Move ttMove = n.ttMove;
  const Value ttValue = n.ttValue, beta = n.beta;
  const Depth depth = n.depth;
  const bool cutNode = n.cutNode;
  const Value probCutBeta = beta + PROBCUT_MARGIN - PROBCUT_MARGIN_IMPROVING * n.improving;
  const bool ttDeepEnough = ss->ttFound && tt_depth(tte) >= depth - PROBCUT_TT_DEPTH_CUT && ttValue != VALUE_NONE;
  if (ttDeepEnough) {
    if (ttValue >= probCutBeta && ttMove && is_capture_or_promotion(pos, ttMove)) return probCutBeta;
    if (ttValue < probCutBeta) return VALUE_NONE;
  }

  mp_init_probcut(pos, ttMove, probCutBeta - ss->staticEval);
  const bool savedPv = ss->pvFlag;
  ss->pvFlag = false;

  int probCutCount = 0;
  Move move;
  while ((move = next_move(pos, false)) != MOVE_NONE && probCutCount < PROBCUT_MAX_MOVES * (1 + cutNode)) {
    if (move == ss->excludedMove || !is_legal(pos, move)) continue;
    probCutCount++;
    const bool givesCheck = gives_check(pos, move);
    ss->currentMove = move;
    ss->contTable = cmh_table(pos, false, true, moved_piece(pos, move), to_sq(move));
    do_move(pos, move, givesCheck);
    // A quiescence search first: only a capture that holds there gets the reduced search.
    Value value = givesCheck ? -qsearch_NonPV_true(pos, ss + 1, -probCutBeta, 0)
                             : -qsearch_NonPV_false(pos, ss + 1, -probCutBeta, 0);
    if (value >= probCutBeta) value = -search_NonPV(pos, ss + 1, -probCutBeta, depth - PROBCUT_REDUCTION, !cutNode);
    undo_move(pos, move);
    if (value >= probCutBeta) {
      if (!ttDeepEnough)
        tt_store(tte, n.posKey, tt_value_in(value, ss->ply), savedPv, BOUND_LOWER, depth - PROBCUT_TT_DEPTH_CUT, move,
                 ss->staticEval);
      return value;
    }
  }
  ss->pvFlag = savedPv;
  return VALUE_NONE;
}

// The nested searches of a singular test overwrite this node's picker; rebuild it so the
// move loop continues with the captures stage and the refutations it had before.
struct PickerRefutations {
  Move killers[2];
  Move countermove;
};

PickerRefutations save_refutations(const PlyState* ss) {
  return {{ss->mpKillers[0], ss->mpKillers[1]}, ss->countermove};
}

void restore_picker_after_singular(Position* pos, PlyState* ss, Move ttMove, Depth depth,
                                   const PickerRefutations& saved) {
  mp_init_main(pos, ttMove, depth);
  ss->stage = (checkers(pos) ? EVASION_TT : MAIN_TT) + 1;
  ss->mpKillers[0] = saved.killers[0];
  ss->mpKillers[1] = saved.killers[1];
  ss->countermove = saved.countermove;
}

// Singular extension test on the TT move. Sets *extension and *singularQuietLMR, or returns
// the value the node must return at once (VALUE_NONE when it goes on).
Value singular_test(const Node& n, Move move, int* extension, bool* singularQuietLMR) {
  Position* pos = n.pos;
  PlyState* ss = n.ss;
  const Move ttMove = n.ttMove;
  const Value ttValue = n.ttValue, beta = n.beta, singularBeta = n.singularBeta;
  const Depth depth = n.depth;
  const bool cutNode = !n.pvNode && n.cutNode;
  const PickerRefutations saved = save_refutations(ss);
  ss->excludedMove = move;
  Value value = search_NonPV(pos, ss, singularBeta - 1, n.singularDepth, cutNode);
  ss->excludedMove = MOVE_NONE;
  restore_picker_after_singular(pos, ss, ttMove, depth, saved);

  if (value < singularBeta) {
    *extension = 1;
    *singularQuietLMR = !n.ttCapture;
    return VALUE_NONE;
  }
  // Multi-cut: more than one move beats beta, so the node will fail high anyway.
  if (singularBeta >= beta) return singularBeta;
  if (ttValue >= beta) {
    ss->excludedMove = move;
    value = search_NonPV(pos, ss, beta - 1, (depth + MULTI_CUT_DEPTH_BONUS) / 2, cutNode);
    ss->excludedMove = MOVE_NONE;
    restore_picker_after_singular(pos, ss, ttMove, depth, saved);
    if (value >= beta) return beta;
  }
  return VALUE_NONE;
}
