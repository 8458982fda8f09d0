// The evaluation entry point: the choice between the classical and the network evaluator,
// the fifty-move damping and the clamp.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>

int useNNUE = 0;

Value network_value(Position* pos) { return evaluate_classical(pos); }

namespace {

template <typename Network>
inline Value evaluate_with(Position* pos, int mode, Network network) {
  const int r50 = pos->state->halfmoveClock;
  Value v;

  if (mode == 1) {
    v = network(pos);
  } else if (mode != 0) {
    v = evaluate_classical(pos);
  } else {
    // Hybrid: clear material imbalances go to the classical evaluation unless it finds the
    // position balanced; near-balanced ones mostly to the network.
    int p = std::abs(eg_value(pos->state->psqScore));
    if (16 * p > 550 * (16 + r50)) {
      v = evaluate_classical(pos);
      if (16 * std::abs(v) < 150 * (16 + r50)) v = network(pos);
    } else if (p < 32 || (pos->nodes & 0xB) != 0) {
      v = network(pos);
    } else {
      v = evaluate_classical(pos);
    }
  }

  // Damp toward a draw as the fifty-move counter grows.
  // A counter past 100 (possible from a FEN) damps to zero instead of flipping the sign.
  v = v * (100 - std::min(r50, 100)) / 100;
  return std::clamp(v, -EVAL_LIMIT, EVAL_LIMIT);
}

}  // namespace

Value evaluate(Position* pos) { return evaluate_with(pos, useNNUE, network_value); }

Value evaluate_mode(Position* pos, int mode, Value (*network)(Position*)) { return evaluate_with(pos, mode, network); }
