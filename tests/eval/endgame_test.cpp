// Specialised endgame functions: keys, stated values, normalisation and colour symmetry.
#include "eval/endgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "eval/evaluate.h"
#include "eval_support.h"

namespace {

// The same position with files mirrored left to right (castling rights dropped).
std::string mirror_files_fen(const std::string& fen) {
  // The cut is at the first space and rest keeps it, so side to move, castling and en-passant
  // fields come back exactly as given. Only the board is mirrored, which suffices here because the
  // FENs of these tests have "-" in both later fields.
  std::string board = fen.substr(0, fen.find(' ')), rest = fen.substr(fen.find(' '));
  std::string out, rank;
  // Digits are spread into single 1s before the reversal so that each character stands for one
  // square: 1N2KN2 becomes 1N11KN11 and then 11NK11N1. The 1s are not joined again, so the FEN
  // reader has to add up neighbouring digits.
  auto flush = [&] {
    std::string expanded;
    for (char c : rank) expanded += isdigit(c) ? std::string(c - '0', '1') : std::string(1, c);
    std::reverse(expanded.begin(), expanded.end());
    out += expanded;
    // The lambda works on the shared rank string, which must be emptied here or the next rank
    // would carry this one's squares along.
    rank.clear();
  };
  for (char c : board) {
    if (c == '/') {
      flush();
      out += '/';
    } else {
      rank += c;
    }
  }
  // No slash follows the first rank, so the loop never flushes it; without this call the board
  // would lose its last rank.
  flush();
  return out + rest;
}

// The FENs are matched to the codes by index alone, so their order must follow endgame_codes. A
// code added without a FEN would leave a null pointer at the end of the array, as missing
// initialisers are zeroed.
TEST(EvalEndgame, KeysMatchPositionsOfEachCode) {
  // One position per code, the stronger side White; the colour flip gives slot 1.
  const char* fens[ENDGAME_CODE_NB] = {
      "4k3/8/8/8/8/8/4P3/4K3 w - -",   "4k3/8/8/8/8/8/8/1N2KN2 w - -",   "4k3/p7/8/8/8/8/8/1N2KN2 w - -",
      "4k3/8/8/8/8/8/8/2B1KN2 w - -",  "4k3/p7/8/8/8/8/8/R3K3 w - -",    "4k3/b7/8/8/8/8/8/R3K3 w - -",
      "4k3/n7/8/8/8/8/8/R3K3 w - -",   "4k3/p7/8/8/8/8/8/Q3K3 w - -",    "4k3/r7/8/8/8/8/8/Q3K3 w - -",
      "4k3/r7/8/8/8/8/4P3/R3K3 w - -", "4k3/b7/8/8/8/8/4P3/R3K3 w - -",  "4k3/b7/8/8/8/8/4P3/B3K3 w - -",
      "4k3/n7/8/8/8/8/4P3/B3K3 w - -", "4k3/b7/8/8/8/8/3PP3/B3K3 w - -", "4k3/r5p1/8/8/8/8/3PP3/R3K3 w - -"};
  for (int i = 0; i < ENDGAME_CODE_NB; ++i) {
    SCOPED_TRACE(endgame_codes[i]);
    EXPECT_EQ(make_position(fens[i])->state->materialKey, endgame_keys[i][WHITE]);
    EXPECT_EQ(make_position(flip_fen(fens[i]))->state->materialKey, endgame_keys[i][BLACK]);
    // The key also has to tell which colour is the stronger side, so a code may not share one key
    // between its two slots.
    EXPECT_NE(endgame_keys[i][WHITE], endgame_keys[i][BLACK]);
  }
  EXPECT_STREQ(endgame_codes[ENDGAME_CODE_NB], "");
}

TEST(EvalEndgame, PushTables) {
  const int rank1[8] = {90, 87, 76, 59, 59, 76, 87, 90};
  const int rank4[8] = {59, 56, 45, 28, 28, 45, 56, 59};
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(PushToEdges[make_square(f, RANK_1)], rank1[f]);
    EXPECT_EQ(PushToEdges[make_square(f, RANK_8)], rank1[f]);
    EXPECT_EQ(PushToEdges[make_square(f, RANK_4)], rank4[f]);
    EXPECT_EQ(PushToEdges[make_square(f, RANK_5)], rank4[f]);
    // File and rank add up to 7 on this diagonal. The values checked here fit 420 x |7 - file -
    // rank|: a1 gives 420 x 7 = 2940 and b1 gives 420 x 6 = 2520.
    EXPECT_EQ(PushToCorners[make_square(f, 7 - f)], 0);  // the a8-h1 diagonal
  }
  EXPECT_EQ(PushToCorners[SQ_A1], 2940);
  EXPECT_EQ(PushToCorners[SQ_H8], 2940);
  EXPECT_EQ(PushToCorners[make_square(FILE_B, RANK_1)], 2520);
}

