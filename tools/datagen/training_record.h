// The training-data record: one position with its search score and the game's result, 32 bytes.
// Files of records are plain concatenations, so shards made by different runs join with `cat`.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/position.h"

struct TrainingRecord {
  uint64_t occupancy;  // bit s set for every occupied square (a1 = 0)
  uint8_t pieces[16];  // piece codes of the occupied squares in ascending order, two per byte, low nibble first
  int16_t score;       // search score, side to move's view, internal units
  uint8_t sideToMove;  // 0 White, 1 Black
  int8_t result;       // game result, side to move's view: 1 win, 0 draw, -1 loss
  uint8_t castlingRights;
  uint8_t epSquare;  // 64 when none
  uint8_t halfmoveClock;
  uint8_t gamePly;  // plies since the game's start position, capped at 255
};
static_assert(sizeof(TrainingRecord) == 32);

inline TrainingRecord pack_position(const Position* pos, int score, int gamePly) {
  TrainingRecord r{};
  r.occupancy = pos->piecesByType[0];
  int n = 0;
  for (Bitboard b = r.occupancy; b; b &= b - 1, n++) {
    const int pc = pos->board[__builtin_ctzll(b)];
    r.pieces[n / 2] |= uint8_t(pc << (4 * (n & 1)));
  }
  r.score = int16_t(score);
  r.sideToMove = pos->sideToMove;
  r.castlingRights = pos->state->castlingRights;
  r.epSquare = pos->state->epSquare;
  r.halfmoveClock = pos->state->halfmoveClock;
  r.gamePly = uint8_t(gamePly > 255 ? 255 : gamePly);
  return r;
}

// The placement part of a FEN (ranks 8 to 1) and the side to move, enough for an evaluation.
inline void record_fen(const TrainingRecord& r, char* out) {
  static const char letters[] = " PNBRQK  pnbrqk ";
  int board[64] = {};
  int n = 0;
  for (uint64_t b = r.occupancy; b; b &= b - 1, n++)
    board[__builtin_ctzll(b)] = (r.pieces[n / 2] >> (4 * (n & 1))) & 15;
  char* p = out;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int pc = board[rank * 8 + file];
      if (!pc) {
        empty++;
        continue;
      }
      if (empty) *p++ = char('0' + empty);
      empty = 0;
      *p++ = letters[pc];
    }
    if (empty) *p++ = char('0' + empty);
    if (rank) *p++ = '/';
  }
  std::strcpy(p, r.sideToMove ? " b - - 0 1" : " w - - 0 1");
}
