// Scaling functions: a factor for the stronger side's endgame half, or SCALE_FACTOR_NONE.
#include <algorithm>

#include "board/bitboard.h"
#include "eval/bitbase.h"
#include "eval/endgame.h"

namespace {

constexpr Value SCALE_DRAW = 0;
constexpr Value SCALE_MAX = 128;

// The weak king stands in front of the pawn on its file, on its sixth rank or lower, or on a
// square the strong bishop cannot reach.
bool king_blocks_pawn(Color strongSide, Square pawnSq, Square weakKing, Square bishopSq) {
  return (ForwardFileBB[strongSide][pawnSq] & sq_bb(weakKing)) &&
         (relative_rank_of(strongSide, weakKing) <= RANK_6 || opposite_colors(weakKing, bishopSq));
}

}  // namespace

Value ScaleKRPKR(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square wksq = endgame_normalize(pos, strongSide, king_square(pos, strongSide));
  Square bksq = endgame_normalize(pos, strongSide, king_square(pos, weakSide));
  Square wrsq = endgame_normalize(pos, strongSide, square_of(pos, strongSide, ROOK));
  Square wpsq = endgame_normalize(pos, strongSide, square_of(pos, strongSide, PAWN));
  Square brsq = endgame_normalize(pos, strongSide, square_of(pos, weakSide, ROOK));

  int f = file_of(wpsq);
  int r = rank_of(wpsq);
  Square queeningSq = make_square(f, RANK_8);
  int tempo = stm(pos) == strongSide;

  // Philidor: the defending king on the queening square, the rook cutting the attacking king off.
  if (r <= RANK_5 && rank_of(wksq) <= RANK_5 && distance(bksq, queeningSq) <= 1 &&
      (rank_of(brsq) == RANK_6 || (r <= RANK_3 && rank_of(wrsq) != RANK_6)))
    return SCALE_DRAW;

  // The pawn has advanced to the sixth rank: the defending rook checks from behind.
  if (r == RANK_6 && distance(bksq, queeningSq) <= 1 && rank_of(wksq) + tempo <= RANK_6 &&
      (rank_of(brsq) == RANK_1 || (!tempo && file_distance(brsq, wpsq) >= 3)))
    return SCALE_DRAW;

  if (r >= RANK_6 && bksq == queeningSq && rank_of(brsq) == RANK_1 && (!tempo || distance(wksq, wpsq) >= 2))
    return SCALE_DRAW;

  // A rook pawn on the seventh with the rook in front of it, the defending king on g7 or h7.
  if (wpsq == make_square(FILE_A, RANK_7) && wrsq == make_square(FILE_A, RANK_8) &&
      (bksq == make_square(FILE_H, RANK_7) || bksq == make_square(FILE_G, RANK_7)) && file_of(brsq) == FILE_A &&
      (rank_of(brsq) <= RANK_3 || file_of(wksq) >= FILE_D || rank_of(wksq) <= RANK_5))
    return SCALE_DRAW;

  // The defending king blocks the pawn and the attacking king is too far away.
  if (r <= RANK_5 && bksq == wpsq + 8 && distance(wksq, wpsq) - tempo >= 2 && distance(wksq, brsq) - tempo >= 2)
    return SCALE_DRAW;

  // A pawn on the seventh supported by its rook from the pawn's file and a near king wins.
  if (r == RANK_7 && f != FILE_A && file_of(wrsq) == f && wrsq != queeningSq &&
      distance(wksq, queeningSq) < distance(bksq, queeningSq) - 2 + tempo &&
      distance(wksq, queeningSq) < distance(bksq, wrsq) + tempo)
    return SCALE_MAX - 2 * distance(wksq, queeningSq);

  // The rook behind the pawn and the attacking king closer to the path than the defending one.
  if (f != FILE_A && file_of(wrsq) == f && wrsq < wpsq &&
      distance(wksq, queeningSq) < distance(bksq, queeningSq) - 2 + tempo &&
      distance(wksq, wpsq + 8) < distance(bksq, wpsq + 8) - 2 + tempo &&
      (distance(bksq, wrsq) + tempo >= 3 || (distance(wksq, queeningSq) < distance(bksq, wrsq) + tempo &&
                                             distance(wksq, wpsq + 8) < distance(bksq, wrsq) + tempo)))
    return SCALE_MAX - 8 * distance(wpsq, queeningSq) - 2 * distance(wksq, queeningSq);

  // A pawn not far advanced with the defending king in front of it.
  if (r <= RANK_4 && bksq > wpsq) {
    if (file_of(bksq) == file_of(wpsq)) return 10;
    if (file_distance(bksq, wpsq) == 1 && distance(wksq, bksq) > 2) return 24 - 2 * distance(wksq, bksq);
  }
  return SCALE_FACTOR_NONE;
}

