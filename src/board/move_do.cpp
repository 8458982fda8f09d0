// Making and unmaking moves with every incrementally kept quantity.
#include <cstring>
#include <initializer_list>

#include "board/piece_ops.h"
#include "board/position.h"
#include "board/psqt.h"
#include "board/relaxed.h"
#include "board/zobrist.h"

// Castling moves hold the rook's square as target, so comparing the two squares on their shared
// rank tells the side: e1 with h1 gives g1, e1 with a1 gives c1.
static inline Square castling_king_to(Square kfrom, Square rfrom) {
  return make_square(rfrom > kfrom ? FILE_G : FILE_C, rank_of(kfrom));
}
static inline Square castling_rook_to(Square kfrom, Square rfrom) {
  return make_square(rfrom > kfrom ? FILE_F : FILE_D, rank_of(kfrom));
}

// Makes a move on the next stack entry and leaves the previous one untouched, which is what lets
// undo_move step back. The key is gathered in a local and stored once near the end. givesCheck
// must be correct, because the checkers are looked up just when it is true.
void do_move(Position* pos, Move m, bool givesCheck) {
  Key key = pos->state->key ^ zob.side;

  // New state: the carried fields, counters advanced.
  PlyState* prev = pos->state;
  PlyState* st = ++pos->state;
  std::memcpy(st, prev, PLY_STATE_MOVE_COPY);
  count_ply(&st->repetitionWindow);
  count_ply(&st->halfmoveClock);
  st->accumulatorComputed = false;
  st->changedPieces.count = 1;

  Color us = pos->sideToMove, them = us ^ 1;
  Square from = from_sq(m), to = to_sq(m);
  Piece pc = pos->board[from];
  // An en-passant target square is empty and a castling target holds the mover's own rook, so
  // board[to] cannot serve for either.
  Piece captured = type_of_move(m) == EN_PASSANT ? make_piece(them, PAWN)
                   : type_of_move(m) == CASTLING ? NO_PIECE
                                                 : pos->board[to];

  // Captured piece leaves the board.
  if (captured) {
    Square capsq = to;
    if (type_of_move(m) == EN_PASSANT) {
      // Flipping bit 3 moves one rank: a capture on e6 (44) removes the pawn on e5 (36). The mover
      // does not land there, so the board entry is cleared by hand.
      capsq = to ^ 8;
      pos->board[capsq] = NO_PIECE;
    }
    if (type_of(captured) == PAWN)
      st->pawnKey ^= zob.psq[captured][capsq];
    else
      st->pieceMaterial -= NonPawnPieceValue[captured];
    st->changedPieces.count = 2;
    st->changedPieces.piece[1] = captured;
    st->changedPieces.from[1] = capsq;
    st->changedPieces.to[1] = SQ_NONE;
    remove_piece(pos, captured, capsq);
    key ^= zob.psq[captured][capsq];
    st->materialKey -= matKey[captured];
    st->psqScore -= psqt[captured][capsq];
    st->repetitionWindow = st->halfmoveClock = 0;
  }
  st->captured = uint8_t(captured);

  Square kto = to;
  if (type_of_move(m) == CASTLING) kto = castling_king_to(from, to);
  key ^= zob.psq[pc][from] ^ zob.psq[pc][kto];

  if (st->epSquare) {
    key ^= zob.enpassant[file_of(st->epSquare)];
    st->epSquare = 0;
  }

  // Castling rights lost by moves from or to the king's and rooks' squares.
  if (st->castlingRights && (pos->castlingMask[kto] | pos->castlingMask[from])) {
    // The old rights leave the key and the reduced ones enter it; if the masks take nothing away,
    // the two steps cancel.
    key ^= zob.castling[st->castlingRights];
    st->castlingRights &= uint8_t(~(pos->castlingMask[kto] | pos->castlingMask[from]));
    key ^= zob.castling[st->castlingRights];
  }

  st->changedPieces.piece[0] = pc;
  st->changedPieces.from[0] = from;
  st->changedPieces.to[0] = kto;

  if (type_of_move(m) == CASTLING) {
    // Both pieces are lifted before either is placed, so Chess960 castling onto either square works.
    Piece rook = make_piece(us, ROOK);
    Square rfrom = to, rto = castling_rook_to(from, rfrom);
    st->changedPieces.count = 2;
    st->changedPieces.piece[1] = rook;
    st->changedPieces.from[1] = rfrom;
    st->changedPieces.to[1] = rto;
    remove_piece(pos, pc, from);
    remove_piece(pos, rook, rfrom);
    pos->board[from] = pos->board[rfrom] = NO_PIECE;
    add_piece(pos, pc, kto);
    add_piece(pos, rook, rto);
    st->psqScore += psqt[rook][rto] - psqt[rook][rfrom];
    key ^= zob.psq[rook][rfrom] ^ zob.psq[rook][rto];
  } else {
    move_piece(pos, pc, from, to);
  }

  if (type_of(pc) == PAWN) {
    // A double push sets the en-passant square only when an enemy pawn could take.
    if ((to ^ from) == 16 && (PawnAttacks[us][to ^ 8] & pieces_cp(pos, them, PAWN))) {
      st->epSquare = uint8_t(to ^ 8);
      key ^= zob.enpassant[file_of(to ^ 8)];
    } else if (type_of_move(m) == PROMOTION) {
      Piece promotion = make_piece(us, promotion_type(m));
      remove_piece(pos, pc, to);
      add_piece(pos, promotion, to);
      int n = st->changedPieces.count;
      // The pawn vanishes and the new piece appears from nowhere, so each has SQ_NONE on one side;
      // with a capture the list reaches three entries.
      st->changedPieces.to[0] = SQ_NONE;
      st->changedPieces.piece[n] = promotion;
      st->changedPieces.from[n] = SQ_NONE;
      st->changedPieces.to[n] = to;
      st->changedPieces.count = n + 1;
      key ^= zob.psq[pc][to] ^ zob.psq[promotion][to];
      // Cancels the pawn-on-target term that the shared pawn line below adds, so in the end just
      // the origin square leaves pawnKey.
      st->pawnKey ^= zob.psq[pc][to];
      st->materialKey += matKey[promotion] - matKey[pc];
      st->psqScore += psqt[promotion][to] - psqt[pc][to];
      st->pieceMaterial += NonPawnPieceValue[promotion];
    }
    st->pawnKey ^= zob.psq[pc][from] ^ zob.psq[pc][to];
    st->repetitionWindow = st->halfmoveClock = 0;
  }

  st->psqScore += psqt[pc][kto] - psqt[pc][from];
  st->key = key;

  st->checkers = 0;
  if (givesCheck) st->checkers = attackers_to(pos, king_square(pos, them)) & pieces_c(pos, us);

  pos->sideToMove = uint8_t(them);
  // A read followed by a store, not one atomic add, so increments from two threads at once could
  // be lost.
  relaxed_store(pos->nodes, pos->nodes + 1);
  pos_set_check_info(pos);
}

