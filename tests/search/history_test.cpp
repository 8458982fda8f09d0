/*
 * Pins down the exact numbers and the table layout of the search's learned statistics. The first
 * tests call the bonus and update functions on single entries. The next ones run the stack and
 * quiet-move updates on hand-built plies with zeroed tables, where a first bonus lands unchanged
 * and can be compared exactly. The last group works on the global thread pool, transposition table
 * and settings, so its fixture puts the settings back after each test and offers a way to dirty
 * the tables before a clear.
 */
#include "search/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../support.h"
#include "frontend/options.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

// The values up to depth 13 fit 17 * d * d + 134 * d - 134, for example 2873 + 1742 - 134 = 4481
// at 13. Depth 0 therefore gives a penalty, and the cases at 14 and 60 expect the same small 29.
TEST(HistoryBonus, ByDepth) {
  struct Case {
    Depth d;
    int bonus;
  } cases[] = {{0, -134}, {1, 17}, {2, 202}, {12, 3922}, {13, 4481}, {14, 29}, {60, 29}};
  for (const Case& c : cases) EXPECT_EQ(history_bonus(c.d), c.bonus) << "depth " << c.d;
}

// The expected values follow entry + bonus - entry * |bonus| / bound, with 10692 as the bound for
// plain entries and 29952 for continuation entries. So 1000 with bonus 100 becomes 1000 + 100 - 9
// = 1091.
TEST(HistoryUpdate, SaturatingRule) {
  struct Case {
    bool continuation;
    int16_t entry;
    int bonus;
    int16_t after;
  } cases[] = {
      {false, 0, 100, 100},        {false, 1000, 100, 1091},  // 1000 * 100 / 10692 = 9
      {false, -1000, 100, -891},                              // the division truncates toward zero
      {false, 1000, -100, 891},                               // |bonus| shrinks the entry either way
      {false, 10692, 4481, 10692},                            // at the bound the entry stays
      {true, 1000, 500, 1484},                                // 1000 * 500 / 29952 = 16
      {true, -29952, -29, -29952},
  };
  for (const Case& c : cases) {
    int16_t e = c.entry;
    (c.continuation ? cont_history_update : history_update)(&e, c.bonus);
    EXPECT_EQ(e, c.after) << c.entry << (c.bonus < 0 ? " " : " +") << c.bonus;
  }
}

// Truncation in the division lets the entry reach the bound itself: at 10691 with bonus 4481 the
// subtracted share is 4480, so it still gains 1. At 10692 the share equals the bonus and the entry
// rests. A bonus as large as the bound gets from one end to the other in a single step.
TEST(HistoryUpdate, RepeatedBonusesConvergeToTheBoundWithoutPassingIt) {
  struct Case {
    bool continuation;
    int bonus;
    int bound;
  } cases[] = {{false, 4481, 10692}, {false, -4481, -10692}, {false, 10692, 10692},
               {true, 4481, 29952},  {true, -4481, -29952},  {true, 29952, 29952}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.continuation ? "continuation " : "butterfly ") << c.bonus);
    int16_t e = int16_t(-c.bound);  // start at the far end
    for (int i = 0; i < 2000; i++) {
      (c.continuation ? cont_history_update : history_update)(&e, c.bonus);
      // Checked after each step, because an overshoot that later settled back would not show in
      // the final value.
      ASSERT_LE(std::abs(int(e)), std::abs(c.bound));
    }
    EXPECT_EQ(e, c.bound);
  }
}

// A bare stack of states; the node is at index 8 so plies 1..7 above it exist.
struct Stack {
  std::unique_ptr<PlyState[]> states{new PlyState[10]()};
  PieceSquareStats tables[8] = {};  // [plies above the node]
  PlyState* node() { return &states[8]; }
  Stack() {
    for (int i = 1; i <= 7; i++) {
      // Each ply gets its own table, so a write shows which ply it came from. The contTable
      // pointers lead into this object, which must therefore stay where it was built.
      node()[-i].currentMove = make_move(SQ_A1 + i, SQ_H8 - i);
      node()[-i].contTable = &tables[i];
    }
  }
};

