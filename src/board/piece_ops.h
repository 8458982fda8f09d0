// Placing, lifting and moving one piece: board, bitboards and piece lists together.
#pragma once

#include "board/position.h"

inline void add_piece(Position* pos, Piece pc, Square s) {
  pos->board[s] = uint8_t(pc);
  pos->piecesByType[0] |= SquareBB[s];
  pos->piecesByType[type_of(pc)] |= SquareBB[s];
  pos->piecesByColor[color_of(pc)] |= SquareBB[s];
  pos->squareSlot[s] = pos->pieceSlotEnd[pc];
  pos->pieceSquares[pos->pieceSlotEnd[pc]++] = uint8_t(s);
}

// The last slot of the code fills the hole, so each code's slots stay packed.
inline void remove_piece(Position* pos, Piece pc, Square s) {
  pos->piecesByType[0] ^= SquareBB[s];
  pos->piecesByType[type_of(pc)] ^= SquareBB[s];
  pos->piecesByColor[color_of(pc)] ^= SquareBB[s];
  uint8_t last = pos->pieceSquares[--pos->pieceSlotEnd[pc]];
  pos->squareSlot[last] = pos->squareSlot[s];
  pos->pieceSquares[pos->squareSlot[s]] = last;
  pos->pieceSquares[pos->pieceSlotEnd[pc]] = SQ_NONE;
}

inline void move_piece(Position* pos, Piece pc, Square from, Square to) {
  Bitboard fromTo = SquareBB[from] ^ SquareBB[to];
  pos->piecesByType[0] ^= fromTo;
  pos->piecesByType[type_of(pc)] ^= fromTo;
  pos->piecesByColor[color_of(pc)] ^= fromTo;
  pos->board[from] = NO_PIECE;
  pos->board[to] = uint8_t(pc);
  pos->squareSlot[to] = pos->squareSlot[from];
  pos->pieceSquares[pos->squareSlot[to]] = uint8_t(to);
}
