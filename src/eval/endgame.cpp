// Endgame keys, push tables, the function table and the evaluation functions.
#include "eval/endgame.h"

#include <algorithm>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/psqt.h"
#include "eval/bitbase.h"
#include "moves/movegen.h"

// Scores positions with very little material by rules made for each balance of pieces.
// endgames_init turns the piece letters into material keys and fills the two king-driving tables,
// so it has to run before the evaluators that read them. Most evaluators build a score from the
// strong side's view, adding table bonuses that reward progress such as a cornered king, and
// for_side_to_move flips the sign when the weak side is to move.
const char* const endgame_codes[ENDGAME_CODE_NB + 1] = {"KPk",   "KNNk",   "KNNkp",   "KBNk",  "KRkp",  "KRkb",
                                                        "KRkn",  "KQkp",   "KQkr",    "KRPkr", "KRPkb", "KBPkb",
                                                        "KBPkn", "KBPPkb", "KRPPkrp", ""};

uint64_t endgame_keys[ENDGAME_CODE_NB][2];

int PushToEdges[64];
int PushToCorners[64];
const int PushClose[8] = {140, 120, 100, 80, 60, 40, 20, 0};
const int PushAway[8] = {-20, 0, 20, 40, 60, 80, 100, 120};

// Follows the order of endgame_codes: codes 0-8 sit at code + 1 and codes 9-14 at code + 2,
// because EvaluateKXK takes slot 10. KRPkr, code 9, is thus entry 11, which equals
// FIRST_SCALE_FUNC.
const EndgameFunc endgame_funcs[ENDGAME_FUNC_NB] = {
    nullptr,      EvaluateKPK,  EvaluateKNNK, EvaluateKNNKP, EvaluateKBNK, EvaluateKRKP, EvaluateKRKB,
    EvaluateKRKN, EvaluateKQKP, EvaluateKQKR, EvaluateKXK,   ScaleKRPKR,   ScaleKRPKB,   ScaleKBPKB,
    ScaleKBPKN,   ScaleKBPPKB,  ScaleKRPPKRP, ScaleKBPsK,    ScaleKQKRPs,  ScaleKPsK,    ScaleKPKP};

void endgames_init() {
  // Material keys: each letter is the piece at its position in PieceToChar; slot 1 swaps the colours.
  for (int i = 0; i < ENDGAME_CODE_NB; ++i) {
    uint64_t key[2] = {0, 0};
    for (const char* c = endgame_codes[i]; *c; ++c) {
      Piece pc = Piece(std::find(PieceToChar, PieceToChar + 16, *c) - PieceToChar);
      // Keys are sums, so letter order does not matter and a repeated letter counts twice, as the
      // knight in KNNk does.
      key[0] += matKey[pc];
      key[1] += matKey[pc ^ 8];
    }
    endgame_keys[i][0] = key[0];
    endgame_keys[i][1] = key[1];
  }

  for (Square s = 0; s < 64; ++s) {
    int fd = std::min(file_of(s), 7 - file_of(s));
    int rd = std::min(rank_of(s), 7 - rank_of(s));
    // Highest in the corners, lowest in the centre: a1 gives 90, d1 gives 90 - 31 = 59 and d4
    // gives 90 - 31 - 31 = 28.
    PushToEdges[s] = 90 - (7 * fd * fd / 2) - (7 * rd * rd / 2);
    // Zero along the a8-h1 diagonal, rising to 420 * 7 = 2940 on a1 and h8.
    PushToCorners[s] = 420 * std::abs(7 - rank_of(s) - file_of(s));
  }
}

namespace {

// The strong side's value, from the side to move's point of view.
inline Value for_side_to_move(const Position* pos, Color strongSide, Value v) {
  return strongSide == stm(pos) ? v : -v;
}

}  // namespace

Value EvaluateKPK(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  // All three squares must get the same mirroring. A black strong pawn on g3 becomes b3 by the
  // file flip, then b6 by the rank flip.
  Square wksq = endgame_normalize(pos, strongSide, king_square(pos, strongSide));
  Square bksq = endgame_normalize(pos, strongSide, king_square(pos, weakSide));
  Square psq = endgame_normalize(pos, strongSide, square_of(pos, strongSide, PAWN));
  // WHITE here means the strong side is to move, whatever its real colour.
  Color us = strongSide == stm(pos) ? WHITE : BLACK;

  if (!bitbases_probe(wksq, psq, bksq, us)) return VALUE_DRAW;
  return for_side_to_move(pos, strongSide, VALUE_KNOWN_WIN + PawnValueEg + rank_of(psq));
}

// Two knights cannot force mate against a bare king.
Value EvaluateKNNK(const Position*, Color) { return VALUE_DRAW; }

Value EvaluateKNNKP(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Value result = PawnValueEg + 2 * PushToEdges[king_square(pos, weakSide)] -
                 10 * relative_rank_of(weakSide, square_of(pos, weakSide, PAWN));
  return for_side_to_move(pos, strongSide, result);
}

