// Solved values of the generator: a distance in plies with its result for the side to move.
#pragma once

#include <cstdint>

// Distance codes, 16 bits: 2 * plies + (1 for a win of the side to move, 0 for a loss), or a mark.
constexpr uint16_t V_INVALID = 0xFFFF;  // not a position the table stores
constexpr uint16_t V_UNKNOWN = 0xFFFE;  // not decided yet
constexpr uint16_t V_DRAW = 0xFFFD;

constexpr uint16_t v_win(int plies) { return uint16_t(2 * plies + 1); }
constexpr uint16_t v_loss(int plies) { return uint16_t(2 * plies); }
constexpr bool v_decided(uint16_t v) { return v < V_DRAW; }
constexpr bool v_is_win(uint16_t v) { return v < V_DRAW && (v & 1); }
constexpr bool v_is_loss(uint16_t v) { return v < V_DRAW && !(v & 1); }
constexpr int v_plies(uint16_t v) { return v >> 1; }

// The value of a move for the mover, from the value of the position it leads to.
constexpr uint16_t v_through_move(uint16_t after) {
  return !v_decided(after) ? V_DRAW : v_is_win(after) ? v_loss(v_plies(after) + 1) : v_win(v_plies(after) + 1);
}

// Is a better than b for the side to move (faster wins, slower losses)?
constexpr bool v_better(uint16_t a, uint16_t b) {
  auto rank = [](uint16_t v) -> int {
    if (v_is_win(v)) return 100000 - v_plies(v);
    if (v_is_loss(v)) return -100000 + v_plies(v);
    return 0;
  };
  return rank(a) > rank(b);
}

// Win/draw/loss classes under the fifty-move rule, stored as the class + 2 (the table files' form).
constexpr uint8_t WDL_LOSS = 0, WDL_BLESSED_LOSS = 1, WDL_DRAW = 2, WDL_CURSED_WIN = 3, WDL_WIN = 4;
constexpr uint8_t WDL_INVALID = 0xFF;

// What the moves that leave the solved set (captures, promotions, pawn moves) bring a position:
// kind in the top two bits, a distance in plies below.
constexpr uint16_t EXT_NONE = 0;          // no such move
constexpr uint16_t EXT_BLOCK = 1u << 14;  // one of them holds at least a draw: never lost
constexpr uint16_t EXT_WIN = 2u << 14;    // the fastest of them wins in this many plies
constexpr uint16_t EXT_LOSS = 3u << 14;   // all of them lose, the slowest in this many plies
constexpr uint16_t ext_kind(uint16_t e) { return e & (3u << 14); }
constexpr int ext_plies(uint16_t e) { return e & 0x3FFF; }
