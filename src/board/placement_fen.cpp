/*
 * Builds the board field from rank 8 down to rank 1, then appends the side to move and fixed
 * remaining fields.
 */
#include "board/placement_fen.h"

std::string placement_fen(std::span<const char, 64> letters, Color stm) {
  std::string fen;
  for (int r = RANK_8; r >= RANK_1; r--) {
    int empty = 0;
    for (int f = FILE_A; f <= FILE_H; f++) {
      const char c = letters[size_t(make_square(f, r))];
      if (!c) {
        empty++;
        continue;
      }
      if (empty) fen += char('0' + empty), empty = 0;
      fen += c;
    }
    // A run of empty squares ends with its rank.
    if (empty) fen += char('0' + empty);
    if (r > RANK_1) fen += '/';
  }
  return fen + (stm == WHITE ? " w - - 0 1" : " b - - 0 1");
}
