/*
 * Drives the transposition table through its public calls: probing, storing, value conversion,
 * fill count, clearing, allocation and failure to allocate. The table TT, the settings and the
 * thread pool are process-wide, so the fixture builds a small table before each of its tests and
 * puts everything back afterwards. Tests mostly write entries straight into cluster 0 with put,
 * choose the generation through TT.ttGeneration, then call tt_probe or tt_store and compare the
 * slot returned and the bytes left behind. The value and slice tests need no table and run without
 * the fixture.
 */
#include "search/tt.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frontend/options.h"
#include "search/threads.h"

namespace {

// A 1 MiB table (32768 clusters) on a one-thread pool. Keys below 2^49 fall into cluster 0.
class TTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy is taken before the first change, since TearDown restores from it.
    saved = settings;
    settings.largePages = false;
    settings.ttSize = 1;
    threads_set_number(1);
    tt_allocate(1);
    // Generations are compared with entries written by hand, so each test must start from a known
    // one.
    TT.ttGeneration = 0;
  }
  void TearDown() override {
    tt_free();
    threads_set_number(0);
    settings = saved;
    TT.ttGeneration = 0;
  }

  // The low 16 bits are what an entry keeps of a key, and the tag fills the bits above them. The
  // tag must stay below 2^33, or the key reaches 2^49 and leaves cluster 0.
  static Key key_in_cluster0(uint16_t k16, uint64_t tag = 1) { return (tag << 16) | k16; }

  // Writes an entry directly: depth as the search sees it, generation index (multiple of 8).
  static void put(TTEntry* e, uint16_t k16, Depth depth, int generation, int pvBound = 0) {
    e->keyBits = k16;
    // Depths are stored with an offset so that negative ones fit a byte. A stored depth of 0 marks
    // an empty entry, so the depth passed must lie above DEPTH_OFFSET.
    e->storedDepth = uint8_t(depth - DEPTH_OFFSET);
    // The generation has its low three bits clear; they hold the pv flag (4) and the two bound
    // bits. Move, value and eval keep whatever they held.
    e->genBound = uint8_t(generation | pvBound);
  }

  Settings saved;
};

TEST_F(TTTest, ClusterIndexIsTheHighHalfOfTheProduct) {
  struct Case {
    Key key;
    uint64_t cluster;
  } cases[] = {
      {0, 0}, {(1ULL << 49) - 1, 0}, {1ULL << 49, 1}, {1ULL << 63, 16384}, {~0ULL, 32767},
  };
  // With 2^15 clusters the high half of key * count is key >> 49, so 2^49 - 1 still gives 0, 2^49
  // gives 1 and the largest key gives 32767, the last cluster.
  for (const Case& c : cases) EXPECT_EQ(tt_cluster(c.key) - TT.table, ptrdiff_t(c.cluster)) << c.key;
}

