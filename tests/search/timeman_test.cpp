// Time management: the budget computed from the clock, the hard-limit check and the
// decision after an iteration.
#include "search/timeman.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/options.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/threads.h"

namespace {

class TimeManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_init();
    threads_set_number(2);
    Limits = {};
    Time = {};
    Threads.stopRequested = false;
    Threads.pondering = false;
    Threads.stopAfterPonderhit = false;
    Threads.deepenAllowed = true;
  }
  void TearDown() override {
    threads_set_number(0);
    options_init();
    Limits = {};
    Time = {};
  }
  static void set(const char* name, const char* value) { ASSERT_TRUE(option_set_by_name(name, value)); }
};

struct BudgetCase {
  const char* label;
  int clock, increment, movesToGo, ply;
  bool ponder;
  int optimum, maximum;
};

// 60 s: timeLeft = 60000 - 10 * 52 = 59480, optimum = (0.008 + sqrt(3) / 250) * 59480 = 887,
// maximum = min(47990, 4 * 887). One move in 1000 ms: timeLeft 970, optScale 0.8.
const BudgetCase kBudgets[] = {
    {"sixty seconds", 60000, 0, 0, 0, false, 887, 3548},
    {"one move in a second", 1000, 0, 1, 0, false, 776, 790},
    {"ponder adds a quarter to the optimum only", 60000, 0, 0, 0, true, 887 + 887 / 4, 3548},
    {"increment counts, capped by a fifth of the clock", 10000, 1000, 0, 40, false, 2000, 7990},
    {"forty moves to go", 60000, 0, 40, 20, false, 1439, 8490},
    {"tiny clock keeps one millisecond", 5, 0, 1, 0, false, 0, -6},
};

TEST_F(TimeManTest, BudgetFromTheClock) {
  for (const BudgetCase& c : kBudgets) {
    SCOPED_TRACE(c.label);
    options_init();
    if (c.ponder) set("Ponder", "true");
    Limits = {};
    Limits.clock[BLACK] = c.clock;
    Limits.increment[BLACK] = c.increment;
    Limits.movesToGo = c.movesToGo;
    time_init(BLACK, c.ply);
    EXPECT_EQ(Time.optimumTime, c.optimum);
    EXPECT_EQ(Time.maximumTime, c.maximum);
  }
}

TEST_F(TimeManTest, SlowMoverScalesTheTimeLeft) {
  set("Slow Mover", "200");
  Limits.clock[WHITE] = 60000;
  time_init(WHITE, 0);
  // timeLeft doubles to 118960; the optimum grows with it.
  EXPECT_EQ(Time.optimumTime, int((0.008 + std::sqrt(3.0) / 250.0) * 118960));
}

TEST_F(TimeManTest, NodestimeBanksNodesOncePerGame) {
  set("nodestime", "1000");
  Limits.clock[WHITE] = 10000;
  Limits.increment[WHITE] = 100;
  time_init(WHITE, 0);
  EXPECT_EQ(Time.availableNodes, 10000000);
  EXPECT_EQ(Time.clock[WHITE], 10000000);
  EXPECT_EQ(Time.increment[WHITE], 100000);
  EXPECT_EQ(Time.nodesPerMs, 1000);
  EXPECT_EQ(Limits.clock[WHITE], 10000);  // the limits of the `go` stay as given

  // Elapsed is counted in nodes of all threads.
  Threads.pos[0]->nodes = 1234;
  Threads.pos[1]->nodes = 66;
  EXPECT_EQ(time_elapsed(), 1300);

  // The next search draws on the bank, not on the clock it is given.
  Time.availableNodes = 5000000;
  Limits = {};
  Limits.clock[WHITE] = 10000;
  time_init(WHITE, 2);
  EXPECT_EQ(Time.clock[WHITE], 5000000);

  // A new game starts from the clock again.
  driver_clear_state();
  EXPECT_EQ(Time.availableNodes, 0);
}