TEST(UpdateCmStats, PliesOneTwoFourSixOnlyRealMovesAndFewerInCheck) {
  struct Case {
    const char* name;
    bool inCheck;
    int noMovePly;    // ply above the node without a real move, 0 for none
    Move noMove;      // MOVE_NULL or MOVE_NONE there
    bool updated[8];  // [ply above the node]
  } cases[] = {
      {"all real moves", false, 0, 0, {0, 1, 1, 0, 1, 0, 1, 0}},
      {"node in check", true, 0, 0, {0, 1, 1, 0, 0, 0, 0, 0}},
      {"null move one ply up", false, 1, MOVE_NULL, {0, 0, 1, 0, 1, 0, 1, 0}},
      {"no move four plies up", false, 4, MOVE_NONE, {0, 1, 1, 0, 0, 0, 1, 0}},
      {"null move in check", true, 2, MOVE_NULL, {0, 1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stack for each case keeps the entries at zero, so a bonus of 500 has nothing to shrink
    // and must show up as exactly 500.
    Stack st;
    st.node()->checkers = c.inCheck ? sq_bb(SQ_E1) : 0;
    // Zero means no replacement; used as an index it would hit the node itself instead of a ply
    // above it.
    if (c.noMovePly) st.node()[-c.noMovePly].currentMove = c.noMove;
    update_cm_stats(st.node(), W_KNIGHT, SQ_F1 + 16, 500);
    for (int i = 1; i <= 7; i++) {
      EXPECT_EQ(st.tables[i][W_KNIGHT][SQ_F1 + 16], c.updated[i] ? 500 : 0) << "ply " << i;
      EXPECT_EQ(st.tables[i][W_KNIGHT][SQ_F1 + 8], 0) << "ply " << i << ": only the given square";
    }
  }
}

// A position with its own history tables, as a search thread has.
struct Tables {
  int16_t butterfly[2][4096] = {};
  int16_t earlyPly[4][4096] = {};
  int16_t capture[16][64][8] = {};
  Move counter[16][64] = {};
  // The position only receives pointers, so this object must stay alive for as long as the
  // position is used with them.
  void attach(Position* pos) {
    pos->butterflyHistory = butterfly;
    pos->earlyPlyHistory = earlyPly;
    pos->captureHistory = capture;
    pos->counterMoves = counter;
  }
};

TEST(UpdateQuietStats, KillersHistoriesCounterMoveAndLowPly) {
  const Square g1 = SQ_G1, f3 = make_square(FILE_F, RANK_3), d2 = make_square(FILE_D, RANK_2),
               d4 = make_square(FILE_D, RANK_4), e5 = make_square(FILE_E, RANK_5), e7 = make_square(FILE_E, RANK_7);
  // The move called other differs from the moves under test, so a shift from the first killer slot
  // to the second can be seen.
  const Move nf3 = make_move(g1, f3), d2d4 = make_move(d2, d4), e7e5 = make_move(e7, e5), other = make_move(SQ_B1, 18);
  struct Case {
    const char* name;
    Move move;
    Move killer0;
    Depth depth;
    int ply;
    Move prev;
    bool reverse;   // the reverse move is lowered (not a pawn)
    bool counter;   // counterMoves of the previous move is set
    bool earlyPly;  // low-ply history learns
  } cases[] = {
      {"knight move deep near the root", nf3, other, 12, 2, e7e5, true, true, true},
      {"pawn move is not reversed", d2d4, other, 12, 3, e7e5, false, true, true},
      {"after a null move no counter move", nf3, other, 12, 0, MOVE_NULL, true, false, true},
      {"too shallow for the low-ply history", nf3, nf3, 11, 1, e7e5, true, true, false},
      {"too far from the root for it", nf3, other, 20, 4, e7e5, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // White is to move after e2e4 e7e5, so the previous move e7e5 in the cases agrees with the
    // black pawn on e5, and both g1f3 and d2d4 have their piece in place.
    PositionPtr pos = make_position("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    auto tables = std::make_unique<Tables>();
    tables->attach(pos.get());
    PieceSquareStats prevTable = {};
    PlyState* ss = pos->state;
    ss->ply = uint8_t(c.ply);
    ss->killers[0] = c.killer0;
    ss->killers[1] = MOVE_NONE;
    // With no real move on the older plies, only the ply directly above takes part, and it is the
    // only one given a table here.
    for (int i = 1; i <= 6; i++) (ss - i)->currentMove = MOVE_NONE;
    (ss - 1)->currentMove = c.prev;
    (ss - 1)->contTable = &prevTable;

    const int bonus = history_bonus(c.depth);
    update_quiet_stats(pos.get(), ss, c.move, bonus, c.depth);

    EXPECT_EQ(ss->killers[0], c.move);
    // A move that is already the first killer must not be copied into the second slot as well.
    EXPECT_EQ(ss->killers[1], c.killer0 == c.move ? MOVE_NONE : c.killer0);
    EXPECT_EQ(tables->butterfly[WHITE][from_to(c.move)], bonus);
    // The reverse move swaps the two squares in the index: for g1f3 (6 to 21) it is 21 * 64 + 6 =
    // 1350. A pawn cannot move back, so its slot stays 0.
    EXPECT_EQ(tables->butterfly[WHITE][to_sq(c.move) * 64 + from_sq(c.move)], c.reverse ? -bonus : 0);
    EXPECT_EQ(tables->butterfly[BLACK][from_to(c.move)], 0);
    Piece pc = piece_on(pos.get(), from_sq(c.move));
    EXPECT_EQ(prevTable[pc][to_sq(c.move)], is_ok_move(c.prev) ? bonus : 0);
    EXPECT_EQ(tables->counter[B_PAWN][e5], c.counter ? c.move : MOVE_NONE);
    // The row is masked with 3, so for ply 4 this looks at row 0 and would catch a write that
    // wrapped around. Where the table does learn, depth 12 stores the smaller bonus of depth 5.
    EXPECT_EQ(tables->earlyPly[c.ply & 3][from_to(c.move)], c.earlyPly ? history_bonus(c.depth - 7) : 0);
  }
}

TEST(LowPlyHistory, AgeingMovesPliesTwoAndThreeDown) {
  auto tables = std::make_unique<Tables>();
  Position pos{};
  tables->attach(&pos);
  // The rows start as 10, 20, 30 and 40, so the checks below tell which row each value came from.
  for (int ply = 0; ply < 4; ply++) tables->earlyPly[ply][123] = int16_t(10 * (ply + 1));
  early_ply_history_age(&pos);
  EXPECT_EQ(tables->earlyPly[0][123], 30);
  EXPECT_EQ(tables->earlyPly[1][123], 40);
  EXPECT_EQ(tables->earlyPly[2][123], 0);
  EXPECT_EQ(tables->earlyPly[3][123], 0);
}

// One update takes away 1/4096 of the rate, here 2097152 / 4096 = 512, and a hit then adds 1024.
// The long loops run about 24 times 4096 updates, enough to bring the rate close to either end.
TEST(TTHitRate, RunningAverage) {
  Position pos{};
  pos.ttHitRate = TT_HIT_RATE_START;
  tt_hit_rate_update(&pos, true);
  EXPECT_EQ(pos.ttHitRate, 2097152u - 512 + 1024);
  pos.ttHitRate = TT_HIT_RATE_START;
  tt_hit_rate_update(&pos, false);
  EXPECT_EQ(pos.ttHitRate, 2097152u - 512);
  // Only misses decay toward 0, only hits approach 1024 * 4096.
  for (int i = 0; i < 100000; i++) tt_hit_rate_update(&pos, true);
  EXPECT_GT(pos.ttHitRate, 2084864u);
  for (int i = 0; i < 100000; i++) tt_hit_rate_update(&pos, false);
  EXPECT_LT(pos.ttHitRate, 1748992u);
}

// Runs each test with three search threads and without large pages. Settings are globals, so both
// sets are copied first and put back last; the table and threads are released while the test's own
// settings still apply.
class SearchClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    savedDelayed = delayedSettings;
    settings.largePages = false;
    threads_set_number(3);
  }
  void TearDown() override {
    tt_free();
    threads_set_number(0);
    settings = saved;
    delayedSettings = savedDelayed;
  }
  // Dirties every table a clear must reset.
  static void scribble() {
    for (int i = 0; i < Threads.numThreads; i++) {
      Position* pos = Threads.pos[i];
      std::memset(pos->butterflyHistory, 0x11, BUTTERFLY_HISTORY_BYTES);
      std::memset(pos->earlyPlyHistory, 0x22, EARLY_PLY_HISTORY_BYTES);
      std::memset(pos->captureHistory, 0x33, CAPTURE_HISTORY_BYTES);
      std::memset(pos->counterMoves, 0x44, COUNTER_MOVES_BYTES);
    }
    // Goes by the number of blocks and not of threads, so a block whose thread is gone is dirtied
    // too.
    for (int i = 0; i < numCmhTables; i++)
      if (cmhTables[i]) std::memset(cmhTables[i], 0x55, CMH_BLOCK_BYTES);
    if (TT.table) std::memset(TT.table, 0x66, TT.clusterCount * sizeof(TTCluster));
  }
  Settings saved, savedDelayed;
};

// Compares single bytes, which also suits 16-bit tables filled with -1, as both bytes are then
// 0xFF. A length of zero gives true.
bool all_bytes(const void* p, size_t bytes, uint8_t v) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < bytes; i++)
    if (b[i] != v) return false;
  return true;
}

