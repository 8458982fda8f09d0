// The principal-variation alpha-beta search: one routine in two instantiations, PV and
// non-PV, with the pruning, reduction and extension rules that shape the engine's play.
#include "search/search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/notation.h"
#include "board/psqt.h"
#include "board/relaxed.h"
#include "board/root_moves.h"
#include "eval/evaluate.h"
#include "moves/movepick.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/params.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "tablebases/tbprobe.h"

std::atomic<uint64_t> breadcrumbs[1024];  // [key & 1023]

namespace {

constexpr Bitboard KingSideFiles = 0xF0F0F0F0F0F0F0F0ULL;   // files e to h
constexpr Bitboard QueenSideFiles = 0x0F0F0F0F0F0F0F0FULL;  // files a to d

template <bool PvNode>
Value search(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth, bool cutNode);

// Quiescence of the node kind, in-check variant by the position.
template <bool PvNode>
Value qsearch_entry(Position* pos, PlyState* ss, Value alpha, Value beta, bool inCheck) {
  if (PvNode) return inCheck ? qsearch_PV_true(pos, ss, alpha, beta, 0) : qsearch_PV_false(pos, ss, alpha, beta, 0);
  return inCheck ? qsearch_NonPV_true(pos, ss, alpha, 0) : qsearch_NonPV_false(pos, ss, alpha, 0);
}

// A claim on a breadcrumb entry, released on every way out of the node.
struct Breadcrumb {
  std::atomic<uint64_t>* entry = nullptr;
  void release() {
    if (entry) entry->store(0, std::memory_order_relaxed);
    entry = nullptr;
  }
};

// Marks a position near the root as being searched by this thread; tells whether another
// thread is already searching it.
bool claim_breadcrumb(const Position* pos, Key posKey, int ply, Breadcrumb* crumb) {
  if (ply > BREADCRUMB_MAX_PLY) return false;
  std::atomic<uint64_t>* entry = &breadcrumbs[posKey & 1023];
  const uint64_t mine = (posKey & ~uint64_t(0xFFFF)) | uint64_t(pos->index + 1);
  uint64_t found = 0;
  if (entry->compare_exchange_strong(found, mine)) {
    crumb->entry = entry;
    return false;
  }
  return found != mine && (found & ~uint64_t(0xFFFF)) == (mine & ~uint64_t(0xFFFF));
}

// The per-node time check: every thread counts down its nodes and then checks the clock.
void check_time(Position* pos) {
  if (pos->timeCheckReload.load(std::memory_order_relaxed)) {
    pos->timeCheckReload.store(false, std::memory_order_relaxed);
    pos->nodesToTimeCheck = Limits.nodeLimit
                                ? int(std::min<int64_t>(TIME_CHECK_NODES, Limits.nodeLimit / TIME_CHECK_NODES))
                                : TIME_CHECK_NODES;
  }
  if (pos->nodesToTimeCheck-- <= 1) {
    for (int i = 0; i < Threads.numThreads; i++) Threads.pos[i]->timeCheckReload.store(true);
    time_check();
  }
}

// A TT cut-off still teaches the histories: the move that caused it, or the one that failed.
void tt_cutoff_stats(Position* pos, PlyState* ss, Move ttMove, Value ttValue, Value beta, Depth depth, Square prevSq) {
  if (!ttMove) return;
  if (ttValue >= beta) {
    if (!is_capture_or_promotion(pos, ttMove)) update_quiet_stats(pos, ss, ttMove, history_bonus(depth), depth);
    if ((ss - 1)->moveCount <= 2 && !captured_piece(pos))
      update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, -history_bonus(depth + 1));
  } else if (!is_capture_or_promotion(pos, ttMove)) {
    const int penalty = -history_bonus(depth);
    history_update(&pos->butterflyHistory[stm(pos)][from_to(ttMove)], penalty);
    update_cm_stats(ss, moved_piece(pos, ttMove), to_sq(ttMove), penalty);
  }
}

