// What a node teaches the histories and the root move list.
#include "board/psqt.h"
#include "search/history.h"
#include "search/node.h"
#include "search/params.h"
#include "search/root_moves.h"

// A TT cut-off still teaches the histories: the move that caused it, or the one that failed.
void tt_cutoff_stats(const Node& n) {
  Position* pos = n.pos;
  PlyState* ss = n.ss;
  const Move ttMove = n.ttMove;
  const Value ttValue = n.ttValue, beta = n.beta;
  const Depth depth = n.depth;
  const Square prevSq = n.prevSq;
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
void update_stats_at_end(const Node& n, Move bestMove, Value bestValue, const SearchedMoves& searched) {
  Position* pos = n.pos;
  PlyState* ss = n.ss;
  const Depth depth = n.depth;
  const Square prevSq = n.prevSq;
  const Move *quiets = searched.quiets, *captures = searched.captures;
  const int quietCount = searched.quietCount, captureCount = searched.captureCount;
  const Color us = stm(pos);
  if (bestMove) {
    const int bonus1 = history_bonus(depth + 1);
    const int bonus2 = bestValue > n.beta + HISTORY_BIG_WIN_MARGIN ? bonus1 : history_bonus(depth);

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
  } else if ((depth >= PARENT_BONUS_MIN_DEPTH || n.pvNode) && !captured_piece(pos))
    // No move raised alpha: the previous quiet move was a good one.
    update_cm_stats(ss - 1, piece_on(pos, prevSq), prevSq, history_bonus(depth));
}
