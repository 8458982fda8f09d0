// The king and pawn against king bitbase: one bit per position, set when the pawn's side wins.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int KPK_INDEX_MAX = 2 * 24 * 64 * 64;  // stm x pawn square (files a-d, ranks 2-7) x kings

extern uint32_t KPKBitbase[KPK_INDEX_MAX / 32];  // [index / 32], bit index % 32

// Index bits: 0-5 White king, 6-11 Black king, 12 side to move, 13-14 pawn file (a-d), 15-17 seventh rank - pawn rank.
constexpr unsigned kpk_index(Color stm, Square bksq, Square wksq, Square psq) {
  return unsigned(wksq) | unsigned(bksq) << 6 | unsigned(stm) << 12 | unsigned(file_of(psq)) << 13 |
         unsigned(RANK_7 - rank_of(psq)) << 15;
}

// Builds the bitbase by retrograde analysis; returns the number of won positions.
int bitbases_init();

// Won for White? Squares normalised: White has the pawn, on files a-d and ranks 2-7.
inline bool bitbases_probe(Square wksq, Square wpsq, Square bksq, Color stm) {
  unsigned idx = kpk_index(stm, bksq, wksq, wpsq);
  return KPKBitbase[idx / 32] & (1u << (idx & 31));
}
