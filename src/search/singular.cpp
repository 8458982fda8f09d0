#include "search/singular.h"

#include "moves/movepick.h"
#include "search/params.h"
#include "search/search.h"

namespace {

// The nested searches of a singular test overwrite this node's picker; rebuild it so the
// move loop continues with the captures stage and the refutations it had before.
struct PickerRefutations {
  Move killers[2];
  Move countermove;
};

PickerRefutations save_refutations(const PlyState* ss) {
  return {{ss->mpKillers[0], ss->mpKillers[1]}, ss->countermove};
}

void restore_picker_after_singular(Position* pos, PlyState* ss, Move ttMove, Depth depth,
                                   const PickerRefutations& saved) {
  mp_init_main(pos, ttMove, depth);
  ss->stage = (checkers(pos) ? EVASION_TT : MAIN_TT) + 1;
  ss->mpKillers[0] = saved.killers[0];
  ss->mpKillers[1] = saved.killers[1];
  ss->countermove = saved.countermove;
}

}  // namespace

// Singular extension test on the TT move: every other move fails low against a lowered bound.
SingularResult singular_test(Position* pos, PlyState* ss, const NodeTT tt, const NodeFacts n) {
  const Value singularBeta = tt.value - ((n.formerPv + SINGULAR_MARGIN_BASE) * n.depth) / 2;
  const Depth singularDepth = (n.depth - 1 + SINGULAR_FORMER_PV_DEPTH * n.formerPv) / 2;
  const PickerRefutations saved = save_refutations(ss);
  ss->excludedMove = tt.move;
  Value value = search_NonPV(pos, ss, singularBeta - 1, singularDepth, n.cutNode);
  ss->excludedMove = MOVE_NONE;
  restore_picker_after_singular(pos, ss, tt.move, n.depth, saved);

  if (value < singularBeta) return {VALUE_NONE, true};
  // Multi-cut: more than one move beats beta, so the node will fail high anyway.
  if (singularBeta >= n.beta) return {singularBeta, false};
  if (tt.value >= n.beta) {
    ss->excludedMove = tt.move;
    value = search_NonPV(pos, ss, n.beta - 1, (n.depth + MULTI_CUT_DEPTH_BONUS) / 2, n.cutNode);
    ss->excludedMove = MOVE_NONE;
    restore_picker_after_singular(pos, ss, tt.move, n.depth, saved);
    if (value >= n.beta) return {n.beta, false};
  }
  return {VALUE_NONE, false};
}
