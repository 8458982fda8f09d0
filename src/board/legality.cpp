// Legality of generated moves, pseudo-legality of stored moves, static exchange, draws.
#include <initializer_list>

#include "board/bitboard.h"
#include "board/position.h"
#include "board/psqt.h"
#include "board/zobrist.h"

bool is_legal(const Position* pos, Move m) {
  Color us = stm(pos);
  Square from = from_sq(m), to = to_sq(m), ksq = king_square(pos, us);

  // En passant removes two pieces from a line at once: test the board after the capture.
  if (type_of_move(m) == EN_PASSANT) {
    Square capsq = to ^ 8;
    Bitboard occupied = (pieces(pos) ^ SquareBB[from] ^ SquareBB[capsq]) | SquareBB[to];
    return !(attacks_bb_rook(ksq, occupied) & pieces_cpp(pos, us ^ 1, QUEEN, ROOK)) &&
           !(attacks_bb_bishop(ksq, occupied) & pieces_cpp(pos, us ^ 1, QUEEN, BISHOP));
  }

  // Castling: no square the king crosses or lands on may be attacked.
  if (type_of_move(m) == CASTLING) {
    Square kto = make_square(to > from ? FILE_G : FILE_C, rank_of(from));
    int step = kto > from ? -1 : 1;
    for (Square s = kto; s != from; s += step)
      if (attackers_to(pos, s) & pieces_c(pos, us ^ 1)) return false;
    // In Chess960 the castling rook may have shielded the king's destination along the back rank.
    return !pos->isChess960 ||
           !(attacks_bb_rook(kto, pieces(pos) ^ SquareBB[to]) & pieces_cpp(pos, us ^ 1, ROOK, QUEEN));
  }

  if (type_of(pos->board[from]) == KING) return !(attackers_to(pos, to) & pieces_c(pos, us ^ 1));

  return !(pos->state->kingBlockers[us] & SquareBB[from]) || (LineBB[from][to] & SquareBB[ksq]);
}

bool is_pseudo_legal(const Position* pos, Move m) {
  Color us = stm(pos);
  Square from = from_sq(m), to = to_sq(m);
  Piece pc = pos->board[from];

  if (!pc || color_of(pc) != us) return false;

  if (type_of_move(m) == CASTLING) {
    if (checkers(pos)) return false;
    // As the generator writes it: the king takes the rook of a right still held, nothing between.
    const int rights = pos->state->castlingRights & (us == WHITE ? WHITE_OO | WHITE_OOO : BLACK_OO | BLACK_OOO);
    for (int right : {us == WHITE ? WHITE_OO : BLACK_OO, us == WHITE ? WHITE_OOO : BLACK_OOO})
      if ((rights & right) && m == make_special(CASTLING, king_square(pos, us), pos->castlingRook[right]) &&
          !(pos->castlingClearSquares[right] & pieces(pos)))
        return is_legal(pos, m);
    return false;
  }

  if (pieces_c(pos, us) & SquareBB[to]) return false;

  if (type_of(pc) == PAWN) {
    bool capture = (PawnAttacks[us][from] & pieces_c(pos, us ^ 1) & SquareBB[to]) != 0;
    bool push = to == from + pawn_push(us) && !pos->board[to];
    switch (type_of_move(m)) {
      case NORMAL: {
        if (rank_of(to) == RANK_1 || rank_of(to) == RANK_8) return false;
        bool doublePush = relative_rank_of(us, from) == RANK_2 && to == from + 2 * pawn_push(us) && !pos->board[to] &&
                          !pos->board[from + pawn_push(us)];
        if (!capture && !push && !doublePush) return false;
        break;
      }
      case PROMOTION:
        // Only onto the last rank: elsewhere do_move would turn a pawn into a piece mid-board.
        if (relative_rank_of(us, to) != RANK_8 || (!capture && !push)) return false;
        break;
      default: {  // en passant
        // epSquare 0 means none: a black pawn on b2 "taking" on a1 would remove a piece from a2.
        if (!pos->state->epSquare || to != pos->state->epSquare || !(PawnAttacks[us][from] & SquareBB[to]))
          return false;
        // In check it must take the checking pawn or block the checking line.
        if (checkers(pos)) {
          if (more_than_one(checkers(pos))) return false;
          Square checker = lsb(checkers(pos));
          return checker == (to ^ 8) || (BetweenBB[checker][king_square(pos, us)] & SquareBB[to]);
        }
        return true;
      }
    }
  } else {
    if (type_of_move(m) != NORMAL) return false;
    if (!(attacks_bb(type_of(pc), from, pieces(pos)) & SquareBB[to])) return false;
    if (type_of(pc) == KING) {
      if (!checkers(pos)) return true;
      Bitboard occupied = pieces(pos) ^ SquareBB[from];
      return !(attackers_to_occ(pos, to, occupied) & pieces_c(pos, us ^ 1));
    }
  }

  // In check, a non-king move must capture the single checker or block its line.
  if (checkers(pos)) {
    if (more_than_one(checkers(pos))) return false;
    Square checker = lsb(checkers(pos));
    return ((BetweenBB[checker][king_square(pos, us)] | SquareBB[checker]) & SquareBB[to]) != 0;
  }
  return true;
}

