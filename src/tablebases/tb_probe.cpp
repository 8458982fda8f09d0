#include <climits>
#include <cstring>
#include <string>

#include "moves/movegen.h"
#include "tablebases/tb_decode.h"
#include "tablebases/tb_file.h"
#include "tablebases/tb_index.h"
#include "tablebases/tb_moves.h"
#include "tablebases/tb_registry.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr int WdlToMap[5] = {1, 3, 0, 2, 0};     // [wdl + 2] which DTZ value map a result class uses
constexpr uint8_t PAFlags[5] = {8, 0, 0, 0, 4};  // [wdl + 2] DTZ flag bit that suppresses doubling

// The table name of the position's material, the colour that plays the table's white first.
std::string table_name(const Position* pos, bool blackFirst) {
  static const char letters[] = "KQRBNP";
  static const PieceType types[] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
  std::string name;
  for (int side = 0; side < 2; side++) {
    const Color c = Color(side ^ blackFirst);
    if (side == 1) name += 'v';
    for (int i = 0; i < 6; i++) name.append(size_t(piece_count_cp(pos, c, types[i])), letters[i]);
  }
  return name;
}

// Maps and decodes one kind of the record on its first use. A table that fails to load is disabled
// through the slot it was found by.
bool ensure_loaded(const Position* pos, TBHashSlot* slot, TBEntryHeader* e, TBKind kind) {
  if (e->ready[kind].load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(tbMutex);
  if (e->ready[kind].load(std::memory_order_relaxed)) return true;
  const std::string name = table_name(pos, pos->state->materialKey != e->key);
  if (!init_table(e, name.c_str(), kind)) {
    slot->entry.store(nullptr, std::memory_order_release);
    return false;
  }
  e->ready[kind].store(true, std::memory_order_release);
  return true;
}

// The distance of a stored DTM value: the value itself in a loss-only file, else its entry in the
// first map of the sub-table's pair. A value outside its map, or a distance too long to be a mate
// score, can only come from a damaged file.
int dtm_value(const TBEntryHeader* e, int t, int bside, int v, int* success) {
  bool lossOnly;
  const uint8_t* map;
  uint32_t first, count;
  if (e->hasPawns) {
    auto* pe = static_cast<const TBPawnEntry*>(e);
    lossOnly = pe->dtmLossOnly, map = pe->dtmMap;
    first = pe->dtmMapIndex[t][bside][0], count = pe->dtmMapCount[t][bside][0];
  } else {
    auto* pe = static_cast<const TBPieceEntry*>(e);
    lossOnly = pe->dtmLossOnly, map = pe->dtmMap;
    first = pe->dtmMapIndex[bside][0], count = pe->dtmMapCount[bside][0];
  }
  if (!lossOnly) {
    if (uint32_t(v) >= count) {
      *success = 0;
      return 0;
    }
    v = int(read_le16(map + 2 * (first + uint32_t(v))));
  }
  if (v > TB_MAX_DTM) {
    *success = 0;
    return 0;
  }
  return v;
}

// Appends the squares of every piece of the position that a code of the sub-table describes,
// starting at list position i. Returns the new length, or -1 when the position lacks the piece.
int append_pieces(const Position* pos, const TBSubtable* sub, int n, int i, bool flip, int mask, int* p) {
  while (i < n) {
    const int code = sub->pieceCodes[i];
    Bitboard b = pieces_cp(pos, color_of(code) ^ flip, type_of(code));
    if (!b) return -1;
    while (b && i < 7) p[i++] = pop_lsb(&b) ^ mask;
  }
  return i;
}

// The stored value of the current position in a kind's table, with success written as the
// probe's contract says. For DTZ, wdl selects the value map and the scaling.
template <TBKind Kind>
int probe_table(Position* pos, int* success, int wdl) {
  const Key key = pos->state->materialKey;
  if (Kind == TB_WDL && key == 2) return 0;  // bare kings

  TBHashSlot* slot = tb_hash_slot(key);
  TBEntryHeader* e = slot->entry.load(std::memory_order_acquire);
  if (!e || (Kind == TB_DTZ && !e->hasDtz) || (Kind == TB_DTM && !e->hasDtm) || !ensure_loaded(pos, slot, e, Kind)) {
    *success = 0;
    return 0;
  }

  // Orientation: flip when the position's black plays the table's white; bside is the stored side.
  bool flip, bside;
  if (e->symmetric) {
    flip = stm(pos) == BLACK;
    bside = false;
  } else {
    flip = key != e->key;
    bside = (stm(pos) == WHITE) == flip;
  }
  if (Kind == TB_DTM && e->hasPawns && static_cast<TBPawnEntry*>(e)->dtmColorsSwapped) {
    flip = !flip;
    bside = !bside;
  }

  // The square list in the sub-table's piece order.
  const int n = e->numPieces;
  int p[7];
  int t = 0;
  const TBSubtable* sub;
  int len;
  if (!e->hasPawns) {
    sub = tb_subtable(e, Kind, bside, 0);
    len = append_pieces(pos, sub, n, 0, flip, 0, p);
  } else {
    constexpr int row = Kind == TB_DTM ? 1 : 0;
    const int mask = flip ? 56 : 0;
    const int leadCode = tb_subtable(e, Kind, 0, 0)->pieceCodes[0];
    Bitboard b = pieces_cp(pos, color_of(leadCode) ^ flip, PAWN);
    int lead = 0;
    while (b && lead < 7) p[lead++] = pop_lsb(&b) ^ mask;
    // The leading pawn is the one with the smallest index position, the earliest among equals.
    for (int i = 1; i < lead; i++)
      if (Flap[row][p[i]] < Flap[row][p[0]]) std::swap(p[0], p[i]);
    t = Kind == TB_DTM ? rank_of(p[0]) - 1 : FileToFile[file_of(p[0])];
    sub = tb_subtable(e, Kind, bside, t);
    len = lead == static_cast<TBPawnEntry*>(e)->pawnCount[0] ? append_pieces(pos, sub, n, lead, flip, mask, p) : -1;
  }
  if (len != n || !sub->decoder) {
    *success = 0;
    return 0;
  }

  // A DTZ file stores one side to move per group.
  uint8_t dtzFlags = 0;
  if (Kind == TB_DTZ) {
    dtzFlags = e->hasPawns ? static_cast<TBPawnEntry*>(e)->dtzFlags[t] : static_cast<TBPieceEntry*>(e)->dtzFlags[0];
    if (!e->symmetric && (dtzFlags & 1) != bside) {
      *success = -1;
      return 0;
    }
  }

  const uint64_t idx = !e->hasPawns     ? encode_piece(p, sub, e)
                       : Kind == TB_DTM ? encode_pawn_r(p, sub, e)
                                        : encode_pawn_f(p, sub, e);
  const uint8_t* w = pairs_lookup(sub->decoder.get(), idx);
  if (!w) {
    *success = 0;
    return 0;
  }

  if (Kind == TB_WDL) {
    if (w[0] > 4) {
      *success = 0;
      return 0;
    }
    return int(w[0]) - 2;
  }

  int v = w[0] + ((w[1] & 15) << 8);
  if (Kind == TB_DTM) return dtm_value(e, t, bside, v, success);
  if (Kind == TB_DTZ) {
    if (dtzFlags & 2) {
      const int m = WdlToMap[wdl + 2];
      const uint8_t* map;
      uint32_t first, count;
      if (e->hasPawns) {
        auto* pe = static_cast<TBPawnEntry*>(e);
        map = pe->dtzMap, first = pe->dtzMapIndex[t][m], count = pe->dtzMapCount[t][m];
      } else {
        auto* pe = static_cast<TBPieceEntry*>(e);
        map = pe->dtzMap, first = pe->dtzMapIndex[m], count = pe->dtzMapCount[m];
      }
      if (uint32_t(v) >= count) {
        *success = 0;
        return 0;
      }
      v = dtzFlags & 16 ? int(read_le16(map + 2 * (first + v))) : int(map[first + v]);
    }
    if (!(dtzFlags & PAFlags[wdl + 2]) || (wdl & 1)) v *= 2;
  }
  return v;
}

bool has_legal_move(Position* pos, const ScoredMove* begin, const ScoredMove* end, bool skipEnPassant) {
  for (const ScoredMove* m = begin; m < end; m++)
    if ((!skipEnPassant || type_of_move(m->move) != EN_PASSANT) && is_legal(pos, m->move)) return true;
  return false;
}

}  // namespace