// One expected value serves three positions: the FEN itself, its colour flip and its file mirror.
struct ValueCase {
  const char* fen;
  Value expected;  // side to move's point of view
  const char* what;
};

// Each case goes through evaluate_classical (the material entry picks the function); the
// colour flip and the file mirror must give the same value.
void check_values(const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EXPECT_EQ(evaluate_classical(EvalPosition(c.fen).get()), c.expected);
    // The flip changes the side to move together with the colours, so the mover's score keeps its
    // sign. This catches code that reads a rank or square without turning it to the stronger
    // side's view.
    EXPECT_EQ(evaluate_classical(EvalPosition(flip_fen(c.fen)).get()), c.expected);
    EXPECT_EQ(evaluate_classical(EvalPosition(mirror_files_fen(c.fen)).get()), c.expected);
  }
}

// A win scores more the further the pawn has advanced, counted from its own side: the flipped d5
// pawn stands on d4 and must still add RANK_5. Drawn positions score exactly 0, and a loss is the
// negated win.
TEST(EvalEndgame, KPK) {
  check_values({
      {"7k/8/8/8/8/8/P7/K7 w - -", VALUE_KNOWN_WIN + PawnValueEg + RANK_2, "the pawn runs"},
      {"7k/8/8/8/8/8/P7/K7 b - -", -(VALUE_KNOWN_WIN + PawnValueEg + RANK_2), "won, weak side to move"},
      {"3k4/8/3K4/3P4/8/8/8/8 b - -", -(VALUE_KNOWN_WIN + PawnValueEg + RANK_5), "king in front on the sixth"},
      {"k7/8/1K6/P7/8/8/8/8 w - -", 0, "rook pawn, king in the corner"},
      {"3k4/3P4/8/8/8/8/8/K7 w - -", 0, "blocked on the seventh, the pawn falls"},
      {"8/8/8/8/3k4/8/3P4/7K b - -", 0, "the pawn falls"},
  });
}

// The KQKP rows also show the term for the distance between the kings: 100 at two squares (e4 and
// c2), 80 at three (e4 and b2), 60 at four (e4 and a2). The 2474 is left out only in the row with
// the c-pawn on the seventh beside its king.
TEST(EvalEndgame, KnightsAndRooksAndQueens) {
  check_values({
      {"8/8/8/3k4/8/8/8/1N2KN2 w - -", 0, "KNNK"},
      {"k7/8/1K6/8/8/8/8/1N3N2 b - -", 0, "KNNK, near mate"},
      // 208 + 2 x PushToEdges[a8] - 10 x relative rank of the pawn (a5 is Black's fourth rank)
      {"k7/8/8/p7/8/8/8/1N2KN2 w - -", 208 + 2 * 90 - 10 * 3, "KNNKP"},
      {"8/8/8/8/4k3/8/8/K1b4R w - -", 28, "KRKB"},
      {"1n6/8/8/8/4k3/8/8/K6R w - -", 28 + 60, "KRKN: knight at distance 4"},
      // 1302 + PushToEdges[h8] + PushClose[2]
      {"7k/r7/5K2/8/8/8/8/1Q6 w - -", 1302 + 90 + 100, "KQKR"},
      {"8/8/8/8/4K3/8/1kp5/7Q w - -", 80, "KQKP: c-pawn on the seventh beside its king"},
      {"8/8/8/8/4K3/8/2kp4/7Q w - -", 100 + 2474, "KQKP: d-pawn"},
      {"8/8/8/8/4K3/8/k1p5/7Q w - -", 60 + 2474, "KQKP: king not beside the pawn"},
  });
}