// m must be the last move made. Pieces and side to move are put back by hand, while keys, scores,
// rights and clocks return with the state pointer.
void undo_move(Position* pos, Move m) {
  pos->sideToMove ^= 1;
  Color us = pos->sideToMove;
  Square from = from_sq(m), to = to_sq(m);
  PlyState* st = pos->state;

  if (type_of_move(m) == PROMOTION) {
    // Turning the piece back into a pawn first lets the shared move_piece below carry it home.
    remove_piece(pos, pos->board[to], to);
    pos->board[to] = NO_PIECE;
    add_piece(pos, make_piece(us, PAWN), to);
  }

  if (type_of_move(m) == CASTLING) {
    Piece king = make_piece(us, KING), rook = make_piece(us, ROOK);
    Square kto = castling_king_to(from, to), rto = castling_rook_to(from, to);
    remove_piece(pos, king, kto);
    remove_piece(pos, rook, rto);
    pos->board[kto] = pos->board[rto] = NO_PIECE;
    add_piece(pos, king, from);
    add_piece(pos, rook, to);
  } else {
    // The mover must leave the target before a captured piece returns to it.
    move_piece(pos, pos->board[to], to, from);
    if (st->captured) add_piece(pos, st->captured, type_of_move(m) == EN_PASSANT ? to ^ 8 : to);
  }
  pos->state = st - 1;
}

