/*
 * Resizes the global pool of search threads and checks what each size leaves in Threads, cmhTables
 * and Reductions. A thread's histories live and die with it, while its continuation block stays in
 * cmhTables until the pool drops to zero. Later tests drive the threads themselves, through a
 * parallel table clear and a wait on a flag. The pool is shared by all tests, so each sets its own
 * size and the fixture empties it afterwards.
 */
#include "search/threads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "board/root_moves.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/options.h"
#include "search/history.h"
#include "search/tt.h"

namespace {

class ThreadPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = settings; }
  // Also runs after tests that allocated no table or emptied the pool themselves, so both calls
  // must accept having nothing to release.
  void TearDown() override {
    tt_free();
    threads_set_number(0);
    settings = saved;
  }
  // Takes the mutex because the thread that owns pos may be changing action at the same moment.
  static int action_of(Position* pos) {
    std::lock_guard lk(pos->mutex);
    return pos->action;
  }
  Settings saved;
};

bool all_zero(const void* p, size_t bytes) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < bytes; i++)
    if (b[i]) return false;
  return true;
}

TEST_F(ThreadPoolTest, NewThreadsOwnZeroedMemoryAndTheirBlock) {
  threads_set_number(3);
  ASSERT_EQ(Threads.numThreads, 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    Position* pos = Threads.pos[i];
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(pos->index, i);
    EXPECT_EQ(action_of(pos), THREAD_IDLE);
    EXPECT_EQ(pos->counterMoveHistory, cmhTables[i]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pos->stateStack) % 64, 0u);
    EXPECT_EQ(pos->stateStackSize, size_t(THREAD_STATE_COUNT));
    EXPECT_EQ(pos->moveBufferSize, size_t(THREAD_MOVE_BUFFER));
    EXPECT_TRUE(all_zero(pos->butterflyHistory, BUTTERFLY_HISTORY_BYTES));
    EXPECT_TRUE(all_zero(pos->earlyPlyHistory, EARLY_PLY_HISTORY_BYTES));
    EXPECT_TRUE(all_zero(pos->captureHistory, CAPTURE_HISTORY_BYTES));
    EXPECT_TRUE(all_zero(pos->counterMoves, COUNTER_MOVES_BYTES));
    EXPECT_TRUE(all_zero(pos->materialTable, MATERIAL_TABLE_SIZE * sizeof(MaterialEntry)));
    EXPECT_TRUE(all_zero(pos->pawnTable, PAWN_TABLE_SIZE * sizeof(PawnEntry)));
    EXPECT_TRUE(all_zero(pos->rootMoves, sizeof(RootMoves)));
    EXPECT_TRUE(all_zero(pos->moveBuffer, THREAD_MOVE_BUFFER * sizeof(ScoredMove)));
    // A new block is zero except for the four sentinel tables.
    for (int q = 0; q < 4; q++) EXPECT_EQ(cmhTables[i][q * 1024][0][63], -1);
    // The sentinels sit at 0, 1024, 2048 and 3072. Tables 1 and 4095 are ordinary ones, so a zero
    // here shows that the -1 fill stayed within its tables.
    EXPECT_EQ(cmhTables[i][1][0][0], 0);
    EXPECT_EQ(cmhTables[i][4095][15][63], 0);
  }
}

TEST_F(ThreadPoolTest, ShrinkKeepsContinuationBlocksAndGrowReusesThem) {
  threads_set_number(4);
  PieceSquareStats* block[4];
  for (int i = 0; i < 4; i++) {
    block[i] = Threads.pos[i]->counterMoveHistory;
    // A different value per block exposes blocks handed back to the wrong thread.
    block[i][100][3][17] = int16_t(1000 + i);  // learnt values
    Threads.pos[i]->butterflyHistory[WHITE][77] = 55;
  }

  threads_set_number(2);
  EXPECT_EQ(Threads.numThreads, 2);
  EXPECT_EQ(Threads.pos[2], nullptr);
  EXPECT_EQ(Threads.pos[3], nullptr);
  // Threads 2 and 3 are gone, but their blocks keep their slots for the next growth.
  EXPECT_EQ(cmhTables[2], block[2]);
  EXPECT_EQ(cmhTables[3], block[3]);
  EXPECT_EQ(Threads.pos[1]->butterflyHistory[WHITE][77], 55) << "surviving threads keep their tables";

  threads_set_number(4);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Threads.pos[i]->counterMoveHistory, block[i]);
    EXPECT_EQ(block[i][100][3][17], 1000 + i);
  }
  EXPECT_EQ(Threads.pos[3]->butterflyHistory[WHITE][77], 0) << "a recreated thread starts with fresh tables";

  // At exit the blocks go too.
  threads_set_number(0);
  EXPECT_EQ(Threads.numThreads, 0);
  EXPECT_EQ(cmhTables, nullptr);
  EXPECT_EQ(numCmhTables, 0);
}

