// A thread's last accumulator for each perspective and own-king square. A king move changes every
// feature of its side's perspective; starting from the accumulator last computed with the king on the
// new square, only the pieces that differ since then need rows, instead of one row per piece.
#pragma once

#include "board/position.h"
#include "nnue/nnue_file.h"

struct RefreshEntry {
  alignas(64) int16_t accumulator[FT_OUTPUTS];
  Bitboard pieces[2][KING];  // [colour][piece type]: the pieces the accumulator holds (kings excluded)
};

struct RefreshCache {
  RefreshEntry entries[2][64];  // [perspective][own king square]
  uint32_t generation;          // the network the entries belong to (networkGeneration)
};

// A cache whose entries are reset at first use; null when out of memory.
RefreshCache* refresh_cache_new();
void refresh_cache_delete(RefreshCache* cache);