Value ScaleKRPKB(const Position* pos, Color strongSide) {
  constexpr Bitboard rookFiles = FileABB | (FileABB << 7);
  if (!(pieces_p(pos, PAWN) & rookFiles)) return SCALE_FACTOR_NONE;

  Color weakSide = strongSide ^ 1;
  Square ksq = king_square(pos, weakSide);
  Square bsq = square_of(pos, weakSide, BISHOP);
  Square psq = square_of(pos, strongSide, PAWN);
  int rk = relative_rank_of(strongSide, psq);
  int push = pawn_push(strongSide);

  // The pawn on the sixth: the defending king near the queening square, the bishop on the stop square.
  if (rk == RANK_6) {
    if (distance(psq + 2 * push, ksq) <= 1 && (PseudoAttacks[BISHOP][bsq] & sq_bb(psq + push)) &&
        file_distance(bsq, psq) >= 2)
      return 8;
  } else if (rk == RANK_5 && !opposite_colors(bsq, psq)) {
    // The pawn on the fifth with a bishop of its colour.
    int d = distance(psq + 3 * push, ksq);
    if (d <= 2 && !(d == 0 && ksq == king_square(pos, strongSide) + 2 * push)) return 24;
    return 48;
  }
  return SCALE_FACTOR_NONE;
}

Value ScaleKBPKB(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square pawnSq = square_of(pos, strongSide, PAWN);
  Square strongBishop = square_of(pos, strongSide, BISHOP);

  if (king_blocks_pawn(strongSide, pawnSq, king_square(pos, weakSide), strongBishop)) return SCALE_DRAW;
  // Opposite-coloured bishops: the defending bishop holds the pawn's path.
  if (opposite_colors(strongBishop, square_of(pos, weakSide, BISHOP))) return SCALE_DRAW;
  return SCALE_FACTOR_NONE;
}

Value ScaleKBPKN(const Position* pos, Color strongSide) {
  Square pawnSq = square_of(pos, strongSide, PAWN);
  if (king_blocks_pawn(strongSide, pawnSq, king_square(pos, strongSide ^ 1), square_of(pos, strongSide, BISHOP)))
    return SCALE_DRAW;
  return SCALE_FACTOR_NONE;
}

Value ScaleKBPPKB(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square strongBishop = square_of(pos, strongSide, BISHOP);
  Square weakBishop = square_of(pos, weakSide, BISHOP);
  if (!opposite_colors(strongBishop, weakBishop)) return SCALE_FACTOR_NONE;

  Square ksq = king_square(pos, weakSide);
  const uint8_t* pawns = piece_list(pos, make_piece(strongSide, PAWN));
  Square psq1 = pawns[0], psq2 = pawns[1];
  Square blockSq1, blockSq2;
  if (relative_rank_of(strongSide, psq1) > relative_rank_of(strongSide, psq2)) {
    blockSq1 = psq1 + pawn_push(strongSide);
    blockSq2 = make_square(file_of(psq2), rank_of(psq1));
  } else {
    blockSq1 = psq2 + pawn_push(strongSide);
    blockSq2 = make_square(file_of(psq1), rank_of(psq2));
  }

  switch (file_distance(psq1, psq2)) {
    case 0:
      // Doubled pawns: the king in front of them on a square the strong bishop cannot attack.
      if (file_of(ksq) == file_of(blockSq1) &&
          relative_rank_of(strongSide, ksq) >= relative_rank_of(strongSide, blockSq1) &&
          opposite_colors(ksq, strongBishop))
        return SCALE_DRAW;
      return SCALE_FACTOR_NONE;

    case 1:
      // Connected pawns: the king blocks one, the bishop holds the other's stop square.
      if (ksq == blockSq1 && opposite_colors(ksq, strongBishop) &&
          (weakBishop == blockSq2 || (attacks_bb_bishop(weakBishop, pieces(pos)) & sq_bb(blockSq2)) ||
           rank_distance(psq1, psq2) >= 2))
        return SCALE_DRAW;
      if (ksq == blockSq2 && opposite_colors(ksq, strongBishop) &&
          (weakBishop == blockSq1 || (attacks_bb_bishop(weakBishop, pieces(pos)) & sq_bb(blockSq1))))
        return SCALE_DRAW;
      return SCALE_FACTOR_NONE;

    default:
      // Pawns far apart usually win.
      return SCALE_FACTOR_NONE;
  }
}

