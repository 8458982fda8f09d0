// The principal-variation alpha-beta search: one routine in two instantiations, PV and
// non-PV, with the pruning, reduction and extension rules that shape the engine's play.
#include "search/search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "board/notation.h"
#include "board/psqt.h"
#include "board/root_moves.h"
#include "eval/evaluate.h"
#include "moves/movepick.h"
#include "search/breadcrumbs.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/node.h"
#include "search/params.h"
#include "search/singular.h"
#include "search/tb_in_tree.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"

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

// A TT cut-off still teaches the histories: the move that caused it, or the one that failed.
void tt_cutoff_stats(Position* pos, PlyState* ss, const NodeTT tt, const NodeFacts n) {
  if (!tt.move) return;
  if (tt.value >= n.beta) {
    if (!is_capture_or_promotion(pos, tt.move)) update_quiet_stats(pos, ss, tt.move, history_bonus(n.depth), n.depth);
    const Square prevSq = to_sq((ss - 1)->currentMove);
    if ((ss - 1)->moveCount <= 2 && !captured_piece(pos))
      update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, -history_bonus(n.depth + 1));
  } else if (!is_capture_or_promotion(pos, tt.move)) {
    const int penalty = -history_bonus(n.depth);
    history_update(&pos->butterflyHistory[stm(pos)][from_to(tt.move)], penalty);
    update_cm_stats(ss, moved_piece(pos, tt.move), to_sq(tt.move), penalty);
  }
}

// The static evaluation of a node not in check (stored in ss->staticEval) and the estimate
// the pruning steps use: the stored search value where its bound allows. A fresh evaluation
// is written to the table at once.
Value static_evaluation(Position* pos, PlyState* ss, const NodeTT tt) {
  Value eval;
  if (ss->ttFound) {
    ss->staticEval = eval = tt_static_eval(pos, tt.entry);
    if (eval == VALUE_DRAW) eval = value_draw(pos);
    if (tt_value_refines(tt.entry, tt.value, eval)) eval = tt.value;
  } else {
    ss->staticEval = eval = fresh_static_eval(pos, ss);
    tt_store(tt.entry, tt.key, VALUE_NONE, ss->pvFlag, BOUND_NONE, DEPTH_NONE, MOVE_NONE, eval);
  }
  return eval;
}

