// Distance to mate: the DTM files store, for lost positions without a capture, the moves until
// mate; wins are one move from the fastest of those, and captures are searched.
#include <algorithm>

#include "tablebases/tb_moves.h"
#include "tablebases/tbprobe.h"

namespace {

// A win's child is one ply further from the mate than the child's loss, and the other way round.
Value loss_to_win(Value v) { return -v - 1; }
Value win_to_loss(Value v) { return 1 - v; }

}  // namespace

Value probe_dtm_win(Position* pos, int* success) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = checkers(pos) ? generate_evasions(pos, list) : generate_non_evasions(pos, list);
  pos->state->moveListEnd = end;
  Value best = -VALUE_INFINITE;

  for (ScoredMove* m = list; m < end; m++) {
    if (!is_legal(pos, m->move)) continue;
    tb_make(pos, m->move);
    // Only moves into lost positions lead to the mate; the table ignores en passant, so a
    // position with an en passant square needs the full WDL probe.
    const int w = pos->state->epSquare ? TB_probe_wdl(pos, success) : probe_ab(pos, -1, 0, success);
    const Value v = w < 0 && *success ? loss_to_win(probe_dtm_loss(pos, success)) : -VALUE_INFINITE;
    undo_move(pos, m->move);
    if (*success == 0) return 0;
    best = std::max(best, v);
  }
  return best;
}

Value probe_dtm_loss(Position* pos, int* success) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = tb_capture_list(pos);
  Value best = -VALUE_INFINITE;
  int epCount = 0;

  // The stored value assumes no capture is available.
  for (ScoredMove* m = list; m < end; m++) {
    if (!tb_counts_as_capture(pos, m->move)) continue;
    tb_make(pos, m->move);
    const Value w = probe_dtm_win(pos, success);
    undo_move(pos, m->move);
    if (*success == 0) return 0;
    // Every capture of a lost side leads to a win for the other; no winning line there means
    // the tables disagree.
    if (w == -VALUE_INFINITE) {
      *success = 0;
      return 0;
    }
    best = std::max(best, win_to_loss(w));
    epCount += type_of_move(m->move) == EN_PASSANT;
  }

  // Without its en passant captures the position would be stalemate: the table cannot know it.
  if (epCount > 0 && generate_legal(pos, end) - end == epCount) return best;
  return std::max(best, -VALUE_MATE + 2 * probe_dtm_table(pos, success));
}

Value TB_probe_dtm(Position* pos, int wdl, int* success) {
  *success = 1;
  const Value v = wdl > 0 ? probe_dtm_win(pos, success) : probe_dtm_loss(pos, success);
  if (v == -VALUE_INFINITE) *success = 0;
  return *success ? v : 0;
}