Value EvaluateKBNK(const Position* pos, Color strongSide) {
  Square strongKing = king_square(pos, strongSide);
  Square weakKing = king_square(pos, strongSide ^ 1);

  // PushToCorners drives toward a1/h8; for a light-squared bishop the mating corners are a8/h1.
  if (!(DarkSquares & sq_bb(square_of(pos, strongSide, BISHOP)))) {
    // Flipping both kings keeps their distance and maps a8 to a1, so one table serves either
    // bishop.
    strongKing ^= 56;
    weakKing ^= 56;
  }
  Value result = 13520 + PushClose[distance(strongKing, weakKing)] + PushToCorners[weakKing];
  return for_side_to_move(pos, strongSide, result);
}

Value EvaluateKRKP(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square wksq = relative_square(strongSide, king_square(pos, strongSide));
  Square bksq = relative_square(strongSide, king_square(pos, weakSide));
  Square rsq = relative_square(strongSide, square_of(pos, strongSide, ROOK));
  Square psq = relative_square(strongSide, square_of(pos, weakSide, PAWN));
  Square queeningSq = make_square(file_of(psq), RANK_1);
  // The move is worth one king step: the weak king counts as too far from its pawn at distance 4
  // if it is to move, at 3 otherwise.
  int tempo = stm(pos) == weakSide;
  Value result;

  // The first matching case decides. The last one weighs the race to the square in front of the
  // pawn: king distances 3 and 1 with the pawn 2 from queening give 200 - 8 * (3 - 1 - 2) = 200.
  if (ForwardFileBB[BLACK][psq] & sq_bb(wksq))
    // The strong king stands on the pawn's path.
    result = RookValueEg - distance(wksq, psq);
  else if (distance(bksq, psq) >= 3 + tempo && distance(bksq, rsq) >= 3)
    // The weak king is too far from its pawn and cannot attack the rook.
    result = RookValueEg - distance(wksq, psq);
  else if (rank_of(bksq) <= RANK_3 && distance(bksq, psq) == 1 && rank_of(wksq) >= RANK_4 &&
           distance(wksq, psq) > 2 + (stm(pos) == strongSide))
    // The pawn is far advanced, supported by its king, and the strong king is far away.
    result = 80 - 8 * distance(wksq, psq);
  else
    result = 200 - 8 * (distance(wksq, psq - 8) - distance(bksq, psq - 8) - distance(psq, queeningSq));

  return for_side_to_move(pos, strongSide, result);
}

Value EvaluateKRKB(const Position* pos, Color strongSide) {
  return for_side_to_move(pos, strongSide, PushToEdges[king_square(pos, strongSide ^ 1)]);
}

Value EvaluateKRKN(const Position* pos, Color strongSide) {
  Square weakKing = king_square(pos, strongSide ^ 1);
  Square knight = square_of(pos, strongSide ^ 1, KNIGHT);
  // A knight far from its king is easier to trap, so their distance earns up to 120.
  return for_side_to_move(pos, strongSide, PushToEdges[weakKing] + PushAway[distance(weakKing, knight)]);
}

Value EvaluateKQKP(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;
  Square weakKing = king_square(pos, weakSide);
  Square pawnSq = square_of(pos, weakSide, PAWN);
  // Kings are never adjacent, so this is at most 100, and it is the whole score in the drawing
  // case below.
  Value result = PushClose[distance(king_square(pos, strongSide), weakKing)];

  // A bishop or rook pawn on its seventh rank next to its king draws; anything else loses.
  constexpr Bitboard drawingFiles = FileABB | (FileABB << 2) | (FileABB << 5) | (FileABB << 7);
  if (relative_rank_of(weakSide, pawnSq) != RANK_7 || distance(weakKing, pawnSq) != 1 ||
      !(drawingFiles & sq_bb(pawnSq)))
    result += QueenValueEg - PawnValueEg;

  return for_side_to_move(pos, strongSide, result);
}

Value EvaluateKQKR(const Position* pos, Color strongSide) {
  Square weakKing = king_square(pos, strongSide ^ 1);
  Value result =
      QueenValueEg - RookValueEg + PushToEdges[weakKing] + PushClose[distance(king_square(pos, strongSide), weakKing)];
  return for_side_to_move(pos, strongSide, result);
}

Value EvaluateKXK(const Position* pos, Color strongSide) {
  Color weakSide = strongSide ^ 1;

  // Stalemate (or mate) of the lone king with it to move.
  if (stm(pos) == weakSide) {
    ScoredMove moves[MAX_MOVES];
    // An end pointer equal to the start means no legal moves.
    if (generate_legal(pos, moves) == moves) return VALUE_DRAW;
  }

  Square strongKing = king_square(pos, strongSide);
  Square weakKing = king_square(pos, weakSide);
  Value result = Value(non_pawn_material_c(pos, strongSide)) + PawnValueEg * piece_count_cp(pos, strongSide, PAWN) +
                 PushToEdges[weakKing] + PushClose[distance(strongKing, weakKing)];

  // Material that can force mate.
  Bitboard bishops = pieces_cp(pos, strongSide, BISHOP);
  // Pawns alone, knights without a bishop, or bishops on one colour keep the plain material score.
  // The cap keeps this estimate below the tablebase win range.
  if (pieces_pp(pos, QUEEN, ROOK) || (bishops && pieces_cp(pos, strongSide, KNIGHT)) ||
      ((bishops & DarkSquares) && (bishops & ~DarkSquares)))
    result = std::min(result + VALUE_KNOWN_WIN, VALUE_TB_WIN_IN_MAX_PLY - 1);

  return for_side_to_move(pos, strongSide, result);
}