// PushToCorners is 0 on h1, so the light-bishop row can reach 2940 only if the weak king's square
// is mirrored before the lookup. In the last row d4 gives 420 x |7 - 3 - 3| = 420. The file mirror
// swaps the bishop's square colour, so each row tests both kinds of bishop.
TEST(EvalEndgame, KBNKDrivesToTheBishopsCorner) {
  // Weak king in the bishop's corner, kings two squares apart: 13520 + PushClose[2] + PushToCorners[corner].
  check_values({
      {"8/8/8/8/8/2K5/8/k1B1N3 w - -", 13520 + 100 + 2940, "dark bishop, king on a1"},
      {"8/8/8/8/8/2K5/8/k1B1N3 b - -", -(13520 + 100 + 2940), "weak side to move"},
      {"8/8/8/8/8/5K2/8/N2B3k w - -", 13520 + 100 + 2940, "light bishop, king on h1"},
      {"8/8/8/8/8/5K2/8/N1B4k w - -", 13520 + 100, "dark bishop, king in the wrong corner"},
      {"8/8/8/8/3k4/8/8/N1B2K2 w - -", 13520 + 80 + 420, "king in the centre, kings three apart"},
  });
}

// The first three rows subtract the strong king's distance to the pawn, 2 from e2 to e4 and 3 from
// g1. In the race row the distances are measured to e3, the square before the pawn: 2 for each
// king, less the pawn's 3 steps to e1, so 200 - 8 x (-3) = 224.
TEST(EvalEndgame, KRKPEachRule) {
  check_values({
      {"7k/8/8/8/4p3/8/4K3/R7 w - -", 1380 - 2, "strong king on the pawn's path"},
      {"k7/8/8/8/4p3/8/8/6KR w - -", 1380 - 3, "weak king too far from its pawn"},
      {"k7/8/8/8/4p3/8/8/6KR b - -", -(1380 - 3), "weak king too far even with the move"},
      {"7K/7R/8/8/8/3k4/2p5/8 w - -", 80 - 8 * 6, "advanced pawn, strong king far away"},
      {"8/8/8/4k3/4p3/6K1/8/R7 w - -", 200 - 8 * (2 - 2 - 3), "race of the kings"},
  });
}

// A winning sum is material, the weak king's PushToEdges value, the king-distance term and
// VALUE_KNOWN_WIN. For the rook with kings on a1 and d5 that is 1276 + 28 + 60 plus the bonus. The
// bonus is withheld when both bishops run on one colour, as on b1 and d1. With fifteen queens the
// sum passes the limit, so the result must be exactly 31507 either way.
TEST(EvalEndgame, KXK) {
  check_values({
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 0, "stalemate with the weak side to move"},
      {"8/8/8/8/8/8/8/k1K4R b - -", -(1276 + 90 + 100 + VALUE_KNOWN_WIN), "rook, weak side to move"},
      {"8/8/8/3k4/8/8/8/K6R w - -", 1276 + 28 + 60 + VALUE_KNOWN_WIN, "rook"},
      {"8/8/8/3k4/8/8/P7/K6R w - -", 1276 + 208 + 28 + 60 + VALUE_KNOWN_WIN, "rook and pawn"},
      {"8/8/8/3k4/8/8/8/KB1B4 w - -", 1650 + 28 + 60, "bishops of one colour cannot mate"},
      {"8/8/8/3k4/8/8/8/KBB5 w - -", 1650 + 28 + 60 + VALUE_KNOWN_WIN, "bishops of both colours"},
      {"8/8/8/3k4/8/8/P7/KBN5 w - -", 1606 + 208 + 28 + 60 + VALUE_KNOWN_WIN, "bishop, knight and pawn"},
      {"8/8/4k3/8/PPPPPPPP/QQQQQQQQ/1QQQQQQQ/K7 w - -", 31507, "capped below the tablebase range"},
      {"8/8/4k3/8/PPPPPPPP/QQQQQQQQ/1QQQQQQQ/K7 b - -", -31507, "capped, weak side to move"},
  });
}

// Scaling functions called directly with the stronger side White; the colour flip (stronger
// side Black) and the file mirror must agree.
struct ScaleCase {
  const char* fen;
  EndgameFunc func;
  // A scale factor, not a score, so it has no sign and does not turn with the side to move. 0
  // means a draw; SCALE_FACTOR_NONE means the function gives no verdict, which is not a claim that
  // the position is won.
  Value expected;
  const char* what;
};

void check_scales(const std::vector<ScaleCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EXPECT_EQ(c.func(make_position(c.fen).get(), WHITE), c.expected);
    // The strong side is an argument here and is not worked out from the position, so it must
    // change to BLACK with the flip. The file mirror leaves the colours alone and keeps WHITE.
    EXPECT_EQ(c.func(make_position(flip_fen(c.fen)).get(), BLACK), c.expected);
    EXPECT_EQ(c.func(make_position(mirror_files_fen(c.fen)).get(), WHITE), c.expected);
  }
}

