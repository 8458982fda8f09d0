// The static evaluation: the classical hand-written evaluation and the choice of evaluator.
#pragma once

#include "board/position.h"
#include "board/types.h"
#include "nnue/nnue.h"  // useNNUE, the evaluation mode

constexpr Value EVAL_LIMIT = VALUE_TB_WIN_IN_MAX_PLY - 1;  // static evaluations stay within +-31507
constexpr Value TEMPO = 28;

// The evaluation the search uses, from the side to move's point of view, damped by the fifty-move counter.
Value evaluate(Position* pos);

// The classical evaluation, side to move's point of view, tempo included.
Value evaluate_classical(Position* pos);

// The network's value as the evaluation mixes it in (network output x 5 / 4 + tempo); the classical
// value when no network is in memory.
Value network_value(Position* pos);

// Which evaluation the hybrid mode uses for a position.
enum HybridRule { HYBRID_NETWORK, HYBRID_CLASSICAL, HYBRID_CLASSICAL_UNLESS_BALANCED };
HybridRule hybrid_rule(const Position* pos);
// For HYBRID_CLASSICAL_UNLESS_BALANCED: the classical value is close enough to 0 for the network to decide.
bool hybrid_balanced(const Position* pos, Value classical);

// evaluate for an explicit mode and network evaluator (evaluate uses useNNUE and network_value).
Value evaluate_mode(Position* pos, int mode, Value (*network)(Position*));
