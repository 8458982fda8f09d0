// The evaluation entry point and individual classical terms.
#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "eval/endgame.h"
#include "eval/eval_trace.h"
#include "eval_support.h"

namespace {

// Restores the global evaluation mode after a test changes it.
struct ModeGuard {
  // Read when the guard is constructed, so the guard must be declared before the test first writes
  // useNNUE; the destructor also runs when an ASSERT returns early.
  int saved = useNNUE;
  ~ModeGuard() { useNNUE = saved; }
};

// Keeps the first four FEN fields and drops whatever follows, so a FEN with or without counters
// can be passed; the halfmove count becomes r50 and the move number is fixed at 60.
std::string with_halfmove(const std::string& fen, int r50) {
  std::istringstream in(fen);
  std::string board, side, castling, ep;
  in >> board >> side >> castling >> ep;
  return board + " " + side + " " + castling + " " + ep + " " + std::to_string(r50) + " 60";
}

TEST(EvalEvaluate, StartPositionIsTheTempo) {
  ModeGuard guard;
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
    EvalPosition pos(fen);
    EXPECT_EQ(evaluate_classical(pos.get()), 28) << fen;
    // The balanced start position goes to the network in both network modes.
    for (int mode : {0, 1, 2}) {
      useNNUE = mode;
      EXPECT_EQ(evaluate(pos.get()), mode == 2 ? 28 : network_value(pos.get())) << fen << " mode " << mode;
    }
  }
}

TEST(EvalEvaluate, SpecialisedFunctionDecidesAlone) {
  // No tempo, no rounding, no contempt; evaluate still damps and clamps.
  EvalPosition pos("8/8/8/3k4/8/8/8/K6R w - - 0 1");
  // A nonzero contempt gives the check its force: had it been added, the total below would no
  // longer match.
  pos->contemptScore = make_score(40, 40);
  const Value v = 1276 + 28 + 60 + VALUE_KNOWN_WIN;
  EXPECT_EQ(evaluate_classical(pos.get()), v);
  EXPECT_EQ(evaluate_classical(pos.get()), EvaluateKXK(pos.get(), WHITE));
  // Fifty halfmoves leave (100 - 50) / 100 of the value. evaluate_mode applies this damping on top
  // of the specialised result, which evaluate_classical returns undamped.
  EXPECT_EQ(evaluate_mode(EvalPosition(with_halfmove("8/8/8/3k4/8/8/8/K6R w - -", 50)).get(), 2, network_value), v / 2);

  // Fifteen queens and eight pawns push the raw value past the limit; Black is to move, so the
  // clamp is met on the negative side.
  EvalPosition queens("8/8/4k3/8/PPPPPPPP/QQQQQQQQ/1QQQQQQQ/K7 b - - 0 1");
  EXPECT_EQ(evaluate(queens.get()), -EVAL_LIMIT);
}

// A stand-in network whose value no classical evaluation here produces.
Value fake_network(Position*) { return 1111; }

struct HybridCase {
  const char* fen;
  int r50;
  uint64_t nodes;
  bool network;
  const char* what;
};

// In mode 0 a small edge goes to the network only when the node count has bit 0, 1 or 3 set, as
// the rows with nodes 1, 2 and 8 against 4 and 16 show. A balanced position takes the network even
// with nodes 0. A large edge stays classical with bit 0 set, unless its classical value is drawn
// or the fifty-move counter is high enough.
TEST(EvalEvaluate, HybridChoosesByMaterialAndNodes) {
  const char* upPawn = "rnbqkbnr/ppppppp1/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  const char* upQueen = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
  const char* upRook = "rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq -";
  const HybridCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 0, true, "balanced piece-square sum"},
      {upPawn, 0, 0, false, "small edge, node bits clear"},
      {upPawn, 0, 1, true, "small edge, node bit 0"},
      {upPawn, 0, 2, true, "small edge, node bit 1"},
      {upPawn, 0, 4, false, "bit 2 is not in the mask"},
      {upPawn, 0, 8, true, "small edge, node bit 3"},
      {upPawn, 0, 16, false, "bit 4 is not in the mask"},
      {upQueen, 0, 1, false, "large edge: classical"},
      {"8/8/8/3k4/8/8/8/1N2KN2 w - -", 0, 1, true, "large edge but a drawn classical value"},
      {upRook, 0, 1, false, "a rook up"},
      {upRook, 30, 1, true, "a rook up, but the fifty-move counter raises the bar"},
      {upRook, 30, 0, false, "the same with the node bits clear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalPosition pos(with_halfmove(c.fen, c.r50));
    pos->nodes = c.nodes;
    Value classical = evaluate_classical(pos.get());
    // If both sources gave the same number, the comparison below would pass whichever one was
    // chosen.
    ASSERT_NE(classical, fake_network(pos.get()));
    // Damping comes after the choice and truncates: with r50 at 30 the network's 1111 becomes 1111
    // * 70 / 100 = 777.
    Value expected = (c.network ? fake_network(pos.get()) : classical) * (100 - c.r50) / 100;
    EXPECT_EQ(evaluate_mode(pos.get(), 0, fake_network), expected);
  }
}

