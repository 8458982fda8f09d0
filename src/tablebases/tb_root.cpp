#include <algorithm>

#include "moves/movegen.h"
#include "tablebases/tb_moves.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr Value TB_WIN_SCORE = VALUE_MATE_IN_MAX_PLY - 1;  // a tablebase win that is not a found mate

bool zeroes_counter(const Position* pos, Move m) { return is_capture(pos, m) || type_of(moved_piece(pos, m)) == PAWN; }

}  // namespace

int tb_dtz_rank(int v, int cnt50, bool rep) {
  if (v > 0) return v + cnt50 <= 99 && !rep ? 1000 : 1000 - (v + cnt50);
  if (v < 0) return -2 * v + cnt50 < 100 ? -1000 : -1000 + (-v + cnt50);
  return 0;
}

Value tb_rank_score(int r, int bound) {
  if (r >= bound) return TB_WIN_SCORE;
  if (r > 0) return (std::max(r, 803) - 800) * PawnValueEg / 200;
  if (r == 0) return 0;
  if (r > -bound) return (std::min(r, -803) + 800) * PawnValueEg / 200;
  return -TB_WIN_SCORE;
}

bool TB_root_probe_dtz(Position* pos, RootMoves* rm) {
  pos->state->moveListEnd = (pos->state - 1)->moveListEnd;
  const int cnt50 = pos->state->halfmoveClock;
  const bool rep = pos->historyRepeats;
  const int bound = TB_UseRule50 ? 900 : 1;

  for (int i = 0; i < rm->size; i++) {
    RootMove& r = rm->move[i];
    const Move m = r.pv[0];
    const bool zeroing = zeroes_counter(pos, m);
    int success;
    int v;
    do_move(pos, m, gives_check(pos, m));

    // Distance to zeroing from the root, one ply further than the child's own.
    if (zeroing) {
      v = WdlToDtz[2 - TB_probe_wdl(pos, &success)];
    } else {
      v = -TB_probe_dtz(pos, &success);
      v += v > 0 ? 1 : v < 0 ? -1 : 0;
    }
    if (v == 2 && tb_is_mated(pos)) v = 1;
    undo_move(pos, m);
    if (success == 0) return false;

    r.tablebaseRank = tb_dtz_rank(v, cnt50, rep);
    r.tablebaseScore = tb_rank_score(r.tablebaseRank, bound);
  }
  return true;
}

bool TB_root_probe_wdl(Position* pos, RootMoves* rm) {
  static constexpr int WdlToRank[5] = {-1000, -899, 0, 899, 1000};
  static constexpr Value WdlToValue[5] = {-TB_WIN_SCORE, -2, 0, 2, TB_WIN_SCORE};

  pos->state->moveListEnd = (pos->state - 1)->moveListEnd;
  const bool rule50 = TB_UseRule50;
  for (int i = 0; i < rm->size; i++) {
    RootMove& r = rm->move[i];
    const Move m = r.pv[0];
    int success;
    do_move(pos, m, gives_check(pos, m));
    const int w = TB_probe_wdl(pos, &success);
    undo_move(pos, m);
    if (success == 0) return false;

    // Without the fifty-move rule, cursed wins and blessed losses are plain wins and losses.
    const int idx = rule50 ? 2 - w : w < 0 ? 4 : w == 0 ? 2 : 0;
    r.tablebaseRank = WdlToRank[idx];
    r.tablebaseScore = WdlToValue[idx];
  }
  return true;
}

bool TB_root_probe_dtm(Position* pos, RootMoves* rm) {
  pos->state->moveListEnd = (pos->state - 1)->moveListEnd;
  Value scores[MAX_MOVES];  // [root move]

  for (int i = 0; i < rm->size; i++) {
    const RootMove& r = rm->move[i];
    // The class the earlier probe found: small scores (draws, cursed wins, blessed losses) stay.
    const Value s = r.tablebaseScore;
    if (s >= -PawnValueEg && s <= PawnValueEg) {
      scores[i] = VALUE_DRAW;
      continue;
    }
    int success = 1;
    tb_make(pos, r.pv[0]);
    Value v;
    if (s > 0) {
      v = -probe_dtm_loss(pos, &success) - 1;
    } else {
      const Value w = probe_dtm_win(pos, &success);
      if (w == -VALUE_INFINITE) success = 0;  // the tables disagree: no mate line
      v = 1 - w;
    }
    undo_move(pos, r.pv[0]);
    if (success == 0) return false;
    scores[i] = v;
  }

  // A win just within the fifty-move rule (rank 900) ranks below the mates, above the draws.
  for (int i = 0; i < rm->size; i++) {
    RootMove& r = rm->move[i];
    r.tablebaseScore = scores[i];
    r.tablebaseRank = r.tablebaseRank == 900 ? 1001 : scores[i];
  }
  return true;
}