bool see_test(const Position* pos, Move m, Value threshold) {
  if (type_of_move(m) != NORMAL) return threshold <= 0;

  Square from = from_sq(m), to = to_sq(m);
  int swap = PieceValue[MG][pos->board[to]] - threshold;
  if (swap < 0) return false;
  swap = PieceValue[MG][pos->board[from]] - swap;
  if (swap <= 0) return true;

  Bitboard occupied = pieces(pos) ^ SquareBB[from] ^ SquareBB[to];
  Color side = color_of(pos->board[from]);
  Bitboard attackers = attackers_to_occ(pos, to, occupied) & occupied;
  int res = 1;

  while (true) {
    side ^= 1;
    attackers &= occupied;
    Bitboard sideAttackers = attackers & pieces_c(pos, side);
    if (!sideAttackers) break;

    // Pinned pieces cannot take part while their pinner is still on the board.
    if ((sideAttackers & pos->state->kingBlockers[side]) && (pos->state->kingPinners[side] & occupied)) {
      sideAttackers &= ~pos->state->kingBlockers[side];
      if (!sideAttackers) break;
    }
    res ^= 1;

    Bitboard bb;
    if ((bb = sideAttackers & pieces_p(pos, PAWN))) {
      if ((swap = PawnValueMg - swap) < res) break;
      occupied ^= bb & -bb;
      attackers |= attacks_bb_bishop(to, occupied) & pieces_pp(pos, BISHOP, QUEEN);
    } else if ((bb = sideAttackers & pieces_p(pos, KNIGHT))) {
      if ((swap = KnightValueMg - swap) < res) break;
      occupied ^= bb & -bb;
    } else if ((bb = sideAttackers & pieces_p(pos, BISHOP))) {
      if ((swap = BishopValueMg - swap) < res) break;
      occupied ^= bb & -bb;
      attackers |= attacks_bb_bishop(to, occupied) & pieces_pp(pos, BISHOP, QUEEN);
    } else if ((bb = sideAttackers & pieces_p(pos, ROOK))) {
      if ((swap = RookValueMg - swap) < res) break;
      occupied ^= bb & -bb;
      attackers |= attacks_bb_rook(to, occupied) & pieces_pp(pos, ROOK, QUEEN);
    } else if ((bb = sideAttackers & pieces_p(pos, QUEEN))) {
      if ((swap = QueenValueMg - swap) < res) break;
      occupied ^= bb & -bb;
      attackers |= (attacks_bb_bishop(to, occupied) & pieces_pp(pos, BISHOP, QUEEN)) |
                   (attacks_bb_rook(to, occupied) & pieces_pp(pos, ROOK, QUEEN));
    } else {
      // The king may only take last: if the other side still attacks, the capture is illegal.
      return (attackers & ~pieces_c(pos, side)) ? res ^ 1 : res;
    }
  }
  return res;
}

// The king may step off every attacked square (the square behind it on a checking line counts as
// attacked); against a single checker another piece may also capture it or step between.
bool has_evasion(const Position* pos) {
  const Color us = stm(pos), them = us ^ 1;
  const Square ksq = king_square(pos, us);
  const Bitboard checkersBb = checkers(pos);
  const Bitboard withoutKing = pieces(pos) ^ SquareBB[ksq];

  Bitboard steps = PseudoAttacks[KING][ksq] & ~pieces_c(pos, us);
  while (steps)
    if (!(attackers_to_occ(pos, pop_lsb(&steps), withoutKing) & pieces_c(pos, them))) return true;
  if (more_than_one(checkersBb)) return false;

  const Square checker = lsb(checkersBb);
  const Bitboard target = BetweenBB[ksq][checker] | checkersBb;
  const Bitboard empty = ~pieces(pos);
  const int up = pawn_push(us);

  Bitboard ours = pieces_c(pos, us) ^ SquareBB[ksq];
  while (ours) {
    const Square from = pop_lsb(&ours);
    const PieceType pt = type_of(pos->board[from]);
    Bitboard to;
    if (pt == PAWN) {
      to = PawnAttacks[us][from] & checkersBb;
      const Square one = from + up;
      if (SquareBB[one] & empty) {
        to |= SquareBB[one] & target;
        if (relative_rank_of(us, from) == RANK_2 && (SquareBB[one + up] & empty)) to |= SquareBB[one + up] & target;
      }
      // En passant (0 when there is none) removes the checking pawn or lands between.
      const Square ep = ep_square(pos);
      if (ep && (PawnAttacks[us][from] & SquareBB[ep]) &&
          (checker == (ep ^ 8) || (BetweenBB[ksq][checker] & SquareBB[ep])) &&
          is_legal(pos, make_special(EN_PASSANT, from, ep)))
        return true;
    } else
      to = attacks_bb(pt, from, pieces(pos)) & target;
    // The promotion piece does not matter for legality: a plain move stands for all four.
    while (to)
      if (is_legal(pos, make_move(from, pop_lsb(&to)))) return true;
  }
  return false;
}

bool is_draw(Position* pos) {
  PlyState* st = pos->state;

  // Fifty-move rule, unless the side to move is mated.
  if (st->halfmoveClock >= 100) {
    return !st->checkers || has_evasion(pos);
  }

  if (st->repetitionWindow < 4) return false;
  for (int i = 4; i <= st->repetitionWindow; i += 2)
    if ((st - i)->key == st->key) return true;
  return false;
}

bool has_game_cycle(const Position* pos, int ply) {
  const PlyState* st = pos->state;
  int end = st->repetitionWindow;
  if (end < 3) return false;

  Key original = st->key;
  for (int i = 3; i <= end; i += 2) {
    Key diff = original ^ (st - i)->key;
    int j = cuckoo_h1(diff);
    if (cuckoo[j] != diff) {
      j = cuckoo_h2(diff);
      if (cuckoo[j] != diff) continue;
    }
    Move move = cuckooMove[j];
    Square s1 = from_sq(move), s2 = to_sq(move);
    if (BetweenBB[s1][s2] & pieces(pos)) continue;
    if (ply > i) return true;
    // A cycle through the game history counts only if the side to move makes the move.
    Square s = pos->board[s1] ? s1 : s2;
    if (pos->board[s] && color_of(pos->board[s]) == stm(pos)) return true;
  }
  return false;
}
