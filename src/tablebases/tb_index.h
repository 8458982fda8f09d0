// Position indexing of tablebase sub-tables: symmetry tables, piece-group factors, the encoders.
#pragma once

#include <array>
#include <cstdint>

#include "tablebases/tb_records.h"

// Fixed tables, derived by rule at compile time.
constexpr std::array<uint8_t, 8> FileToFile = {0, 1, 2, 3, 3, 2, 1, 0};  // file folded onto a-d

namespace tb_tables {

constexpr int fold(int x) { return x > 3 ? 7 - x : x; }

constexpr std::array<uint8_t, 64> make_flip_diag() {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = uint8_t((s % 8) * 8 + s / 8);
  return t;
}

// Representatives in the triangle a1-d1-d4 by (file, rank): b1 0, c1 1, d1 2, c2 3, d2 4, d3 5, a1 6, b2 7, c3 8, d4 9.
constexpr std::array<uint8_t, 64> make_triangle() {
  constexpr int cls[4][4] = {{6, 0, 1, 2}, {0, 7, 3, 4}, {0, 0, 8, 5}, {0, 0, 0, 9}};  // [rank][file], rank <= file
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = fold(s % 8), r = fold(s / 8);
    if (r > f) std::swap(f, r);
    t[s] = uint8_t(cls[r][f]);
  }
  return t;
}

constexpr std::array<uint8_t, 64> make_diag() {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = s % 8, r = s / 8;
    t[s] = f == r ? uint8_t(f) : f + r == 7 ? uint8_t(8 + r) : 0;
  }
  return t;
}

constexpr std::array<uint8_t, 64> make_lower() {
  std::array<uint8_t, 64> t{};
  int n = 0;
  for (int s = 0; s < 64; s++)
    if (s % 8 > s / 8) t[s] = uint8_t(n++);
  for (int s = 0; s < 64; s++) {
    int f = s % 8, r = s / 8;
    if (r > f) t[s] = t[f * 8 + r];
    if (r == f) t[s] = uint8_t(28 + f);
  }
  return t;
}

// [encoding row][square]: row 0 file encoding, row 1 rank encoding; pawn squares only.
constexpr std::array<std::array<uint8_t, 64>, 2> make_flap() {
  std::array<std::array<uint8_t, 64>, 2> t{};
  for (int s = 8; s < 56; s++) {
    int f = FileToFile[s % 8], r = s / 8 - 1;
    t[0][s] = uint8_t(6 * f + r);
    t[1][s] = uint8_t(4 * r + f);
  }
  return t;
}

constexpr std::array<std::array<uint8_t, 64>, 2> make_pawn_twist() {
  std::array<std::array<uint8_t, 64>, 2> t{};
  for (int s = 8; s < 56; s++) {
    int f = FileToFile[s % 8], r = s / 8 - 1, right = s % 8 >= 4;
    t[0][s] = uint8_t(47 - 12 * f - 2 * r - right);
    t[1][s] = uint8_t(47 - 8 * r - 2 * f - right);
  }
  return t;
}

constexpr bool kings_touch(int a, int b) {
  int df = a % 8 - b % 8, dr = a / 8 - b / 8;
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// [first king's triangle class][second king's square]: index of the king pair, -1 where impossible.
constexpr std::array<std::array<int16_t, 64>, 10> make_kk_idx() {
  constexpr int rep[10] = {1, 2, 3, 10, 11, 19, 0, 9, 18, 27};  // b1 c1 d1 c2 d2 d3 a1 b2 c3 d4
  std::array<std::array<int16_t, 64>, 10> t{};
  for (auto& row : t)
    for (auto& v : row) v = -1;
  int n = 0;
  for (int c = 0; c < 10; c++)
    for (int s = 0; s < 64; s++) {
      if (kings_touch(rep[c], s)) continue;
      if (c >= 6 && s % 8 <= s / 8) continue;
      t[c][s] = int16_t(n++);
    }
  for (int c = 6; c < 10; c++)
    for (int s = 0; s < 64; s++)
      if (s % 8 == s / 8 && !kings_touch(rep[c], s)) t[c][s] = int16_t(n++);
  return t;
}

}  // namespace tb_tables

constexpr std::array<uint8_t, 64> FlipDiag = tb_tables::make_flip_diag();
constexpr std::array<uint8_t, 64> Triangle = tb_tables::make_triangle();
constexpr std::array<uint8_t, 64> Diag = tb_tables::make_diag();
constexpr std::array<uint8_t, 64> Lower = tb_tables::make_lower();
constexpr std::array<std::array<uint8_t, 64>, 2> Flap = tb_tables::make_flap();             // [row][square]
constexpr std::array<std::array<uint8_t, 64>, 2> PawnTwist = tb_tables::make_pawn_twist();  // [row][square]
constexpr std::array<std::array<int16_t, 64>, 10> KKIdx = tb_tables::make_kk_idx();         // [class][square]

// King pairs of the king-king index, and indices of a leading group of three pieces.
constexpr uint64_t KK_PAIRS = 462;
constexpr uint64_t TRIPLES = 31332;

// Start-up tables, built by tb_index_init.
extern uint64_t Binomial[7][64];       // [k][n] = choose(n, k)
extern uint64_t PawnIdx[2][6][24];     // [row][leading pawns - 1][position]
extern uint64_t PawnFactorFile[6][4];  // [leading pawns - 1][file]
extern uint64_t PawnFactorRank[6][6];  // [leading pawns - 1][rank]

void tb_index_init();

// Reads a group descriptor (nibble shift 0 for side 0, 4 for side 1) into the sub-table and
// returns its number of indices; 0 when the descriptor does not describe the record's material.
uint64_t init_enc_info(TBSubtable* sub, const TBEntryHeader* e, const uint8_t* desc, int shift, int t, TBEncoding enc);

// Index of the square list p (rearranged in place) in the sub-table.
uint64_t encode_piece(int* p, const TBSubtable* sub, const TBEntryHeader* e);
uint64_t encode_pawn_f(int* p, const TBSubtable* sub, const TBEntryHeader* e);
uint64_t encode_pawn_r(int* p, const TBSubtable* sub, const TBEntryHeader* e);
