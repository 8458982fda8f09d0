// Root ranking by DTZ and by WDL: ranks and scores with the fifty-move rule on and off.
#include <gtest/gtest.h>

#include "moves/movegen.h"
#include "tablebases/tbprobe.h"
#include "tb_test_util.h"

namespace {

TEST(TBRootRank, RanksAndScores) {
  const struct {
    int v, cnt50;
    bool rep;
    int rank;
    Value scoreRuleOn, scoreRuleOff;
  } cases[] = {
      {1, 0, false, 1000, 31753, 31753},  // a winning zeroing move
      {1, 98, false, 1000, 31753, 31753},
      {1, 99, false, 900, 31753, 31753},  // exactly at the fifty moves
      {101, 0, false, 899, 102, 31753},   // a capture into a cursed win
      {12, 90, false, 898, 101, 31753},
      {5, 0, true, 995, 31753, 31753},  // a repeated root
      {150, 0, false, 850, 52, 31753},
      {198, 0, false, 802, 3, 31753},  // the smallest cursed win still scores above a draw
      {0, 40, false, 0, 0, 0},
      {-1, 0, false, -1000, -31753, -31753},
      {-60, 0, false, -940, -31753, -31753},
      {-60, 50, false, -890, -93, -31753},     // truncated toward zero
      {-49, 1, false, -1000, -31753, -31753},  // 99 plies: still within the fifty moves
      {-49, 2, false, -949, -31753, -31753},
      {-150, 0, false, -850, -52, -31753},
  };
  for (const auto& c : cases) {
    const int r = tb_dtz_rank(c.v, c.cnt50, c.rep);
    EXPECT_EQ(r, c.rank) << c.v << " " << c.cnt50;
    EXPECT_EQ(tb_rank_score(r, 900), c.scoreRuleOn) << c.v << " " << c.cnt50;
    EXPECT_EQ(tb_rank_score(r, 1), c.scoreRuleOff) << c.v << " " << c.cnt50;
  }
}

void set_rule50(bool on) { TB_UseRule50 = on; }

class TBRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tb_dir();
    if (dir.empty()) GTEST_SKIP() << "tablebase files not found; skipping";
    savedRule50 = TB_UseRule50;
    tb_init_quiet(dir);
    set_rule50(true);
  }
  void TearDown() override {
    TB_UseRule50 = savedRule50;
    tb_init_quiet("");
  }
  // The legal moves of the position as root moves.
  static RootMoves root_moves(Position* pos) {
    RootMoves rm{};
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    ScoredMove* end = generate_legal(pos, list);
    pos->state->moveListEnd = end;
    for (ScoredMove* m = list; m < end; m++) {
      rm.move[rm.size].pv[0] = m->move;
      rm.move[rm.size++].pvSize = 1;
    }
    return rm;
  }
  // The DTZ of a root move as seen from the root, by the probes themselves.
  static int root_dtz(Position* pos, Move m) {
    const bool zeroing = is_capture(pos, m) || type_of(moved_piece(pos, m)) == PAWN;
    do_move(pos, m, gives_check(pos, m));
    int s;
    int v;
    if (zeroing) {
      v = WdlToDtz[2 - TB_probe_wdl(pos, &s)];
    } else {
      v = -TB_probe_dtz(pos, &s);
      v += v > 0 ? 1 : v < 0 ? -1 : 0;
    }
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    if (v == 2 && checkers(pos) && generate_legal(pos, list) == list) v = 1;
    undo_move(pos, m);
    return v;
  }
  std::string dir;
  bool savedRule50 = true;
};

TEST_F(TBRoot, DtzRanksWinsDrawsAndTheFiftyMoveCounter) {
  for (int cnt50 : {0, 95}) {
    auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - " + std::to_string(cnt50) + " 1");
    RootMoves rm = root_moves(pos.get());
    ASSERT_TRUE(TB_root_probe_dtz(pos.get(), &rm));
    int wins = 0, draws = 0;
    for (int i = 0; i < rm.size; i++) {
      const RootMove& r = rm.move[i];
      const int v = root_dtz(pos.get(), r.pv[0]);
      EXPECT_EQ(r.tablebaseRank, tb_dtz_rank(v, cnt50, false));
      EXPECT_EQ(r.tablebaseScore, tb_rank_score(r.tablebaseRank, 900));
      wins += v > 0, draws += v == 0;
      if (v > 0) {
        EXPECT_EQ(r.tablebaseRank == 1000, cnt50 == 0 || v + cnt50 <= 99);
      } else if (v == 0) {
        EXPECT_EQ(r.tablebaseScore, 0);
      }
    }
    EXPECT_GT(wins, 0);
    EXPECT_GT(draws, 0);  // Qc2+ and Qb3+ give the queen away
  }
}