TEST(EvalEvaluate, ModesAndFiftyMoveDamping) {
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
  EvalPosition pos(fen);
  EXPECT_EQ(evaluate_mode(pos.get(), 1, fake_network), 1111);
  EXPECT_EQ(evaluate_mode(pos.get(), 2, fake_network), evaluate_classical(pos.get()));
  EXPECT_EQ(evaluate_mode(pos.get(), 7, fake_network), evaluate_classical(pos.get()));  // any other value

  const struct {
    int r50;
    Value expected;
  } damping[] = {{0, 1111}, {1, 1099}, {50, 555}, {99, 11}, {100, 0}, {180, 0}};
  for (const auto& d : damping) {
    EvalPosition p(with_halfmove(fen, d.r50));
    EXPECT_EQ(evaluate_mode(p.get(), 1, fake_network), d.expected) << "r50 " << d.r50;
    Value v = evaluate_classical(p.get());
    // The cap at 100 matters for r50 180: without it the factor would be -80 and the sign of the
    // value would flip.
    EXPECT_EQ(evaluate_mode(p.get(), 2, fake_network), v * (100 - std::min(d.r50, 100)) / 100);
  }
}

// The classical trace of a position, with fresh tables.
EvalTrace trace_of(const std::string& fen, bool chess960 = false) {
  // The tables die with this local position, so each call starts from zeroed tables and no cached
  // entry carries over between cases. The trace is returned by value.
  EvalPosition pos(fen, chess960);
  EvalTrace t;
  evaluate_classical_trace(pos.get(), &t);
  return t;
}

struct TermCase {
  const char* fen;
  EvalTerm term;
  Score white, black;
  const char* what;
};

TEST(EvalEvaluate, RookTerms) {
  // The black king on b8 keeps the h-file rooks off its zone; its rook on the open c-file scores (48, 27).
  const Score c8 = make_score(48, 27);
  // Black's d7 pawn turns the open d-file into a half-open one, which lowers (48, 27) to (19, 7).
  // Losing the castling right doubles the shut-in penalty from (-55, -13) to (-110, -26). In the
  // last row White's h2 pawn makes the black rook's file half-open.
  const TermCase cases[] = {
      {"1kr5/pp6/8/8/8/8/PP6/3R2K1 w - -", TERM_ROOKS, make_score(48, 27), c8, "open file"},
      {"1kr5/pp1p4/8/8/8/8/PP6/3R2K1 w - -", TERM_ROOKS, make_score(19, 7), c8, "half-open file"},
      {"1kr5/pp6/8/8/8/8/PP4PP/4K2R w K -", TERM_ROOKS, make_score(-55, -13), c8, "shut in, may castle"},
      {"1kr5/pp6/8/8/8/8/PP4PP/4K2R w - -", TERM_ROOKS, make_score(-110, -26), c8, "shut in for good"},
      {"1kr5/pp6/8/8/8/8/PP3PPP/5K1R w - -", TERM_ROOKS, make_score(-110, -26), c8, "king on f1"},
      {"1kr5/pp6/8/8/8/8/PP3PPP/5RK1 w - -", TERM_ROOKS, SCORE_ZERO, c8, "rook outside its king"},
      {"1kr5/pp6/q7/8/8/8/PP6/3R1QK1 w - -", TERM_ROOKS, make_score(48, 27), c8, "queens on other files"},
      {"1kr5/pp1q4/8/8/8/8/PP6/3R1QK1 w - -", TERM_ROOKS, make_score(48 + 6, 27 + 11), c8, "a queen on the file"},
      {"1k5r/pp6/7n/8/8/8/PP5P/3R1NK1 w - -", TERM_ROOKS, make_score(48, 27), make_score(19 + 16, 7),
       "half-open file toward the enemy king"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalTrace t = trace_of(c.fen);
    ASSERT_TRUE(t.computed[c.term]);
    EXPECT_EQ(t.part[c.term][WHITE], c.white);
    EXPECT_EQ(t.part[c.term][BLACK], c.black);
  }
}

TEST(EvalEvaluate, PassedPawnTerms) {
  // e6: PassedRank (171, 177); w = 12; king proximity 12 x (19 x 3 / 4 - 2 x 5) = 48 and -12 x 5;
  // a free path adds 35 x 12 to both halves, an enemy rook behind the pawn nothing; minus PassedFile (33, 24).
  const TermCase cases[] = {
      {"1k6/p7/4P3/8/8/8/P7/6K1 w - -", TERM_PASSED, make_score(171 + 420 - 33, 177 + 48 - 60 + 420 - 24), SCORE_ZERO,
       "free path"},
      {"1k6/p7/4P3/8/8/8/P6K/4r3 w - -", TERM_PASSED, make_score(171 - 33, 177 + 48 - 60 - 24), SCORE_ZERO,
       "rook behind the pawn"},
  };
  // The totals are (558, 561) with the free path and (138, 141) with the rook on e1 behind the
  // pawn, so the rows differ by exactly the path's 420 in each half.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalTrace t = trace_of(c.fen);
    ASSERT_TRUE(t.computed[c.term]);
    EXPECT_EQ(mg_value(t.part[c.term][WHITE]), mg_value(c.white));
    EXPECT_EQ(eg_value(t.part[c.term][WHITE]), eg_value(c.white));
    EXPECT_EQ(t.part[c.term][BLACK], c.black);
  }
}