TEST_F(SearchClearTest, ResetsEveryTableAndSentinelsReadMinusOne) {
  settings.ttSize = 2;
  tt_allocate(2);
  threads_set_number(2);  // thread 2's block survives without its thread and is cleared too
  scribble();
  // Starting from false, the check after the call shows that the clear was done at once and not
  // put off.
  delayedSettings.clearPending = false;

  search_clear();

  EXPECT_FALSE(delayedSettings.clearPending);
  EXPECT_TRUE(all_bytes(TT.table, TT.clusterCount * sizeof(TTCluster), 0));
  for (int i = 0; i < Threads.numThreads; i++) {
    SCOPED_TRACE(i);
    Position* pos = Threads.pos[i];
    EXPECT_TRUE(all_bytes(pos->butterflyHistory, BUTTERFLY_HISTORY_BYTES, 0));
    EXPECT_TRUE(all_bytes(pos->earlyPlyHistory, EARLY_PLY_HISTORY_BYTES, 0));
    EXPECT_TRUE(all_bytes(pos->captureHistory, CAPTURE_HISTORY_BYTES, 0));
    EXPECT_TRUE(all_bytes(pos->counterMoves, COUNTER_MOVES_BYTES, 0));
    const PieceSquareStats* sentinel = cmh_sentinel(pos);
    EXPECT_EQ((*sentinel)[W_QUEEN][SQ_E1], -1);
    EXPECT_EQ((*sentinel)[B_KING][SQ_H8], -1);
  }
  // Three blocks are checked although two threads are left. Each block has four quarters, and the
  // first table of each quarter is filled with -1 while the rest are zero.
  for (int b = 0; b < 3; b++) {
    SCOPED_TRACE(b);
    PieceSquareStats* block = cmhTables[b];
    ASSERT_NE(block, nullptr);
    for (int q = 0; q < 4; q++) {
      EXPECT_TRUE(all_bytes(block + q * CMH_TABLES_PER_QUARTER, sizeof(PieceSquareStats), 0xFF)) << "quarter " << q;
      EXPECT_TRUE(
          all_bytes(block + q * CMH_TABLES_PER_QUARTER + 1, (CMH_TABLES_PER_QUARTER - 1) * sizeof(PieceSquareStats), 0))
          << "quarter " << q;
    }
  }
}

