// Shared encodings: squares, colours, pieces, moves, values, packed scores.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Key = uint64_t;
using Square = int;     // 0..63, a1 = 0, h8 = 63; SQ_NONE = 64
using Color = int;      // WHITE 0, BLACK 1
using PieceType = int;  // PAWN 1 .. KING 6; 0 = none / all pieces
using Piece = int;      // type + 8 * colour
using Move = uint32_t;  // 16 bits of information
using Value = int32_t;
using Score = int32_t;  // eg * 65536 + mg
using Depth = int32_t;

constexpr int MAX_PLY = 246;
constexpr int MAX_MOVES = 256;

constexpr Color WHITE = 0, BLACK = 1;

constexpr PieceType NO_PIECE_TYPE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6;
constexpr PieceType ALL_PIECES = 0;

constexpr Piece NO_PIECE = 0;
constexpr Piece W_PAWN = 1, W_KNIGHT = 2, W_BISHOP = 3, W_ROOK = 4, W_QUEEN = 5, W_KING = 6;
constexpr Piece B_PAWN = 9, B_KNIGHT = 10, B_BISHOP = 11, B_ROOK = 12, B_QUEEN = 13, B_KING = 14;

constexpr Square SQ_A1 = 0, SQ_B1 = 1, SQ_C1 = 2, SQ_D1 = 3, SQ_E1 = 4, SQ_F1 = 5, SQ_G1 = 6, SQ_H1 = 7;
constexpr Square SQ_A8 = 56, SQ_H8 = 63;
constexpr Square SQ_NONE = 64;

constexpr int FILE_A = 0, FILE_B = 1, FILE_C = 2, FILE_D = 3, FILE_E = 4, FILE_F = 5, FILE_G = 6, FILE_H = 7;
constexpr int RANK_1 = 0, RANK_2 = 1, RANK_3 = 2, RANK_4 = 3, RANK_5 = 4, RANK_6 = 5, RANK_7 = 6, RANK_8 = 7;

// Castling rights: the king side right of colour c is bit 2c, the queen side bit 2c + 1.
constexpr int WHITE_OO = 1, WHITE_OOO = 2, BLACK_OO = 4, BLACK_OOO = 8;
constexpr int ANY_CASTLING = 15;

// Move kinds in bits 14-15.
constexpr Move NORMAL = 0, PROMOTION = 1 << 14, EN_PASSANT = 2 << 14, CASTLING = 3 << 14;
constexpr Move MOVE_NONE = 0;
constexpr Move MOVE_NULL = 65;

constexpr Value VALUE_ZERO = 0, VALUE_DRAW = 0;
constexpr Value VALUE_KNOWN_WIN = 10000;
constexpr Value VALUE_MATE = 32000;
constexpr Value VALUE_INFINITE = 32001;
constexpr Value VALUE_NONE = 32002;
constexpr Value VALUE_MATE_IN_MAX_PLY = VALUE_MATE - MAX_PLY;
constexpr Value VALUE_MATED_IN_MAX_PLY = -VALUE_MATE_IN_MAX_PLY;
constexpr Value VALUE_TB_WIN_IN_MAX_PLY = VALUE_MATE - 2 * MAX_PLY;
constexpr Value VALUE_TB_LOSS_IN_MAX_PLY = -VALUE_TB_WIN_IN_MAX_PLY;

constexpr Value PawnValueMg = 126, PawnValueEg = 208;
constexpr Value KnightValueMg = 781, KnightValueEg = 854;
constexpr Value BishopValueMg = 825, BishopValueEg = 915;
constexpr Value RookValueMg = 1276, RookValueEg = 1380;
constexpr Value QueenValueMg = 2538, QueenValueEg = 2682;

constexpr int MG = 0, EG = 1;

constexpr Depth DEPTH_QS_CHECKS = 0;
constexpr Depth DEPTH_QS_NO_CHECKS = -1;
constexpr Depth DEPTH_QS_RECAPTURES = -5;
constexpr Depth DEPTH_NONE = -6;
constexpr Depth DEPTH_OFFSET = -7;

// Squares, files, ranks.
constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }
constexpr int relative_rank(Color c, int rank) { return rank ^ (c * 7); }
constexpr int relative_rank_of(Color c, Square s) { return relative_rank(c, rank_of(s)); }
constexpr Square relative_square(Color c, Square s) { return s ^ (c * 56); }
constexpr int pawn_push(Color c) { return c == WHITE ? 8 : -8; }

// Pieces.
constexpr PieceType type_of(Piece pc) { return pc & 7; }
constexpr Color color_of(Piece pc) { return pc >> 3; }
constexpr Piece make_piece(Color c, PieceType pt) { return (c << 3) + pt; }

// Moves: origin * 64 + destination, promotion type - 2 in bits 12-13, kind in bits 14-15.
constexpr Square from_sq(Move m) { return (m >> 6) & 0x3F; }
constexpr Square to_sq(Move m) { return m & 0x3F; }
constexpr int from_to(Move m) { return m & 0xFFF; }
constexpr Move type_of_move(Move m) { return m & (3 << 14); }
constexpr PieceType promotion_type(Move m) { return ((m >> 12) & 3) + KNIGHT; }
constexpr Move make_move(Square from, Square to) { return Move(from * 64 + to); }
constexpr Move make_special(Move kind, Square from, Square to) { return kind + Move(from * 64 + to); }
constexpr Move make_promotion(Square from, Square to, PieceType pt) {
  return PROMOTION + Move((pt - KNIGHT) << 12) + Move(from * 64 + to);
}
constexpr bool is_ok_move(Move m) { return from_sq(m) != to_sq(m); }

// Packed scores: eg in the high half, mg in the low half read as signed 16 bits.
constexpr Score make_score(int mg, int eg) { return Score(uint32_t(eg) * 65536u + uint32_t(mg)); }
constexpr Value mg_value(Score s) { return int16_t(uint16_t(uint32_t(s))); }
constexpr Value eg_value(Score s) { return int16_t(uint16_t((uint32_t(s) + 0x8000u) >> 16)); }
constexpr Score SCORE_ZERO = 0;

constexpr Value mate_in(int ply) { return VALUE_MATE - ply; }
constexpr Value mated_in(int ply) { return ply - VALUE_MATE; }

extern const char PieceToChar[17];

// Scores wrap as 32-bit two's complement (the build uses -fwrapv); multiplying scales both halves.
constexpr Score score_mul(Score s, int n) { return Score(uint32_t(s) * uint32_t(n)); }