int probe_wdl_table(Position* pos, int* success) { return probe_table<TB_WDL>(pos, success, 0); }

int probe_dtz_table(Position* pos, int wdl, int* success) { return probe_table<TB_DTZ>(pos, success, wdl); }

int probe_dtm_table(Position* pos, int* success) { return probe_table<TB_DTM>(pos, success, 0); }

int probe_ab(Position* pos, int alpha, int beta, int* success) {
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = tb_capture_list(pos);

  // Captures only: the stored values assume none is available.
  for (ScoredMove* m = list; m < end; m++) {
    if (!tb_counts_as_capture(pos, m->move)) continue;
    tb_make(pos, m->move);
    const int v = -probe_ab(pos, -beta, -alpha, success);
    undo_move(pos, m->move);
    if (*success == 0) return 0;
    if (v > alpha) {
      if (v >= beta) return v;
      alpha = v;
    }
  }

  const int v = probe_wdl_table(pos, success);
  return alpha > v ? alpha : v;
}

int TB_probe_wdl(Position* pos, int* success) {
  *success = 1;
  int bestCap = -3, bestEp = -3;
  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = tb_capture_list(pos);

  // The best capture, en passant apart: the table does not know its square can be taken.
  for (ScoredMove* m = list; m < end; m++) {
    if (!tb_counts_as_capture(pos, m->move)) continue;
    tb_make(pos, m->move);
    const int v = -probe_ab(pos, -2, -bestCap, success);
    undo_move(pos, m->move);
    if (*success == 0) return 0;
    if (v <= bestCap) continue;
    if (v == 2) {
      *success = 2;
      return 2;
    }
    if (type_of_move(m->move) != EN_PASSANT)
      bestCap = v;
    else if (v > bestEp)
      bestEp = v;
  }

  const int v = probe_wdl_table(pos, success);
  if (*success == 0) return 0;

  if (bestEp > bestCap) {
    if (bestEp > v) {
      *success = 2;
      return bestEp;
    }
    bestCap = bestEp;
  }
  if (bestCap >= v) {
    *success = 1 + (bestCap > 0);
    return bestCap;
  }

  // A draw by the table may be a stalemate once the en passant capture is ignored: then the
  // en passant capture is forced and decides.
  if (bestEp > -3 && v == 0) {
    if (has_legal_move(pos, list, end, true)) return v;
    if (!checkers(pos)) {
      ScoredMove* quietEnd = generate_quiets(pos, end);
      if (has_legal_move(pos, end, quietEnd, false)) return v;
    }
    *success = 2;
    return bestEp;
  }
  return v;
}

