// Attack and geometry tables, the move and score encodings, and the piece tables.
#include "board/bitboard.h"

#include <gtest/gtest.h>

#include "board/psqt.h"
#include "board_helpers.h"

namespace {

// Checks the precomputed attack, line, distance and span tables, the move and score encodings and
// the piece tables against values written out by hand or recomputed on the spot. A row of a
// bitboard table pairs a looked-up value with its squares as text, and expect_cases compares the
// two through squares(). Where a table is too large to spell out, loops over the squares check
// properties such as symmetry, counts and partitions, and the slider lookups are compared with
// walk(), which uses no attack table. No test fills a table itself, so all of them must be ready
// before a test body runs.
struct TableCase {
  const char* name;
  Bitboard actual;
  const char* expected;  // squares
};

// EXPECT_EQ carries on after a mismatch, so one run reports every wrong row by its name. An empty
// text gives the bitboard 0, because squares() then reads no word.
void expect_cases(std::initializer_list<TableCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, squares(c.expected)) << c.name;
}

// Corner and edge squares show whether a step wraps round the board. A white pawn on h2 (15)
// stepping by +9 without a file check would land on 24, which is a4, while the row allows only g3.
// The last row ORs three table rows, so a stray bit in any of them fails it.
TEST(Bitboards, StepAttacks) {
  expect_cases({
      {"knight a1", PseudoAttacks[KNIGHT][sq("a1")], "b3 c2"},
      {"knight h8", PseudoAttacks[KNIGHT][sq("h8")], "g6 f7"},
      {"knight e4", PseudoAttacks[KNIGHT][sq("e4")], "d2 f2 c3 g3 c5 g5 d6 f6"},
      {"knight b7", PseudoAttacks[KNIGHT][sq("b7")], "a5 c5 d6 d8"},
      {"king h8", PseudoAttacks[KING][sq("h8")], "g8 g7 h7"},
      {"king a1", PseudoAttacks[KING][sq("a1")], "a2 b1 b2"},
      {"king e4", PseudoAttacks[KING][sq("e4")], "d3 e3 f3 d4 f4 d5 e5 f5"},
      {"white pawn a2", PawnAttacks[WHITE][sq("a2")], "b3"},
      {"white pawn h2", PawnAttacks[WHITE][sq("h2")], "g3"},
      {"white pawn e4", PawnAttacks[WHITE][sq("e4")], "d5 f5"},
      {"white pawn h8", PawnAttacks[WHITE][sq("h8")], ""},
      {"black pawn a1", PawnAttacks[BLACK][sq("a1")], ""},
      {"black pawn e5", PawnAttacks[BLACK][sq("e5")], "d4 f4"},
      {"black pawn a7", PawnAttacks[BLACK][sq("a7")], "b6"},
      {"empty rows", PseudoAttacks[PAWN][sq("e4")] | PseudoAttacks[0][sq("e4")] | PseudoAttacks[7][sq("e4")], ""},
  });
}

// BetweenBB leaves out both ends, while LineBB runs from edge to edge through both squares. Both
// are empty for squares that share no rank, file or diagonal, and a square has no line with
// itself.
TEST(Bitboards, BetweenAndLine) {
  expect_cases({
      {"between a1 h8", BetweenBB[sq("a1")][sq("h8")], "b2 c3 d4 e5 f6 g7"},
      {"between h8 a1", BetweenBB[sq("h8")][sq("a1")], "b2 c3 d4 e5 f6 g7"},
      {"between a1 a8", BetweenBB[sq("a1")][sq("a8")], "a2 a3 a4 a5 a6 a7"},
      {"between h1 a8", BetweenBB[sq("h1")][sq("a8")], "g2 f3 e4 d5 c6 b7"},
      {"between adjacent e4 e5", BetweenBB[sq("e4")][sq("e5")], ""},
      {"between not aligned a1 b3", BetweenBB[sq("a1")][sq("b3")], ""},
      {"line c3 a1", LineBB[sq("c3")][sq("a1")], "a1 b2 c3 d4 e5 f6 g7 h8"},
      {"line d1 d5", LineBB[sq("d1")][sq("d5")], "d1 d2 d3 d4 d5 d6 d7 d8"},
      {"line b1 a2", LineBB[sq("b1")][sq("a2")], "a2 b1"},
      {"line e4 g4", LineBB[sq("e4")][sq("g4")], "a4 b4 c4 d4 e4 f4 g4 h4"},
      {"line not aligned a1 b3", LineBB[sq("a1")][sq("b3")], ""},
      {"line of a square with itself", LineBB[sq("e4")][sq("e4")], ""},
  });
  // Every aligned pair: the line holds both ends and the squares between; nothing else is aligned.
  for (Square a = 0; a < 64; a++)
    for (Square b = 0; b < 64; b++) {
      // Two squares are aligned exactly when a queen on one reaches the other on an empty board,
      // so this loop leans on the queen table being right.
      bool alignedPair = a != b && (PseudoAttacks[QUEEN][a] & sq_bb(b));
      // ASSERT stops at the first bad pair; a broken table could otherwise print thousands of
      // failures from the 4096 pairs.
      ASSERT_EQ(LineBB[a][b] != 0, alignedPair) << a << " " << b;
      ASSERT_EQ(BetweenBB[a][b], BetweenBB[b][a]) << a << " " << b;
      if (alignedPair) {
        // Masking the line with the ends and the squares between, then comparing with that same
        // set, fails if one of them is missing from the line. Squares beyond the ends are not
        // examined here.
        ASSERT_EQ(LineBB[a][b] & (sq_bb(a) | sq_bb(b) | BetweenBB[a][b]), sq_bb(a) | sq_bb(b) | BetweenBB[a][b]);
        // Distance counts king steps: a1 to h8 is 7 steps, which leaves 6 squares between.
        ASSERT_EQ(popcount(BetweenBB[a][b]), distance(a, b) - 1) << a << " " << b;
      }
    }
}

