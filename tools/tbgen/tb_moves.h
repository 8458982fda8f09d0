// Moves of the generator's positions: every legal move by kind, and the quiet piece moves backwards.
#pragma once

#include "board_index.h"

enum MoveKind : uint8_t {
  MK_QUIET,    // a piece other than a pawn to an empty square: the material and pawns stay
  MK_PAWN,     // a pawn one square forward, no promotion
  MK_DOUBLE,   // a pawn two squares forward
  MK_CAPTURE,  // a capture without promotion
  MK_PROMO,    // a promotion, capturing or not
};

struct GenMove {
  MoveKind kind;
  int slot;  // the moving piece
  int to;
  int victim;     // captured slot, -1 for none
  Piece promo;    // promoted piece, 0 for none
  Squares after;  // squares after the move (the victim's square -1), the opponent to move
};

// Calls f(move) for every legal move of the side to move, stopping early when f returns true.
// QuietOnly restricts the moves to MK_QUIET. Returns true when f stopped it.
template <bool QuietOnly = false, class F>
bool for_each_move(const Layout& l, const Squares& s, F&& f) {
  const Color us = s.stm, them = us ^ 1;
  const Occupancy o = occupancy_of(l, s);
  const int ourKing = l.king[us];
  GenMove m;
  auto emit = [&](MoveKind kind, int slot, int to, Piece promo) -> bool {
    m.kind = kind;
    m.slot = slot;
    m.to = to;
    m.promo = promo;
    m.after = s;
    m.victim = -1;
    const Bitboard toBB = sq_bb(to);
    if (o.byColor[them] & toBB)
      for (int j = 0; j < l.n; j++)
        if (s.sq[j] == to) {
          m.victim = j;
          m.after.sq[j] = -1;
        }
    m.after.sq[slot] = to;
    m.after.stm = them;
    const Bitboard occ = (o.all ^ sq_bb(s.sq[slot])) | toBB;
    if (attacked(l, m.after, m.after.sq[ourKing], them, occ)) return false;
    return f(static_cast<const GenMove&>(m));
  };
  for (int i = 0; i < l.n; i++) {
    const Piece pc = l.piece[i];
    if (color_of(pc) != us) continue;
    const int from = s.sq[i];
    if (type_of(pc) != PAWN) {
      Bitboard t = attacks_bb(type_of(pc), from, o.all) & ~o.byColor[us];
      if (QuietOnly) t &= ~o.all;
      while (t) {
        const int to = pop_lsb(&t);
        if (emit(o.all & sq_bb(to) ? MK_CAPTURE : MK_QUIET, i, to, 0)) return true;
      }
      continue;
    }
    if (QuietOnly) continue;
    const int up = us == WHITE ? 8 : -8;
    const int lastRank = us == WHITE ? 7 : 0, startRank = us == WHITE ? 1 : 6;
    auto pawn_to = [&](int to, MoveKind plain) -> bool {
      if ((to >> 3) == lastRank) {
        for (PieceType pt : {QUEEN, ROOK, BISHOP, KNIGHT})
          if (emit(MK_PROMO, i, to, make_piece(us, pt))) return true;
        return false;
      }
      return emit(plain, i, to, 0);
    };
    const int one = from + up;
    if (!(o.all & sq_bb(one))) {
      if (pawn_to(one, MK_PAWN)) return true;
      if ((from >> 3) == startRank && !(o.all & sq_bb(one + up)) && emit(MK_DOUBLE, i, one + up, 0)) return true;
    }
    Bitboard caps = PawnAttacks[us][from] & o.byColor[them];
    while (caps)
      if (pawn_to(pop_lsb(&caps), MK_CAPTURE)) return true;
  }
  return false;
}

// Calls f(predecessor) for every placement from which the side not to move reached this one with
// a quiet move of a piece other than a pawn. Predecessors that leave the side to move in check
// are included: their index holds no position, which costs less than testing for the check.
template <class F>
void for_each_unmove(const Layout& l, const Squares& s, F&& f) {
  const Color mover = s.stm ^ 1;
  const Occupancy o = occupancy_of(l, s);
  for (int i = 0; i < l.n; i++) {
    const Piece pc = l.piece[i];
    if (color_of(pc) != mover || type_of(pc) == PAWN) continue;
    const int from = s.sq[i];
    Bitboard t = attacks_bb(type_of(pc), from, o.all) & ~o.all;
    while (t) {
      const int to = pop_lsb(&t);
      Squares p = s;
      p.sq[i] = to;
      p.stm = mover;
      f(static_cast<const Squares&>(p));
    }
  }
}
