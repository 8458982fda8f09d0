/*
 * Fills the lookup tables for squares, lines and piece attacks by calculation at start-up. The
 * order in bitboards_init matters: single squares, files and ranks come first, then the distances,
 * because sliding_attack uses them to notice the board edge. init_slider turns those slow ray
 * walks into compressed blocks, and the last loop reads the blocks back through attacks_bb to
 * derive empty-board attacks, lines and in-between sets.
 */
#include "board/bitboard.h"

#include <initializer_list>

Bitboard SquareBB[64];
Bitboard FileBB[8];
Bitboard RankBB[8];
Bitboard ForwardRanksBB[2][8];
Bitboard ForwardFileBB[2][64];
Bitboard PawnAttackSpan[2][64];
Bitboard PassedPawnSpan[2][64];
uint8_t SquareDistance[64][64];
Bitboard DistanceRingBB[64][8];
Bitboard PawnAttacks[2][64];
Bitboard PseudoAttacks[8][64];
Bitboard BetweenBB[64][64];
Bitboard LineBB[64][64];
Bitboard RookMasks[64], BishopMasks[64];
Bitboard RookMasks2[64], BishopMasks2[64];
uint16_t* RookAttacks[64];
uint16_t* BishopAttacks[64];
// The size is 2^(mask bits) summed over the squares: 4 corners with 12 bits, 24 other edge squares
// with 11 and 36 inner squares with 10 give 16384 + 49152 + 36864 = 102400.
uint16_t RookTable[102400];
uint16_t BishopTable[5248];

static const int RookDirs[4] = {8, 1, -8, -1};
static const int BishopDirs[4] = {9, -7, -9, 7};

Bitboard sliding_attack(const int dirs[4], Square s, Bitboard occupied) {
  Bitboard attack = 0;
  for (int i = 0; i < 4; i++) {
    for (Square cur = s;;) {
      Square t = cur + dirs[i];
      // A step over the side edge lands far away: h1 (7) + 1 is a2 (8), at distance 7, so the ray
      // ends. The range test must come first, as t indexes the table.
      if (t < 0 || t > 63 || SquareDistance[t][cur] != 1) break;
      attack |= SquareBB[t];
      if (occupied & SquareBB[t]) break;
      cur = t;
    }
  }
  return attack;
}

// Fills one slider's blocks: every occupancy subset of each mask maps to a compressed attack set.
static void init_slider(const int dirs[4], uint16_t* table, uint16_t* attacks[64], Bitboard masks[64],
                        Bitboard masks2[64]) {
  uint16_t* next = table;
  for (Square s = 0; s < 64; s++) {
    attacks[s] = next;
    masks2[s] = sliding_attack(dirs, s, 0);
    // A piece on the last square of a ray hides nothing behind it, so edges are dropped unless
    // they are the slider's own rank or file: a rook on a1 keeps a2-a7 and b1-g1, 12 bits.
    Bitboard edges = ((~RankBB[rank_of(s)]) & 0xFF000000000000FFULL) | ((~FileBB[file_of(s)]) & 0x8181818181818181ULL);
    masks[s] = masks2[s] & ~edges;
    Bitboard b = 0;
    do {
      next[_pext_u64(b, masks[s])] = uint16_t(_pext_u64(sliding_attack(dirs, s, b), masks2[s]));
      // Steps through the subsets of the mask and returns to 0 after the last: for mask 101, b
      // runs 0, 001, 100, 101.
      b = (b - masks[s]) & masks[s];
    } while (b);
    next += 1ULL << popcount(masks[s]);
  }
}

void bitboards_init() {
  for (Square s = 0; s < 64; s++) SquareBB[s] = 1ULL << s;
  for (int f = 0; f < 8; f++) FileBB[f] = FileABB << f;
  for (int r = 0; r < 8; r++) RankBB[r] = Rank1BB << (8 * r);

  for (int r = 0; r < 8; r++) {
    ForwardRanksBB[BLACK][r] = r > 0 ? ForwardRanksBB[BLACK][r - 1] | RankBB[r - 1] : 0;
  }
  for (int r = 0; r < 7; r++) ForwardRanksBB[WHITE][r] = ~ForwardRanksBB[BLACK][r + 1];
  ForwardRanksBB[WHITE][7] = 0;

  for (Color c = WHITE; c <= BLACK; c++)
    for (Square s = 0; s < 64; s++) {
      ForwardFileBB[c][s] = ForwardRanksBB[c][rank_of(s)] & FileBB[file_of(s)];
      PawnAttackSpan[c][s] = ForwardRanksBB[c][rank_of(s)] & adjacent_files_bb(file_of(s));
      PassedPawnSpan[c][s] = ForwardFileBB[c][s] | PawnAttackSpan[c][s];
    }

  for (Square s1 = 0; s1 < 64; s1++)
    for (Square s2 = 0; s2 < 64; s2++)
      if (s1 != s2) {
        int fd = file_distance(s1, s2), rd = rank_distance(s1, s2);
        SquareDistance[s1][s2] = uint8_t(fd > rd ? fd : rd);
        DistanceRingBB[s1][SquareDistance[s1][s2]] |= SquareBB[s2];
      }

  // Step attacks; a target farther than two files or ranks away wrapped across an edge.
  static const int steps[7][5] = {{}, {7, 9}, {6, 10, 15, 17}, {}, {}, {}, {1, 7, 8, 9}};
  for (Color c = WHITE; c <= BLACK; c++)
    for (PieceType pt : {PAWN, KNIGHT, KING})
      for (Square s = 0; s < 64; s++)
        for (int i = 0; steps[pt][i]; i++) {
          // Just the upward steps are listed; the black pass negates them, so knights and kings
          // gather both halves in one entry while pawns stay split by colour.
          Square to = s + (c == WHITE ? steps[pt][i] : -steps[pt][i]);
          if (to >= 0 && to <= 63 && SquareDistance[s][to] <= 2) {
            if (pt == PAWN)
              PawnAttacks[c][s] |= SquareBB[to];
            else
              PseudoAttacks[pt][s] |= SquareBB[to];
          }
        }

  init_slider(RookDirs, RookTable, RookAttacks, RookMasks, RookMasks2);
  init_slider(BishopDirs, BishopTable, BishopAttacks, BishopMasks, BishopMasks2);

  for (Square s1 = 0; s1 < 64; s1++) {
    PseudoAttacks[BISHOP][s1] = attacks_bb_bishop(s1, 0);
    PseudoAttacks[ROOK][s1] = attacks_bb_rook(s1, 0);
    PseudoAttacks[QUEEN][s1] = PseudoAttacks[BISHOP][s1] | PseudoAttacks[ROOK][s1];
    for (PieceType pt : {BISHOP, ROOK}) {
      Bitboard targets = PseudoAttacks[pt][s1];
      while (targets) {
        Square s2 = pop_lsb(&targets);
        LineBB[s1][s2] = (attacks_bb(pt, s1, 0) & attacks_bb(pt, s2, 0)) | SquareBB[s1] | SquareBB[s2];
        // Each square blocks the other's ray, so the ends drop out: a1 and a4 leave a2 and a3,
        // neighbours leave 0.
        BetweenBB[s1][s2] = attacks_bb(pt, s1, SquareBB[s2]) & attacks_bb(pt, s2, SquareBB[s1]);
      }
    }
  }
}