TEST(Bitboards, DistancesAndRings) {
  // The distance is the larger of the file and rank differences, so a1 to b3 is max(1, 2) = 2.
  struct {
    const char *a, *b;
    int d;
  } const cases[] = {{"a1", "h8", 7}, {"a1", "b3", 2}, {"e4", "e4", 0}, {"h1", "a1", 7}, {"d4", "e6", 2}};
  for (const auto& c : cases) EXPECT_EQ(SquareDistance[sq(c.a)][sq(c.b)], c.d) << c.a << c.b;

  // Ring sizes follow from clipping at the board edge. Around e4 at distance 4 only the a-file and
  // the eighth rank are on the board, 8 + 8 squares with a8 shared, hence 15. Ring 0 is empty and
  // does not hold the square itself.
  struct {
    const char* s;
    int d, count;
  } const rings[] = {{"e4", 0, 0},  {"e4", 1, 8},  {"e4", 4, 15}, {"a1", 1, 3},
                     {"a1", 7, 15}, {"h8", 7, 15}, {"d4", 4, 15}};
  for (const auto& r : rings) EXPECT_EQ(popcount(DistanceRingBB[sq(r.s)][r.d]), r.count) << r.s << " " << r.d;
  EXPECT_EQ(DistanceRingBB[sq("a1")][7], squares("a8 b8 c8 d8 e8 f8 g8 h8 h1 h2 h3 h4 h5 h6 h7"));

  // The rings of a square partition the other 63 squares.
  for (Square s = 0; s < 64; s++) {
    Bitboard all = 0;
    for (int d = 1; d < 8; d++) {
      // No overlap here, together with the full union below, proves that each other square lies in
      // exactly one ring.
      ASSERT_FALSE(all & DistanceRingBB[s][d]);
      all |= DistanceRingBB[s][d];
    }
    ASSERT_EQ(all, ~sq_bb(s)) << s;
  }
}

// The spans start one rank ahead of the given square, so they are empty on the last rank as that
// colour sees it. A passed span joins the forward file and the attack span: for e2 that is 6 + 12
// = 18 squares, and on the a- or h-file only one neighbouring file contributes.
TEST(Bitboards, ForwardSpans) {
  expect_cases({
      {"forward ranks white rank 8", ForwardRanksBB[WHITE][RANK_8], ""},
      {"forward ranks black rank 1", ForwardRanksBB[BLACK][RANK_1], ""},
      {"forward ranks white rank 7", ForwardRanksBB[WHITE][RANK_7], "a8 b8 c8 d8 e8 f8 g8 h8"},
      {"forward ranks black rank 2", ForwardRanksBB[BLACK][RANK_2], "a1 b1 c1 d1 e1 f1 g1 h1"},
      {"forward file white e2", ForwardFileBB[WHITE][sq("e2")], "e3 e4 e5 e6 e7 e8"},
      {"forward file black e7", ForwardFileBB[BLACK][sq("e7")], "e1 e2 e3 e4 e5 e6"},
      {"forward file white a8", ForwardFileBB[WHITE][sq("a8")], ""},
      {"attack span white e5", PawnAttackSpan[WHITE][sq("e5")], "d6 d7 d8 f6 f7 f8"},
      {"attack span black a4", PawnAttackSpan[BLACK][sq("a4")], "b1 b2 b3"},
      {"passed span white e2", PassedPawnSpan[WHITE][sq("e2")],
       "d3 d4 d5 d6 d7 d8 e3 e4 e5 e6 e7 e8 f3 f4 f5 f6 f7 f8"},
      {"passed span white a7", PassedPawnSpan[WHITE][sq("a7")], "a8 b8"},
      {"passed span black h2", PassedPawnSpan[BLACK][sq("h2")], "g1 h1"},
  });
  EXPECT_EQ(ForwardRanksBB[WHITE][RANK_1], ~RankBB[RANK_1]);
  EXPECT_EQ(ForwardRanksBB[BLACK][RANK_8], ~RankBB[RANK_8]);
}