// Nodes outgrow 32 bits quickly: a five-minute clock at 10000 nodes per ms is three billion nodes.
TEST_F(TimeManTest, LargeNodeBanksKeepAPositiveBudget) {
  set("nodestime", "10000");
  Limits.clock[WHITE] = 300000;
  Limits.increment[WHITE] = 300000;
  time_init(WHITE, 0);
  EXPECT_EQ(Time.availableNodes, 3000000000LL);
  EXPECT_EQ(Time.clock[WHITE], INT32_MAX);
  EXPECT_GT(Time.optimumTime, 100000000);
  EXPECT_GT(Time.maximumTime, Time.optimumTime);
  EXPECT_LT(Time.maximumTime, Time.availableNodes);
}

TEST_F(TimeManTest, HardLimitsStopTheSearch) {
  Threads.pos[0]->nodes = 0;
  Threads.pos[1]->nodes = 0;
  Time.startTime = time_now_ms() - 100;

  // Nothing is due yet.
  Limits.moveTime = 10000;
  time_check();
  EXPECT_FALSE(Threads.stopRequested);

  // movetime reached.
  Limits.moveTime = 50;
  time_check();
  EXPECT_TRUE(Threads.stopRequested);

  // The node limit counts every thread.
  Threads.stopRequested = false;
  Limits = {};
  Limits.nodeLimit = 1000;
  Threads.pos[1]->nodes = 999;
  time_check();
  EXPECT_FALSE(Threads.stopRequested);
  Threads.pos[0]->nodes = 1;
  time_check();
  EXPECT_TRUE(Threads.stopRequested);

  // The maximum time (less 10 ms) with a clock.
  Threads.stopRequested = false;
  Limits = {};
  Time.clock[WHITE] = 1000;
  Time.maximumTime = 95;
  time_check();
  EXPECT_TRUE(Threads.stopRequested);
}

TEST_F(TimeManTest, PonderingIsNeverStoppedByTheClock) {
  Time.startTime = time_now_ms() - 1000;
  Time.clock[WHITE] = 1000;
  Limits.moveTime = 10;
  Time.maximumTime = 1;
  Threads.pondering = true;
  time_check();
  EXPECT_FALSE(Threads.stopRequested);
}

TEST_F(TimeManTest, IterationEndWithOneRootMoveStopsOrArmsPonderhit) {
  IterationTiming it{};
  it.bestValue = 20;
  it.previousScore = 20;
  it.recentScore = 20;
  it.previousTimeReduction = 1.0;
  it.rootMoveCount = 1;
  Time.optimumTime = 100000;
  Time.startTime = time_now_ms() - 5;

  time_iteration_end(&it);
  EXPECT_TRUE(Threads.stopRequested);

  Threads.stopRequested = false;
  Threads.pondering = true;
  time_iteration_end(&it);
  EXPECT_FALSE(Threads.stopRequested);
  EXPECT_TRUE(Threads.stopAfterPonderhit);
}

TEST_F(TimeManTest, IterationEndCollectsBestMoveChangesAndGatesDeepening) {
  IterationTiming it{};
  it.bestValue = 0;
  it.previousScore = 0;
  it.recentScore = 0;
  it.previousTimeReduction = 1.0;
  it.rootMoveCount = 20;
  it.completedDepth = 10;
  it.lastBestMoveDepth = 10;
  Threads.pos[0]->bestMoveChanges = 3;
  Threads.pos[1]->bestMoveChanges = 1;
  // fallingEval = 318/825, clamped to 0.5; reduction = 2.47 / (2.32 * 0.95); instability 1 + 4/2.
  Time.optimumTime = 1000;
  const double total = 1000 * 0.5 * (2.47 / (2.32 * 0.95)) * 3.0;
  Time.startTime = time_now_ms() - int64_t(total * 0.58) - 30;

  time_iteration_end(&it);
  EXPECT_DOUBLE_EQ(it.totBestMoveChanges, 4.0);
  EXPECT_EQ(Threads.pos[0]->bestMoveChanges, 0u);
  EXPECT_EQ(Threads.pos[1]->bestMoveChanges, 0u);
  EXPECT_DOUBLE_EQ(it.timeReduction, 0.95);
  EXPECT_FALSE(Threads.stopRequested);
  // Past 58 % of the total: the next iteration repeats a shallower depth.
  EXPECT_FALSE(Threads.deepenAllowed);

  // Once cleared, the next decision sets it again.
  time_iteration_end(&it);
  EXPECT_TRUE(Threads.deepenAllowed);
}

}  // namespace
