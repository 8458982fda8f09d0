// Colour symmetry of the classical evaluation, term by term, over the perft suites and the
// positions one and two plies away from them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "eval/eval_trace.h"
#include "eval/evaluate.h"
#include "eval_support.h"
#include "moves/movegen.h"

namespace {

struct SuitePosition {
  std::string fen;
  bool chess960;
};

// Positions of their own: endgames, promotions, en passant, Chess960 corners, pins of the queen.
const SuitePosition Embedded[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", false},
    {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", false},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11", false},
    {"4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", false},
    {"r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15", false},
    {"6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1", false},
    {"3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1", false},
    {"8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1", false},
    {"8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1", false},
    {"5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1", false},
    {"6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1", false},
    {"8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1", false},
    {"8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1", false},
    {"8/8/8/5N2/8/p7/8/2NK3k w - - 0 1", false},
    {"8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1", false},
    {"8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1", false},
    {"8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124", false},
    {"8/8/8/8/8/6k1/6p1/6K1 w - -", false},
    {"7k/7P/6K1/8/3B4/8/8/8 b - -", false},
    {"8/8/4k1p1/8/2P3P1/8/3K4/2B2b2 w - -", false},
    {"1k5r/ppp5/2bn4/8/8/8/PPP5/1K1Q4 w - -", false},
    {"r3k2r/8/8/8/3Q4/8/8/R3K2R w KQkq - 0 1", false},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 0 1", true},
    {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", true},
};

std::vector<SuitePosition> suite_positions() {
  std::vector<SuitePosition> out(std::begin(Embedded), std::end(Embedded));
  std::string dir = shared_dir();
  if (dir.empty()) return out;
  std::string perftDir = dir + "/data/perft";
  DIR* d = opendir(perftDir.c_str());
  if (!d) return out;
  std::vector<std::string> files;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".perft") == 0) files.push_back(name);
  }
  closedir(d);
  for (const auto& name : files) {
    std::ifstream in(perftDir + "/" + name);
    bool chess960 = name.find("960") != std::string::npos;
    for (std::string line; std::getline(in, line);)
      if (std::string fen = suite_fen(line); !fen.empty()) out.push_back({fen, chess960});
  }
  return out;
}

// Tables shared by all positions of the test: entries of earlier positions must not disturb later ones.
struct SharedTables {
  std::unique_ptr<MaterialEntry[]> material{new MaterialEntry[MATERIAL_TABLE_SIZE]()};
  std::unique_ptr<PawnEntry[]> pawns{new PawnEntry[PAWN_TABLE_SIZE]()};
  void attach(Position* pos) const {
    pos->materialTable = material.get();
    pos->pawnTable = pawns.get();
  }
};

struct Checker {
  SharedTables tables;
  PositionPtr flipped = make_position("4k3/8/8/8/8/8/8/4K3 w - -");  // reused for every flip
  int checked = 0;

  // Compares the position with its colour flip; `pos` is evaluated as it stands (possibly
  // reached by do_move, so its incremental sums are used), the flip is set from FEN.
  void check(Position* pos) {
    tables.attach(pos);
    const std::string fen = fen_of(pos);
    SCOPED_TRACE(fen);
    pos_set(flipped.get(), flip_fen(fen).c_str(), pos->isChess960);
    tables.attach(flipped.get());

    EvalTrace a, b;
    Value va = evaluate_classical_trace(pos, &a);
    Value vb = evaluate_classical_trace(flipped.get(), &b);
    ASSERT_EQ(va, vb);
    ASSERT_EQ(evaluate_classical(pos), va);  // the traced and the plain evaluation agree
    ASSERT_EQ(a.evalIndex, b.evalIndex);

    // Range and rounding.
    Value full = evaluate(pos);
    ASSERT_LE(std::abs(full), EVAL_LIMIT);
    if (!a.evalIndex) {
      ASSERT_EQ(((va - TEMPO) % 16 + 16) % 16, 0);
      ASSERT_EQ(a.lazyExit, b.lazyExit);
      ASSERT_EQ(a.phase, b.phase);
      if (eg_value(a.finalScore) != 0) {
        ASSERT_EQ(a.scaleFactor, b.scaleFactor);
      }
      ASSERT_EQ(a.finalScore, -b.finalScore);
      Score sum = SCORE_ZERO;  // the terms add up to the score that is scaled
      for (int t = 0; t < TERM_NB; ++t) sum += a.computed[t] ? a.total[t] : SCORE_ZERO;
      ASSERT_EQ(sum, a.finalScore);
      for (int t = 0; t < TERM_NB; ++t) {
        SCOPED_TRACE(eval_term_name(EvalTerm(t)));
        ASSERT_EQ(a.computed[t], b.computed[t]);
        ASSERT_EQ(a.total[t], -b.total[t]);
        if (a.hasParts[t]) {
          ASSERT_EQ(a.part[t][WHITE], b.part[t][BLACK]);
          ASSERT_EQ(a.part[t][BLACK], b.part[t][WHITE]);
        }
      }
    }
    ++checked;
  }
};

TEST(EvalSymmetry, FlippedPositionsEvaluateAlike) {
  std::vector<SuitePosition> positions = suite_positions();
  Checker checker;
  ScoredMove first[MAX_MOVES], second[MAX_MOVES];

  for (const auto& sp : positions) {
    PositionPtr pos = make_position(sp.fen, sp.chess960);
    checker.check(pos.get());
    if (HasFatalFailure()) return;

    // Every move from the suite position, and every fifth reply to it.
    ScoredMove* end1 = generate_legal(pos.get(), first);
    for (ScoredMove* m1 = first; m1 < end1; ++m1) {
      do_move(pos.get(), m1->move, gives_check(pos.get(), m1->move));
      checker.check(pos.get());
      if (HasFatalFailure()) return;

      ScoredMove* end2 = generate_legal(pos.get(), second);
      for (ScoredMove* m2 = second + (m1 - first) % 5; m2 < end2; m2 += 5) {
        do_move(pos.get(), m2->move, gives_check(pos.get(), m2->move));
        checker.check(pos.get());
        undo_move(pos.get(), m2->move);
        if (HasFatalFailure()) return;
      }
      undo_move(pos.get(), m1->move);
    }
  }
  EXPECT_GT(checker.checked, int(positions.size()) * 10);
  std::printf("checked %d positions\n", checker.checked);
}

}  // namespace
