#include <algorithm>

#include "frontend/options.h"
#include "moves/movegen.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr Value TB_WIN_SCORE = VALUE_MATE_IN_MAX_PLY - 1;  // a tablebase win that is not a found mate

bool zeroes_counter(const Position* pos, Move m) { return is_capture(pos, m) || type_of(moved_piece(pos, m)) == PAWN; }

bool is_mated(Position* pos) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  return checkers(pos) && generate_legal(pos, list) == list;
}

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
  const int bound = option_value(OPTION_UMBRAL_50_MOVE_RULE) ? 900 : 1;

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
    if (v == 2 && is_mated(pos)) v = 1;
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
  const bool rule50 = option_value(OPTION_UMBRAL_50_MOVE_RULE);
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