// A slider's attacks by walking file and rank steps, independent of the tables.
Bitboard walk(Square s, Bitboard occupied, const int (*dirs)[2]) {
  Bitboard b = 0;
  for (int i = 0; i < 4; i++) {
    // Starting one step away keeps the slider's own square out of the result, whether or not it is
    // marked as occupied.
    int f = file_of(s) + dirs[i][0], r = rank_of(s) + dirs[i][1];
    for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += dirs[i][0], r += dirs[i][1]) {
      b |= sq_bb(make_square(f, r));
      // The blocker's square is added before the ray stops, because a slider attacks the first
      // piece it meets. Colour plays no part; removing own pieces is left to the caller.
      if (occupied & sq_bb(make_square(f, r))) break;
    }
  }
  return b;
}
// Each pair is a file step and a rank step. walk() reads exactly four pairs, so a direction table
// passed to it needs that many.
constexpr int kRookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int kBishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// Some rows include blockers that must not matter: d5 is on no diagonal of the bishop on d4, and
// a1 is on no line of the rook on e4.
TEST(Bitboards, SliderAttacks) {
  expect_cases({
      {"rook a1 blocked on b1 and a2", attacks_bb_rook(sq("a1"), squares("b1 a2")), "b1 a2"},
      {"rook a1 empty board", attacks_bb_rook(sq("a1"), 0), "a2 a3 a4 a5 a6 a7 a8 b1 c1 d1 e1 f1 g1 h1"},
      {"rook e4 with far blockers", attacks_bb_rook(sq("e4"), squares("e7 b4 h4 e1 a1")),
       "e5 e6 e7 e3 e2 e1 d4 c4 b4 f4 g4 h4"},
      {"bishop d4 blocked on f6 and b2", attacks_bb_bishop(sq("d4"), squares("f6 b2 d5")),
       "e5 f6 c3 b2 c5 b6 a7 e3 f2 g1"},
      {"queen h8 blocked", attacks_bb_queen(sq("h8"), squares("h6 f6 e8")), "h7 h6 g7 f6 g8 f8 e8"},
  });
  EXPECT_EQ(popcount(PseudoAttacks[ROOK][sq("d5")]), 14);
  EXPECT_EQ(popcount(PseudoAttacks[BISHOP][sq("d5")]), 13);
  EXPECT_EQ(PseudoAttacks[QUEEN][sq("d5")], PseudoAttacks[ROOK][sq("d5")] | PseudoAttacks[BISHOP][sq("d5")]);

  // Every square under many pseudo-random occupancies agrees with a plain ray walk.
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  // The seed is fixed, so a failure repeats on the next run, and the printed square and occupancy
  // are enough to rebuild it.
  for (int i = 0; i < 4000; i++) {
    // A xorshift step turns a nonzero value into another nonzero value, so the sequence cannot get
    // stuck at 0.
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    Bitboard occupied = seed & (seed >> 3);  // about one square in four
    for (Square s = 0; s < 64; s++) {
      // The random occupancy may include s itself. walk() never looks at that square, so the
      // lookup has to ignore it as well.
      ASSERT_EQ(attacks_bb_rook(s, occupied), walk(s, occupied, kRookSteps)) << s << " " << occupied;
      ASSERT_EQ(attacks_bb_bishop(s, occupied), walk(s, occupied, kBishopSteps)) << s << " " << occupied;
    }
  }
}

