// The evaluation entry point: the choice between the classical and the network evaluator,
// the fifty-move damping and the clamp.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>

// A build without a network of its own answers the network modes classically until a file is loaded.
Value network_value(Position* pos) {
  return nnue_loaded() ? nnue_evaluate(pos) * 5 / 4 + TEMPO : evaluate_classical(pos);
}

// Hybrid: clear material imbalances go to the classical evaluation unless it finds the position
// balanced; near-balanced ones mostly to the network.
HybridRule hybrid_rule(const Position* pos) {
  const int r50 = pos->state->halfmoveClock;
  const int p = std::abs(eg_value(pos->state->psqScore));
  if (16 * p > 550 * (16 + r50)) return HYBRID_CLASSICAL_UNLESS_BALANCED;
  return p < 32 || (pos->nodes & 0xB) != 0 ? HYBRID_NETWORK : HYBRID_CLASSICAL;
}

bool hybrid_balanced(const Position* pos, Value classical) {
  return 16 * std::abs(classical) < 150 * (16 + pos->state->halfmoveClock);
}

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
    switch (hybrid_rule(pos)) {
      case HYBRID_NETWORK: v = network(pos); break;
      case HYBRID_CLASSICAL: v = evaluate_classical(pos); break;
      default:
        v = evaluate_classical(pos);
        if (hybrid_balanced(pos, v)) v = network(pos);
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
