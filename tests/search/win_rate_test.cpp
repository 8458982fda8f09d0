// The win-rate model behind UCI_ShowWDL: its chances behave as chances must.
#include "search/win_rate.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Pawns count 1, knights and bishops 3, rooks 5 and queens 9, added over both colours: the start
// position gives 2 * (8 + 6 + 6 + 10 + 9) = 78. The last case mixes colours: 2 + 3 + 5 = 10.
TEST(WinRate, MaterialCountsEveryPieceButKings) {
  struct Case {
    const char* fen;
    int material;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
      {"8/8/8/8/8/2k5/8/2KQ4 w - - 0 1", 9},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/pp6/8/8/8/8/5N2/R3K3 w - - 0 1", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(win_rate_material(make_position(c.fen).get()), c.material) << c.fen;
}

TEST(WinRate, ChancesAreSymmetricMonotoneAndSumToAThousand) {
  for (int material : {0, 10, 30, 58, 78, 90}) {
    // The first step of the loop compares this value with itself; the comparisons gain force from
    // the second step on.
    WinDrawLoss previous = win_rate(-2000, material);
    for (Value v = -2000; v <= 2000; v += 25) {
      const WinDrawLoss w = win_rate(v, material), mirror = win_rate(-v, material);
      EXPECT_EQ(w.win + w.draw + w.loss, 1000) << v << " " << material;
      // The sum alone could still reach 1000 with a negative draw share.
      EXPECT_GE(w.draw, 0) << v << " " << material;
      EXPECT_EQ(w.win, mirror.loss) << v << " " << material;
      EXPECT_GE(w.win, previous.win) << v << " " << material;
      EXPECT_LE(w.loss, previous.loss) << v << " " << material;
      previous = w;
    }
    const WinDrawLoss level = win_rate(0, material);
    EXPECT_EQ(level.win, level.loss);
    EXPECT_GT(level.draw, 100) << "a level position is often drawn";
    EXPECT_GT(win_rate(2000, material).win, 900) << material;
  }
}

// Mate scores and both edges of the tablebase range must give a certain result with no rounding
// left over; the material passed is an ordinary middle value.
TEST(WinRate, MatesAreDecided) {
  struct Case {
    Value v;
    WinDrawLoss expected;
  } cases[] = {
      {VALUE_MATE - 5, {1000, 0, 0}},
      {-VALUE_MATE + 8, {0, 0, 1000}},
      {VALUE_TB_WIN_IN_MAX_PLY, {1000, 0, 0}},
      {VALUE_TB_LOSS_IN_MAX_PLY, {0, 0, 1000}},
  };
  for (const auto& c : cases) {
    const WinDrawLoss w = win_rate(c.v, 40);
    EXPECT_EQ(w.win, c.expected.win) << c.v;
    EXPECT_EQ(w.draw, c.expected.draw) << c.v;
    EXPECT_EQ(w.loss, c.expected.loss) << c.v;
  }
}

}  // namespace