// Null-move pruning with verification at high depth; returns VALUE_NONE when it does not cut.
Value null_move_search(Position* pos, PlyState* ss, const NodeFacts n, Value eval) {
  const Value beta = n.beta;
  const Depth depth = n.depth;
  const Depth R = (NULL_MOVE_R_BASE + NULL_MOVE_R_PER_DEPTH * depth) / NULL_MOVE_R_DIVISOR +
                  std::min((eval - beta) / NULL_MOVE_R_EVAL_STEP, NULL_MOVE_R_EVAL_MAX);

  ss->currentMove = MOVE_NULL;
  ss->contTable = cmh_sentinel(pos);
  do_null_move(pos);
  ss->moveListEnd = (ss - 1)->moveListEnd;
  Value nullValue = -search_NonPV(pos, ss + 1, -beta, depth - R, !n.cutNode);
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
Value probcut(Position* pos, PlyState* ss, const NodeTT tt, const NodeFacts n) {
  const Value probCutBeta = n.beta + PROBCUT_MARGIN - PROBCUT_MARGIN_IMPROVING * n.improving;
  const bool ttDeepEnough =
      ss->ttFound && tt_depth(tt.entry) >= n.depth - PROBCUT_TT_DEPTH_CUT && tt.value != VALUE_NONE;
  if (ttDeepEnough) {
    if (tt.value >= probCutBeta && tt.move && is_capture_or_promotion(pos, tt.move)) return probCutBeta;
    if (tt.value < probCutBeta) return VALUE_NONE;
  }

  mp_init_probcut(pos, tt.move, probCutBeta - ss->staticEval);
  const bool savedPv = ss->pvFlag;
  ss->pvFlag = false;

  int probCutCount = 0;
  Move move;
  while ((move = next_move(pos, false)) != MOVE_NONE && probCutCount < PROBCUT_MAX_MOVES * (1 + n.cutNode)) {
    if (move == ss->excludedMove || !is_legal(pos, move)) continue;
    probCutCount++;
    const bool givesCheck = gives_check(pos, move);
    ss->currentMove = move;
    ss->contTable = cmh_table(pos, false, true, moved_piece(pos, move), to_sq(move));
    do_move(pos, move, givesCheck);
    // A quiescence search first: only a capture that holds there gets the reduced search.
    Value value = givesCheck ? -qsearch_NonPV_true(pos, ss + 1, -probCutBeta, 0)
                             : -qsearch_NonPV_false(pos, ss + 1, -probCutBeta, 0);
    if (value >= probCutBeta) value = -search_NonPV(pos, ss + 1, -probCutBeta, n.depth - PROBCUT_REDUCTION, !n.cutNode);
    undo_move(pos, move);
    if (value >= probCutBeta) {
      if (!ttDeepEnough)
        tt_store(tt.entry, tt.key, tt_value_in(value, ss->ply), savedPv, BOUND_LOWER, n.depth - PROBCUT_TT_DEPTH_CUT,
                 move, ss->staticEval);
      return value;
    }
  }
  ss->pvFlag = savedPv;
  return VALUE_NONE;
}

// The depth a move would be searched at after its late-move reduction, for the pruning rules.
Depth lmr_depth(const NodeFacts n, int moveCount) {
  return std::max(n.depth - 1 - reduction(n.improving, n.depth, moveCount), 0);
}

// Shallow-depth pruning of a capture, promotion or checking move (not yet made).
template <bool PvNode>
bool prune_tactical_move(const Position* pos, const PlyState* ss, const MoveFacts m, const NodeFacts n,
                         const MoveLoop loop, Value alpha) {
  const Depth lmrDepth = lmr_depth(n, loop.moveCount);
  const Square to = to_sq(m.move);
  const Piece captured = piece_on(pos, to);
  // Captures with a bad record.
  if (!m.givesCheck && lmrDepth < CAPTURE_HISTORY_PRUNE_MAX_LMR_DEPTH &&
      pos->captureHistory[m.movedPiece][to][type_of(captured)] < 0)
    return true;
  // Futility: even the captured piece does not lift the score to alpha.
  if (!m.givesCheck && lmrDepth < CAPTURE_FUTILITY_MAX_LMR_DEPTH && !n.inCheck &&
      PieceValue[MG][m.movedPiece] >= PieceValue[MG][captured] &&
      ss->staticEval + CAPTURE_FUTILITY_MARGIN + CAPTURE_FUTILITY_MARGIN_PER_DEPTH * lmrDepth +
              PieceValue[MG][captured] <=
          alpha &&
      (!PvNode || std::abs(loop.bestValue) >= 2))
    return true;
  // Exchanges that lose too much for the depth.
  return !see_test(pos, m.move, -CAPTURE_SEE_MARGIN_PER_DEPTH * n.depth);
}

// Shallow-depth pruning of a quiet move (not yet made).
bool prune_quiet_move(const Position* pos, const PlyState* ss, const MoveFacts m, const NodeFacts n,
                      const MoveLoop loop, Value alpha) {
  const Depth lmrDepth = lmr_depth(n, loop.moveCount);
  const Square to = to_sq(m.move);
  const Piece pc = m.movedPiece;
  const PieceSquareStats& c1 = *(ss - 1)->contTable;
  const PieceSquareStats& c2 = *(ss - 2)->contTable;
  // Continuation history says the move is bad after the last two moves.
  const bool goodParent = (ss - 1)->historyScore > 0 || (ss - 1)->moveCount == 1;
  if (lmrDepth < QUIET_CMH_PRUNE_MAX_LMR_DEPTH + goodParent && c1[pc][to] < 0 && c2[pc][to] < 0) return true;
  // Futility: far below alpha, and the move has no good record to speak for it.
  if (!n.inCheck && lmrDepth < QUIET_FUTILITY_MAX_LMR_DEPTH &&
      ss->staticEval + QUIET_FUTILITY_MARGIN + QUIET_FUTILITY_MARGIN_PER_DEPTH * lmrDepth <= alpha &&
      c1[pc][to] + c2[pc][to] + (*(ss - 4)->contTable)[pc][to] + (*(ss - 6)->contTable)[pc][to] / 2 <
          QUIET_FUTILITY_MAX_HISTORY)
    return true;
  // The piece would be lost for more than the depth allows.
  return !see_test(pos, m.move, -(QUIET_SEE_SLOPE - std::min(lmrDepth, QUIET_SEE_DEPTH_CAP)) * lmrDepth * lmrDepth);
}

// Extension of a checking move that is safe or uncovers a check, else of any move after the
// capture of a piece when little material is left.
int check_or_recapture_extension(const Position* pos, const MoveFacts m) {
  if (m.givesCheck && ((pos->state->kingBlockers[stm(pos) ^ 1] & sq_bb(from_sq(m.move))) || see_test(pos, m.move, 0)))
    return 1;
  if (PieceValue[EG][captured_piece(pos)] > PawnValueEg && non_pawn_material(pos) < RECAPTURE_EXT_MAX_MATERIAL)
    return 1;
  return 0;
}

// Castling toward a thinly covered wing, and the irreversible TT move near the fifty-move
// limit, override the extension found so far.
int castling_or_irreversible_extension(const Position* pos, const MoveFacts m, Move ttMove, int extension) {
  const Color us = stm(pos);
  if (type_of_move(m.move) == CASTLING &&
      popcount(pieces_c(pos, us) & ~pieces_p(pos, PAWN) & ((to_sq(m.move) & 3) ? KingSideFiles : QueenSideFiles)) <
          CASTLING_EXT_MAX_DEFENDERS)
    extension = 1;
  if (m.move == ttMove && pos->state->halfmoveClock > IRREVERSIBLE_EXT_MIN_HALFMOVES &&
      (m.captureOrPromotion || type_of(moved_piece(pos, m.move)) == PAWN))
    extension = IRREVERSIBLE_EXTENSION;
  return extension;
}

// Late-move reduction of a move already made.
Depth lmr_reduction(Position* pos, PlyState* ss, const MoveFacts m, const NodeFacts n, const MoveLoop loop,
                    Value alpha) {
  const Color us = stm(pos) ^ 1;  // the side that made the move
  const Square to = to_sq(m.move);
  const int moveCount = loop.moveCount;
  Depth r = reduction(n.improving, n.depth, moveCount);

  if (pos->ttHitRate > LMR_HIGH_HIT_RATE) r--;
  if (n.otherThread) r++;
  if (ss->pvFlag) r -= 2;
  if (loop.moveCountPruning && !n.formerPv) r++;
  if ((ss - 1)->moveCount > LMR_PARENT_MOVE_COUNT) r--;
  if (loop.singularQuietLMR) r--;

  if (m.captureOrPromotion) {
    if (n.depth < LMR_CAPTURE_SHALLOW_DEPTH && moveCount > LMR_CAPTURE_SHALLOW_MOVE_COUNT) r++;
    if (!m.givesCheck &&
        ss->staticEval + PieceValue[EG][captured_piece(pos)] + LMR_CAPTURE_FUTILITY_PER_DEPTH * n.depth <= alpha)
      r++;
  } else {
    if (n.ttCapture) r++;
    if (n.cutNode) r += 2;
    // A move that escapes a capture (its reverse would lose material) deserves a closer look.
    else if (type_of_move(m.move) == NORMAL && !see_test(pos, make_move(to, from_sq(m.move)), 0))
      r -= 2 + ss->pvFlag - (type_of(m.movedPiece) == PAWN);

    const Piece pc = m.movedPiece;
    ss->historyScore = pos->butterflyHistory[us][from_to(m.move)] + (*(ss - 1)->contTable)[pc][to] +
                       (*(ss - 2)->contTable)[pc][to] + (*(ss - 4)->contTable)[pc][to] - LMR_HISTORY_OFFSET;
    if (ss->historyScore >= LMR_HISTORY_GOOD && (ss - 1)->historyScore < LMR_PARENT_HISTORY_BAD)
      r--;
    else if ((ss - 1)->historyScore >= LMR_PARENT_HISTORY_GOOD && ss->historyScore < LMR_HISTORY_BAD)
      r++;
    r -= ss->historyScore / LMR_HISTORY_DIVISOR;
  }
  return r;
}

// History updates when the node is done: the best move rewarded, the other moves searched
// (quiets or captures) penalised.
template <bool PvNode>
void update_stats_at_end(Position* pos, PlyState* ss, const NodeFacts n, Move bestMove, Value bestValue,
                         const SearchedMoves& searched) {
  const Color us = stm(pos);
  const Square prevSq = to_sq((ss - 1)->currentMove);
  if (bestMove) {
    const int bonus1 = history_bonus(n.depth + 1);
    const int bonus2 = bestValue > n.beta + HISTORY_BIG_WIN_MARGIN ? bonus1 : history_bonus(n.depth);

    if (!is_capture_or_promotion(pos, bestMove)) {
      update_quiet_stats(pos, ss, bestMove, bonus2, n.depth);
      for (int i = 0; i < searched.quietCount; i++) {
        const Move q = searched.quiets[i];
        history_update(&pos->butterflyHistory[us][from_to(q)], -bonus2);
        update_cm_stats(ss, moved_piece(pos, q), to_sq(q), -bonus2);
      }
    } else {
      const Square to = to_sq(bestMove);
      history_update(&pos->captureHistory[moved_piece(pos, bestMove)][to][type_of(piece_on(pos, to))], bonus1);
    }

    // The previous move was refuted early: penalise it.
    if (((ss - 1)->moveCount == 1 + (ss - 1)->ttFound || (ss - 1)->currentMove == (ss - 1)->killers[0]) &&
        !captured_piece(pos))
      update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, -bonus1);

    for (int i = 0; i < searched.captureCount; i++) {
      const Move c = searched.captures[i];
      const Square to = to_sq(c);
      history_update(&pos->captureHistory[moved_piece(pos, c)][to][type_of(piece_on(pos, to))], -bonus1);
    }
  } else if ((n.depth >= PARENT_BONUS_MIN_DEPTH || PvNode) && !captured_piece(pos))
    // No move raised alpha: the previous quiet move was a good one.
    update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, history_bonus(n.depth));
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
  SearchedMoves searched;

  ss->moveCount = 0;
  if (PvNode && pos->selDepth < ply) pos->selDepth = ply;

  time_check_node(pos);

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
  NodeFacts n{depth, beta, inCheck, false, cutNode, false, false, false};

  // Prepare the children.
  (ss + 1)->pvFlag = false;
  (ss + 1)->excludedMove = MOVE_NONE;
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = MOVE_NONE;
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
  const NodeTT tt{tte, posKey, ss->ttFound ? tt_value_out(tt_value(tte), ply, pos->state->halfmoveClock) : VALUE_NONE,
                  rootNode      ? pos->rootMoves->move[pos->pvIndex].pv[0]
                  : ss->ttFound ? tt_move(tte)
                                : MOVE_NONE};
  if (!excludedMove) ss->pvFlag = PvNode || (ss->ttFound && tt_pv(tte));

  // Quiet moves that lead to deep PV nodes near the root are remembered by ply.
  if (n.depth >= EARLY_PLY_MIN_DEPTH && ss->pvFlag && ply <= EARLY_PLY_MAX_PLY && !captured_piece(pos) &&
      is_ok_move((ss - 1)->currentMove))
    history_update(&pos->earlyPlyHistory[ply - 1][from_to((ss - 1)->currentMove)],
                   history_bonus(n.depth - EARLY_PLY_BONUS_DEPTH_CUT));

  tt_hit_rate_update(pos, ss->ttFound);

  if (!PvNode && ss->ttFound && tt_answers(tte, tt.value, n.depth, n.beta)) {
    tt_cutoff_stats(pos, ss, tt, n);
    // Near the fifty-move limit a stored value may no longer hold.
    if (pos->state->halfmoveClock < TT_CUTOFF_MAX_HALFMOVES) return tt.value;
  }

  MoveLoop loop{0, -VALUE_INFINITE, false, false};
  Value maxValue = VALUE_INFINITE;
  if (!rootNode && tablebase_probe_applies(pos, n.depth)) {
    const TbProbe tb = tablebase_probe(pos, ss, tt, alpha, n);
    if (tb.cutoff) return tb.value;
    if (PvNode && tb.win) {
      loop.bestValue = tb.value;
      alpha = std::max(alpha, loop.bestValue);
    } else if (PvNode && tb.loss)
      maxValue = tb.value;
  }

  Value eval = VALUE_NONE;
  if (inCheck)
    ss->staticEval = VALUE_NONE;
  else {
    eval = static_evaluation(pos, ss, tt);

    // Razoring: hopeless at depth 1, let quiescence confirm.
    if (!rootNode && n.depth == 1 && eval <= alpha - RAZOR_MARGIN)
      return qsearch_entry<PvNode>(pos, ss, alpha, n.beta, false);

    // Is the position better than two plies ago?
    n.improving = (ss - 2)->staticEval == VALUE_NONE
                      ? ss->staticEval > (ss - 4)->staticEval || (ss - 4)->staticEval == VALUE_NONE
                      : ss->staticEval > (ss - 2)->staticEval;

    if (!PvNode) {
      // Futility pruning of the node: far above beta at low depth.
      if (n.depth < NODE_FUTILITY_MAX_DEPTH &&
          eval - NODE_FUTILITY_MARGIN_PER_DEPTH * (n.depth - n.improving) >= n.beta && eval < VALUE_KNOWN_WIN)
        return eval;

      if ((ss - 1)->currentMove != MOVE_NULL && (ss - 1)->historyScore <= NULL_MOVE_MAX_PARENT_HISTORY &&
          eval >= n.beta && eval >= ss->staticEval &&
          ss->staticEval >= n.beta - NULL_MOVE_EVAL_MARGIN_PER_DEPTH * n.depth -
                                NULL_MOVE_EVAL_MARGIN_IMPROVING * n.improving + NULL_MOVE_EVAL_MARGIN_PV * ss->pvFlag +
                                NULL_MOVE_EVAL_MARGIN_BASE &&
          !excludedMove && non_pawn_material_c(pos, us) && (ply >= pos->nullMoveMinPly || us != pos->nullMoveColor)) {
        const Value v = null_move_search(pos, ss, n, eval);
        if (v != VALUE_NONE) return v;
      }

      // ProbCut.
      if (n.depth >= PROBCUT_MIN_DEPTH && std::abs(n.beta) < VALUE_TB_WIN_IN_MAX_PLY) {
        const Value v = probcut(pos, ss, tt, n);
        if (v != VALUE_NONE) return v;
      }
    }

    // Internal iterative reduction: a PV node without a TT move is searched shallower.
    if (PvNode && n.depth >= IIR_MIN_DEPTH && !tt.move) n.depth -= IIR_REDUCTION;
  }

  // Move loop set-up.
  mp_init_main(pos, tt.move, n.depth);
  n.ttCapture = tt.move && is_capture_or_promotion(pos, tt.move);

  Breadcrumb crumb;
  n.otherThread = claim_breadcrumb(pos, posKey, ply, &crumb);

  n.formerPv = !PvNode && ss->pvFlag;
  const int futilityMoveCount = (MOVE_COUNT_PRUNING_BASE + n.depth * n.depth) / (2 - n.improving);

  Move bestMove = MOVE_NONE;
  Value value = -VALUE_INFINITE;

  Move move;
  while ((move = next_move(pos, loop.moveCountPruning)) != MOVE_NONE) {
    if (move == excludedMove) continue;
    if (rootNode) {
      bool inGroup = false;
      for (int i = pos->pvIndex; i < pos->pvGroupEnd; i++) inGroup |= pos->rootMoves->move[i].pv[0] == move;
      if (!inGroup) continue;
    } else if (!is_legal(pos, move))
      continue;
    ss->moveCount = ++loop.moveCount;

    if (rootNode && pos->index == 0 && time_elapsed() > CURRMOVE_INFO_DELAY_MS) {
      char buf[8];
      std::printf("info depth %d currmove %s currmovenumber %d\n", n.depth, uci_move(buf, move, pos->isChess960),
                  loop.moveCount + pos->pvIndex);
      std::fflush(stdout);
    }

    if (PvNode) (ss + 1)->pv = nullptr;

    const MoveFacts m{move, moved_piece(pos, move), is_capture_or_promotion(pos, move), gives_check(pos, move)};
    const Square to = to_sq(move);

    if (!rootNode && loop.bestValue > VALUE_TB_LOSS_IN_MAX_PLY && non_pawn_material_c(pos, us)) {
      loop.moveCountPruning = loop.moveCount >= futilityMoveCount;
      if (m.captureOrPromotion || m.givesCheck ? prune_tactical_move<PvNode>(pos, ss, m, n, loop, alpha)
                                               : prune_quiet_move(pos, ss, m, n, loop, alpha))
        continue;
    }

    int extension = 0;
    if (!rootNode && n.depth >= SINGULAR_MIN_DEPTH && move == tt.move && !excludedMove &&
        std::abs(tt.value) < VALUE_KNOWN_WIN && (tt_bound(tte) & BOUND_LOWER) &&
        tt_depth(tte) >= n.depth - SINGULAR_TT_DEPTH_CUT) {
      const SingularResult s = singular_test(pos, ss, tt, n);
      if (s.value != VALUE_NONE) return s.value;
      if (s.extend) {
        extension = 1;
        loop.singularQuietLMR = !n.ttCapture;
      }
    } else
      extension = check_or_recapture_extension(pos, m);
    extension = castling_or_irreversible_extension(pos, m, tt.move, extension);

    const Depth newDepth = n.depth - 1 + extension;

    tt_prefetch(key_after(pos, move));
    ss->currentMove = move;
    ss->contTable = cmh_table(pos, inCheck, m.captureOrPromotion, m.movedPiece, to);
    do_move(pos, move, m.givesCheck);
    // Below the root, the root's key in the history reads as the game left it: zero unless the
    // root already repeats a game position, so returning to it is a draw by the same rule as
    // for every other game position. The real key, needed for the table, is back after the undo.
    if (rootNode) ss->key ^= pos->rootKeyXor;

    // Late-move reduction, re-searched at full depth when it beats alpha.
    bool didLMR = false;
    if (n.depth >= LMR_MIN_DEPTH &&
        loop.moveCount > 1 + (PvNode ? 2 * rootNode + 2 * (std::abs(loop.bestValue) < 2) : 0) &&
        (!m.captureOrPromotion || loop.moveCountPruning ||
         ss->staticEval + PieceValue[EG][captured_piece(pos)] <= alpha || n.cutNode ||
         pos->ttHitRate < LMR_CAPTURE_MAX_HIT_RATE)) {
      const Depth r = lmr_reduction(pos, ss, m, n, loop, alpha);
      const Depth d = std::clamp(newDepth - r, 1, newDepth);
      value = -search_NonPV(pos, ss + 1, -(alpha + 1), d, true);
      didLMR = true;
      if (value > alpha && d != newDepth) {
        value = -search_NonPV(pos, ss + 1, -(alpha + 1), newDepth, !n.cutNode);
        if (!m.captureOrPromotion) {
          int bonus = value > alpha ? history_bonus(newDepth) : -history_bonus(newDepth);
          if (move == ss->killers[0]) bonus += bonus / LMR_KILLER_BONUS_DIVISOR;
          update_cm_stats(ss, m.movedPiece, to, bonus);
        }
      }
    }

    if (!didLMR && (!PvNode || loop.moveCount > 1))
      value = -search_NonPV(pos, ss + 1, -(alpha + 1), newDepth, !n.cutNode);

    // Full-window search of the first move and of moves that beat alpha.
    if (PvNode && (loop.moveCount == 1 || (value > alpha && (rootNode || value < n.beta)))) {
      pv[0] = MOVE_NONE;
      (ss + 1)->pv = pv;
      value = -search_PV(pos, ss + 1, -n.beta, -alpha, newDepth);
    }

    undo_move(pos, move);
    if (rootNode) ss->key ^= pos->rootKeyXor;

    if (Threads.stopRequested.load(std::memory_order_relaxed)) return VALUE_ZERO;

    if (rootNode) update_root_move(pos, ss, move, value, alpha, loop.moveCount);

    if (value > loop.bestValue) {
      loop.bestValue = value;
      if (value > alpha) {
        bestMove = move;
        if (PvNode && !rootNode) update_pv(ss->pv, move, (ss + 1)->pv);
        if (PvNode && value < n.beta)
          alpha = value;
        else {
          ss->historyScore = 0;
          break;
        }
      }
    }

    if (move != bestMove) searched.add(move, m.captureOrPromotion);
  }

  // End of the node.
  crumb.release();

  Value bestValue = loop.bestValue;
  if (!loop.moveCount)
    bestValue = excludedMove ? alpha : inCheck ? mated_in(ply) : VALUE_DRAW;
  else
    update_stats_at_end<PvNode>(pos, ss, n, bestMove, bestValue, searched);

  if (PvNode) bestValue = std::min(bestValue, maxValue);

  // A node that failed low keeps the PV mark of its parent line; one that did not inherits the child's.
  if (bestValue <= alpha)
    ss->pvFlag = ss->pvFlag || ((ss - 1)->pvFlag && n.depth >= PV_FLAG_MIN_DEPTH);
  else if (n.depth >= PV_FLAG_MIN_DEPTH)
    ss->pvFlag = ss->pvFlag && (ss + 1)->pvFlag;

  if (!excludedMove && !(rootNode && pos->pvIndex))
    tt_store(tte, posKey, tt_value_in(bestValue, ply), ss->pvFlag,
             bestValue >= n.beta  ? BOUND_LOWER
             : PvNode && bestMove ? BOUND_EXACT
                                  : BOUND_UPPER,
             n.depth, bestMove, ss->staticEval);

  return bestValue;
}

}  // namespace

Value search_PV(Position* pos, PlyState* ss, Value alpha, Value beta, Depth depth) {
  return search<true>(pos, ss, alpha, beta, depth, false);
}

Value search_NonPV(Position* pos, PlyState* ss, Value alpha, Depth depth, bool cutNode) {
  return search<false>(pos, ss, alpha, alpha + 1, depth, cutNode);
}
