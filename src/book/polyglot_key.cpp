#include "book/polyglot_key.h"

Key polyglot_key(const Position* pos) {
  Key key = 0;

  // Pieces: Polyglot numbers the kinds black pawn 0, white pawn 1, black knight 2, ... white king 11.
  Bitboard occupied = pieces(pos);
  while (occupied) {
    Square s = pop_lsb(&occupied);
    Piece pc = piece_on(pos, s);
    int kind = 2 * (type_of(pc) - 1) + (color_of(pc) == WHITE ? 1 : 0);
    key ^= PG[64 * kind + s];
  }

  // Castling: our right bits (White O-O, White O-O-O, Black O-O, Black O-O-O) are in Polyglot's order.
  int rights = pos->state->castlingRights;
  for (int i = 0; i < 4; i++)
    if (rights & (1 << i)) key ^= PG[768 + i];

  if (ep_square(pos)) key ^= PG[772 + file_of(ep_square(pos))];
  if (stm(pos) == WHITE) key ^= PG[780];
  return key;
}
