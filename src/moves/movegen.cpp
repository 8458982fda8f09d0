// Pawns are generated in bulk by shifting the pawn set; pieces by one attack lookup each.
// The write order is part of the behaviour: it breaks ties in move ordering and orders perft output.
#include "moves/movegen.h"

#include <initializer_list>

namespace {

enum GenType { CAPTURES, QUIETS, QUIET_CHECKS, EVASIONS, NON_EVASIONS };

// Which promotions a generator writes for one destination.
enum PromotionSet { ALL_PROMOTIONS, TACTICAL_PROMOTIONS, UNDER_PROMOTIONS };

// Leaves the value field as the buffer had it, so entries must be scored before anything compares
// them.
inline ScoredMove* add(ScoredMove* list, Move m) {
  list->move = m;
  return list + 1;
}

// A knight promotion that attacks the enemy king goes with the queen, any other with rook and
// bishop, so the tactical and under sets never overlap and together equal ALL_PROMOTIONS. With the
// enemy king on g7, promoting on e8 makes queen and knight tactical.
inline ScoredMove* make_promotions(ScoredMove* list, PromotionSet set, Square from, Square to, Square enemyKing) {
  bool knightChecks = PseudoAttacks[KNIGHT][to] & SquareBB[enemyKing];
  if (set != UNDER_PROMOTIONS) {
    list = add(list, make_promotion(from, to, QUEEN));
    if (knightChecks) list = add(list, make_promotion(from, to, KNIGHT));
  }
  if (set != TACTICAL_PROMOTIONS) {
    list = add(list, make_promotion(from, to, ROOK));
    list = add(list, make_promotion(from, to, BISHOP));
    if (!knightChecks) list = add(list, make_promotion(from, to, KNIGHT));
  }
  return list;
}

// Pawn steps seen from the side to move: D1 toward the h-file for White, D2 the other diagonal.
struct PawnDirs {
  // Destination minus origin; each must match the shift that made the target set.
  int up, d1, d2;
};
inline PawnDirs pawn_dirs(Color us) { return us == WHITE ? PawnDirs{8, 9, 7} : PawnDirs{-8, -9, -7}; }
inline Bitboard shift_d1(Color us, Bitboard b) { return us == WHITE ? shift_up_right(b) : shift_down_left(b); }
inline Bitboard shift_d2(Color us, Bitboard b) { return us == WHITE ? shift_up_left(b) : shift_down_right(b); }

// All of b must come from one shift by delta, since the origin is computed back from it: White's
// double push passes 16, so target 28 gives origin 12.
ScoredMove* write_targets(ScoredMove* list, Bitboard b, int delta) {
  while (b) {
    Square to = pop_lsb(&b);
    list = add(list, make_move(to - delta, to));
  }
  return list;
}

ScoredMove* write_promotions(ScoredMove* list, Bitboard b, int delta, PromotionSet set, Square enemyKing) {
  while (b) {
    Square to = pop_lsb(&b);
    list = make_promotions(list, set, to - delta, to, enemyKing);
  }
  return list;
}

// Pushes and double pushes of pawns below the promotion rank, restricted to target squares.
ScoredMove* pawn_pushes(const Position* pos, ScoredMove* list, Color us, Bitboard pawns, Bitboard target) {
  PawnDirs d = pawn_dirs(us);
  Bitboard empty = ~pieces(pos);
  Bitboard rank3 = RankBB[relative_rank(us, RANK_3)];
  Bitboard b1 = pawn_push_bb(us, pawns) & empty;
  Bitboard b2 = pawn_push_bb(us, b1 & rank3) & empty;
  // The target mask comes after both steps. Masking b1 earlier would lose double pushes that block
  // a check: with the king on a4 and a rook on h4, e2-e4 blocks although e3 is no target.
  list = write_targets(list, b1 & target, d.up);
  return write_targets(list, b2 & target, 2 * d.up);
}

ScoredMove* pawn_promotions(const Position* pos, ScoredMove* list, Color us, Bitboard pawnsOn7, Bitboard enemies,
                            Bitboard empty, PromotionSet set) {
  PawnDirs d = pawn_dirs(us);
  Square ek = pos->state->enemyKingSquare;
  list = write_promotions(list, shift_d1(us, pawnsOn7) & enemies, d.d1, set, ek);
  list = write_promotions(list, shift_d2(us, pawnsOn7) & enemies, d.d2, set, ek);
  return write_promotions(list, pawn_push_bb(us, pawnsOn7) & empty, d.up, set, ek);
}

ScoredMove* pawn_captures(ScoredMove* list, Color us, Bitboard pawns, Bitboard enemies) {
  PawnDirs d = pawn_dirs(us);
  list = write_targets(list, shift_d1(us, pawns) & enemies, d.d1);
  return write_targets(list, shift_d2(us, pawns) & enemies, d.d2);
}

ScoredMove* en_passants(const Position* pos, ScoredMove* list, Color us, Bitboard pawns) {
  Square ep = pos->state->epSquare;
  if (!ep) return list;
  // Looks backwards: the squares an enemy pawn on ep would attack are those from which our pawns
  // can capture onto it.
  Bitboard b = pawns & PawnAttacks[us ^ 1][ep];
  while (b) list = add(list, make_special(EN_PASSANT, pop_lsb(&b), ep));
  return list;
}

// Each piece code owns the slots from 16 * pc up to pieceSlotEnd, and moves follow that order.
// Attack sets can include our own blockers, so target must exclude them.
ScoredMove* piece_moves(const Position* pos, ScoredMove* list, PieceType pt, Bitboard target) {
  Piece pc = make_piece(stm(pos), pt);
  for (int slot = 16 * pc; slot < pos->pieceSlotEnd[pc]; slot++) {
    Square from = pos->pieceSquares[slot];
    Bitboard b = attacks_bb(pt, from, pieces(pos)) & target;
    while (b) list = add(list, make_move(from, pop_lsb(&b)));
  }
  return list;
}

// Checks only rights and the squares that must be empty, and stores the move as king to rook
// square. Attacks on the king's path are not looked at here; generate_legal passes these moves to
// is_legal because they start on the king's square.
ScoredMove* castlings(const Position* pos, ScoredMove* list, Color us) {
  int rights = pos->state->castlingRights & (us == WHITE ? WHITE_OO | WHITE_OOO : BLACK_OO | BLACK_OOO);
  if (!rights) return list;
  Square ksq = king_square(pos, us);
  for (int right : {us == WHITE ? WHITE_OO : BLACK_OO, us == WHITE ? WHITE_OOO : BLACK_OOO})
    if ((rights & right) && !(pos->castlingClearSquares[right] & pieces(pos)))
      list = add(list, make_special(CASTLING, ksq, pos->castlingRook[right]));
  return list;
}

// Writes moves without testing king safety. CAPTURES and QUIETS split the NON_EVASIONS moves
// without overlap. Pawns on the seventh rank are kept apart so that they reach the last rank only
// as promotions.
template <GenType Type>
ScoredMove* generate_all(const Position* pos, ScoredMove* list) {
  Color us = stm(pos), them = us ^ 1;
  Bitboard ourPawns = pieces_cp(pos, us, PAWN);
  Bitboard rank7 = RankBB[relative_rank(us, RANK_7)];
  Bitboard pawnsOn7 = ourPawns & rank7, pawnsNotOn7 = ourPawns & ~rank7;
  Bitboard enemies = pieces_c(pos, them), empty = ~pieces(pos);

  if constexpr (Type == CAPTURES) {
    // Includes queen promotions by a plain push; the capturing promotions left out here come with
    // QUIETS.
    list = pawn_promotions(pos, list, us, pawnsOn7, enemies, empty, TACTICAL_PROMOTIONS);
    list = pawn_captures(list, us, pawnsNotOn7, enemies);
    list = en_passants(pos, list, us, pawnsNotOn7);
    for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN, KING}) list = piece_moves(pos, list, pt, enemies);
  } else if constexpr (Type == QUIETS) {
    list = pawn_pushes(pos, list, us, pawnsNotOn7, empty);
    list = pawn_promotions(pos, list, us, pawnsOn7, enemies, empty, UNDER_PROMOTIONS);
    for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN, KING}) list = piece_moves(pos, list, pt, empty);
    list = castlings(pos, list, us);
  } else if constexpr (Type == NON_EVASIONS) {
    Bitboard target = ~pieces_c(pos, us);
    list = pawn_pushes(pos, list, us, pawnsNotOn7, empty);
    list = pawn_promotions(pos, list, us, pawnsOn7, enemies, empty, ALL_PROMOTIONS);
    list = pawn_captures(list, us, pawnsNotOn7, enemies);
    list = en_passants(pos, list, us, pawnsNotOn7);
    for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN, KING}) list = piece_moves(pos, list, pt, target);
    list = castlings(pos, list, us);
  }
  return list;
}

}  // namespace

