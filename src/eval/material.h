// The per-thread material table: phase, imbalance and endgame-function choice per material configuration.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

struct MaterialEntry {
  uint64_t key;            // material key the entry was computed for; 0 = empty
  int32_t phase;           // 0 (bare endgame) .. 128 (full middlegame)
  int16_t imbalanceValue;  // White's point of view, applied to both halves
  uint8_t evalIndex;       // 0, or 1..10 into endgame_funcs: replaces the whole evaluation
  uint8_t evalStrongSide;  // colour passed to that function
  uint8_t scaleIndex[2];   // [colour as stronger side]: 0, or 11..20 into endgame_funcs
  uint8_t scaleFactor[2];  // [colour as stronger side]: default factor, 64 = unscaled
};
static_assert(sizeof(MaterialEntry) == 24);

constexpr int MATERIAL_TABLE_SIZE = 8192;  // entries per thread; index = materialKey >> 51

// Fills the entry for material key `key` of the current position.
void material_entry_fill(const Position* pos, MaterialEntry* e, uint64_t key);

// The imbalance sum of colour us; counts[colour] = {bishop pair, pawns, knights, bishops, rooks, queens}.
int imbalance(Color us, const int counts[2][6]);

// The entry of the current material key in the position's table, refilled on a mismatch.
inline MaterialEntry* material_probe(Position* pos) {
  uint64_t key = pos->state->materialKey;
  MaterialEntry* e = &pos->materialTable[key >> 51];
  if (e->key != key) material_entry_fill(pos, e, key);
  return e;
}
