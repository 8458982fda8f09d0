/*
 * Builds capture lists and tests for mate on the shared move stack, writing from the end of the
 * previous ply's list.
 */
#include "tablebases/tb_moves.h"

ScoredMove* tb_capture_list(Position* pos) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end;
  if (checkers(pos)) {
    end = generate_evasions(pos, list);
  } else {
    ScoredMove* generated = generate_captures(pos, list);
    end = generated;
    // The generator makes the queen promotion of a capture; the others can matter too.
    for (ScoredMove* m = list; m < generated; m++) {
      const Move mv = m->move;
      if (type_of_move(mv) != PROMOTION || promotion_type(mv) != QUEEN || piece_on(pos, to_sq(mv)) == NO_PIECE)
        continue;
      const Square from = from_sq(mv), to = to_sq(mv);
      (end++)->move = make_promotion(from, to, ROOK);
      (end++)->move = make_promotion(from, to, BISHOP);
      // A following move with the same squares is taken as the knight promotion already generated,
      // so none is added twice.
      if (m + 1 == generated || from_to(m[1].move) != from_to(mv)) (end++)->move = make_promotion(from, to, KNIGHT);
    }
  }
  pos->state->moveListEnd = end;
  return end;
}

bool tb_is_mated(Position* pos) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  // The list is scratch here: moveListEnd stays as it was.
  return checkers(pos) && generate_legal(pos, list) == list;
}
