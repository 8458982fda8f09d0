// The static evaluation: the classical hand-written evaluation and the choice of evaluator.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Evaluation mode, set by the front end: 0 hybrid (default), 1 pure network, 2 classical.
extern int useNNUE;

constexpr Value EVAL_LIMIT = VALUE_TB_WIN_IN_MAX_PLY - 1;  // static evaluations stay within +-31507
constexpr Value TEMPO = 28;

// The evaluation the search uses, from the side to move's point of view, damped by the fifty-move counter.
Value evaluate(Position* pos);

// The classical evaluation, side to move's point of view, tempo included.
Value evaluate_classical(Position* pos);

// The network's value as the evaluation mixes it in (network output x 5 / 4 + tempo). There is no
// network yet, so this is the classical value.
Value network_value(Position* pos);

// evaluate for an explicit mode and network evaluator (evaluate uses useNNUE and network_value).
Value evaluate_mode(Position* pos, int mode, Value (*network)(Position*));
