#include "free_values.h"

namespace {

// The best capture's values for the mover: its class under the fifty-move rule (the capture
// resets the count) and its distance code. WDL_INVALID and V_INVALID without a capture.
struct BestCapture {
  uint8_t wdl = WDL_INVALID;
  uint16_t dtm = V_INVALID;
};

BestCapture best_capture(const MoveLinks& links, const Squares& s) {
  BestCapture best;
  for_each_move(links.self->lay, s, [&](const GenMove& m) {
    if (m.victim < 0) return false;
    const uint8_t w = uint8_t(WDL_WIN - links.after(m, &Table::wdl, WDL_DRAW));
    if (best.wdl == WDL_INVALID || w > best.wdl) best.wdl = w;
    const uint16_t d = v_through_move(links.after(m, &Table::dtm, V_DRAW));
    if (best.dtm == V_INVALID || v_better(d, best.dtm)) best.dtm = d;
    return false;
  });
  return best;
}

}  // namespace

uint16_t wdl_to_store(const MoveLinks& links, const Squares& s, uint8_t wdl) {
  const BestCapture c = best_capture(links, s);
  if (c.wdl == WDL_WIN) return DONT_CARE;
  return c.wdl == wdl ? at_most(wdl) : wdl;
}

uint16_t dtm_to_store(const MoveLinks& links, const Squares& s, uint16_t dtm) {
  const uint16_t moves = uint16_t(v_plies(dtm) / 2);
  return best_capture(links, s).dtm == dtm ? at_most(moves) : moves;
}