TEST(EvalEvaluate, CorneredBishopInChess960) {
  // The same position scored with and without Chess960: only the cornered-bishop rule differs.
  const struct {
    const char* fen;
    Score penalty;
  } cases[] = {
      {"r5k1/8/8/8/8/8/1P6/B5K1 w - -", make_score(50, 50)},
      {"r5k1/8/8/8/8/2P5/1P6/B5K1 w - -", make_score(100, 100)},
      {"r5k1/8/8/8/8/1n6/1P6/B5K1 w - -", make_score(200, 200)},
      {"r5k1/8/8/8/8/8/6P1/5K1B w - -", make_score(50, 50)},
      {"r5k1/8/8/8/8/8/8/B5K1 w - -", SCORE_ZERO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EvalTrace normal = trace_of(c.fen), frc = trace_of(c.fen, true);
    EXPECT_EQ(normal.part[TERM_BISHOPS][WHITE] - frc.part[TERM_BISHOPS][WHITE], c.penalty);
    // Flipping sends the a1 bishop to a8 and makes it Black's, so the difference is read from the
    // BLACK part; the sign stays positive because each part is scored from its own colour's side.
    EvalTrace normalFlip = trace_of(flip_fen(c.fen)), frcFlip = trace_of(flip_fen(c.fen), true);
    EXPECT_EQ(normalFlip.part[TERM_BISHOPS][BLACK] - frcFlip.part[TERM_BISHOPS][BLACK], c.penalty);
  }
}

TEST(EvalEvaluate, ScaleFactorRules) {
  // The variable part counts men: 22 + 3 * 5 for White's king, rook, bishop and two pawns, 37 + 3
  // * 2 for Black's bishop and knight, 36 + 7 * 2 for White's two pawns. Four pawns give 36 + 28 =
  // 64. In the rook ending the extra a2 pawn lifts 36 to 64.
  const struct {
    const char* fen;
    int sf;
    const char* what;
  } cases[] = {
      {"8/8/4k1p1/8/2P3P1/8/3K4/2B2b2 w - -", 22, "opposite bishops alone, one passed pawn"},
      {"8/8/4k1p1/8/2P3P1/8/3K4/2B2bR1 w - -", 22 + 3 * 5, "opposite bishops with a rook"},
      {"1k5r/ppp5/2bn4/8/8/8/PPP5/1K1Q4 w - -", 37 + 3 * 2, "one queen against minor pieces"},
      {"r5k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", 36, "rook ending on one flank"},
      {"r5k1/5ppp/8/8/8/8/P4PPP/R5K1 w - -", 64, "rook ending on both flanks"},
      {"6k1/pp6/8/8/8/8/PP6/R5K1 w - -", 36 + 7 * 2, "a rook up, two pawns"},
      {"6k1/pp6/8/8/8/8/PPPP4/R5K1 w - -", 64, "a rook up, four pawns"},
      {"4k3/8/8/8/8/8/P7/4K1N1 w - -", std::min(36 + 7 * 1, 64), "knight and pawn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EXPECT_EQ(trace_of(c.fen).scaleFactor, c.sf);
  }
}

TEST(EvalEvaluate, SpaceAndLazyExits) {
  EvalTrace start = trace_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(start.lazyExit, 0);
  EXPECT_TRUE(start.computed[TERM_SPACE]);
  EXPECT_TRUE(start.computed[TERM_THREATS]);

  // Without the queens the non-pawn material is 11208, below the space threshold.
  EvalTrace noQueens = trace_of("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq -");
  EXPECT_FALSE(noQueens.computed[TERM_SPACE]);
  EXPECT_TRUE(noQueens.computed[TERM_THREATS]);

  // A queen up: the first lazy exit skips every piece term.
  EvalTrace queenUp = trace_of("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(queenUp.lazyExit, 1);
  EXPECT_FALSE(queenUp.computed[TERM_KNIGHTS]);
  EXPECT_FALSE(queenUp.computed[TERM_THREATS]);
  EXPECT_TRUE(queenUp.computed[TERM_WINNABLE]);
}

TEST(EvalEvaluate, ShelterCacheFollowsKingAndCastling) {
  // Positions with the same pawns share one pawn entry; the shelter must follow the king
  // square and castling rights of each.
  const char* fens[] = {
      "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Kk -",
      "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - -",    "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w kq -",
      "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ -",   "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -",
  };
  // Owns the tables used by each position in the loop, so it must outlive them. The last FEN
  // repeats the first, after other king squares and castling rights have replaced its cached
  // shelter.
  EvalPosition shared(fens[0]);
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    EvalPosition fresh(fen), pos(fen);
    // Only the raw pointers are redirected; the tables allocated for pos stay with it and are
    // freed by it, so nothing is released twice.
    pos->materialTable = shared->materialTable;
    pos->pawnTable = shared->pawnTable;
    EXPECT_EQ(evaluate_classical(pos.get()), evaluate_classical(fresh.get()));
  }
}

TEST(EvalEvaluate, PrintEvalLeavesTheSearchStateAlone) {
  EvalPosition pos("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10");
  pos->nodes = 12345;
  const Value before = evaluate(pos.get());
  // Copied after evaluate has filled its entries, otherwise the comparison below would report
  // evaluate's own writes.
  std::vector<MaterialEntry> material(pos.materialTable.get(), pos.materialTable.get() + MATERIAL_TABLE_SIZE);
  std::vector<PawnEntry> pawns(pos.pawnTable.get(), pos.pawnTable.get() + PAWN_TABLE_SIZE);

  testing::internal::CaptureStdout();
  print_eval(pos.get());
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(std::memcmp(material.data(), pos.materialTable.get(), sizeof(MaterialEntry) * MATERIAL_TABLE_SIZE), 0);
  EXPECT_EQ(std::memcmp(pawns.data(), pos.pawnTable.get(), sizeof(PawnEntry) * PAWN_TABLE_SIZE), 0);
  EXPECT_EQ(pos->materialTable, pos.materialTable.get());
  EXPECT_EQ(pos->nodes, 12345u);
  EXPECT_EQ(evaluate(pos.get()), before);

  for (int t = 0; t < TERM_NB; ++t) EXPECT_NE(out.find(eval_term_name(EvalTerm(t))), std::string::npos);
  EXPECT_NE(out.find("Phase: 128"), std::string::npos);
  EXPECT_NE(out.find("Scale factor: 64"), std::string::npos);
  char line[96];
  // White is to move in this FEN, so the side-to-move value needs no sign change to match the
  // printed White's view.
  std::snprintf(line, sizeof line, "Classical evaluation: %+.2f (%d, White's point of view)\n",
                evaluate_classical(pos.get()) / double(PawnValueEg), evaluate_classical(pos.get()));
  EXPECT_NE(out.find(line), std::string::npos) << out;
  std::snprintf(line, sizeof line, "Final evaluation: %+.2f (%d, White's point of view)\n", before / double(PawnValueEg),
                before);
  EXPECT_NE(out.find(line), std::string::npos) << out;
}

TEST(EvalEvaluate, PrintEvalWithoutTables) {
  // The command loop's position has no tables of its own.
  PositionPtr pos = make_position("8/8/8/3k4/8/8/8/K6R b - - 0 1");
  ASSERT_EQ(pos->materialTable, nullptr);
  testing::internal::CaptureStdout();
  print_eval(pos.get());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Specialised endgame evaluation"), std::string::npos);
  // Black is to move, so the value is printed with its sign turned to White's view. It equals the
  // total that the specialised-function test expects for the same pieces with White to move.
  EXPECT_NE(out.find("(11364, White's point of view)"), std::string::npos) << out;
  // A temporary table left attached would dangle once print_eval returns.
  EXPECT_EQ(pos->materialTable, nullptr);
}

}  // namespace
