#include "search/history.h"

#include <cmath>
#include <cstdio>

#include "board/out_of_memory.h"
#include "search/driver.h"
#include "search/options_table.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tablebases/tbprobe.h"

PieceSquareStats** cmhTables = nullptr;
int numCmhTables = 0;
int Reductions[256];

// The first table of each quarter (no piece, square 0) is the sentinel: every entry reads -1.
static void cmh_fill_sentinels(PieceSquareStats* block) {
  for (int q = 0; q < 4; q++) std::memset(block + q * CMH_TABLES_PER_QUARTER, 0xFF, sizeof(PieceSquareStats));
}

void cmh_block_reset(PieceSquareStats* block) {
  std::memset(block, 0, CMH_BLOCK_BYTES);
  cmh_fill_sentinels(block);
}

PieceSquareStats* cmh_block_for(int index) {
  if (index >= numCmhTables) {
    int grown = index + 16;
    auto* tables = static_cast<PieceSquareStats**>(std::realloc(cmhTables, size_t(grown) * sizeof(*cmhTables)));
    if (!tables) {
      out_of_memory("continuation history");
    }
    for (int i = numCmhTables; i < grown; i++) tables[i] = nullptr;
    cmhTables = tables;
    numCmhTables = grown;
  }
  if (!cmhTables[index]) {
    auto* block = static_cast<PieceSquareStats*>(std::calloc(1, CMH_BLOCK_BYTES));
    if (!block) {
      out_of_memory("continuation history");
    }
    cmh_fill_sentinels(block);
    cmhTables[index] = block;
  }
  return cmhTables[index];
}

void cmh_blocks_free() {
  for (int i = 0; i < numCmhTables; i++) std::free(cmhTables[i]);
  std::free(cmhTables);
  cmhTables = nullptr;
  numCmhTables = 0;
}

void update_cm_stats(PlyState* ss, Piece pc, Square to, int bonus) {
  // In check only the two nearest plies learn: the evasion says little about older moves.
  int plies = ss->checkers ? 2 : 6;
  for (int i : {1, 2, 4, 6}) {
    if (i > plies) break;
    if (is_ok_move((ss - i)->currentMove)) cont_history_update(&(*(ss - i)->contTable)[pc][to], bonus);
  }
}

void update_quiet_stats(Position* pos, PlyState* ss, Move move, int bonus, Depth depth) {
  Color us = stm(pos);
  Square from = from_sq(move), to = to_sq(move);
  Piece pc = piece_on(pos, from);

  // Killers: the newest refutation first, without duplicates.
  if (ss->killers[0] != move) {
    ss->killers[1] = ss->killers[0];
    ss->killers[0] = move;
  }

  history_update(&pos->butterflyHistory[us][from_to(move)], bonus);
  update_cm_stats(ss, pc, to, bonus);

  // A piece that went from a to b was not wrong to stay off a: lower the move back.
  if (type_of(pc) != PAWN) history_update(&pos->butterflyHistory[us][to * 64 + from], -bonus);

  Move prev = (ss - 1)->currentMove;
  if (is_ok_move(prev)) {
    Square prevSq = to_sq(prev);
    pos->counterMoves[piece_on(pos, prevSq)][prevSq] = move;
  }

  if (depth >= EARLY_PLY_QUIET_MIN_DEPTH && ss->ply <= EARLY_PLY_QUIET_MAX_PLY)
    history_update(&pos->earlyPlyHistory[ss->ply][from_to(move)],
                   history_bonus(depth - EARLY_PLY_QUIET_BONUS_DEPTH_CUT));
}

void search_init() {
  double f = REDUCTION_TABLE_BASE + std::log(double(Threads.numThreads > 0 ? Threads.numThreads : 1));
  Reductions[0] = 0;
  for (int i = 1; i < 256; i++) Reductions[i] = int(f * std::log(double(i)));
}

void search_clear() {
  // No table yet: the first delayed-settings step clears once it has allocated one.
  if (settings.ttSize == 0) {
    delayedSettings.clearPending = true;
    return;
  }

  // The driver's node bank, previous score and time reduction.
  driver_clear_state();

  tt_clear();

  for (int i = 0; i < numCmhTables; i++)
    if (cmhTables[i]) cmh_block_reset(cmhTables[i]);

  for (int i = 0; i < Threads.numThreads; i++) {
    Position* pos = Threads.pos[i];
    std::memset(pos->counterMoves, 0, COUNTER_MOVES_BYTES);
    std::memset(pos->butterflyHistory, 0, BUTTERFLY_HISTORY_BYTES);
    std::memset(pos->captureHistory, 0, CAPTURE_HISTORY_BYTES);
    std::memset(pos->earlyPlyHistory, 0, EARLY_PLY_HISTORY_BYTES);
  }

  // Tablebase files are mapped again on their next use.
  TB_release();
}
