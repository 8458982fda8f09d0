// The generator's own position index: a mixed-radix number over the squares of the material's
// pieces, pawns first (one digit per pawn, 48 squares), then the white king reduced by the board's
// symmetries (10 squares without pawns, 32 with), then the other pieces (64 squares each), then the
// side to move. Only the canonical member of each symmetry class is solved; the others are invalid.
#pragma once

#include <array>
#include <cstdint>

#include "board/bitboard.h"
#include "material.h"

constexpr int MAX_TB_PIECES = 7;

struct Layout {
  int n = 0;
  int numPawns = 0;                            // leading digits of the index
  std::array<Piece, MAX_TB_PIECES> piece{};    // [slot] piece code, in index order
  std::array<uint64_t, MAX_TB_PIECES> mult{};  // [slot] weight of the slot's digit (side to move excluded)
  std::array<int, MAX_TB_PIECES> runEnd{};     // [slot] one past the last slot holding the same piece code
  int kingSlot = 0;                            // slot of the white king
  std::array<int, 2> king{};                   // [colour] slot of the king
  uint64_t configPositions = 0;                // indices per pawn configuration, both sides to move
  uint64_t numConfigs = 1;                     // pawn configurations (48^pawns)
  uint64_t size = 0;                           // all indices
  bool pawns = false;
};

Layout layout_of(const Material& m);

// A position of the material: square per slot, side to move.
struct Squares {
  std::array<int, MAX_TB_PIECES> sq;
  Color stm;
};

void index_decode(const Layout& l, uint64_t idx, Squares* s);

// The index of the canonical member of a position's symmetry class (squares may be rearranged
// among equal pieces and by the symmetries). ~0 when the squares cannot be placed (a pawn on the
// first or last rank).
uint64_t index_canonical(const Layout& l, Squares s);

constexpr uint64_t NO_INDEX = ~uint64_t(0);

// Squares reflected by one of the board's symmetries.
inline int mirror_file(int s) { return s ^ 7; }
inline int mirror_rank(int s) { return s ^ 56; }
inline int flip_diag(int s) { return ((s & 7) << 3) | (s >> 3); }

// The position's pieces as bitboards.
struct Occupancy {
  Bitboard all = 0;
  Bitboard byColor[2] = {0, 0};
};
Occupancy occupancy_of(const Layout& l, const Squares& s);

// Is square `target` attacked by the pieces of colour `by` (slots with square < 0 are absent)?
inline bool attacked(const Layout& l, const Squares& s, int target, Color by, Bitboard occ) {
  const Bitboard t = sq_bb(target);
  for (int i = 0; i < l.n; i++) {
    const Piece pc = l.piece[i];
    const int sq = s.sq[i];
    if (sq < 0 || color_of(pc) != by) continue;
    const PieceType pt = type_of(pc);
    if (pt == PAWN) {
      if (PawnAttacks[by][sq] & t) return true;
    } else if (PseudoAttacks[pt][sq] & t) {
      if (pt == KNIGHT || pt == KING || !(BetweenBB[sq][target] & occ)) return true;
    }
  }
  return false;
}

// A legal placement: no two pieces on one square and the side not to move not in check.
bool placement_legal(const Layout& l, const Squares& s);
