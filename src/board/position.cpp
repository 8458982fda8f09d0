/*
 * Sets up a position from FEN text and writes one back as text. pos_set clears the board part and
 * the head of the current state, places the pieces, reads the other fields in FEN order, then
 * derives keys, checkers and sums from the finished board. Castling and en passant are tested
 * against the placed pieces, so placement comes first. The zob and psqt tables must be filled
 * beforehand.
 */
#include "board/position.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/piece_ops.h"
#include "board/psqt.h"
#include "board/zobrist.h"

// A blocker is the single piece, of either colour, between s and a slider. That slider is also a
// pinner when the blocker has the colour of the piece on s; an empty s counts as White's.
Bitboard slider_blockers(const Position* pos, Bitboard sliders, Square s, Bitboard* pinners) {
  Bitboard blockers = 0;
  *pinners = 0;
  Bitboard snipers = ((pieces_pp(pos, ROOK, QUEEN) & PseudoAttacks[ROOK][s]) |
                      (pieces_pp(pos, BISHOP, QUEEN) & PseudoAttacks[BISHOP][s])) &
                     sliders;
  // Snipers are left out of the occupancy, so one standing in front of another does not count as a
  // blocker.
  Bitboard occupancy = pieces(pos) ^ snipers;
  Color owner = pos->board[s] ? color_of(pos->board[s]) : WHITE;
  while (snipers) {
    Square sniper = pop_lsb(&snipers);
    Bitboard b = BetweenBB[s][sniper] & occupancy;
    if (!more_than_one(b)) {
      blockers |= b;
      if (b & pieces_c(pos, owner)) *pinners |= SquareBB[sniper];
    }
  }
  return blockers;
}

// Needs both kings on the board and the side to move already set.
void pos_set_check_info(Position* pos) {
  PlyState* st = pos->state;
  st->kingBlockers[WHITE] =
      slider_blockers(pos, pieces_c(pos, BLACK), king_square(pos, WHITE), &st->kingPinners[WHITE]);
  st->kingBlockers[BLACK] =
      slider_blockers(pos, pieces_c(pos, WHITE), king_square(pos, BLACK), &st->kingPinners[BLACK]);

  Square ksq = king_square(pos, stm(pos) ^ 1);
  st->enemyKingSquare = ksq;
  // Attacks are read backwards from the king: a pawn of its own colour on ksq would attack just
  // the squares from which our pawn checks it.
  st->checkingSquares[PAWN] = PawnAttacks[stm(pos) ^ 1][ksq];
  st->checkingSquares[KNIGHT] = PseudoAttacks[KNIGHT][ksq];
  st->checkingSquares[BISHOP] = attacks_bb_bishop(ksq, pieces(pos));
  st->checkingSquares[ROOK] = attacks_bb_rook(ksq, pieces(pos));
  st->checkingSquares[QUEEN] = st->checkingSquares[BISHOP] | st->checkingSquares[ROOK];
  st->checkingSquares[KING] = 0;
}

// Rights are skipped when the king is not on its back rank or no rook of the colour is where the
// letter points: such a right could only produce moves that do not exist.
static void add_castling_right(Position* pos, Color c, char token) {
  Square ksq = pos->pieceSlotEnd[make_piece(c, KING)] > 16 * make_piece(c, KING) ? king_square(pos, c) : SQ_NONE;
  if (ksq == SQ_NONE || relative_rank_of(c, ksq) != RANK_1) return;
  Piece rook = make_piece(c, ROOK);
  int backRank = c == WHITE ? RANK_1 : RANK_8;
  Square rsq = SQ_NONE;
  if (token == 'K') {
    for (int f = FILE_H; f > file_of(ksq); f--)
      if (pos->board[make_square(f, backRank)] == rook) {
        rsq = make_square(f, backRank);
        break;
      }
  } else if (token == 'Q') {
    for (int f = FILE_A; f < file_of(ksq); f++)
      if (pos->board[make_square(f, backRank)] == rook) {
        rsq = make_square(f, backRank);
        break;
      }
  } else if (token >= 'A' && token <= 'H') {
    Square s = make_square(token - 'A', backRank);
    if (pos->board[s] == rook) rsq = s;
  }
  if (rsq == SQ_NONE) return;

  // The queen side bit is the king side bit shifted by one: a black rook on a8 with the king on e8
  // gives 4 << 1 = 8, BLACK_OOO.
  int right = (c == WHITE ? WHITE_OO : BLACK_OO) << (rsq > ksq ? 0 : 1);
  pos->state->castlingRights |= uint8_t(right);
  pos->castlingMask[ksq] |= uint8_t(right);
  pos->castlingMask[rsq] |= uint8_t(right);
  pos->castlingRook[right] = uint8_t(rsq);

  Square kto = make_square(rsq > ksq ? FILE_G : FILE_C, backRank);
  Square rto = make_square(rsq > ksq ? FILE_F : FILE_D, backRank);
  // Both paths, ends included, less the king's and rook's own squares. With e1 and h1 the spans
  // are f1-h1 and e1-g1, so f1 and g1 must be empty.
  Bitboard clear = 0;
  for (Square s = rsq < rto ? rsq : rto; s <= (rsq < rto ? rto : rsq); s++) clear |= SquareBB[s];
  for (Square s = ksq < kto ? ksq : kto; s <= (ksq < kto ? kto : ksq); s++) clear |= SquareBB[s];
  pos->castlingClearSquares[right] = clear & ~(SquareBB[ksq] | SquareBB[rsq]);
}