TEST_F(SearchClearTest, BeforeTheFirstTableOnlyRecordsTheWish) {
  settings.ttSize = 0;
  delayedSettings.clearPending = false;
  scribble();
  search_clear();
  EXPECT_TRUE(delayedSettings.clearPending);
  // The scribbled bytes must still be there: a clear would have left 0 here and 0xFF in the first
  // table of the block.
  EXPECT_TRUE(all_bytes(Threads.pos[0]->butterflyHistory, BUTTERFLY_HISTORY_BYTES, 0x11)) << "nothing cleared yet";
  EXPECT_TRUE(all_bytes(cmhTables[0], sizeof(PieceSquareStats), 0x55));
}

TEST_F(SearchClearTest, TableSlotsMatchTheBlockLayout) {
  Position* pos = Threads.pos[1];
  auto offset = [&](const PieceSquareStats* t) {
    return reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(pos->counterMoveHistory);
  };
  const ptrdiff_t MiB = 1 << 20, KiB = 1 << 10;
  // A table takes 2 KiB, so 64 squares make 128 KiB per piece and 16 pieces make 2 MiB per
  // quarter. The second flag adds one quarter and the first adds two. With both set, the black
  // king on h8 lies at 6 MiB + 14 * 128 KiB + 126 KiB, which is 8 MiB - 130 KiB.
  EXPECT_EQ(offset(cmh_table(pos, false, false, NO_PIECE, SQ_A1)), 0);
  EXPECT_EQ(offset(cmh_table(pos, false, true, W_PAWN, SQ_A1)), 2 * MiB + 128 * KiB);
  EXPECT_EQ(offset(cmh_table(pos, true, false, B_KING, SQ_H8)), 4 * MiB + 14 * 128 * KiB + 63 * 2 * KiB);
  EXPECT_EQ(offset(cmh_table(pos, true, true, B_KING, SQ_H8)), 8 * MiB - 130 * KiB);
  // The sentinel shares its place with the slot for no piece on a1, at offset 0.
  EXPECT_EQ(cmh_sentinel(pos), pos->counterMoveHistory);
}

}  // namespace
