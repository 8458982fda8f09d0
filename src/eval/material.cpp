// Material entries: game phase, imbalance and the choice of endgame functions and scale factors.
#include "eval/material.h"

#include <algorithm>

#include "board/bitboard.h"
#include "eval/endgame.h"

namespace {

constexpr int MIDGAME_LIMIT = 15258, ENDGAME_LIMIT = 3915;

// Second-degree polynomial weights, [piece a][piece b] for b <= a: pair, pawn, knight, bishop, rook, queen.
constexpr int QuadraticOurs[6][6] = {
    {1438}, {40, 38}, {32, 255, -62}, {0, 104, 4, 0}, {-26, -2, 47, 105, -208}, {-189, 24, 117, 133, -134, -6},
};
constexpr int QuadraticTheirs[6][6] = {
    {0}, {36, 0}, {9, 63, 0}, {59, 65, 42, 0}, {46, 39, 24, -24, 0}, {97, 100, -42, 137, 268, 0},
};

bool only_king(const Position* pos, Color c) { return pieces_c(pos, c) == pieces_cp(pos, c, KING); }

// A piece count of the material key: white pawn 0 .. black queen 9, in 4-bit fields from bit 8.
int key_count(uint64_t key, int field) { return int((key >> (8 + 4 * field)) & 0xF); }

}  // namespace

int imbalance(Color us, const int counts[2][6]) {
  const int* ours = counts[us];
  const int* theirs = counts[us ^ 1];
  int bonus = 0;
  for (int a = 0; a < 6; ++a) {
    if (!ours[a]) continue;
    int v = 0;
    for (int b = 0; b <= a; ++b) v += QuadraticOurs[a][b] * ours[b] + QuadraticTheirs[a][b] * theirs[b];
    bonus += ours[a] * v;
  }
  return bonus;
}

void material_entry_fill(const Position* pos, MaterialEntry* e, uint64_t key) {
  *e = MaterialEntry{};
  e->scaleFactor[WHITE] = e->scaleFactor[BLACK] = 64;
  e->key = key;

  const int npmW = int(non_pawn_material_c(pos, WHITE));
  const int npmB = int(non_pawn_material_c(pos, BLACK));
  const int npm[2] = {npmW, npmB};

  // Game phase from the non-pawn material of both sides.
  int total = std::clamp(npmW + npmB, ENDGAME_LIMIT, MIDGAME_LIMIT);
  e->phase = ((total - ENDGAME_LIMIT) * 128) / (MIDGAME_LIMIT - ENDGAME_LIMIT);

  // A specialised evaluation function found by its key replaces everything else.
  for (int i = 0; i <= 8; ++i)
    for (Color c : {WHITE, BLACK})
      if (key == endgame_keys[i][c]) {
        e->evalIndex = uint8_t(i + 1);
        e->evalStrongSide = uint8_t(c);
        return;
      }

  // A lone king against enough material to mate.
  for (Color c : {WHITE, BLACK})
    if (only_king(pos, c ^ 1) && npm[c] >= RookValueMg) {
      e->evalIndex = 10;
      e->evalStrongSide = uint8_t(c);
      return;
    }

  // A specialised scaling function found by its key.
  for (int i = 9; i <= 14; ++i)
    for (Color c : {WHITE, BLACK})
      if (key == endgame_keys[i][c]) {
        e->scaleIndex[c] = uint8_t(i + 2);
        return;
      }

  // Generic scaling functions: bishop and pawns, queen against rook and pawns.
  for (Color c : {WHITE, BLACK}) {
    if (npm[c] == BishopValueMg && piece_count_cp(pos, c, PAWN) >= 1)
      e->scaleIndex[c] = 17;
    else if (npm[c] == QueenValueMg && piece_count_cp(pos, c, PAWN) == 0 && piece_count_cp(pos, c ^ 1, ROOK) == 1 &&
             piece_count_cp(pos, c ^ 1, PAWN) >= 1)
      e->scaleIndex[c] = 18;
  }

  // Pawn endings.
  if (npmW + npmB == 0 && pieces_p(pos, PAWN)) {
    if (!pieces_cp(pos, BLACK, PAWN))
      e->scaleIndex[WHITE] = 19;
    else if (!pieces_cp(pos, WHITE, PAWN))
      e->scaleIndex[BLACK] = 19;
    else if (popcount(pieces_p(pos, PAWN)) == 2)
      e->scaleIndex[WHITE] = e->scaleIndex[BLACK] = 20;
  }

  // Without pawns a small material edge rarely wins.
  for (Color c : {WHITE, BLACK})
    if (!pieces_cp(pos, c, PAWN) && npm[c] - npm[c ^ 1] <= BishopValueMg)
      e->scaleFactor[c] = npm[c] < RookValueMg ? 0 : npm[c ^ 1] <= BishopValueMg ? 4 : 14;

  // Imbalance from the piece counts of the key.
  int counts[2][6];
  for (Color c : {WHITE, BLACK}) {
    for (int pt = PAWN; pt <= QUEEN; ++pt) counts[c][pt] = key_count(key, 5 * c + pt - PAWN);
    counts[c][0] = counts[c][BISHOP] > 1;
  }
  e->imbalanceValue = int16_t((imbalance(WHITE, counts) - imbalance(BLACK, counts)) / 16);
}
