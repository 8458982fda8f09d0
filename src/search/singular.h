// The singular extension test of a node's TT move, with the multi-cut it allows.
#pragma once

#include "search/node.h"

struct SingularResult {
  Value value;  // what the node must return at once, VALUE_NONE when it goes on
  bool extend;  // the TT move is singular: extend it
};

// Singular extension test on the TT move: every other move fails low against a lowered bound.
SingularResult singular_test(Position* pos, PlyState* ss, const NodeTT tt, const NodeFacts n);