TEST_F(TBRoot, ARepeatedRootRanksEveryWinBelowAThousand) {
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  pos->historyRepeats = true;
  RootMoves rm = root_moves(pos.get());
  ASSERT_TRUE(TB_root_probe_dtz(pos.get(), &rm));
  for (int i = 0; i < rm.size; i++) {
    const int v = root_dtz(pos.get(), rm.move[i].pv[0]);
    if (v > 0) {
      EXPECT_EQ(rm.move[i].tablebaseRank, 1000 - v);
    }
  }
}

TEST_F(TBRoot, MateInOneCountsOnePly) {
  // Qb7 is mate: ranked like a zeroing win.
  auto pos = make_position("k7/8/1K6/8/8/8/8/1Q6 w - - 99 1");
  RootMoves rm = root_moves(pos.get());
  ASSERT_TRUE(TB_root_probe_dtz(pos.get(), &rm));
  for (int i = 0; i < rm.size; i++)
    if (rm.move[i].pv[0] == make_move(SQ_B1, 49)) {
      EXPECT_EQ(rm.move[i].tablebaseRank, 1000 - 100);  // one ply at a counter of 99
    }
}

TEST_F(TBRoot, WdlRanksCursedWinsByTheFiftyMoveRule) {
  // A root with a move into a cursed win: ranked 899 and scored 2 with the rule, a plain win without.
  int found = 0;
  for (const std::string& fen : positions_of("KBNvKN", 3000, 7)) {
    auto pos = make_position(fen);
    int s = 1;
    if (TB_probe_wdl(pos.get(), &s) != 1 || s != 1) continue;
    RootMoves rm = root_moves(pos.get());
    set_rule50(true);
    ASSERT_TRUE(TB_root_probe_wdl(pos.get(), &rm));
    int best = -2000;
    for (int i = 0; i < rm.size; i++) best = std::max(best, rm.move[i].tablebaseRank);
    EXPECT_EQ(best, 899) << fen;
    for (int i = 0; i < rm.size; i++)
      if (rm.move[i].tablebaseRank == 899) {
        EXPECT_EQ(rm.move[i].tablebaseScore, 2);
      }
    set_rule50(false);
    ASSERT_TRUE(TB_root_probe_wdl(pos.get(), &rm));
    best = -2000;
    for (int i = 0; i < rm.size; i++) best = std::max(best, rm.move[i].tablebaseRank);
    EXPECT_EQ(best, 1000) << fen;
    ASSERT_TRUE(TB_root_probe_dtz(pos.get(), &rm));
    for (int i = 0; i < rm.size; i++)
      if (rm.move[i].tablebaseRank > 0) {
        EXPECT_EQ(rm.move[i].tablebaseScore, 31753);
      }
    found++;
  }
  EXPECT_GT(found, 0);
}

TEST_F(TBRoot, AnEmptyListSucceedsAndAMissingTableFails) {
  auto pos = make_position("8/8/8/8/8/2k5/8/KQ6 w - - 0 1");
  RootMoves none{};
  EXPECT_TRUE(TB_root_probe_dtz(pos.get(), &none));
  EXPECT_TRUE(TB_root_probe_wdl(pos.get(), &none));
  // KQvKR without the KQvK table: the capture of the rook cannot be probed.
  TempDir only;
  copy_file(dir + "/KQvKR.rtbw", only.file("KQvKR.rtbw"));
  copy_file(dir + "/KQvKR.rtbz", only.file("KQvKR.rtbz"));
  tb_init_quiet(only.path);
  auto kqkr = make_position("8/8/8/8/8/2k5/8/KQ3r2 w - - 0 1");
  RootMoves rm = root_moves(kqkr.get());
  EXPECT_FALSE(TB_root_probe_dtz(kqkr.get(), &rm));
  EXPECT_FALSE(TB_root_probe_wdl(kqkr.get(), &rm));
}

}  // namespace
