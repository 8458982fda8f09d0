#include "self_check.h"

#include <atomic>
#include <mutex>

#include "board/position_alloc.h"
#include "tablebases/tb_decode.h"
#include "tablebases/tb_file.h"
#include "tablebases/tb_index.h"
#include "tablebases/tb_registry.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr uint64_t CHUNK = 8192;

// The stored distance to mate of a position given by its pieces, read as the engine's DTM probe
// reads it: orientation, square list, rank groups, decompression, value map. -1 when unreadable.
int stored_dtm(TBEntryHeader* e, const Bitboard* byPiece, Color stm, Key key) {
  bool flip, bside;
  if (e->symmetric) {
    flip = stm == BLACK;
    bside = false;
  } else {
    flip = key != e->key;
    bside = (stm == WHITE) == flip;
  }
  if (e->hasPawns && static_cast<TBPawnEntry*>(e)->dtmColorsSwapped) {
    flip = !flip;
    bside = !bside;
  }
  const int n = e->numPieces;
  const int mask = e->hasPawns && flip ? 56 : 0;
  int p[7];
  auto append = [&](const TBSubtable* sub, int i) {
    while (i < n) {
      const int code = sub->pieceCodes[i];
      Bitboard b = byPiece[make_piece(color_of(code) ^ flip, type_of(code))];
      if (!b) return -1;
      while (b && i < n) p[i++] = pop_lsb(&b) ^ mask;
    }
    return i;
  };
  int t = 0;
  const TBSubtable* sub;
  if (!e->hasPawns) {
    sub = tb_subtable(e, TB_DTM, bside, 0);
    if (append(sub, 0) != n) return -1;
  } else {
    const int leadCode = tb_subtable(e, TB_DTM, 0, 0)->pieceCodes[0];
    Bitboard b = byPiece[make_piece(color_of(leadCode) ^ flip, PAWN)];
    int lead = 0;
    while (b) p[lead++] = pop_lsb(&b) ^ mask;
    for (int i = 1; i < lead; i++)
      if (Flap[1][p[i]] < Flap[1][p[0]]) std::swap(p[0], p[i]);
    t = rank_of(p[0]) - 1;
    sub = tb_subtable(e, TB_DTM, bside, t);
    if (append(sub, lead) != n) return -1;
  }
  if (!sub->decoder) return -1;
  const uint64_t idx = e->hasPawns ? encode_pawn_r(p, sub, e) : encode_piece(p, sub, e);
  const uint8_t* w = pairs_lookup(sub->decoder.get(), idx);
  if (!w) return -1;
  int v = w[0] + ((w[1] & 15) << 8);
  const bool lossOnly =
      e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmLossOnly : static_cast<TBPieceEntry*>(e)->dtmLossOnly;
  if (!lossOnly) {
    const uint8_t* map = e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmMap : static_cast<TBPieceEntry*>(e)->dtmMap;
    const uint32_t first = e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmMapIndex[t][bside][0]
                                       : static_cast<TBPieceEntry*>(e)->dtmMapIndex[bside][0];
    const uint32_t count = e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtmMapCount[t][bside][0]
                                       : static_cast<TBPieceEntry*>(e)->dtmMapCount[bside][0];
    if (uint32_t(v) >= count) return -1;
    v = int(read_le16(map + 2 * (first + uint32_t(v))));
  }
  return v;
}

// The record of the material with its DTM file loaded, or null.
TBEntryHeader* dtm_record(const Table& t) {
  TBEntryHeader* e = tb_hash_slot(t.mat.key)->entry.load();
  if (!e || !e->hasDtm) return nullptr;
  std::lock_guard<std::mutex> lock(tbMutex);
  if (!e->ready[TB_DTM].load()) {
    if (!init_table(e, t.mat.name.c_str(), TB_DTM)) return nullptr;
    e->ready[TB_DTM].store(true);
  }
  return e;
}

}  // namespace

std::string fen_of_squares(const Layout& l, const Squares& s) {
  char board[64];
  for (char& c : board) c = 0;
  for (int i = 0; i < l.n; i++) board[s.sq[i]] = PieceToChar[l.piece[i]];
  std::string fen;
  for (int r = 7; r >= 0; r--) {
    int empty = 0;
    for (int f = 0; f < 8; f++) {
      const char c = board[r * 8 + f];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (r) fen += '/';
  }
  fen += s.stm == WHITE ? " w - - 0 1" : " b - - 0 1";
  return fen;
}

CheckReport check_table_files(const Table& t, WorkPool* pool, bool withDtm) {
  const Layout& l = t.lay;
  CheckReport r;
  std::mutex reportLock;
  std::atomic<uint64_t> wdlN{0}, wdlBad{0}, dtmN{0}, dtmBad{0};
  TBEntryHeader* dtmEntry = withDtm ? dtm_record(t) : nullptr;
  pool->run((l.size + CHUNK - 1) / CHUNK, [&](uint64_t c) {
    PositionPtr pos(position_new(400, 10000));
    pos->state = pos->stateStack + 10;
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    uint64_t n = 0, bad = 0, dn = 0, dbad = 0;
    const uint64_t end = std::min(l.size, (c + 1) * CHUNK);
    for (uint64_t idx = c * CHUNK; idx < end; idx++) {
      if (t.dtm[idx] == V_INVALID) continue;
      Squares s;
      index_decode(l, idx, &s);
      const std::string fen = fen_of_squares(l, s);
      pos_set(pos.get(), fen.c_str(), false);
      int success;
      const int wdl = TB_probe_wdl(pos.get(), &success);
      n++;
      std::string wrong;
      if (!success || wdl != int(t.wdl[idx]) - 2)
        wrong = fen + " wdl " + std::to_string(success ? wdl : 99) + " expected " + std::to_string(int(t.wdl[idx]) - 2);
      if (withDtm && v_is_loss(t.dtm[idx])) {
        dn++;
        Bitboard byPiece[16] = {};
        for (int i = 0; i < l.n; i++) byPiece[l.piece[i]] |= sq_bb(s.sq[i]);
        const int v = dtmEntry ? stored_dtm(dtmEntry, byPiece, s.stm, t.mat.key) : -1;
        if (v != v_plies(t.dtm[idx]) / 2) {
          dbad++;
          if (wrong.empty())
            wrong = fen + " dtm " + std::to_string(v) + " expected " + std::to_string(v_plies(t.dtm[idx]) / 2);
        }
      }
      if (!wrong.empty()) {
        bad += success && wdl == int(t.wdl[idx]) - 2 ? 0 : 1;
        std::lock_guard<std::mutex> lock(reportLock);
        if (r.firstWrong.empty()) r.firstWrong = wrong;
      }
    }
    wdlN += n, wdlBad += bad, dtmN += dn, dtmBad += dbad;
  });
  r.wdlPositions = wdlN, r.wdlWrong = wdlBad, r.dtmPositions = dtmN, r.dtmWrong = dtmBad;
  return r;
}