TEST_F(ThreadPoolTest, BlockArrayGrowsPastSixteenThreads) {
  threads_set_number(18);
  // Only a lower bound, since the array may grow by more than the threads need; the spare slots
  // must be null.
  EXPECT_GE(numCmhTables, 18);
  for (int i = 0; i < 18; i++) EXPECT_EQ(Threads.pos[i]->counterMoveHistory, cmhTables[i]) << i;
  for (int i = 18; i < numCmhTables; i++) EXPECT_EQ(cmhTables[i], nullptr) << i;
}

TEST_F(ThreadPoolTest, ReductionsFollowTheThreadCount) {
  struct Case {
    int threads;
    int r2, r10, r255;
  } cases[] = {{1, 15, 50, 121}, {8, 16, 55, 133}};
  for (const Case& c : cases) {
    threads_set_number(c.threads);
    SCOPED_TRACE(c.threads);
    EXPECT_EQ(Reductions[0], 0);
    EXPECT_EQ(Reductions[1], 0);
    EXPECT_EQ(Reductions[2], c.r2);
    EXPECT_EQ(Reductions[10], c.r10);
    EXPECT_EQ(Reductions[255], c.r255);
  }
  // The loop left the table for eight threads, where 55 * 55 = 3025 gives (3025 + 509) / 1024 = 3
  // and the first check below would fail.
  threads_set_number(1);
  // r = 50 * 50 = 2500: (2500 + 509) / 1024 = 2, one more when not improving.
  EXPECT_EQ(reduction(true, 10, 10), 2);
  EXPECT_EQ(reduction(false, 10, 10), 3);
  // r = 15 * 50 = 750 is below 894: no extra ply.
  EXPECT_EQ(reduction(false, 2, 10), 1);
  // Reductions[1] is 0, so r = 0 whatever the other factor: 509 / 1024 = 0, and no extra ply.
  EXPECT_EQ(reduction(false, 1, 200), 0);
}

TEST_F(ThreadPoolTest, ClearWithEightThreadsReturnsWhenAllAreIdle) {
  settings.largePages = false;
  threads_set_number(8);
  tt_allocate(32);  // 16 slices of 2 MiB: every thread clears two
  // Non-zero bytes everywhere make any slice that a thread skipped show up.
  std::memset(TT.table, 0x5A, TT.clusterCount * sizeof(TTCluster));
  // Set by hand, as no search runs here, so that the reset is visible.
  Threads.searching = true;
  tt_clear();
  for (int i = 0; i < 8; i++) EXPECT_EQ(action_of(Threads.pos[i]), THREAD_IDLE) << i;
  EXPECT_FALSE(Threads.searching) << "waiting for the main thread ends the search state";
  EXPECT_TRUE(all_zero(TT.table, TT.clusterCount * sizeof(TTCluster)));
}

TEST_F(ThreadPoolTest, RepeatedCreateAndDestroy) {
  const int sizes[] = {1, 5, 2, 7, 1, 3, 0, 2, 6, 0, 4};
  for (int round = 0; round < 3; round++)
    for (int n : sizes) {
      threads_set_number(n);
      ASSERT_EQ(Threads.numThreads, n);
      for (int i = 0; i < n; i++) ASSERT_EQ(Threads.pos[i]->index, i);
      // The pool's threads do the clearing, so size 0 skips it.
      if (n) {
        settings.largePages = false;
        tt_allocate(2);
        tt_clear();
        tt_free();
      }
    }
}

TEST_F(ThreadPoolTest, WaitReturnsOnceTheFlagIsSetAndTheThreadSignalled) {
  threads_set_number(1);
  Position* main = Threads.pos[0];
  std::atomic<bool> flag{false};
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    thread_wait(main, &flag);
    returned = true;
  });
  // A signal without the flag wakes nobody for good.
  thread_wake_up(main, THREAD_SIGNAL);
  // Gives the waiter time to return wrongly; a slow waiter cannot fail the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);
  EXPECT_EQ(action_of(main), THREAD_IDLE) << "a signal leaves the action alone";

  // The flag must be set before the signal: a waiter woken first would find it false, sleep again
  // and hang the join.
  flag = true;
  thread_wake_up(main, THREAD_SIGNAL);
  waiter.join();
  EXPECT_TRUE(returned);
}

TEST_F(ThreadPoolTest, CountersSumOverAllThreads) {
  threads_set_number(3);
  for (int i = 0; i < 3; i++) {
    // Bit 40 would be lost in a 32-bit sum.
    Threads.pos[i]->nodes = 1000ULL * (i + 1) + (1ULL << 40);
    Threads.pos[i]->tbHits = uint64_t(i);
  }
  EXPECT_EQ(threads_nodes_searched(), 6000 + 3 * (1ULL << 40));
  EXPECT_EQ(threads_tb_hits(), 3u);
}

TEST_F(ThreadPoolTest, InitAndExitBracketThePool) {
  // A negative count acts as zero.
  threads_set_number(-3);
  EXPECT_EQ(Threads.numThreads, 0);
  threads_init();
  EXPECT_EQ(Threads.numThreads, 1);
  EXPECT_EQ(Threads.pos[0]->index, 0);
  threads_set_number(2);
  threads_exit();
  EXPECT_EQ(Threads.numThreads, 0);
  EXPECT_EQ(cmhTables, nullptr);
}

}  // namespace
