// The per-thread pawn table: pawn structure, pawn attack sets and the cached king shelter.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

struct PawnEntry {
  uint64_t key;                  // pawn key the entry was computed for
  Bitboard passed[2];            // [colour] passed pawns
  Bitboard attacks[2];           // [colour] squares attacked by that colour's pawns
  Bitboard attackSpan[2];        // [colour] squares its pawns attack now or after advancing
  Score shelter[2];              // [colour] cached shelter, valid with the next two fields
  Score structure;               // White's structure minus Black's
  uint8_t shelterKingSquare[2];  // [colour] king square of `shelter`; 64 after a fill
  uint8_t shelterCastling[2];    // [colour] that colour's castling bits when `shelter` was computed
  uint8_t semiOpenFiles[2];      // [colour] bit f set when the colour has no pawn on file f
  uint8_t pawnsOnColor[2][2];    // [colour][light 0 / dark 1] pawn counts
  uint8_t blockedCount;          // pawns of both colours whose stop square is held or doubly attacked
  uint8_t passedCount;           // passed pawns of both colours
  uint8_t openFileCount;         // files without any pawn
};
static_assert(sizeof(PawnEntry) == 88);

constexpr int PAWN_TABLE_SIZE = 16384;  // entries per thread; index = pawnKey & 0x3fff

// Fills every field except `shelter` for the pawns of the position; stores `key`.
void pawn_entry_fill(const Position* pos, PawnEntry* e, Key key);

// Record ksq and the colour's castling bits in the entry and return that colour's shelter score.
Score do_king_safety_white(PawnEntry* e, const Position* pos, Square ksq);
Score do_king_safety_black(PawnEntry* e, const Position* pos, Square ksq);

// The entry of the current pawn key in the position's table, refilled on a mismatch.
inline PawnEntry* pawn_probe(Position* pos) {
  Key key = pos->state->pawnKey;
  PawnEntry* e = &pos->pawnTable[key & (PAWN_TABLE_SIZE - 1)];
  if (e->key != key) pawn_entry_fill(pos, e, key);
  return e;
}

// The structure score of colour c's pawns alone, from c's point of view (for the evaluation trace).
Score pawn_structure_score(const Position* pos, Color c);