void pos_set(Position* pos, const char* fen, bool isChess960) {
  PlyState* st = pos->state;
  // Search fields, tables and thread members of Position survive; state lies inside the cleared
  // block, so it is saved and put back.
  std::memset(static_cast<PositionBoard*>(pos), 0, sizeof(PositionBoard));
  pos->state = st;
  std::memset(st, 0, PLY_STATE_HEAD);
  // A new position has no accumulator yet, and no move leads to it from the state below.
  st->accumulatorComputed = false;
  st->changedPieces.count = -1;
  std::memset(pos->pieceSquares, SQ_NONE, sizeof(pos->pieceSquares));
  for (int p = 0; p < 16; p++) pos->pieceSlotEnd[p] = uint8_t(16 * p);

  // Piece placement from a8; pieces that would fall off the board or overflow a piece list are dropped.
  const char* p = fen;
  while (*p == ' ') p++;
  // After eight files sq has run into the rank above, so '/' takes off two ranks: 56 + 8 - 16 =
  // 48, a7.
  int sq = SQ_A8;
  for (; *p && *p != ' '; p++) {
    if (*p >= '0' && *p <= '9')
      sq += *p - '0';
    else if (*p == '/')
      sq -= 16;
    else if (const char* found = std::strchr(PieceToChar, *p); found && *p != ' ') {
      Piece pc = Piece(found - PieceToChar);
      if (sq >= 0 && sq < 64 && !pos->board[sq] && pos->pieceSlotEnd[pc] < 16 * pc + 16) add_piece(pos, pc, sq);
      sq++;
    }
  }

  // Side to move.
  if (*p) p++;
  pos->sideToMove = (*p == 'w') ? WHITE : BLACK;
  if (*p) p++;

  // Castling rights.
  if (*p) p++;
  for (; *p && !std::isspace(static_cast<unsigned char>(*p)); p++) {
    Color c = std::islower(static_cast<unsigned char>(*p)) ? BLACK : WHITE;
    add_castling_right(pos, c, char(std::toupper(static_cast<unsigned char>(*p))));
  }

  // En passant: kept only when a pawn of the side to move can capture there and an enemy pawn
  // can just have passed over the square; otherwise the capture would take a piece that is not there.
  if (*p) p++;
  if (p[0] >= 'a' && p[0] <= 'h' && p[1] == (pos->sideToMove == WHITE ? '6' : '3')) {
    Color us = pos->sideToMove;
    Square ep = make_square(p[0] - 'a', p[1] - '1');
    bool pushed = pos->board[ep - pawn_push(us)] == make_piece(us ^ 1, PAWN) && !pos->board[ep] &&
                  !pos->board[ep + pawn_push(us)];
    if (pushed && (PawnAttacks[us ^ 1][ep] & pieces_cp(pos, us, PAWN))) st->epSquare = uint8_t(ep);
  }
  // Two characters are skipped either way: '-' and its space, or both characters of a square such
  // as e3, where strtol then skips the space itself.
  if (*p) p++;
  if (*p) p++;

  // Move counters.
  char* end;
  st->halfmoveClock = uint8_t(std::clamp<long>(std::strtol(p, &end, 10), 0, PLY_COUNTER_MAX));
  long fullmove = std::strtol(end, &end, 10);
  fullmove = uint16_t(fullmove);
  // A fullmove of 0 counts as 1. Move 3 with Black to move gives 6 - 2 + 1 = 5 plies, which
  // pos_fen turns back into 3.
  pos->gamePlies = uint16_t((fullmove * 2 > 2 ? fullmove * 2 : 2) - 2 + (pos->sideToMove == BLACK));

  pos->isChess960 = isChess960;

  // Keys and running sums from scratch.
  st->pawnKey = zob.noPawns;
  Color us = pos->sideToMove;
  // For a missing king king_square returns SQ_NONE, 64, which is no valid index into the board.
  bool kingsPresent = piece_count(pos, W_KING) && piece_count(pos, B_KING);
  st->checkers = kingsPresent ? attackers_to(pos, king_square(pos, us)) & pieces_c(pos, us ^ 1) : 0;
  if (kingsPresent) pos_set_check_info(pos);

  for (Bitboard b = pieces(pos); b;) {
    Square s = pop_lsb(&b);
    Piece pc = pos->board[s];
    st->key ^= zob.psq[pc][s];
    st->psqScore += psqt[pc][s];
  }
  // An epSquare of 0 means none, as a1 can never be an en passant square.
  if (st->epSquare) st->key ^= zob.enpassant[file_of(st->epSquare)];
  if (pos->sideToMove == BLACK) st->key ^= zob.side;
  st->key ^= zob.castling[st->castlingRights];

  for (Bitboard b = pieces_p(pos, PAWN); b;) {
    Square s = pop_lsb(&b);
    st->pawnKey ^= zob.psq[pos->board[s]][s];
  }

  for (Piece pc :
       {W_PAWN, W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING, B_PAWN, B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN, B_KING}) {
    st->materialKey += uint64_t(piece_count(pos, pc)) * matKey[pc];
    st->pieceMaterial += uint32_t(piece_count(pos, pc)) * NonPawnPieceValue[pc];
  }
}

