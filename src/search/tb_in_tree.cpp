/*
 * Turns a win/draw/loss table result into a search value with a bound, and ends the node when that
 * bound settles it against alpha or beta. Otherwise it tries the distance-to-mate tables, then
 * reports a win or loss.
 */
#include "search/tb_in_tree.h"

#include <algorithm>

#include "board/relaxed.h"
#include "search/params.h"

TbProbe tablebase_probe(Position* pos, PlyState* ss, const NodeTT tt, Value alpha, const NodeFacts n) {
  TbProbe r{false, VALUE_NONE, false, false};
  const int pieceCount = popcount(pieces(pos));

  int success;
  const int wdl = TB_probe_wdl(pos, &success);
  if (!success) return r;

  relaxed_store(pos->tbHits, pos->tbHits + 1);
  // With the fifty-move rule on, a wdl of 1 or -1 counts as a draw and scores 2 or -2; with it
  // off, only 0 is a draw.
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

  const Depth storeDepth = std::min(n.depth + TB_STORE_DEPTH_BONUS, MAX_PLY - 1);
  if (bound == BOUND_EXACT || (bound == BOUND_LOWER && value >= n.beta) || (bound == BOUND_UPPER && value <= alpha)) {
    tt_store(tt.entry, tt.key, tt_value_in(value, ply), ss->pvFlag, bound, storeDepth, MOVE_NONE, VALUE_NONE);
    return {true, value, false, false};
  }

  // The exact distance to mate, where the DTM tables reach.
  if (pieceCount <= TB_CardinalityDTM) {
    const Value v = TB_probe_dtm(pos, wdl, &success);
    if (success) {
      // The table value counts from this node, so ply moves it towards zero to count from the
      // root; wdl is nonzero here because draws returned above.
      value = wdl > 0 ? v - ply : v + ply;
      tt_store(tt.entry, tt.key, tt_value_in(value, ply), ss->pvFlag, BOUND_EXACT, storeDepth, MOVE_NONE, VALUE_NONE);
      return {true, value, false, false};
    }
  }

  r.value = value;
  r.win = bound == BOUND_LOWER;
  r.loss = bound == BOUND_UPPER;
  return r;
}