int TB_probe_dtz(Position* pos, int* success) {
  const int wdl = TB_probe_wdl(pos, success);
  if (wdl == 0 || *success == 0) return 0;
  if (*success == 2) return WdlToDtz[wdl + 2];

  ScoredMove* list = (pos->state - 1)->moveListEnd;
  ScoredMove* end = list;

  // A winning pawn push zeroes the counter at once.
  if (wdl > 0) {
    end = checkers(pos) ? generate_evasions(pos, list) : generate_non_evasions(pos, list);
    pos->state->moveListEnd = end;
    for (ScoredMove* m = list; m < end; m++) {
      const Move mv = m->move;
      if (type_of(moved_piece(pos, mv)) != PAWN || is_capture(pos, mv) || !is_legal(pos, mv)) continue;
      tb_make(pos, mv);
      const int v = -TB_probe_wdl(pos, success);
      undo_move(pos, mv);
      if (*success == 0) return 0;
      if (v == wdl) return WdlToDtz[wdl + 2];
    }
  }

  const int d = probe_dtz_table(pos, wdl, success);
  if (*success == 0) return 0;
  if (*success > 0) return WdlToDtz[wdl + 2] + (wdl > 0 ? d : -d);

  // The file stores the other side to move: one ply over the moves that do not zero the counter
  // (those that do are accounted for above, or by the starting value for a loss).
  int best;
  if (wdl > 0) {
    best = INT_MAX;
  } else {
    best = WdlToDtz[wdl + 2];
    end = checkers(pos) ? generate_evasions(pos, list) : generate_non_evasions(pos, list);
    pos->state->moveListEnd = end;
  }
  for (ScoredMove* m = list; m < end; m++) {
    const Move mv = m->move;
    if (is_capture(pos, mv) || type_of(moved_piece(pos, mv)) == PAWN || !is_legal(pos, mv)) continue;
    tb_make(pos, mv);
    const int v = -TB_probe_dtz(pos, success);
    if (v == 1 && tb_is_mated(pos))
      best = 1;
    else if (wdl > 0 && v > 0 && v + 1 < best)
      best = v + 1;
    else if (wdl < 0 && v - 1 < best)
      best = v - 1;
    undo_move(pos, mv);
    if (*success == 0) return 0;
  }
  // A win with no winning continuation contradicts the WDL table: no answer.
  if (best == INT_MAX) {
    *success = 0;
    return 0;
  }
  return best;
}