ScoredMove* generate_captures(const Position* pos, ScoredMove* list) { return generate_all<CAPTURES>(pos, list); }
ScoredMove* generate_quiets(const Position* pos, ScoredMove* list) { return generate_all<QUIETS>(pos, list); }
ScoredMove* generate_non_evasions(const Position* pos, ScoredMove* list) {
  return generate_all<NON_EVASIONS>(pos, list);
}

// Needs at least one checker, because lsb reads that set below. King moves come first, then, for a
// single checker, blocks and captures by the other pieces. Pins and other attacks on the king's
// new square are not tested.
ScoredMove* generate_evasions(const Position* pos, ScoredMove* list) {
  Color us = stm(pos), them = us ^ 1;
  Square ksq = king_square(pos, us);
  Bitboard checkers = pos->state->checkers;

  // The king cannot step back along a slider's checking line.
  Bitboard forbidden = 0;
  for (Bitboard b = checkers & ~pieces_pp(pos, PAWN, KNIGHT); b;) {
    Square c = pop_lsb(&b);
    // The XOR takes the checker's own square back out, so the king may still capture it. With king
    // e4 and rook e8, e3 and e5 are dropped; e3 would otherwise look free because the king itself
    // shields it.
    forbidden |= LineBB[ksq][c] ^ SquareBB[c];
  }
  Bitboard kingTargets = PseudoAttacks[KING][ksq] & ~forbidden & ~pieces_c(pos, us);
  while (kingTargets) list = add(list, make_move(ksq, pop_lsb(&kingTargets)));

  if (more_than_one(checkers)) return list;

  // Block the line or capture the single checker.
  Square checker = lsb(checkers);
  Bitboard target = BetweenBB[ksq][checker] | SquareBB[checker];
  Bitboard ourPawns = pieces_cp(pos, us, PAWN);
  Bitboard rank7 = RankBB[relative_rank(us, RANK_7)];
  Bitboard pawnsOn7 = ourPawns & rank7, pawnsNotOn7 = ourPawns & ~rank7;
  // Among enemies only the checker is left, and empty keeps only the blocking squares.
  Bitboard enemies = pieces_c(pos, them) & target, empty = ~pieces(pos) & target;

  list = pawn_pushes(pos, list, us, pawnsNotOn7, target);
  if (pawnsOn7 && (target & RankBB[relative_rank(us, RANK_8)]))
    list = pawn_promotions(pos, list, us, pawnsOn7, enemies, empty, ALL_PROMOTIONS);
  list = pawn_captures(list, us, pawnsNotOn7, enemies);
  // En passant answers a check by taking the checking pawn, or by landing on the checking line.
  if (pos->state->epSquare && (target & (SquareBB[pos->state->epSquare ^ 8] | SquareBB[pos->state->epSquare])))
    list = en_passants(pos, list, us, pawnsNotOn7);
  for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN}) list = piece_moves(pos, list, pt, target);
  return list;
}

