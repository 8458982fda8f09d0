// Bitboard geometry and attack tables, built once by bitboards_init and read-only afterwards.
#pragma once

#include <immintrin.h>

#include "board/types.h"

constexpr Bitboard FileABB = 0x0101010101010101ULL;
constexpr Bitboard Rank1BB = 0xFFULL;
// Bit 0 is a1, so the low byte 0x55 marks a1, c1, e1 and g1.
constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;

extern Bitboard SquareBB[64];
extern Bitboard FileBB[8];
extern Bitboard RankBB[8];
extern Bitboard ForwardRanksBB[2][8];              // [colour][rank]
extern Bitboard ForwardFileBB[2][64];              // [colour][square]
extern Bitboard PawnAttackSpan[2][64];             // [colour][square]
extern Bitboard PassedPawnSpan[2][64];             // [colour][square]
extern uint8_t SquareDistance[64][64];             // [from][to]
extern Bitboard DistanceRingBB[64][8];             // [square][distance]
extern Bitboard PawnAttacks[2][64];                // [colour][square]
extern Bitboard PseudoAttacks[8][64];              // [piece type][square]
extern Bitboard BetweenBB[64][64];                 // [from][to]
extern Bitboard LineBB[64][64];                    // [from][to]
extern Bitboard RookMasks[64], BishopMasks[64];    // relevant occupancy
extern Bitboard RookMasks2[64], BishopMasks2[64];  // full empty-board attacks
extern uint16_t* RookAttacks[64];                  // [square] -> block in RookTable
extern uint16_t* BishopAttacks[64];                // [square] -> block in BishopTable
extern uint16_t RookTable[102400];
extern uint16_t BishopTable[5248];

// Must finish before the lookups below are used: until then the slider block pointers are null.
void bitboards_init();
Bitboard sliding_attack(const int dirs[4], Square s, Bitboard occupied);

inline Bitboard sq_bb(Square s) { return SquareBB[s]; }

// The argument must not be 0, as the builtin's result is then undefined; the same holds for msb
// and pop_lsb.
inline Square lsb(Bitboard b) { return Square(__builtin_ctzll(b)); }
inline Square msb(Bitboard b) { return Square(63 ^ __builtin_clzll(b)); }
inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
// Clearing the lowest set bit leaves something just when two or more were set; 0 gives false.
inline bool more_than_one(Bitboard b) { return b & (b - 1); }
inline Square pop_lsb(Bitboard* b) {
  Square s = lsb(*b);
  *b &= *b - 1;
  return s;
}

// The occupancy bits inside the mask form the index, and the 16-bit entry is spread back over the
// empty-board attacks. For a rook on a1 with a lone blocker on a3 the index is 128 and the entry
// 0x1FF, which unfolds to b1-h1, a2 and a3. The first blocker is included whatever its colour, so
// callers must mask out their own pieces.
inline Bitboard attacks_bb_rook(Square s, Bitboard occupied) {
  return _pdep_u64(RookAttacks[s][_pext_u64(occupied, RookMasks[s])], RookMasks2[s]);
}
inline Bitboard attacks_bb_bishop(Square s, Bitboard occupied) {
  return _pdep_u64(BishopAttacks[s][_pext_u64(occupied, BishopMasks[s])], BishopMasks2[s]);
}
inline Bitboard attacks_bb_queen(Square s, Bitboard occupied) {
  return attacks_bb_rook(s, occupied) | attacks_bb_bishop(s, occupied);
}
inline Bitboard attacks_bb_knight(Square s) { return PseudoAttacks[KNIGHT][s]; }
inline Bitboard attacks_bb_king(Square s) { return PseudoAttacks[KING][s]; }

// Attacks of a non-pawn piece type from a square under an occupancy.
inline Bitboard attacks_bb(PieceType pt, Square s, Bitboard occupied) {
  switch (pt) {
    case BISHOP: return attacks_bb_bishop(s, occupied);
    case ROOK: return attacks_bb_rook(s, occupied);
    case QUEEN: return attacks_bb_queen(s, occupied);
    default: return PseudoAttacks[pt][s];
  }
}

// Pawn shifts never wrap across the board edge.
inline Bitboard shift_up(Bitboard b) { return b << 8; }
inline Bitboard shift_down(Bitboard b) { return b >> 8; }
// The h-file is cleared first, or h1 (7) + 9 would land on a3 (16).
inline Bitboard shift_up_right(Bitboard b) { return (b & ~(FileABB << 7)) << 9; }
inline Bitboard shift_up_left(Bitboard b) { return (b & ~FileABB) << 7; }
inline Bitboard shift_down_right(Bitboard b) { return (b & ~(FileABB << 7)) >> 7; }
inline Bitboard shift_down_left(Bitboard b) { return (b & ~FileABB) >> 9; }
inline Bitboard shift_east(Bitboard b) { return (b & ~(FileABB << 7)) << 1; }
inline Bitboard shift_west(Bitboard b) { return (b & ~FileABB) >> 1; }

inline Bitboard pawn_push_bb(Color c, Bitboard b) { return c == WHITE ? shift_up(b) : shift_down(b); }
inline Bitboard pawn_attacks_bb(Color c, Bitboard b) {
  return c == WHITE ? shift_up_left(b) | shift_up_right(b) : shift_down_left(b) | shift_down_right(b);
}
// Keeps the squares attacked by two pawns at once: white pawns on c3 and e3 share d4.
inline Bitboard pawn_double_attacks_bb(Color c, Bitboard b) {
  return c == WHITE ? shift_up_left(b) & shift_up_right(b) : shift_down_left(b) & shift_down_right(b);
}
inline Bitboard adjacent_files_bb(int file) {
  Bitboard f = FileBB[file];
  // The masks drop bits that wrapped: a2 (8) shifted down by 1 would become h1 (7), so file 0
  // yields the b-file alone.
  return ((f << 1) & 0xFEFEFEFEFEFEFEFEULL) | ((f >> 1) & 0x7F7F7F7F7F7F7F7FULL);
}
inline int distance(Square a, Square b) { return SquareDistance[a][b]; }
inline int file_distance(Square a, Square b) {
  int d = file_of(a) - file_of(b);
  return d < 0 ? -d : d;
}
inline int rank_distance(Square a, Square b) {
  int d = rank_of(a) - rank_of(b);
  return d < 0 ? -d : d;
}
// LineBB holds the whole line from edge to edge, so c may also lie beyond a or b; if a and b share
// no line the result is false.
inline bool aligned(Square a, Square b, Square c) { return LineBB[a][b] & SquareBB[c]; }
// Compares the parity of file plus rank: a1 (0) and h1 (7) differ, a1 and h8 (63) match.
inline bool opposite_colors(Square a, Square b) { return ((a ^ b ^ (a >> 3) ^ (b >> 3)) & 1) != 0; }
