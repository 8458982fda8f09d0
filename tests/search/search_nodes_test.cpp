// Single nodes of the alpha-beta and quiescence searches: draws, mates, the table rules and
// the singular test, each called directly on a prepared search stack.
#include "search/breadcrumbs.h"
#include "search/search.h"
#include "search_test_util.h"

namespace {

using SearchNodeTest = SearchTest;

int claimed_breadcrumbs() {
  int n = 0;
  for (const auto& entry : breadcrumbs) n += entry.load() != 0;
  return n;
}

TEST_F(SearchNodeTest, RepetitionInsideTheTreeScoresMinusOrPlusOne) {
  // Both the upcoming-repetition test (alpha below 0) and the draw test (alpha above 0) give
  // the node-parity draw score, never an exact 0.
  for (Value alpha : {-50, 50}) {
    SCOPED_TRACE(alpha);
    Position* pos = node_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    play(pos, {"g1f3", "g8f6", "f3g1", "f6g8"});
    const Value v = search_NonPV(pos, pos->state, alpha, 3, false);
    EXPECT_TRUE(v == -1 || v == 1) << v;
    EXPECT_EQ(v, value_draw(pos));
  }
}

TEST_F(SearchNodeTest, MatedAndStalematedNodes) {
  struct Case {
    const char* fen;
    const char* move;  // White's move to the position searched at ply 1
    Value expected;
  };
  const Case cases[] = {
      {"7k/8/6K1/8/8/8/8/Q7 w - - 0 1", "a1a8", mated_in(1)},
      {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "f1f7", VALUE_DRAW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Position* pos = node_position(c.fen);
    play(pos, {c.move});
    EXPECT_EQ(search_NonPV(pos, pos->state, -100, 4, false), c.expected);
    pos = node_position(c.fen);
    play(pos, {c.move});
    EXPECT_EQ(search_PV(pos, pos->state, -100, 100, 4), c.expected);
  }
}

TEST_F(SearchNodeTest, FiftyMoveCounterNearItsLimitBlocksTheTableCutoff) {
  const Key key = node_position("4k3/8/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1")->state->key;
  for (int clock : {0, 89, 90}) {
    SCOPED_TRACE(clock);
    tt_clear();
    Position* pos = node_position("4k3/8/8/8/8/8/PPPPPPPP/3QK3 w - - " + std::to_string(clock) + " 60");
    ASSERT_EQ(pos->state->key, key);
    bool found;
    tt_store(tt_probe(key, &found), key, 333, false, BOUND_LOWER, 20, MOVE_NONE, VALUE_NONE);
    const Value v = search_NonPV(pos, pos->state, 100, 5, false);
    if (clock < 90)
      EXPECT_EQ(v, 333);
    else
      EXPECT_GT(v, 1000);  // searched: a queen and eight pawns up
  }
}

TEST_F(SearchNodeTest, SingularTestFailingHighAboveBetaReturnsSingularBeta) {
  // The TT move e2e4 with a lower bound of 1000 at depth 8; any other move is as good, so the
  // search without it fails high against singularBeta = 1000 - 4 * 9 / 2 = 982 >= beta.
  Position* pos = node_position("3k4/8/8/8/8/8/PPPPPPPP/3QK3 b - - 0 1");
  play(pos, {"d8e8"});
  const Key key = pos->state->key;
  bool found;
  const Move e2e4 = make_move(SQ_E1 + 8, SQ_E1 + 24);
  tt_store(tt_probe(key, &found), key, 1000, false, BOUND_LOWER, 8, e2e4, VALUE_NONE);
  EXPECT_EQ(search_PV(pos, pos->state, 800, 900, 9), 982);
  EXPECT_EQ(claimed_breadcrumbs(), 0) << "the early return keeps its claim";
}

// A node limit stops every thread in the middle of its nodes: each node on the way out frees its mark.
TEST_F(SearchNodeTest, StoppedThreadsLeaveNoBreadcrumbClaimed) {
  threads_set_number(4);
  Limits.nodeLimit = 300000;
  think("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(claimed_breadcrumbs(), 0);
}

TEST_F(SearchNodeTest, QuiescenceStandPatStoresOnlyWithoutAnEntry) {
  const char* fen = "4k3/8/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1";
  Position* pos = node_position(fen);
  const Key key = pos->state->key;
  const Value standPat = evaluate(pos);
  EXPECT_EQ(qsearch_NonPV_false(pos, pos->state, -5000, 0), standPat);
  bool found;
  const TTEntry* e = tt_probe(key, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(tt_bound(e), BOUND_LOWER);
  EXPECT_EQ(tt_depth(e), DEPTH_NONE);
  EXPECT_EQ(tt_value(e), standPat);

  // With an entry already there the stored evaluation is used and nothing is written.
  tt_clear();
  pos = node_position(fen);
  tt_store(tt_probe(key, &found), key, VALUE_NONE, false, BOUND_NONE, DEPTH_NONE, MOVE_NONE, 77);
  EXPECT_EQ(qsearch_NonPV_false(pos, pos->state, -5000, 0), 77);
  e = tt_probe(key, &found);
  EXPECT_EQ(tt_bound(e), BOUND_NONE);
  EXPECT_EQ(tt_value(e), VALUE_NONE);
}

TEST_F(SearchNodeTest, QuiescenceScoresMateButNotStalemate) {
  // Mated: every instantiation in check returns mated_in(ply).
  Position* pos = node_position("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(qsearch_NonPV_true(pos, pos->state, -100, 0), mated_in(0));
  pos = node_position("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(qsearch_PV_true(pos, pos->state, -100, 100, 0), mated_in(0));

  // In check with only quiet escapes and no history behind them (the sentinel tables read -1):
  // the escapes are still searched, so the king is not scored as mated.
  pos = node_position("R6k/8/8/8/8/8/8/K7 b - - 0 1");
  ASSERT_TRUE(checkers(pos));
  EXPECT_GT(qsearch_NonPV_true(pos, pos->state, -100, 0), VALUE_MATED_IN_MAX_PLY);
  pos = node_position("R6k/8/8/8/8/8/8/K7 b - - 0 1");
  EXPECT_GT(qsearch_PV_true(pos, pos->state, -30000, 30000, 0), VALUE_MATED_IN_MAX_PLY);

  // Stalemate is not seen: the stand pat of a side a rook down.
  pos = node_position("k7/P6p/1K5P/8/8/8/8/3R4 b - - 0 1");
  const Value v = qsearch_PV_false(pos, pos->state, -30000, 30000, 0);
  EXPECT_EQ(v, evaluate(pos));
  EXPECT_LT(v, -1000);
}

TEST_F(SearchNodeTest, QuiescenceDrawsAreExactlyZero) {
  // Fifty-move rule at 100 plies, and a repetition in the tree.
  Position* pos = node_position("4k3/8/8/8/8/8/PPPPPPPP/3QK3 w - - 100 80");
  EXPECT_EQ(qsearch_PV_false(pos, pos->state, -30000, 30000, 0), VALUE_DRAW);
  pos = node_position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  play(pos, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(qsearch_NonPV_false(pos, pos->state, -100, 0), VALUE_DRAW);
}

TEST_F(SearchNodeTest, QuiescenceSearchesOnlyCapturesThatCanReachAlpha) {
  // White can take a rook with the queen; Black's reply would lose the queen, so the
  // principal variation is the capture and the score rises by about a rook.
  Position* pos = node_position("4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1");
  const Value standPat = evaluate(pos);
  const Value v = qsearch_PV_false(pos, pos->state, -30000, 30000, 0);
  EXPECT_GT(v, standPat + 900);
  EXPECT_EQ(move_text(pos->state->pv[0]), "d1d5");
}

}  // namespace

namespace {

// Nodes a few plies above the deepest ply: the searches stop at the limit with the static value
// and stay inside their arrays (the sanitizer builds check the bounds).
TEST_F(SearchNodeTest, NodesNearTheDeepestPlyStopAtTheLimit) {
  const char* const fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                              "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "4k3/8/8/8/8/8/4q3/4K3 w - - 0 1"};
  for (const char* fen : fens)
    for (int ply : {MAX_PLY - 6, MAX_PLY - 1, MAX_PLY}) {
      SCOPED_TRACE(std::string(fen) + " at ply " + std::to_string(ply));
      Position* pos = node_position(fen);
      for (int i = 0; ply + i <= MAX_PLY; i++) (pos->state + i)->ply = uint8_t(ply + i);
      const Value pv = search_PV(pos, pos->state, -VALUE_INFINITE, VALUE_INFINITE, 12);
      const Value nonPv = search_NonPV(pos, pos->state, 0, 12, false);
      for (Value v : {pv, nonPv}) EXPECT_TRUE(v > -VALUE_INFINITE && v < VALUE_INFINITE) << v;
      EXPECT_LT(pos->nodes, 2000000u) << "the search did not stop at the deepest ply";
    }
}

}  // namespace