TEST_F(TTTest, ProbeOfEmptyClusterGivesEntryZeroNotFound) {
  // Starting from true proves that a miss writes false, rather than leaving the variable alone.
  bool found = true;
  TTEntry* e = tt_probe(key_in_cluster0(0x1234), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(e, &TT.table[0].entry[0]);
}

// Entries fill from the front, so an empty slot means nothing can follow it. The match in entry 1
// is therefore not seen while entry 0 is empty, and the empty entry itself is offered for the
// store.
TEST_F(TTTest, EmptyEntryEndsTheScanBeforeALaterMatch) {
  TTEntry* cl = TT.table[0].entry;
  put(&cl[1], 0x1234, 5, 0);
  bool found = true;
  EXPECT_EQ(tt_probe(key_in_cluster0(0x1234), &found), &cl[0]);
  EXPECT_FALSE(found);

  // Once entry 0 is occupied by another position, the scan reaches entry 1.
  put(&cl[0], 0x4321, 5, 0);
  EXPECT_EQ(tt_probe(key_in_cluster0(0x1234), &found), &cl[1]);
  EXPECT_TRUE(found);
}

// The entry starts in generation 16 and the hit must move it to 40. Without the refresh, an entry
// still in use would look old and be replaced early.
TEST_F(TTTest, HitRefreshesGenerationKeepingPvAndBound) {
  TTEntry* cl = TT.table[0].entry;
  put(&cl[0], 0x1111, 3, 16, 4 | BOUND_LOWER);
  TT.ttGeneration = 40;
  bool found = false;
  EXPECT_EQ(tt_probe(key_in_cluster0(0x1111), &found), &cl[0]);
  EXPECT_TRUE(found);
  EXPECT_EQ(cl[0].genBound, 40 | 4 | BOUND_LOWER);
}

// An entry's worth is its depth minus its age, where one generation is 8, and the lowest worth is
// replaced. In the fourth case the worths are 20 - 16 = 4, 3 and 12 - 8 = 4, so slot 1 goes. In
// the wrap case generation 248 is 8 behind 0 modulo 256, giving 5 - 8 = -3 against 10 and 4.
TEST_F(TTTest, ReplacementPrefersShallowAndOldEntries) {
  struct Slot {
    Depth depth;
    int generation;
    int pvBound;
  };
  struct Case {
    const char* name;
    int ttGeneration;
    Slot slot[3];
    int victim;
  } cases[] = {
      {"shallowest of the current search", 64, {{10, 64, 3}, {5, 64, 0}, {8, 64, 0}}, 1},
      {"equal worth picks the lowest entry", 64, {{7, 64, 0}, {7, 64, 2}, {7, 64, 7}}, 0},
      {"older generation before a deeper current entry", 64, {{10, 64, 0}, {10, 64, 0}, {14, 56, 0}}, 2},
      {"each generation of age counts 8 plies", 64, {{20, 48, 0}, {3, 64, 0}, {12, 56, 0}}, 1},
      {"age wraps across generation 0", 0, {{10, 0, 0}, {4, 0, 0}, {5, 248, 0}}, 2},
      {"pv and bound bits do not age an entry", 64, {{9, 64, 7}, {9, 64, 0}, {10, 64, 3}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTEntry* cl = TT.table[0].entry;
    // All three slots are occupied by keys 0x100 to 0x102, so the probe for 0x7777 finds neither a
    // match nor an empty slot and has to choose a victim.
    for (int i = 0; i < 3; i++)
      put(&cl[i], uint16_t(0x100 + i), c.slot[i].depth, c.slot[i].generation, c.slot[i].pvBound);
    TTCluster before = TT.table[0];
    TT.ttGeneration = uint8_t(c.ttGeneration);
    bool found = true;
    EXPECT_EQ(tt_probe(key_in_cluster0(0x7777), &found) - cl, c.victim);
    EXPECT_FALSE(found);
    EXPECT_EQ(std::memcmp(&before, &TT.table[0], sizeof(TTCluster)), 0) << "a miss refreshes nothing";
  }
}

// The stored entry has depth 10. For the same position and a bound that is not exact, depth 6
// leaves it alone while 7 overwrites it, because the new depth must exceed 10 - 4. An exact bound
// or another position overwrites at any of the depths tried, down to -6.
TEST_F(TTTest, StoreRules) {
  const Move oldMove = make_move(SQ_E1, SQ_F1), newMove = make_move(SQ_A1, SQ_H8);
  struct Case {
    const char* name;
    uint16_t key16;  // 0xAAAA is the stored position
    Depth depth;
    int bound;
    Move move;
    Move expectedMove;
    bool overwrites;
  } cases[] = {
      {"same position without a move keeps the move", 0xAAAA, 20, BOUND_LOWER, 0, oldMove, true},
      {"same position with a move replaces it", 0xAAAA, 20, BOUND_LOWER, newMove, newMove, true},
      {"other position without a move clears it", 0xBBBB, 1, BOUND_UPPER, 0, 0, true},
      {"shallow store of the same position is ignored", 0xAAAA, 6, BOUND_LOWER, 0, oldMove, false},
      {"shallow store still records a new move", 0xAAAA, 6, BOUND_UPPER, newMove, newMove, false},
      {"one ply deeper than the margin is written", 0xAAAA, 7, BOUND_UPPER, 0, oldMove, true},
      {"shallow exact store is written", 0xAAAA, 6, BOUND_EXACT, 0, oldMove, true},
      {"shallow store of another position is written", 0xBBBB, -6, BOUND_NONE, 0, 0, true},
  };
  TT.ttGeneration = 24;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh entry for each case keeps one store from influencing the next. Its generation 8
    // differs from the current 24, so an overwrite is visible in genBound.
    TTEntry e{0xAAAA, uint8_t(10 - DEPTH_OFFSET), uint8_t(8 | BOUND_EXACT), uint16_t(oldMove), 50, 60};
    TTEntry before = e;
    tt_store(&e, key_in_cluster0(c.key16), -300, true, c.bound, c.depth, c.move, 77);
    // Checked on both paths because the move follows its own rule: a shallow store can replace the
    // move and leave every other field as it was.
    EXPECT_EQ(tt_move(&e), c.expectedMove);
    if (c.overwrites) {
      EXPECT_EQ(e.keyBits, c.key16);
      EXPECT_EQ(tt_depth(&e), c.depth);
      EXPECT_EQ(e.genBound, 24 | 4 | c.bound);
      EXPECT_EQ(tt_value(&e), -300);
      EXPECT_EQ(tt_eval(&e), 77);
      EXPECT_TRUE(tt_pv(&e));
      EXPECT_EQ(tt_bound(&e), c.bound);
    } else {
      EXPECT_EQ(e.storedDepth, before.storedDepth);
      EXPECT_EQ(e.genBound, before.genBound);
      EXPECT_EQ(e.storedValue, before.storedValue);
      EXPECT_EQ(e.storedEval, before.storedEval);
    }
  }
}

TEST_F(TTTest, StoreThenProbeFindsThePosition) {
  // The high bits select cluster 0x4F1B (20251) and the low 16 bits, 0x7C15, identify the entry,
  // so this goes through both halves of the lookup away from cluster 0.
  Key key = 0x9E3779B97F4A7C15ULL;
  bool found = true;
  TTEntry* e = tt_probe(key, &found);
  ASSERT_FALSE(found);
  tt_store(e, key, 123, false, BOUND_EXACT, 9, make_move(SQ_B1, make_square(FILE_C, RANK_3)), -45);
  EXPECT_EQ(tt_probe(key, &found), e);
  EXPECT_TRUE(found);
  EXPECT_EQ(tt_value(e), 123);
  EXPECT_EQ(tt_depth(e), 9);
  EXPECT_EQ(tt_eval(e), -45);
}

// Mate and tablebase scores are stored as distances from the node instead of the root, so storing
// moves them away from zero by ply and reading moves them back. A mate counts only if it arrives
// before the fifty-move counter reaches 100: 10 + 89 = 99 keeps it, 10 + 90 = 100 lowers it to
// 31753.
TEST(TTValue, MateAndTablebaseValuesRoundTrip) {
  struct Case {
    const char* name;
    Value v;
    int ply;
    Value stored;  // tt_value_in(v, ply)
    int rule50;
    Value out;  // tt_value_out(stored, ply, rule50)
  } cases[] = {
      {"plain value", 250, 7, 250, 0, 250},
      {"mate in 5 from the root at ply 3", mate_in(5), 3, mate_in(2), 0, mate_in(5)},
      {"mated in 6 at ply 4", mated_in(6), 4, mated_in(2), 0, mated_in(6)},
      {"mate in 10 plies with 89 used: still in time", mate_in(12), 2, mate_in(10), 89, mate_in(12)},
      {"mate in 10 plies with 90 used: fifty-move rule first", mate_in(12), 2, mate_in(10), 90, 31753},
      {"mated in 10 plies with 95 used", mated_in(12), 2, mated_in(10), 95, -31753},
      {"tablebase win is not guarded", 31600, 5, 31605, 99, 31600},
      {"tablebase loss is not guarded", -31600, 5, -31605, 99, -31600},
      {"lowest tablebase win is adjusted", 31508, 1, 31509, 0, 31508},
      {"just below the tablebase range is not", 31507, 9, 31507, 0, 31507},
      {"just above the tablebase loss range is not", -31507, 9, -31507, 0, -31507},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tt_value_in(c.v, c.ply), c.stored);
    EXPECT_EQ(tt_value_out(c.stored, c.ply, c.rule50), c.out);
  }
  // The marker for "no value" must pass through unchanged, whatever the ply and counter.
  EXPECT_EQ(tt_value_out(VALUE_NONE, 10, 50), VALUE_NONE);
}

TEST_F(TTTest, HashfullCountsCurrentEntriesOfTheSample) {
  EXPECT_EQ(tt_hashfull(), 0);

  // The sample is the first 333 clusters, 999 entries, scaled to a thousand.
  TT.ttGeneration = 16;
  for (int c = 0; c < 333; c++)
    for (TTEntry& e : TT.table[c].entry) put(&e, 1, 0, 16, 4 | BOUND_EXACT);
  EXPECT_EQ(tt_hashfull(), 1000);

  // Older entries and entries outside the sample do not count.
  for (int c = 0; c < 333; c += 2)
    for (TTEntry& e : TT.table[c].entry) e.genBound = 8;
  // Cluster 333 is the first one outside the sample; its current entries must not raise the count.
  for (TTEntry& e : TT.table[333].entry) put(&e, 1, 0, 16);
  // Ageing the even clusters 0 to 332 hits 167 of them and leaves 166, so 498 entries scale to 498
  // after integer division.
  EXPECT_EQ(tt_hashfull(), 166 * 3 * 1000 / 999);

  // An empty entry of the current generation is not counted either.
  TT.ttGeneration = 8;
  TT.table[0].entry[0].storedDepth = 0;
  // Generation 8 makes the 167 aged clusters current: 501 entries less the emptied one is 500,
  // which again scales to 500.
  EXPECT_EQ(tt_hashfull(), (167 * 3 - 1) * 1000 / 999);
}

TEST(TTClearSlice, SlicesAreAlignedDisjointAndCoverTheTable) {
  const uint64_t MiB = 1 << 20;
  struct Case {
    uint64_t bytes;
    int threads;
  } cases[] = {{1 * MiB, 1}, {1 * MiB, 8}, {16 * MiB, 3}, {16 * MiB, 8}, {6 * MiB, 4}, {1024 * MiB, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes / MiB << " MiB, " << c.threads << " threads");
    uint64_t covered = 0;
    for (int i = 0; i < c.threads; i++) {
      uint64_t start, end;
      tt_clear_slice(c.bytes, i, c.threads, &start, &end);
      // Each start must equal the previous end, which rules out both gaps and overlaps.
      EXPECT_EQ(start, covered) << "slices follow each other";
      EXPECT_LE(end, c.bytes);
      // Only inner boundaries have to be aligned; the last slice ends where the table does, which
      // for 1 MiB is no multiple of the alignment.
      if (end < c.bytes) {
        EXPECT_EQ(end % TT_CLEAR_SLICE_ALIGN, 0u);
      }
      covered = end;
    }
    EXPECT_EQ(covered, c.bytes);
  }
  // 6 MiB over 4 threads: 2 MiB each for threads 0..2, nothing for thread 3.
  uint64_t start, end;
  tt_clear_slice(6 * MiB, 3, 4, &start, &end);
  EXPECT_EQ(start, end);
}

TEST_F(TTTest, ClearWithMoreThreadsThanSlicesZeroesEverything) {
  tt_free();
  tt_allocate(4);  // two 2 MiB slices
  threads_set_number(8);
  uint64_t bytes = TT.clusterCount * sizeof(TTCluster);
  // The non-zero fill makes any byte that no thread cleared show up in the count below.
  std::memset(TT.table, 0xA5, bytes);
  tt_clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(TT.table);
  uint64_t nonZero = 0;
  for (uint64_t i = 0; i < bytes; i++) nonZero += p[i] != 0;
  EXPECT_EQ(nonZero, 0u);
}

TEST_F(TTTest, AllocationAlignsForLargePagesAndFreeReleases) {
  for (bool large : {false, true}) {
    tt_free();
    settings.largePages = large;
    tt_allocate(3);
    ASSERT_NE(TT.mem, nullptr);
    EXPECT_EQ(TT.clusterCount, 3u * 32768);
    uintptr_t table = reinterpret_cast<uintptr_t>(TT.table);
    if (large) {
      EXPECT_EQ(table % TT_CLEAR_SLICE_ALIGN, 0u);
    }
    EXPECT_GE(table, reinterpret_cast<uintptr_t>(TT.mem));
    // Aligning can place the table some way into the mapping, so the mapping must be large enough
    // for that shift plus the full 3 MiB.
    EXPECT_LE(table + (3u << 20), reinterpret_cast<uintptr_t>(TT.mem) + TT.allocSize) << "the table fits the mapping";
    bool found = true;
    tt_probe(~0ULL, &found);  // last cluster is addressable
    EXPECT_FALSE(found);
  }
  tt_free();
  EXPECT_EQ(TT.mem, nullptr);
  EXPECT_EQ(TT.table, nullptr);
  // TearDown also calls tt_free after this, so freeing twice has to be harmless too.
  tt_clear();  // no table: nothing to do
}

// Caps the address space `extra` bytes above what is mapped now: mappings beyond fail whatever the
// machine's memory. Only the soft limit moves, so it can be lifted again.
void cap_address_space(uint64_t extra) {
  // The first field of statm is the total mapped size in pages. If it can't be read, pages stays 0
  // and the cap is just `extra`.
  unsigned long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = rlim_t(pages) * uint64_t(sysconf(_SC_PAGESIZE)) + extra;
  setrlimit(RLIMIT_AS, &limit);
}

// A process may raise its soft limit up to the hard one without privileges.
void lift_address_space_cap() {
  rlimit limit;
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
}

TEST_F(TTTest, FailedMappingKeepsTheTableInForce) {
  const Key key = 0x1234;
  bool found;
  tt_store(tt_probe(key, &found), key, 77, true, BOUND_EXACT, 9, Move(0x321), 5);
  void* mem = TT.mem;
  cap_address_space(1ULL << 30);
  // This asks for 2^25 MiB, or 32 TiB, far above the 1 GiB of room left by the cap.
  const bool mapped = tt_allocate(33554432);
  // Lifted before the checks, so that a failing one can still allocate memory for its report.
  lift_address_space_cap();
  EXPECT_FALSE(mapped);
  EXPECT_EQ(TT.mem, mem);
  EXPECT_EQ(TT.clusterCount, 32768u);
  const TTEntry* e = tt_probe(key, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(tt_value(e), 77);
}

TEST(TTDeathTest, OnlyAFailureAtTheSmallestSizeEndsTheProcess) {
  // This style starts the child by running the test binary afresh, instead of continuing from a
  // fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No table yet, and not even 1 MiB to be had: the halving sizes all fail.
  auto allocateWithoutRoom = [] {
    // The pool is started before the cap, since a new thread needs address space for its stack.
    threads_set_number(1);
    tt_free();
    settings.ttSize = 0;
    settings.numThreads = 1;
    // Copying first leaves the table size as the one difference between the two settings. The cap
    // dies with the child process, so nothing lifts it.
    delayedSettings = settings;
    delayedSettings.ttSize = 4096;
    cap_address_space(256 * 1024);
    process_delayed_settings();
  };
  EXPECT_EXIT(allocateWithoutRoom(), testing::ExitedWithCode(1), "Failed to allocate 1MB for transposition table.");
}

}  // namespace