Value ScaleKRPPKRP(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  const uint8_t* pawns = piece_list(pos, make_piece(strongSide, PAWN));
  Square wpsq1 = pawns[0], wpsq2 = pawns[1];
  Square bksq = king_square(pos, weakSide);

  // A passed pawn keeps winning chances.
  if (pawn_passed(pos, strongSide, wpsq1) || pawn_passed(pos, strongSide, wpsq2)) return SCALE_FACTOR_NONE;

  int r = std::max(relative_rank_of(strongSide, wpsq1), relative_rank_of(strongSide, wpsq2));
  if (file_distance(bksq, wpsq1) <= 1 && file_distance(bksq, wpsq2) <= 1 && relative_rank_of(strongSide, bksq) > r)
    return 7 * r;
  return SCALE_FACTOR_NONE;
}

Value ScaleKBPsK(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Bitboard strongPawns = pieces_cp(pos, strongSide, PAWN);
  int pawnsFile = file_of(lsb(strongPawns));
  Square weakKing = king_square(pos, weakSide);
  Square bishopSq = square_of(pos, strongSide, BISHOP);

  // Rook pawns with the wrong bishop and the defending king at the queening square.
  if (pawnsFile == FILE_A || pawnsFile == FILE_H) {
    Square queeningSq = relative_square(strongSide, make_square(pawnsFile, RANK_8));
    if (!(strongPawns & ~FileBB[pawnsFile]) && opposite_colors(queeningSq, bishopSq) &&
        distance(queeningSq, weakKing) <= 1)
      return SCALE_DRAW;
    return SCALE_FACTOR_NONE;
  }

  // Knight pawns blocked on the seventh by a defending pawn the bishop cannot attack.
  if ((pawnsFile == FILE_B || pawnsFile == FILE_G) && !(pieces_p(pos, PAWN) & ~FileBB[pawnsFile]) &&
      non_pawn_material_c(pos, weakSide) == 0 && piece_count_cp(pos, weakSide, PAWN) >= 1) {
    // The defending pawn nearest to its own first rank.
    Bitboard weakPawns = pieces_cp(pos, weakSide, PAWN);
    Square weakPawnSq = strongSide == WHITE ? msb(weakPawns) : lsb(weakPawns);
    Square strongKing = king_square(pos, strongSide);

    if (relative_rank_of(strongSide, weakPawnSq) == RANK_7 && (strongPawns & sq_bb(weakPawnSq + pawn_push(weakSide))) &&
        (opposite_colors(bishopSq, weakPawnSq) || !more_than_one(strongPawns))) {
      int strongKingDist = distance(weakPawnSq, strongKing);
      int weakKingDist = distance(weakPawnSq, weakKing);
      if (relative_rank_of(strongSide, weakKing) >= RANK_7 && weakKingDist <= 2 && weakKingDist <= strongKingDist)
        return SCALE_DRAW;
    }
  }
  return SCALE_FACTOR_NONE;
}

Value ScaleKQKRPs(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square kingSq = king_square(pos, weakSide);
  Square rsq = square_of(pos, weakSide, ROOK);

  // A fortress: the rook on the third rank protected by a pawn next to the king.
  if (relative_rank_of(weakSide, kingSq) <= RANK_2 &&
      relative_rank_of(weakSide, king_square(pos, strongSide)) >= RANK_4 && relative_rank_of(weakSide, rsq) == RANK_3 &&
      (pieces_cp(pos, weakSide, PAWN) & PseudoAttacks[KING][kingSq] & PawnAttacks[strongSide][rsq]))
    return SCALE_DRAW;
  return SCALE_FACTOR_NONE;
}

Value ScaleKPsK(const Position* pos, Color strongSide) {
  Square weakKing = king_square(pos, strongSide ^ 1);
  Bitboard strongPawns = pieces_cp(pos, strongSide, PAWN);
  constexpr Bitboard rookFiles = FileABB | (FileABB << 7);

  // Rook pawns only, all in front of the defending king.
  if (!(strongPawns & ~rookFiles) && !(strongPawns & ~PassedPawnSpan[strongSide ^ 1][weakKing])) return SCALE_DRAW;
  return SCALE_FACTOR_NONE;
}

Value ScaleKPKP(const Position* pos, Color strongSide) {
  Square wksq = endgame_normalize(pos, strongSide, king_square(pos, strongSide));
  Square bksq = endgame_normalize(pos, strongSide, king_square(pos, strongSide ^ 1));
  Square psq = endgame_normalize(pos, strongSide, square_of(pos, strongSide, PAWN));
  Color us = strongSide == stm(pos) ? WHITE : BLACK;

  // An advanced pawn off the rook file is left to the general evaluation.
  if (rank_of(psq) >= RANK_5 && file_of(psq) != FILE_A) return SCALE_FACTOR_NONE;

  // The other pawn is ignored: the bitbase says whether this one wins.
  return bitbases_probe(wksq, psq, bksq, us) ? SCALE_FACTOR_NONE : SCALE_DRAW;
}