// Three groups that cannot repeat a move: non-pawn discoverers, pawn pushes, then direct checks
// that skip the discoverers. Promotions and castling are not written.
ScoredMove* generate_quiet_checks(const Position* pos, ScoredMove* list) {
  Color us = stm(pos), them = us ^ 1;
  const PlyState* st = pos->state;
  Square ek = st->enemyKingSquare;
  Bitboard empty = ~pieces(pos);
  Bitboard blockers = st->kingBlockers[them] & pieces_c(pos, us);

  // Discovered checks by pieces that stand between our slider and their king.
  for (Bitboard dc = blockers & ~pieces_p(pos, PAWN); dc;) {
    Square from = pop_lsb(&dc);
    PieceType pt = type_of(pos->board[from]);
    Bitboard b = attacks_bb(pt, from, pieces(pos)) & empty;
    // Other pieces leave the line with any move, but a king can step along it and keep it shut.
    // Removing every queen line from the enemy king prevents that.
    if (pt == KING) b &= ~PseudoAttacks[QUEEN][ek];
    while (b) list = add(list, make_move(from, pop_lsb(&b)));
  }

  // Pawn checks: direct onto the king's attack squares, or discovered by pawns off the king's file.
  Bitboard rank7 = RankBB[relative_rank(us, RANK_7)];
  Bitboard pawns = pieces_cp(pos, us, PAWN) & ~rank7;
  Bitboard dcPawns = pawns & blockers & ~FileBB[file_of(ek)];
  PawnDirs d = pawn_dirs(us);
  Bitboard rank3 = RankBB[relative_rank(us, RANK_3)];
  Bitboard b1 = pawn_push_bb(us, pawns) & empty;
  Bitboard b2 = pawn_push_bb(us, b1 & rank3) & empty;
  Bitboard direct = PawnAttacks[them][ek];
  Bitboard dc1 = pawn_push_bb(us, dcPawns), dc2 = pawn_push_bb(us, dc1 & rank3);
  // Uniting both masks writes a pawn that checks directly and by discovery just once. b1 and b2
  // guarantee empty squares, which dc1 and dc2 do not.
  list = write_targets(list, b1 & (direct | dc1), d.up);
  list = write_targets(list, b2 & (direct | dc2), 2 * d.up);

  // Direct checks by pieces that are not discovering.
  for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN}) {
    Bitboard checkSquares = st->checkingSquares[pt] & empty;
    Piece pc = make_piece(us, pt);
    for (int slot = 16 * pc; slot < pos->pieceSlotEnd[pc]; slot++) {
      Square from = pos->pieceSquares[slot];
      // The quiet moves of these pieces were written above and would be duplicated here.
      if (blockers & SquareBB[from]) continue;
      // Attacks on an empty board include every real attack, so a miss here spares the occupancy
      // lookup.
      if (pt != KNIGHT && !(PseudoAttacks[pt][from] & checkSquares)) continue;
      Bitboard b = attacks_bb(pt, from, pieces(pos)) & checkSquares;
      while (b) list = add(list, make_move(from, pop_lsb(&b)));
    }
  }
  return list;
}

// Filters in place: an illegal move is overwritten by the last one and cur stays, so the moved
// entry is tested next. A, B, C, D with B illegal becomes A, D, C, so generation order is not
// kept. Returning list itself means no legal move.
ScoredMove* generate_legal(const Position* pos, ScoredMove* list) {
  Color us = stm(pos);
  Bitboard pinned = pos->state->kingBlockers[us] & pieces_c(pos, us);
  Square ksq = king_square(pos, us);
  ScoredMove* end = pos->state->checkers ? generate_evasions(pos, list) : generate_non_evasions(pos, list);

  // Only pinned pieces, king moves and en passant can be illegal after generation.
  ScoredMove* cur = list;
  while (cur != end) {
    Move m = cur->move;
    // One pinned piece sends every move through is_legal; castling is covered by its origin, the
    // king's square.
    bool needsTest = pinned || from_sq(m) == ksq || type_of_move(m) == EN_PASSANT;
    if (needsTest && !is_legal(pos, m))
      cur->move = (--end)->move;
    else
      ++cur;
  }
  return end;
}
