// The mate line of a root move: its PV continued by the DTM tables to the mate.
#include "board/bitboard.h"
#include "tablebases/tb_moves.h"
#include "tablebases/tbprobe.h"

namespace {

// States a DTM probe may stack above the position it starts from: a capture and a reply for
// each piece that can go, and the probes at the end.
constexpr int PROBE_STATES = 24;

// The value of the position after a move, from the value before it.
Value child_value(Value v) { return v <= 0 ? 1 - v : -v - 1; }

bool has_room(const Position* pos) { return pos->stateStack + pos->stateStackSize - pos->state > PROBE_STATES; }

// The first legal move (in generation order) whose child has the value v; MOVE_NONE when none
// has or a probe fails. winning: the side to move is the one that mates.
Move move_to_value(Position* pos, Value v, bool winning) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = generate_legal(pos, list);
  pos->state->moveListEnd = end;
  for (ScoredMove* m = list; m < end; m++) {
    int success = 1;
    Value x = 0;
    tb_make(pos, m->move);
    if (winning) {
      const int w = TB_probe_wdl(pos, &success);
      if (success && w < 0) {
        success = 1;
        x = probe_dtm_loss(pos, &success);
      }
    } else {
      x = probe_dtm_win(pos, &success);
    }
    undo_move(pos, m->move);
    if (success == 0) return MOVE_NONE;
    if (x == v) {
      // The tried moves are not needed any more: the next ply reuses their space.
      pos->state->moveListEnd = list;
      return m->move;
    }
  }
  return MOVE_NONE;
}

}  // namespace

void TB_expand_mate(Position* pos, RootMove* move) {
  if (move->pvSize >= MAX_PLY) return;
  Value v = move->score;
  bool winning = v > 0;

  // To the end of the PV: v becomes the value of its last position for the side to move there.
  int made = 0;
  for (; made < move->pvSize && has_room(pos); made++) {
    v = child_value(v);
    pos->state->moveListEnd = (pos->state - 1)->moveListEnd;
    tb_make(pos, move->pv[made]);
    winning = !winning;
  }

  if (made == move->pvSize && v != -VALUE_MATE && popcount(pieces(pos)) <= TB_CardinalityDTM)
    while (move->pvSize < MAX_PLY && has_room(pos)) {
      v = child_value(v);
      const Move m = move_to_value(pos, v, winning);
      if (m == MOVE_NONE) break;
      move->pv[move->pvSize++] = m;
      tb_make(pos, m);
      made++;
      if (v == -VALUE_MATE) break;
      winning = !winning;
    }

  while (made > 0) undo_move(pos, move->pv[--made]);
}