// Some placements appear twice with only the side to move changed, because one tempo decides
// between a draw and no verdict. With the rook behind the d5 pawn, the pawn is 3 and its king 2
// squares from d8: 128 - 24 - 4 = 100. With the weak king on the adjacent file, the kings on a1
// and e6 are 5 apart: 24 - 10 = 14.
TEST(EvalEndgame, ScaleKRPKREachRule) {
  check_scales({
      {"3k4/8/r7/8/3P4/8/3K4/7R w - -", ScaleKRPKR, 0, "Philidor: rook on the sixth"},
      {"1k6/8/8/8/8/1P6/1K6/r6R w - -", ScaleKRPKR, 0, "low pawn, no rook on the sixth"},
      {"3k4/8/3P4/8/8/8/3K3R/r7 w - -", ScaleKRPKR, 0, "pawn on the sixth, rook checks from behind"},
      {"3k4/5K2/3P4/8/8/8/7R/r7 b - -", ScaleKRPKR, 0, "weak king on the queening square, weak side to move"},
      {"3k4/5K2/3P4/8/8/8/7R/r7 w - -", ScaleKRPKR, 0, "the same, strong king away from the pawn"},
      {"3k4/8/3PK3/8/8/8/7R/r7 w - -", ScaleKRPKR, SCALE_FACTOR_NONE, "strong side to move, king beside the pawn"},
      {"3k4/8/3PK3/8/8/8/7R/r7 b - -", ScaleKRPKR, 0, "the same, weak side to move"},
      {"R7/P5k1/8/8/8/8/r7/4K3 w - -", ScaleKRPKR, 0, "rook pawn on the seventh, rook in front"},
      {"7r/8/8/3k4/3P4/8/8/K6R w - -", ScaleKRPKR, 0, "weak king blocks the pawn"},
      {"8/3P4/2K5/8/8/7k/3R4/r7 w - -", ScaleKRPKR, 128 - 2 * 2, "pawn on the seventh supported"},
      {"r7/8/4K3/3P4/8/8/7k/3R4 w - -", ScaleKRPKR, 128 - 8 * 3 - 2 * 2, "rook behind the pawn"},
      {"r7/8/3k4/8/8/3P4/8/K6R w - -", ScaleKRPKR, 10, "weak king in front on the pawn's file"},
      {"r7/8/4k3/8/8/3P4/8/K6R w - -", ScaleKRPKR, 24 - 2 * 5, "weak king in front on an adjacent file"},
      {"r7/8/8/8/8/3P4/4k3/K6R w - -", ScaleKRPKR, SCALE_FACTOR_NONE, "no rule applies"},
  });
}

// Square colours decide many of these rows. The bishop on e3 runs on dark squares: a knight's king
// on light d7 cannot be driven off, while on dark d8 it can. Likewise an enemy bishop on f1 is of
// the opposite colour and one on c1 is not.
TEST(EvalEndgame, ScaleMinorPieceEndings) {
  check_scales({
      {"1k6/8/P7/2b5/8/8/8/K6R w - -", ScaleKRPKB, 8, "KRPKB: rook pawn on the sixth"},
      {"8/1kb5/8/P7/8/8/8/K6R w - -", ScaleKRPKB, 24, "KRPKB: fifth rank, king near"},
      {"8/2b5/8/P7/8/8/7k/K2R4 w - -", ScaleKRPKB, 48, "KRPKB: fifth rank, king far"},
      {"8/2b5/8/1P6/8/8/7k/K2R4 w - -", ScaleKRPKB, SCALE_FACTOR_NONE, "KRPKB: not a rook pawn"},
      {"8/8/8/3k4/8/3PB3/8/3K1b2 w - -", ScaleKBPKB, 0, "KBPKB: king in front"},
      {"7k/8/8/8/8/3PB3/8/3K1b2 w - -", ScaleKBPKB, 0, "KBPKB: opposite bishops"},
      {"7k/8/8/8/8/3PB3/8/2bK4 w - -", ScaleKBPKB, SCALE_FACTOR_NONE, "KBPKB: bishops of one colour"},
      {"8/8/8/3k4/8/3PB3/8/3K1n2 w - -", ScaleKBPKN, 0, "KBPKN: king in front"},
      {"8/3k4/8/8/8/3PB3/8/3K1n2 w - -", ScaleKBPKN, 0, "KBPKN: king on the seventh, out of the bishop's reach"},
      {"3k4/8/8/8/8/3PB3/8/3K1n2 w - -", ScaleKBPKN, SCALE_FACTOR_NONE, "KBPKN: king on the bishop's colour"},
      {"8/3k4/8/3P4/3P4/4B3/8/3K1b2 w - -", ScaleKBPPKB, 0, "KBPPKB: doubled pawns blocked"},
      {"8/6b1/3k4/3P4/4P3/8/8/3K1B2 w - -", ScaleKBPPKB, 0, "KBPPKB: connected, bishop holds the other"},
      {"7k/6b1/8/3P4/4P3/8/8/3K1B2 w - -", ScaleKBPPKB, SCALE_FACTOR_NONE, "KBPPKB: king away"},
      {"8/3k4/8/3P4/3P4/4B3/8/3K2b1 w - -", ScaleKBPPKB, SCALE_FACTOR_NONE, "KBPPKB: bishops of one colour"},
      {"7k/8/8/1P6/8/5P2/8/1B1K1b2 w - -", ScaleKBPPKB, SCALE_FACTOR_NONE, "KBPPKB: pawns far apart"},
  });
}