void do_null_move(Position* pos) {
  PlyState* prev = pos->state;
  PlyState* st = ++pos->state;
  std::memcpy(st, prev, PLY_STATE_HEAD);
  // No piece moves, so an accumulator already computed stays valid and is copied instead of being
  // worked out again.
  if (prev->accumulatorComputed) {
    std::memcpy(st->accumulator, prev->accumulator, sizeof(st->accumulator));
    st->accumulatorComputed = true;
  } else {
    st->accumulatorComputed = false;
  }
  st->changedPieces.count = 0;  // no piece changes
  if (st->epSquare) {
    st->key ^= zob.enpassant[file_of(st->epSquare)];
    st->epSquare = 0;
  }
  st->key ^= zob.side;
  count_ply(&st->halfmoveClock);
  // is_draw and has_game_cycle look back no farther than this window, so neither compares
  // positions across the null move.
  st->repetitionWindow = 0;
  pos->sideToMove ^= 1;
  pos_set_check_info(pos);
}

bool gives_check_special(const Position* pos, const PlyState* st, Move m) {
  Color us = pos->sideToMove;
  Square from = from_sq(m), to = to_sq(m), ksq = st->enemyKingSquare;

  // Discovered check.
  if ((st->kingBlockers[us ^ 1] & SquareBB[from]) && !(LineBB[from][to] & SquareBB[ksq])) return true;

  switch (type_of_move(m)) {
    case NORMAL: return st->checkingSquares[type_of(pos->board[from])] & SquareBB[to];
    // The pawn's origin is emptied so the new piece can see through it: e7-e8 as a queen checks a
    // king on e5.
    case PROMOTION: return attacks_bb(promotion_type(m), to, pieces(pos) ^ SquareBB[from]) & SquareBB[ksq];
    case EN_PASSANT: {
      if (st->checkingSquares[PAWN] & SquareBB[to]) return true;
      Square capsq = make_square(file_of(to), rank_of(from));
      Bitboard b = (pieces(pos) ^ SquareBB[from] ^ SquareBB[capsq]) | SquareBB[to];
      return (attacks_bb_rook(ksq, b) & pieces_cpp(pos, us, QUEEN, ROOK)) |
             (attacks_bb_bishop(ksq, b) & pieces_cpp(pos, us, QUEEN, BISHOP));
    }
    default: {  // castling
      // The occupancy is the one after castling: in Chess960 the rook's origin may lie on the
      // checking line and the king's destination may block it.
      Square kto = castling_king_to(from, to), rto = castling_rook_to(from, to);
      Bitboard occupied = (pieces(pos) ^ SquareBB[from] ^ SquareBB[to]) | SquareBB[kto] | SquareBB[rto];
      return (PseudoAttacks[ROOK][rto] & SquareBB[ksq]) && (attacks_bb_rook(rto, occupied) & SquareBB[ksq]);
    }
  }
}

// Predicts the key without making the move, from the side, the captured piece and the moving
// piece. En-passant, castling-right and promotion terms are left out, so the result matches
// do_move just for moves that change none of them.
Key key_after(const Position* pos, Move m) {
  Square from = from_sq(m), to = to_sq(m);
  Piece pc = pos->board[from], captured = pos->board[to];
  Key k = pos->state->key ^ zob.side;
  if (captured) k ^= zob.psq[captured][to];
  return k ^ zob.psq[pc][to] ^ zob.psq[pc][from];
}