// Result of the tablebase probe inside the tree.
struct TbProbe {
  bool cutoff;  // return `value` at once
  Value value;
  bool win, loss;  // continue the search with this knowledge (PV)
};

TbProbe tablebase_probe(Position* pos, PlyState* ss, Key posKey, TTEntry* tte, Value alpha, Value beta, Depth depth) {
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

// The static evaluation of a node not in check (stored in ss->staticEval) and the estimate
// the pruning steps use: the stored search value where its bound allows. A fresh evaluation
// is written to the table at once.
Value static_evaluation(Position* pos, PlyState* ss, TTEntry* tte, Key posKey, Value ttValue) {
  Value eval;
  if (ss->ttFound) {
    ss->staticEval = eval = tt_static_eval(pos, tte);
    if (eval == VALUE_DRAW) eval = value_draw(pos);
    if (tt_value_refines(tte, ttValue, eval)) eval = ttValue;
  } else {
    ss->staticEval = eval = fresh_static_eval(pos, ss);
    tt_store(tte, posKey, VALUE_NONE, ss->pvFlag, BOUND_NONE, DEPTH_NONE, MOVE_NONE, eval);
  }
  return eval;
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
Value probcut(Position* pos, PlyState* ss, Key posKey, TTEntry* tte, Move ttMove, Value ttValue, Value beta,
              Depth depth, bool improving, bool cutNode) {
  const Value probCutBeta = beta + PROBCUT_MARGIN - PROBCUT_MARGIN_IMPROVING * improving;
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
        tt_store(tte, posKey, tt_value_in(value, ss->ply), savedPv, BOUND_LOWER, depth - PROBCUT_TT_DEPTH_CUT, move,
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
Value singular_test(Position* pos, PlyState* ss, Move move, Move ttMove, Value ttValue, Value beta, Depth depth,
                    Value singularBeta, Depth singularDepth, bool cutNode, bool ttCapture, int* extension,
                    bool* singularQuietLMR) {
  const PickerRefutations saved = save_refutations(ss);
  ss->excludedMove = move;
  Value value = search_NonPV(pos, ss, singularBeta - 1, singularDepth, cutNode);
  ss->excludedMove = MOVE_NONE;
  restore_picker_after_singular(pos, ss, ttMove, depth, saved);

  if (value < singularBeta) {
    *extension = 1;
    *singularQuietLMR = !ttCapture;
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

// Shallow-depth pruning of a capture, promotion or checking move (not yet made).
bool prune_tactical_move(const Position* pos, const PlyState* ss, Move move, Piece movedPiece, bool givesCheck,
                         bool inCheck, bool pvNode, Depth lmrDepth, Depth depth, Value alpha, Value bestValue) {
  const Square to = to_sq(move);
  const Piece captured = piece_on(pos, to);
  // Captures with a bad record.
  if (!givesCheck && lmrDepth < CAPTURE_HISTORY_PRUNE_MAX_LMR_DEPTH &&
      pos->captureHistory[movedPiece][to][type_of(captured)] < 0)
    return true;
  // Futility: even the captured piece does not lift the score to alpha.
  if (!givesCheck && lmrDepth < CAPTURE_FUTILITY_MAX_LMR_DEPTH && !inCheck &&
      PieceValue[MG][movedPiece] >= PieceValue[MG][captured] &&
      ss->staticEval + CAPTURE_FUTILITY_MARGIN + CAPTURE_FUTILITY_MARGIN_PER_DEPTH * lmrDepth +
              PieceValue[MG][captured] <=
          alpha &&
      (!pvNode || std::abs(bestValue) >= 2))
    return true;
  // Exchanges that lose too much for the depth.
  return !see_test(pos, move, -CAPTURE_SEE_MARGIN_PER_DEPTH * depth);
}

// Shallow-depth pruning of a quiet move (not yet made).
bool prune_quiet_move(const Position* pos, const PlyState* ss, Move move, Piece movedPiece, bool inCheck,
                      Depth lmrDepth, Value alpha, const PieceSquareStats* c1, const PieceSquareStats* c2,
                      const PieceSquareStats* c4, const PieceSquareStats* c6) {
  const Square to = to_sq(move);
  // Continuation history says the move is bad after the last two moves.
  const bool goodParent = (ss - 1)->historyScore > 0 || (ss - 1)->moveCount == 1;
  if (lmrDepth < QUIET_CMH_PRUNE_MAX_LMR_DEPTH + goodParent && (*c1)[movedPiece][to] < 0 && (*c2)[movedPiece][to] < 0)
    return true;
  // Futility: far below alpha, and the move has no good record to speak for it.
  if (!inCheck && lmrDepth < QUIET_FUTILITY_MAX_LMR_DEPTH &&
      ss->staticEval + QUIET_FUTILITY_MARGIN + QUIET_FUTILITY_MARGIN_PER_DEPTH * lmrDepth <= alpha &&
      (*c1)[movedPiece][to] + (*c2)[movedPiece][to] + (*c4)[movedPiece][to] + (*c6)[movedPiece][to] / 2 <
          QUIET_FUTILITY_MAX_HISTORY)
    return true;
  // The piece would be lost for more than the depth allows.
  return !see_test(pos, move, -(QUIET_SEE_SLOPE - std::min(lmrDepth, QUIET_SEE_DEPTH_CAP)) * lmrDepth * lmrDepth);
}

// Extension of a checking move that is safe or uncovers a check, else of any move after the
// capture of a piece when little material is left.
int check_or_recapture_extension(const Position* pos, Move move, bool givesCheck) {
  if (givesCheck && ((pos->state->kingBlockers[stm(pos) ^ 1] & sq_bb(from_sq(move))) || see_test(pos, move, 0)))
    return 1;
  if (PieceValue[EG][captured_piece(pos)] > PawnValueEg && non_pawn_material(pos) < RECAPTURE_EXT_MAX_MATERIAL)
    return 1;
  return 0;
}

// Castling toward a thinly covered wing, and the irreversible TT move near the fifty-move
// limit, override the extension found so far.
int castling_or_irreversible_extension(const Position* pos, Move move, Move ttMove, bool captureOrPromotion,
                                       int extension) {
  const Color us = stm(pos);
  if (type_of_move(move) == CASTLING &&
      popcount(pieces_c(pos, us) & ~pieces_p(pos, PAWN) & ((to_sq(move) & 3) ? KingSideFiles : QueenSideFiles)) <
          CASTLING_EXT_MAX_DEFENDERS)
    extension = 1;
  if (move == ttMove && pos->state->halfmoveClock > IRREVERSIBLE_EXT_MIN_HALFMOVES &&
      (captureOrPromotion || type_of(moved_piece(pos, move)) == PAWN))
    extension = IRREVERSIBLE_EXTENSION;
  return extension;
}

// Late-move reduction of a move already made; us is the side that made it.
Depth lmr_reduction(Position* pos, PlyState* ss, Move move, Color us, Piece movedPiece, bool captureOrPromotion,
                    bool givesCheck, Value alpha, Depth depth, int moveCount, bool improving, bool cutNode,
                    bool otherThread, bool moveCountPruning, bool formerPv, bool singularQuietLMR, bool ttCapture,
                    PieceSquareStats* c1, PieceSquareStats* c2, PieceSquareStats* c4) {
  const Square to = to_sq(move);
  Depth r = reduction(improving, depth, moveCount);

  if (pos->ttHitRate > LMR_HIGH_HIT_RATE) r--;
  if (otherThread) r++;
  if (ss->pvFlag) r -= 2;
  if (moveCountPruning && !formerPv) r++;
  if ((ss - 1)->moveCount > LMR_PARENT_MOVE_COUNT) r--;
  if (singularQuietLMR) r--;

  if (captureOrPromotion) {
    if (depth < LMR_CAPTURE_SHALLOW_DEPTH && moveCount > LMR_CAPTURE_SHALLOW_MOVE_COUNT) r++;
    if (!givesCheck &&
        ss->staticEval + PieceValue[EG][captured_piece(pos)] + LMR_CAPTURE_FUTILITY_PER_DEPTH * depth <= alpha)
      r++;
  } else {
    if (ttCapture) r++;
    if (cutNode) r += 2;
    // A move that escapes a capture (its reverse would lose material) deserves a closer look.
    else if (type_of_move(move) == NORMAL && !see_test(pos, make_move(to, from_sq(move)), 0))
      r -= 2 + ss->pvFlag - (type_of(movedPiece) == PAWN);

    ss->historyScore = pos->butterflyHistory[us][from_to(move)] + (*c1)[movedPiece][to] + (*c2)[movedPiece][to] +
                       (*c4)[movedPiece][to] - LMR_HISTORY_OFFSET;
    if (ss->historyScore >= LMR_HISTORY_GOOD && (ss - 1)->historyScore < LMR_PARENT_HISTORY_BAD)
      r--;
    else if ((ss - 1)->historyScore >= LMR_PARENT_HISTORY_GOOD && ss->historyScore < LMR_HISTORY_BAD)
      r++;
    r -= ss->historyScore / LMR_HISTORY_DIVISOR;
  }
  return r;
}

// Root bookkeeping after a move's search: its score, depth reached and line.
void update_root_move(Position* pos, PlyState* ss, Move move, Value value, Value alpha, int moveCount) {
  RootMoves* rms = pos->rootMoves;
  RootMove* rm = nullptr;
  for (int i = 0; i < rms->size; i++)
    if (rms->move[i].pv[0] == move) {
      rm = &rms->move[i];
      break;
    }
  if (!rm) return;

  if (moveCount == 1 || value > alpha) {
    rm->score = value;
    rm->selDepth = pos->selDepth;
    rm->pvSize = 1;
    if (const Move* child = (ss + 1)->pv)
      while (*child && rm->pvSize < MAX_PLY) rm->pv[rm->pvSize++] = *child++;
    if (moveCount > 1) relaxed_store(pos->bestMoveChanges, relaxed_load(pos->bestMoveChanges) + 1);
  } else
    rm->score = -VALUE_INFINITE;
}

// History updates when the node is done.
void update_stats_at_end(Position* pos, PlyState* ss, Move bestMove, Value bestValue, Value beta, Depth depth,
                         bool pvNode, Square prevSq, const Move* quiets, int quietCount, const Move* captures,
                         int captureCount) {
  const Color us = stm(pos);
  if (bestMove) {
    const int bonus1 = history_bonus(depth + 1);
    const int bonus2 = bestValue > beta + HISTORY_BIG_WIN_MARGIN ? bonus1 : history_bonus(depth);

    if (!is_capture_or_promotion(pos, bestMove)) {
      update_quiet_stats(pos, ss, bestMove, bonus2, depth);
      for (int i = 0; i < quietCount; i++) {
        history_update(&pos->butterflyHistory[us][from_to(quiets[i])], -bonus2);
        update_cm_stats(ss, moved_piece(pos, quiets[i]), to_sq(quiets[i]), -bonus2);
      }
    } else {
      const Square to = to_sq(bestMove);
      history_update(&pos->captureHistory[moved_piece(pos, bestMove)][to][type_of(piece_on(pos, to))], bonus1);
    }

    // The previous move was refuted early: penalise it.
    if (((ss - 1)->moveCount == 1 + (ss - 1)->ttFound || (ss - 1)->currentMove == (ss - 1)->killers[0]) &&
        !captured_piece(pos))
      update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, -bonus1);

    for (int i = 0; i < captureCount; i++) {
      const Square to = to_sq(captures[i]);
      history_update(&pos->captureHistory[moved_piece(pos, captures[i])][to][type_of(piece_on(pos, to))], -bonus1);
    }
  } else if ((depth >= PARENT_BONUS_MIN_DEPTH || pvNode) && !captured_piece(pos))
    // No move raised alpha: the previous quiet move was a good one.
    update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, history_bonus(depth));
}

template <bool PvNode>
Value search(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth, bool cutNode) {
  const bool rootNode = PvNode && ss->ply == 0;
  const int ply = ss->ply;

  // A reversible move can repeat an earlier position: the draw is a lower bound.
  if (!rootNode && alpha < VALUE_DRAW && has_game_cycle(pos, ply)) {
    alpha = value_draw(pos);
    if (alpha >= beta) return alpha;
  }

  // At the horizon, resolve captures.
  const bool inCheck = checkers(pos);
  if (depth <= 0) return qsearch_entry<PvNode>(pos, ss, alpha, beta, inCheck);

  const Color us = stm(pos);
  Move pv[MAX_PLY + 1];
  Move capturesSearched[32], quietsSearched[64];
  int captureCount = 0, quietCount = 0;

  ss->moveCount = 0;
  if (PvNode && pos->selDepth < ply) pos->selDepth = ply;

  check_time(pos);

  if (!rootNode) {
    // Aborted search, draw, or the end of the stack.
    // A full move buffer ends the line like the end of the stack.
    const bool atLimit = ply >= MAX_PLY || !mp_has_room(pos);
    if (atLimit || Threads.stopRequested.load(std::memory_order_relaxed) || is_draw(pos))
      return atLimit && !inCheck ? evaluate(pos) : value_draw(pos);

    // Mate-distance pruning: no line can beat a mate already found nearer the root.
    alpha = std::max(mated_in(ply), alpha);
    beta = std::min(mate_in(ply + 1), beta);
    if (alpha >= beta) return alpha;
  }

  // Prepare the children.
  (ss + 1)->pvFlag = false;
  (ss + 1)->excludedMove = MOVE_NONE;
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = MOVE_NONE;
  const Square prevSq = to_sq((ss - 1)->currentMove);
  // The grandchildren share one history score: only the first starts from zero, later ones
  // inherit the last sibling's, which their own children read as the parent's record in the
  // reduction and null-move rules. The root resets four plies down instead, so the score of
  // its grandchildren carries across the root moves.
  (rootNode ? ss + 4 : ss + 2)->historyScore = 0;

  // Transposition table; a singular test searches the same position under another key.
  const Move excludedMove = ss->excludedMove;
  const Key posKey =
      pos->state->key ^ (excludedMove ? Key(excludedMove) * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL : 0);
  TTEntry* tte = tt_probe(posKey, &ss->ttFound);
  const Value ttValue = ss->ttFound ? tt_value_out(tt_value(tte), ply, pos->state->halfmoveClock) : VALUE_NONE;
  const Move ttMove = rootNode ? pos->rootMoves->move[pos->pvIndex].pv[0] : ss->ttFound ? tt_move(tte) : MOVE_NONE;
  if (!excludedMove) ss->pvFlag = PvNode || (ss->ttFound && tt_pv(tte));

  // Quiet moves that lead to deep PV nodes near the root are remembered by ply.
  if (depth >= EARLY_PLY_MIN_DEPTH && ss->pvFlag && ply <= EARLY_PLY_MAX_PLY && !captured_piece(pos) &&
      is_ok_move((ss - 1)->currentMove))
    history_update(&pos->earlyPlyHistory[ply - 1][from_to((ss - 1)->currentMove)],
                   history_bonus(depth - EARLY_PLY_BONUS_DEPTH_CUT));

  tt_hit_rate_update(pos, ss->ttFound);

  if (!PvNode && ss->ttFound && tt_answers(tte, ttValue, depth, beta)) {
    tt_cutoff_stats(pos, ss, ttMove, ttValue, beta, depth, prevSq);
    // Near the fifty-move limit a stored value may no longer hold.
    if (pos->state->halfmoveClock < TT_CUTOFF_MAX_HALFMOVES) return ttValue;
  }

  Value bestValue = -VALUE_INFINITE, maxValue = VALUE_INFINITE;
  if (!rootNode) {
    const TbProbe tb = tablebase_probe(pos, ss, posKey, tte, alpha, beta, depth);
    if (tb.cutoff) return tb.value;
    if (PvNode && tb.win) {
      bestValue = tb.value;
      alpha = std::max(alpha, bestValue);
    } else if (PvNode && tb.loss)
      maxValue = tb.value;
  }

  bool improving = false;
  Value eval = VALUE_NONE;
  if (inCheck)
    ss->staticEval = VALUE_NONE;
  else {
    eval = static_evaluation(pos, ss, tte, posKey, ttValue);

    // Razoring: hopeless at depth 1, let quiescence confirm.
    if (!rootNode && depth == 1 && eval <= alpha - RAZOR_MARGIN)
      return qsearch_entry<PvNode>(pos, ss, alpha, beta, false);

    // Is the position better than two plies ago?
    improving = (ss - 2)->staticEval == VALUE_NONE
                    ? ss->staticEval > (ss - 4)->staticEval || (ss - 4)->staticEval == VALUE_NONE
                    : ss->staticEval > (ss - 2)->staticEval;

    if (!PvNode) {
      // Futility pruning of the node: far above beta at low depth.
      if (depth < NODE_FUTILITY_MAX_DEPTH && eval - NODE_FUTILITY_MARGIN_PER_DEPTH * (depth - improving) >= beta &&
          eval < VALUE_KNOWN_WIN)
        return eval;

      if ((ss - 1)->currentMove != MOVE_NULL && (ss - 1)->historyScore <= NULL_MOVE_MAX_PARENT_HISTORY &&
          eval >= beta && eval >= ss->staticEval &&
          ss->staticEval >= beta - NULL_MOVE_EVAL_MARGIN_PER_DEPTH * depth -
                                NULL_MOVE_EVAL_MARGIN_IMPROVING * improving + NULL_MOVE_EVAL_MARGIN_PV * ss->pvFlag +
                                NULL_MOVE_EVAL_MARGIN_BASE &&
          !excludedMove && non_pawn_material_c(pos, us) && (ply >= pos->nullMoveMinPly || us != pos->nullMoveColor)) {
        const Value v = null_move_search(pos, ss, beta, depth, eval, cutNode);
        if (v != VALUE_NONE) return v;
      }

      // ProbCut.
      if (depth >= PROBCUT_MIN_DEPTH && std::abs(beta) < VALUE_TB_WIN_IN_MAX_PLY) {
        const Value v = probcut(pos, ss, posKey, tte, ttMove, ttValue, beta, depth, improving, cutNode);
        if (v != VALUE_NONE) return v;
      }
    }

    // Internal iterative reduction: a PV node without a TT move is searched shallower.
    if (PvNode && depth >= IIR_MIN_DEPTH && !ttMove) depth -= IIR_REDUCTION;
  }

  // Move loop set-up.
  PieceSquareStats* c1 = (ss - 1)->contTable;
  PieceSquareStats* c2 = (ss - 2)->contTable;
  PieceSquareStats* c4 = (ss - 4)->contTable;
  PieceSquareStats* c6 = (ss - 6)->contTable;
  mp_init_main(pos, ttMove, depth);
  const bool ttCapture = ttMove && is_capture_or_promotion(pos, ttMove);

  Breadcrumb crumb;
  const bool otherThread = claim_breadcrumb(pos, posKey, ply, &crumb);

  const bool formerPv = !PvNode && ss->pvFlag;
  const int futilityMoveCount = (MOVE_COUNT_PRUNING_BASE + depth * depth) / (2 - improving);
  const Value singularBeta = ttValue - ((formerPv + SINGULAR_MARGIN_BASE) * depth) / 2;
  const Depth singularDepth = (depth - 1 + SINGULAR_FORMER_PV_DEPTH * formerPv) / 2;

  Move bestMove = MOVE_NONE;
  bool moveCountPruning = false, singularQuietLMR = false;
  int moveCount = 0;
  Value value = -VALUE_INFINITE;

  Move move;
  while ((move = next_move(pos, moveCountPruning)) != MOVE_NONE) {
    if (move == excludedMove) continue;
    if (rootNode) {
      bool inGroup = false;
      for (int i = pos->pvIndex; i < pos->pvGroupEnd; i++) inGroup |= pos->rootMoves->move[i].pv[0] == move;
      if (!inGroup) continue;
    } else if (!is_legal(pos, move))
      continue;
    ss->moveCount = ++moveCount;

    if (rootNode && pos->index == 0 && time_elapsed() > CURRMOVE_INFO_DELAY_MS) {
      char buf[8];
      std::printf("info depth %d currmove %s currmovenumber %d\n", depth, uci_move(buf, move, pos->isChess960),
                  moveCount + pos->pvIndex);
      std::fflush(stdout);
    }

    if (PvNode) (ss + 1)->pv = nullptr;

    const bool captureOrPromotion = is_capture_or_promotion(pos, move);
    const Square to = to_sq(move);
    const Piece movedPiece = moved_piece(pos, move);
    const bool givesCheck = gives_check(pos, move);

    if (!rootNode && bestValue > VALUE_TB_LOSS_IN_MAX_PLY && non_pawn_material_c(pos, us)) {
      moveCountPruning = moveCount >= futilityMoveCount;
      const Depth lmrDepth = std::max(depth - 1 - reduction(improving, depth, moveCount), 0);
      if (captureOrPromotion || givesCheck
              ? prune_tactical_move(pos, ss, move, movedPiece, givesCheck, inCheck, PvNode, lmrDepth, depth, alpha,
                                    bestValue)
              : prune_quiet_move(pos, ss, move, movedPiece, inCheck, lmrDepth, alpha, c1, c2, c4, c6))
        continue;
    }

    int extension = 0;
    if (!rootNode && depth >= SINGULAR_MIN_DEPTH && move == ttMove && !excludedMove &&
        std::abs(ttValue) < VALUE_KNOWN_WIN && (tt_bound(tte) & BOUND_LOWER) &&
        tt_depth(tte) >= depth - SINGULAR_TT_DEPTH_CUT) {
      const Value v = singular_test(pos, ss, move, ttMove, ttValue, beta, depth, singularBeta, singularDepth,
                                    PvNode ? false : cutNode, ttCapture, &extension, &singularQuietLMR);
      if (v != VALUE_NONE) {
        crumb.release();
        return v;
      }
    } else
      extension = check_or_recapture_extension(pos, move, givesCheck);
    extension = castling_or_irreversible_extension(pos, move, ttMove, captureOrPromotion, extension);

    const Depth newDepth = depth - 1 + extension;

    tt_prefetch(key_after(pos, move));
    ss->currentMove = move;
    ss->contTable = cmh_table(pos, inCheck, captureOrPromotion, movedPiece, to);
    do_move(pos, move, givesCheck);
    // Below the root, the root's key in the history reads as the game left it: zero unless the
    // root already repeats a game position, so returning to it is a draw by the same rule as
    // for every other game position. The real key, needed for the table, is back after the undo.
    if (rootNode) ss->key ^= pos->rootKeyXor;

    // Late-move reduction, re-searched at full depth when it beats alpha.
    bool didLMR = false;
    if (depth >= LMR_MIN_DEPTH && moveCount > 1 + (PvNode ? 2 * rootNode + 2 * (std::abs(bestValue) < 2) : 0) &&
        (!captureOrPromotion || moveCountPruning || ss->staticEval + PieceValue[EG][captured_piece(pos)] <= alpha ||
         cutNode || pos->ttHitRate < LMR_CAPTURE_MAX_HIT_RATE)) {
      const Depth r = lmr_reduction(pos, ss, move, us, movedPiece, captureOrPromotion, givesCheck, alpha, depth,
                                    moveCount, improving, cutNode, otherThread, moveCountPruning, formerPv,
                                    singularQuietLMR, ttCapture, c1, c2, c4);
      const Depth d = std::clamp(newDepth - r, 1, newDepth);
      value = -search_NonPV(pos, ss + 1, -(alpha + 1), d, true);
      didLMR = true;
      if (value > alpha && d != newDepth) {
        value = -search_NonPV(pos, ss + 1, -(alpha + 1), newDepth, !cutNode);
        if (!captureOrPromotion) {
          int bonus = value > alpha ? history_bonus(newDepth) : -history_bonus(newDepth);
          if (move == ss->killers[0]) bonus += bonus / LMR_KILLER_BONUS_DIVISOR;
          update_cm_stats(ss, movedPiece, to, bonus);
        }
      }
    }

    if (!didLMR && (!PvNode || moveCount > 1)) value = -search_NonPV(pos, ss + 1, -(alpha + 1), newDepth, !cutNode);

    // Full-window search of the first move and of moves that beat alpha.
    if (PvNode && (moveCount == 1 || (value > alpha && (rootNode || value < beta)))) {
      pv[0] = MOVE_NONE;
      (ss + 1)->pv = pv;
      value = -search_PV(pos, ss + 1, -beta, -alpha, newDepth);
    }

    undo_move(pos, move);
    if (rootNode) ss->key ^= pos->rootKeyXor;

    if (Threads.stopRequested.load(std::memory_order_relaxed)) {
      crumb.release();
      return VALUE_ZERO;
    }

    if (rootNode) update_root_move(pos, ss, move, value, alpha, moveCount);

    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        bestMove = move;
        if (PvNode && !rootNode) update_pv(ss->pv, move, (ss + 1)->pv);
        if (PvNode && value < beta)
          alpha = value;
        else {
          ss->historyScore = 0;
          break;
        }
      }
    }

    if (move != bestMove) {
      if (captureOrPromotion && captureCount < 32)
        capturesSearched[captureCount++] = move;
      else if (!captureOrPromotion && quietCount < 64)
        quietsSearched[quietCount++] = move;
    }
  }

  // End of the node.
  crumb.release();

  if (!moveCount)
    bestValue = excludedMove ? alpha : inCheck ? mated_in(ply) : VALUE_DRAW;
  else
    update_stats_at_end(pos, ss, bestMove, bestValue, beta, depth, PvNode, prevSq, quietsSearched, quietCount,
                        capturesSearched, captureCount);

  if (PvNode) bestValue = std::min(bestValue, maxValue);

  // A node that failed low keeps the PV mark of its parent line; one that did not inherits the child's.
  if (bestValue <= alpha)
    ss->pvFlag = ss->pvFlag || ((ss - 1)->pvFlag && depth >= PV_FLAG_MIN_DEPTH);
  else if (depth >= PV_FLAG_MIN_DEPTH)
    ss->pvFlag = ss->pvFlag && (ss + 1)->pvFlag;

  if (!excludedMove && !(rootNode && pos->pvIndex))
    tt_store(tte, posKey, tt_value_in(bestValue, ply), ss->pvFlag,
             bestValue >= beta    ? BOUND_LOWER
             : PvNode && bestMove ? BOUND_EXACT
                                  : BOUND_UPPER,
             depth, bestMove, ss->staticEval);

  return bestValue;
}

}  // namespace

Value search_PV(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth) {
  return search<true>(pos, ss, alpha, beta, depth, false);
}

Value search_NonPV(Position* pos, PlyState* ss, Value alpha, Depth depth, bool cutNode) {
  return search<false>(pos, ss, alpha, alpha + 1, depth, cutNode);
}
