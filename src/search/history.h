// The statistics the search learns while it runs: histories, counter moves and the reduction table.
#pragma once

#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "search/params.h"

// Per-thread tables, in bytes.
constexpr size_t BUTTERFLY_HISTORY_BYTES = 2 * 4096 * sizeof(int16_t);   // [colour][from-to]
constexpr size_t EARLY_PLY_HISTORY_BYTES = 4 * 4096 * sizeof(int16_t);   // [ply][from-to]
constexpr size_t CAPTURE_HISTORY_BYTES = 16 * 64 * 8 * sizeof(int16_t);  // [piece][to][captured type]
constexpr size_t COUNTER_MOVES_BYTES = 16 * 64 * sizeof(Move);           // [piece][to]

// A continuation-history block: 4096 tables [in check][capture or promotion][piece][square], 8 MiB.
constexpr int CMH_TABLES_PER_BLOCK = 4096;
constexpr int CMH_TABLES_PER_QUARTER = 1024;
constexpr size_t CMH_BLOCK_BYTES = CMH_TABLES_PER_BLOCK * sizeof(PieceSquareStats);
static_assert(sizeof(PieceSquareStats) == 2048 && CMH_BLOCK_BYTES == 8u << 20);

// One block per thread index; blocks outlive their threads and are freed only at exit.
extern PieceSquareStats** cmhTables;  // [thread index]
extern int numCmhTables;

extern int Reductions[256];  // [depth or move count]

// Bonus by depth; the sharp drop above the maximum depth is intended.
inline int history_bonus(Depth d) {
  return d > HISTORY_BONUS_MAX_DEPTH ? HISTORY_BONUS_LATE
                                     : HISTORY_BONUS_QUAD * d * d + HISTORY_BONUS_LIN * d - HISTORY_BONUS_LIN;
}

// entry += bonus - entry * |bonus| / divisor: the entry approaches +-divisor but never passes it.
inline void history_update(int16_t* entry, int bonus) {
  int e = *entry;
  *entry = int16_t(e + bonus - e * std::abs(bonus) / HISTORY_DIVISOR);
}
inline void cont_history_update(int16_t* entry, int bonus) {
  int e = *entry;
  *entry = int16_t(e + bonus - e * std::abs(bonus) / CONT_HISTORY_DIVISOR);
}

// The continuation table that a move made in this situation selects for the plies after it.
inline PieceSquareStats* cmh_table(const Position* pos, bool inCheck, bool captureOrPromotion, Piece pc, Square to) {
  return pos->counterMoveHistory + (int(inCheck) * 2 + int(captureOrPromotion)) * CMH_TABLES_PER_QUARTER + pc * 64 + to;
}
// The table of plies without a real previous move (before the root, after a null move): reads -1.
inline PieceSquareStats* cmh_sentinel(const Position* pos) { return pos->counterMoveHistory; }

// Creates the block of a thread index if it does not exist yet (zeroed, sentinels at -1).
PieceSquareStats* cmh_block_for(int index);
// Zeroes a block and sets its four sentinel tables to -1.
void cmh_block_reset(PieceSquareStats* block);
// Frees every block and the pointer array.
void cmh_blocks_free();

// Continuation tables of plies 1, 2, 4 and 6 above the node, or only 1 and 2 in check.
void update_cm_stats(PlyState* ss, Piece pc, Square to, int bonus);
// A quiet move that was good enough: killers, butterfly, continuation, counter move, low-ply history.
void update_quiet_stats(Position* pos, PlyState* ss, Move move, int bonus, Depth depth);

// Start of a search: plies 2 and 3 of the low-ply history become plies 0 and 1.
inline void early_ply_history_age(Position* pos) {
  std::memcpy(pos->earlyPlyHistory[0], pos->earlyPlyHistory[2], 2 * sizeof(pos->earlyPlyHistory[0]));
  std::memset(pos->earlyPlyHistory[2], 0, 2 * sizeof(pos->earlyPlyHistory[0]));
}

// Running average of table hits, in units of 1/4096 of 1024.
constexpr uint64_t TT_HIT_RATE_START = 2097152;
inline void tt_hit_rate_update(Position* pos, bool hit) {
  pos->ttHitRate = pos->ttHitRate * 4095 / 4096 + (hit ? 1024 : 0);
}

// Reductions for the current thread count; also run by threads_set_number.
void search_init();
inline Depth reduction(bool improving, Depth depth, int moveCount) {
  int r = Reductions[depth] * Reductions[moveCount];
  return (r + REDUCTION_ROUNDING) / REDUCTION_SCALE + (!improving && r > REDUCTION_NOT_IMPROVING);
}

// Resets all learning state and the transposition table; before the first table exists it
// only records the wish in delayedSettings.clearPending.
void search_clear();