// The masks omit the last square of each ray, since a piece there hides nothing behind it. The
// rook on a1 therefore has 12 mask squares, while RookMasks2 keeps the edges and has all 14.
TEST(Bitboards, SliderMasksAndTableBlocks) {
  EXPECT_EQ(RookMasks[sq("a1")], squares("a2 a3 a4 a5 a6 a7 b1 c1 d1 e1 f1 g1"));
  EXPECT_EQ(RookMasks[sq("e4")], squares("e2 e3 e5 e6 e7 b4 c4 d4 f4 g4"));
  EXPECT_EQ(BishopMasks[sq("a1")], squares("b2 c3 d4 e5 f6 g7"));
  EXPECT_EQ(RookMasks2[sq("a1")], PseudoAttacks[ROOK][sq("a1")]);
  // The per-square blocks follow each other and fill the tables exactly.
  size_t rook = 0, bishop = 0;
  for (Square s = 0; s < 64; s++) {
    // A square's block has one entry for each subset of its mask, 2^12 = 4096 for the rook on a1,
    // so the running sums must equal the block offsets. A gap or an overlap shows at the next
    // square.
    ASSERT_EQ(RookAttacks[s], RookTable + rook) << s;
    ASSERT_EQ(BishopAttacks[s], BishopTable + bishop) << s;
    rook += size_t(1) << popcount(RookMasks[s]);
    bishop += size_t(1) << popcount(BishopMasks[s]);
  }
  // The rook total is 4 corners of 4096, 24 edge squares of 2048 and 36 inner squares of 1024:
  // 16384 + 49152 + 36864 = 102400.
  EXPECT_EQ(rook, 102400u);
  EXPECT_EQ(bishop, 5248u);
}

TEST(Encoding, Moves) {
  // The target is in bits 0 to 5, the origin in bits 6 to 11, the promotion piece in bits 12 and
  // 13 and the kind in the top two. For e7 (52) to e8 (60), 52 * 64 + 60 is 0xD3C; the promotion
  // kind adds 0x4000, and a queen adds 3 * 0x1000.
  EXPECT_EQ(make_promotion(sq("e7"), sq("e8"), KNIGHT), 0x4D3Cu);
  EXPECT_EQ(make_promotion(sq("e7"), sq("e8"), QUEEN), 0x7D3Cu);
  EXPECT_EQ(make_promotion(sq("b2"), sq("a1"), ROOK), PROMOTION + 0x2000u + 9u * 64u + 0u);
  // Castling is encoded as the king moving onto its own rook, so the target is h1 (7) and not g1.
  EXPECT_EQ(make_special(CASTLING, sq("e1"), sq("h1")), 0xC000u + 4u * 64u + 7u);
  EXPECT_EQ(make_special(EN_PASSANT, sq("e5"), sq("d6")), 0x8000u + 36u * 64u + 43u);
  EXPECT_EQ(mv("e2e4"), 12u * 64u + 28u);
  EXPECT_EQ(MOVE_NULL, make_move(SQ_B1, SQ_B1));

  // The promotion bits of other moves are zero and read back as KNIGHT, so promotion_type() means
  // something only after the kind has been checked.
  struct {
    Move m;
    Square from, to;
    Move kind;
    PieceType promo;
  } const cases[] = {
      {0x4D3C, sq("e7"), sq("e8"), PROMOTION, KNIGHT}, {0x7D3C, sq("e7"), sq("e8"), PROMOTION, QUEEN},
      {0x5D3C, sq("e7"), sq("e8"), PROMOTION, BISHOP}, {0x6D3C, sq("e7"), sq("e8"), PROMOTION, ROOK},
      {0xC107, sq("e1"), sq("h1"), CASTLING, KNIGHT},  {0x031C, sq("e2"), sq("e4"), NORMAL, KNIGHT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_sq(c.m), c.from) << c.m;
    EXPECT_EQ(to_sq(c.m), c.to) << c.m;
    EXPECT_EQ(type_of_move(c.m), c.kind) << c.m;
    EXPECT_EQ(promotion_type(c.m), c.promo) << c.m;
  }
}

