#include "eval/bitbase.h"

#include <vector>

#include "board/bitboard.h"

uint32_t KPKBitbase[KPK_INDEX_MAX / 32];

namespace {

// Working values; bit flags so that the results of successor positions can be OR-ed.
constexpr uint8_t INVALID = 0, UNDECIDED = 1, DRAW = 2, WIN = 4;

struct KpkSquares {
  Color stm;
  Square wksq, bksq, psq;
};

KpkSquares decode(unsigned idx) {
  return {Color((idx >> 12) & 1), Square(idx & 0x3F), Square((idx >> 6) & 0x3F),
          make_square(int((idx >> 13) & 3), RANK_7 - int((idx >> 15) & 7))};
}

uint8_t classify_initial(const KpkSquares& p) {
  // Adjacent kings, a king on the pawn, or the pawn already attacking the king with White to move.
  if (distance(p.wksq, p.bksq) <= 1 || p.wksq == p.psq || p.bksq == p.psq ||
      (p.stm == WHITE && (PawnAttacks[WHITE][p.psq] & sq_bb(p.bksq))))
    return INVALID;

  if (p.stm == WHITE) {
    // The pawn promotes safely.
    Square promo = p.psq + 8;
    if (rank_of(p.psq) == RANK_7 && p.wksq != promo &&
        (distance(p.bksq, promo) > 1 || (PseudoAttacks[KING][p.wksq] & sq_bb(promo))))
      return WIN;
    return UNDECIDED;
  }

  // Black is stalemated, or takes the undefended pawn.
  Bitboard flight = PseudoAttacks[KING][p.bksq];
  if (!(flight & ~(PseudoAttacks[KING][p.wksq] | PawnAttacks[WHITE][p.psq])) ||
      (flight & sq_bb(p.psq) & ~PseudoAttacks[KING][p.wksq]))
    return DRAW;
  return UNDECIDED;
}

uint8_t classify(const std::vector<uint8_t>& db, const KpkSquares& p) {
  const Color them = p.stm ^ 1;
  const uint8_t good = p.stm == WHITE ? WIN : DRAW;
  const uint8_t bad = p.stm == WHITE ? DRAW : WIN;

  // King moves of the side to move; illegal targets are INVALID and add nothing.
  uint8_t r = INVALID;
  Bitboard b = PseudoAttacks[KING][p.stm == WHITE ? p.wksq : p.bksq];
  while (b) {
    Square s = pop_lsb(&b);
    r |= p.stm == WHITE ? db[kpk_index(them, p.bksq, s, p.psq)] : db[kpk_index(them, s, p.wksq, p.psq)];
  }

  // Pawn pushes.
  if (p.stm == WHITE) {
    if (rank_of(p.psq) < RANK_7) r |= db[kpk_index(BLACK, p.bksq, p.wksq, p.psq + 8)];
    if (rank_of(p.psq) == RANK_2 && p.psq + 8 != p.wksq && p.psq + 8 != p.bksq)
      r |= db[kpk_index(BLACK, p.bksq, p.wksq, p.psq + 16)];
  }

  return (r & good) ? good : (r & UNDECIDED) ? UNDECIDED : bad;
}

}  // namespace

int bitbases_init() {
  std::vector<uint8_t> db(KPK_INDEX_MAX);
  for (unsigned idx = 0; idx < unsigned(KPK_INDEX_MAX); ++idx) db[idx] = classify_initial(decode(idx));

  // Passes in index order until nothing changes; a pass already sees its own earlier results.
  bool changed = true;
  while (changed) {
    changed = false;
    for (unsigned idx = 0; idx < unsigned(KPK_INDEX_MAX); ++idx) {
      if (db[idx] != UNDECIDED) continue;
      uint8_t v = classify(db, decode(idx));
      if (v != UNDECIDED) {
        db[idx] = v;
        changed = true;
      }
    }
  }

  int won = 0;
  for (auto& w : KPKBitbase) w = 0;
  for (unsigned idx = 0; idx < unsigned(KPK_INDEX_MAX); ++idx)
    if (db[idx] == WIN) {
      KPKBitbase[idx / 32] |= 1u << (idx & 31);
      ++won;
    }
  return won;
}