// The KRPPKRP factor grows with the pawns' rank: RANK_5 is 4, so the blocked pair gives 7 x 4 =
// 28. The two KQKRPs rows differ only in the strong king, on e4 outside the fortress and on c7
// behind it.
TEST(EvalEndgame, ScaleRookAndPawnEndings) {
  check_scales({
      {"8/r5k1/6p1/5PP1/8/8/8/K6R w - -", ScaleKRPPKRP, 7 * RANK_5, "KRPPKRP: king in front of blocked pawns"},
      {"k7/r7/6p1/5PP1/8/8/8/K6R w - -", ScaleKRPPKRP, SCALE_FACTOR_NONE, "KRPPKRP: king away"},
      {"8/r5k1/8/5PP1/8/8/8/K6R w - -", ScaleKRPPKRP, SCALE_FACTOR_NONE, "KRPPKRP: passed pawns"},
      {"6k1/6p1/5r2/8/4K3/8/8/1Q6 w - -", ScaleKQKRPs, 0, "KQKRPs: fortress"},
      {"6k1/2K3p1/5r2/8/8/8/8/1Q6 w - -", ScaleKQKRPs, SCALE_FACTOR_NONE, "KQKRPs: king already inside"},
  });
}

// The a-pawn queens on a8, a light square, so the bishop on c1 cannot help it and the one on d1
// can. Moving the defending king from b8 to h8 removes the draw even with the wrong bishop.
TEST(EvalEndgame, ScalePawnEndings) {
  check_scales({
      {"1k6/8/8/P7/8/8/8/K1B5 w - -", ScaleKBPsK, 0, "KBPsK: wrong rook pawn"},
      {"1k6/8/8/P7/8/8/8/K2B4 w - -", ScaleKBPsK, SCALE_FACTOR_NONE, "KBPsK: right bishop"},
      {"7k/8/8/P7/8/8/8/K1B5 w - -", ScaleKBPsK, SCALE_FACTOR_NONE, "KBPsK: king too far"},
      {"1k6/1p6/1P6/8/8/8/8/K1B5 w - -", ScaleKBPsK, 0, "KBPsK: knight pawns blocked on the seventh"},
      {"1k6/1p6/1P6/8/8/8/8/K1b5 w - -", ScaleKBPsK, SCALE_FACTOR_NONE, "KBPsK: defender owns the bishop"},
      {"k7/8/8/8/8/P7/8/K7 w - -", ScaleKPsK, 0, "KPsK: rook pawn, king in front"},
      {"k7/8/8/8/8/1P6/8/K7 w - -", ScaleKPsK, SCALE_FACTOR_NONE, "KPsK: knight pawn"},
      {"7k/8/8/8/8/P7/8/K7 w - -", ScaleKPsK, SCALE_FACTOR_NONE, "KPsK: king not in front"},
      {"3k4/8/8/3K4/3P4/8/7p/8 w - -", ScaleKPKP, SCALE_FACTOR_NONE, "KPKP: won by the bitbase"},
      {"8/8/8/3k4/3P4/8/7p/7K w - -", ScaleKPKP, 0, "KPKP: the pawn falls"},
      {"8/8/3P4/8/8/8/1k5p/7K w - -", ScaleKPKP, SCALE_FACTOR_NONE, "KPKP: advanced pawn left alone"},
  });
}

}  // namespace
