/*
 * Probes table files with the engine's own code and counts where the answers differ from the
 * solved values. Indices are split into chunks for the pool; each is decoded to squares, turned
 * into a FEN and set up as a position. TB_init must already point at the folder to be checked.
 * Chunks count locally and add their totals to shared atomics at the end, and a lock guards the
 * text of the first mismatch.
 */
#include "self_check.h"

#include <atomic>
#include <mutex>

#include "board/placement_fen.h"
#include "board/position_alloc.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr uint64_t CHUNK = 8192;

// What the engine's probe must answer for a solved distance: mate in N plies is VALUE_MATE - N
// for the winner and N - VALUE_MATE for the loser.
Value expected_dtm(uint16_t v) { return v_is_win(v) ? VALUE_MATE - v_plies(v) : -VALUE_MATE + v_plies(v); }

std::string wdl_text(int success, int wdl) { return success ? std::to_string(wdl) : "no answer"; }

}  // namespace

std::string fen_of_squares(const Layout& l, const Squares& s) {
  char letters[64] = {};
  for (int i = 0; i < l.n; i++) letters[s.sq[i]] = PieceToChar[l.piece[i]];
  return placement_fen(letters, s.stm);
}

CheckReport check_table_files(const Table& t, WorkPool* pool, CheckWhat what) {
  const Layout& l = t.lay;
  CheckReport r;
  std::mutex reportLock;
  uint64_t firstChunk = ~uint64_t(0);
  std::atomic<uint64_t> wdlN{0}, wdlBad{0}, dtmN{0}, dtmBad{0};
  // Rounds up so that a partial chunk is covered: 10000 indices make two chunks, the second ending
  // at 10000.
  pool->run((l.size + CHUNK - 1) / CHUNK, [&](uint64_t c) {
    PositionPtr pos(position_new(400, 10000));
    // Starts some way into the stack so that the entry before the current state exists; the next
    // line writes to it.
    pos->state = pos->stateStack + 10;
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    uint64_t n = 0, bad = 0, dn = 0, dbad = 0;
    std::string wrong;
    const uint64_t end = std::min(l.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      const uint16_t d = t.dtm[idx];
      if (d == V_INVALID) continue;
      Squares s;
      index_decode(l, idx, &s);
      const std::string fen = fen_of_squares(l, s);
      pos_set(pos.get(), fen.c_str(), false);
      int success;
      // Stored classes run from 0 to 4, the probe's from -2 to 2.
      const int wdl = TB_probe_wdl(pos.get(), &success), solved = int(t.wdl[idx]) - 2;
      n++;
      if (!success || wdl != solved) {
        bad++;
        if (wrong.empty()) wrong = fen + ": WDL probe " + wdl_text(success, wdl) + ", solved " + std::to_string(solved);
      }
      // Draws have no distance; the sign of the solved distance picks the probe's half.
      if (!v_decided(d) || what == CheckWhat::WdlOnly || (what == CheckWhat::Stored && v_is_win(d))) continue;
      dn++;
      const Value v = TB_probe_dtm(pos.get(), v_is_win(d) ? 2 : -2, &success);
      if (!success || v != expected_dtm(d)) {
        dbad++;
        if (wrong.empty())
          wrong = fen + ": DTM probe " + (success ? std::to_string(v) : "no answer") + ", solved " +
                  std::to_string(expected_dtm(d));
      }
    }
    wdlN += n, wdlBad += bad, dtmN += dn, dtmBad += dbad;
    if (wrong.empty()) return;
    std::lock_guard<std::mutex> lock(reportLock);
    // The lowest chunk wins, whichever thread finishes first, so the reported position is the same
    // from run to run.
    if (c < firstChunk) r.firstWrong = wrong, firstChunk = c;
  });
  r.wdlPositions = wdlN, r.wdlWrong = wdlBad, r.dtmPositions = dtmN, r.dtmWrong = dtmBad;
  return r;
}
