// The evaluation entry point: the choice between the classical and the network evaluator,
// the fifty-move damping and the clamp.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The network's output is scaled by 5 / 4 to the classical evaluation's units.
constexpr int NETWORK_SCALE_NUM = 5;
constexpr int NETWORK_SCALE_DEN = 4;

// Hybrid choice. The thresholds grow with the fifty-move counter: limit * (16 + r50) / 16.
constexpr int HYBRID_IMBALANCE = 550;  // piece-square endgame sum past which the classical value is asked first
constexpr int HYBRID_BALANCED = 150;   // classical values below this still go to the network
constexpr int HYBRID_EVEN = 32;        // sums below this always go to the network
constexpr uint64_t HYBRID_NODE_MASK = 0xB;  // other sums: the classical value when these node-count bits are 0

}  // namespace

// A build without a network of its own answers the network modes classically until a file is loaded.
Value network_value(Position* pos) {
  return nnue_loaded() ? nnue_evaluate(pos) * NETWORK_SCALE_NUM / NETWORK_SCALE_DEN + TEMPO : evaluate_classical(pos);
}

// Hybrid: clear material imbalances go to the classical evaluation unless it finds the position
// balanced; near-balanced ones mostly to the network.
HybridRule hybrid_rule(const Position* pos) {
  const int r50 = pos->state->halfmoveClock;
  const int p = std::abs(eg_value(pos->state->psqScore));
  if (16 * p > HYBRID_IMBALANCE * (16 + r50)) return HYBRID_CLASSICAL_UNLESS_BALANCED;
  // Between the two thresholds the thread's node counter samples: one node in eight (bits 0, 1 and 3
  // clear) takes the classical value. The counter needs no random source and repeats with the
  // search, so bench stays deterministic; the same position may still get either value at two nodes.
  return p < HYBRID_EVEN || (pos->nodes & HYBRID_NODE_MASK) != 0 ? HYBRID_NETWORK : HYBRID_CLASSICAL;
}

bool hybrid_balanced(const Position* pos, Value classical) {
  return 16 * std::abs(classical) < HYBRID_BALANCED * (16 + pos->state->halfmoveClock);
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