TEST(Encoding, ScorePacking) {
  // The rows cover each sign combination and both ends of the 16-bit range, where a lost borrow or
  // sign extension would show.
  struct {
    int mg, eg;
  } const cases[] = {{0, 0}, {5, 7}, {-5, 7}, {5, -7}, {-5, -7}, {-32768, 32767}, {32767, -32768}, {-1, -1}, {-1, 0}};
  for (const auto& c : cases) {
    Score s = make_score(c.mg, c.eg);
    EXPECT_EQ(mg_value(s), c.mg) << c.mg << "," << c.eg;
    EXPECT_EQ(eg_value(s), c.eg) << c.mg << "," << c.eg;
  }
  // A negative middlegame part borrows from the upper half: 7 * 65536 - 5 leaves 6 in the upper 16
  // bits, yet eg_value must return 7.
  EXPECT_EQ(make_score(-5, 7), 7 * 65536 - 5);
  // Sums and multiples act on both halves, also when a negative middlegame part borrows.
  Score sum = make_score(-100, 50) + make_score(30, -80) - make_score(-20, 10);
  EXPECT_EQ(mg_value(sum), -50);
  EXPECT_EQ(eg_value(sum), -40);
  Score scaled = score_mul(make_score(-12, 34), -3);
  EXPECT_EQ(mg_value(scaled), 36);
  EXPECT_EQ(eg_value(scaled), -102);
}

TEST(PieceTables, ValuesAndText) {
  for (PieceType pt = PAWN; pt <= KING; pt++)
    for (int phase : {MG, EG}) EXPECT_EQ(PieceValue[phase][pt + 8], PieceValue[phase][pt]) << pt;
  EXPECT_EQ(PieceValue[MG][W_ROOK], 1276);
  EXPECT_EQ(PieceValue[EG][B_QUEEN], 2682);
  EXPECT_EQ(PieceValue[MG][B_KING], 0);
  EXPECT_EQ(PieceValue[MG][NO_PIECE], 0);

  // White's values sit in the low 16 bits and Black's in the high 16, so one sum can carry both
  // sides. Pawns and kings add nothing.
  EXPECT_EQ(NonPawnPieceValue[W_KNIGHT], 781u);
  EXPECT_EQ(NonPawnPieceValue[W_QUEEN], 2538u);
  EXPECT_EQ(NonPawnPieceValue[B_BISHOP], 825u << 16);
  EXPECT_EQ(NonPawnPieceValue[B_ROOK], 1276u << 16);
  for (Piece pc : {W_PAWN, W_KING, B_PAWN, B_KING, NO_PIECE}) EXPECT_EQ(NonPawnPieceValue[pc], 0u) << pc;

  // The string is indexed by piece code: White at 1 to 6, Black at 9 to 14, and blanks at the
  // unused codes 0, 7, 8 and 15.
  EXPECT_EQ(std::string(PieceToChar), " PNBRQK  pnbrqk ");
}

TEST(PieceTables, PieceSquareScores) {
  // Expected scores are the piece value plus the square's bonus, so a knight on a1 is 781 - 175 =
  // 606 in the middlegame. A king's piece value is 0, which leaves the bare bonus.
  struct {
    Piece pc;
    const char* s;
    int mg, eg;
  } const cases[] = {
      {W_KNIGHT, "a1", 781 - 175, 854 - 96},
      {W_KNIGHT, "h1", 781 - 175, 854 - 96},
      {W_KNIGHT, "e4", 781 + 49, 854 + 28},
      {W_PAWN, "e4", 126 + 40, 208 - 13},
      {W_PAWN, "h2", 126 - 5, 208 - 19},
      {W_KING, "g1", 327, 45},
      {W_KING, "d8", -1, 78},
      {W_QUEEN, "d1", 2538 + 4, 2682 - 26},
      {B_KNIGHT, "a8", -(781 - 175), -(854 - 96)},
      {B_PAWN, "e5", -(126 + 40), -(208 - 13)},
      {B_KING, "g8", -327, -45},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mg_value(psqt[c.pc][sq(c.s)]), c.mg) << c.pc << " " << c.s;
    EXPECT_EQ(eg_value(psqt[c.pc][sq(c.s)]), c.eg) << c.pc << " " << c.s;
  }
  // Black's entry is White's on the mirrored square, negated; the files mirror for pieces.
  for (PieceType pt = PAWN; pt <= KING; pt++)
    for (Square s = 0; s < 64; s++) {
      // XOR with 56 flips the rank and keeps the file: a1 (0) becomes a8 (56).
      ASSERT_EQ(psqt[pt + 8][s ^ 56], -psqt[pt][s]) << pt << " " << s;
      if (pt != PAWN) {
        // XOR with 7 flips the file: e4 (28) becomes d4 (27).
        ASSERT_EQ(psqt[pt][s], psqt[pt][s ^ 7]) << pt << " " << s;
      }
    }
  // The OR is 0 only if all four entries are, so the codes that stand for no piece never add to a
  // score.
  for (Square s = 0; s < 64; s++) EXPECT_EQ(psqt[NO_PIECE][s] | psqt[7][s] | psqt[8][s] | psqt[15][s], 0) << s;
}

}  // namespace
