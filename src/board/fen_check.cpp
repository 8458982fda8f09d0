#include "board/fen_check.h"

#include <cstring>

#include "board/position_alloc.h"

// The placement must describe exactly 8 ranks of 8 squares with known letters; each side needs
// one king; pawns cannot stand on the first or last rank; the side not to move cannot be in check.
const char* fen_problem(const char* fen) {
  int counts[16] = {};
  int rank = 7, file = 0, total = 0;
  const char* p = fen;
  while (*p == ' ') p++;
  if (!*p) return "empty FEN";
  for (; *p && *p != ' '; p++) {
    if (*p == '/') {
      if (file != 8 || rank == 0) return "placement does not describe 8 ranks of 8 squares";
      rank--;
      file = 0;
    } else if (*p >= '1' && *p <= '8') {
      file += *p - '0';
      if (file > 8) return "placement does not describe 8 ranks of 8 squares";
    } else if (const char* found = std::strchr(PieceToChar, *p); found && *p != ' ') {
      if (file >= 8) return "placement does not describe 8 ranks of 8 squares";
      Piece pc = Piece(found - PieceToChar);
      if (type_of(pc) == PAWN && (rank == 0 || rank == 7)) return "pawn on the first or last rank";
      counts[pc]++;
      total++;
      file++;
    } else {
      return "unknown character in the piece placement";
    }
  }
  if (rank != 0 || file != 8) return "placement does not describe 8 ranks of 8 squares";
  if (counts[W_KING] != 1) return "white must have exactly one king";
  if (counts[B_KING] != 1) return "black must have exactly one king";
  if (total > 32) return "more than 32 pieces";
  for (Piece pc = W_PAWN; pc <= B_KING; pc++)
    if (counts[pc] > 16) return "more than 16 pieces of one kind";

  while (*p == ' ') p++;
  if (*p != 'w' && *p != 'b') return "side to move must be w or b";
  if (p[1] && p[1] != ' ') return "side to move must be w or b";

  // The side that just moved may not have left its king in check.
  PositionPtr pos(position_new(2, 0));
  pos->state = pos->stateStack;
  pos_set(pos.get(), fen, false);
  Color them = stm(pos.get()) ^ 1;
  if (attackers_to(pos.get(), king_square(pos.get(), them)) & pieces_c(pos.get(), stm(pos.get())))
    return "the side not to move is in check";
  return nullptr;
}