void pos_fen(const Position* pos, char* out) {
  char* s = out;
  for (int r = RANK_8; r >= RANK_1; r--) {
    for (int f = FILE_A; f <= FILE_H; f++) {
      int empty = 0;
      // The run advances f itself. The outer f++ then steps past the piece written; a run reaching
      // the h file leaves f at 8 and no piece to write.
      for (; f <= FILE_H && !pos->board[make_square(f, r)]; f++) empty++;
      if (empty) *s++ = char('0' + empty);
      if (f <= FILE_H) *s++ = PieceToChar[pos->board[make_square(f, r)]];
    }
    if (r > RANK_1) *s++ = '/';
  }
  *s++ = ' ';
  *s++ = pos->sideToMove == WHITE ? 'w' : 'b';
  *s++ = ' ';

  int cr = pos->state->castlingRights;
  if (!cr) *s++ = '-';
  if (pos->isChess960) {
    // The rook's file letter names the exact rook when read back, while K and Q pick the outermost
    // one.
    for (int right : {WHITE_OO, WHITE_OOO, BLACK_OO, BLACK_OOO})
      if (cr & right) *s++ = char((right <= WHITE_OOO ? 'A' : 'a') + file_of(pos->castlingRook[right]));
  } else {
    if (cr & WHITE_OO) *s++ = 'K';
    if (cr & WHITE_OOO) *s++ = 'Q';
    if (cr & BLACK_OO) *s++ = 'k';
    if (cr & BLACK_OOO) *s++ = 'q';
  }
  *s++ = ' ';
  Square ep = pos->state->epSquare;
  if (ep) {
    *s++ = char('a' + file_of(ep));
    *s++ = char('1' + rank_of(ep));
  } else {
    *s++ = '-';
  }
  // This also terminates the string. gamePlies has 16 bits, so the longest tail is " 255 32768",
  // 10 characters plus the zero.
  std::snprintf(s, 24, " %d %d", pos->state->halfmoveClock, (pos->gamePlies - pos->sideToMove) / 2 + 1);
}
