// DTM files built by hand: the value maps, the loss-only layout, the rank groups of pawn tables,
// and files that describe their material with the colours exchanged.
#include <gtest/gtest.h>

#include <random>

#include "tablebases/tbprobe.h"
#include "tb_fixture.h"
#include "tb_test_util.h"

namespace {

constexpr uint8_t W_PAWN = 1, W_QUEEN = 5, W_KING = 6, B_PAWN = 9, B_KING = 14;
constexpr uint64_t KQVK_INDICES = 31332;  // the three pieces form one leading group

// Values 0..4 that vary with the index, differently for the two sides.
std::vector<uint16_t> pattern(uint64_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<uint16_t> v(n);
  for (auto& x : v) x = uint16_t(rng() % 5);
  return v;
}

FixtureGroup kqvk_group() {
  FixtureGroup g;
  g.descriptor = {both_sides(0), both_sides(W_KING), both_sides(W_QUEEN), both_sides(B_KING)};
  return g;
}

// A KQvK WDL file whose stored values follow the patterns; a DTM file of the same layout stores
// the same numbers, so its value at any position is known from the WDL probe.
void write_kqvk(const TempDir& dir, bool lossOnly) {
  FixtureFile wdl{TB_WDL, 1, {kqvk_group()}};
  wdl.groups[0].side[0].values = pattern(KQVK_INDICES, 1);
  wdl.groups[0].side[1].values = pattern(KQVK_INDICES, 2);
  write_file(dir.file("KQvK.rtbw"), build_table_file(wdl));

  FixtureFile dtm = wdl;
  dtm.kind = TB_DTM;
  dtm.flags = uint8_t(1 | (lossOnly ? 4 : 0));
  // The first map of each side is the one that counts; the second is there to be skipped.
  dtm.groups[0].maps[0][0] = {40, 41, 42, 43, 44};
  dtm.groups[0].maps[0][1] = {900, 901, 902};
  dtm.groups[0].maps[1][0] = {70, 71, 72, 73, 74, 75};
  dtm.groups[0].maps[1][1] = {800};
  write_file(dir.file("KQvK.rtbm"), build_table_file(dtm));
}

TEST(TBDtmFile, MappedAndLossOnlyValuesFollowTheStoredSide) {
  for (bool lossOnly : {false, true}) {
    TempDir dir;
    write_kqvk(dir, lossOnly);
    EXPECT_EQ(tb_init_quiet(dir.path), "info string Found 1 WDL, 1 DTM and 0 DTZ tablebase files.\n");
    EXPECT_EQ(TB_MaxCardinalityDTM, 3);

    int checked[2] = {0, 0};
    for (const char* material : {"KQvK", "KvKQ"})
      for (const std::string& fen : positions_of(material, 150, 7)) {
        auto pos = make_position(fen);
        // The stored side: the queen's side to move is side 0 of KQvK.
        const bool queenSide = (stm(pos.get()) == WHITE) == (material[1] == 'Q');
        const int side = queenSide ? 0 : 1;
        int ws = 1, ds = 1;
        const int stored = probe_wdl_table(pos.get(), &ws) + 2;
        const int v = probe_dtm_table(pos.get(), &ds);
        ASSERT_EQ(ws, 1) << fen;
        ASSERT_EQ(ds, 1) << fen << (lossOnly ? " loss-only" : " mapped");
        const int expected = lossOnly ? stored : (side == 0 ? 40 : 70) + stored;
        EXPECT_EQ(v, expected) << fen << (lossOnly ? " loss-only" : " mapped");
        checked[side]++;
      }
    EXPECT_GT(checked[0], 50);
    EXPECT_GT(checked[1], 50);
  }
  tb_init_quiet("");
}

// A stored value past the end of its map cannot be looked up: no answer instead of a read past it.
TEST(TBDtmFile, AValueBeyondItsMapIsNoAnswer) {
  TempDir dir;
  write_kqvk(dir, false);
  FixtureFile dtm{TB_DTM, 1, {kqvk_group()}};
  dtm.groups[0].side[0].values = pattern(KQVK_INDICES, 1);
  dtm.groups[0].side[1].values = pattern(KQVK_INDICES, 2);
  dtm.groups[0].maps[0][0] = {40, 41};  // stored values 2..4 fall outside
  dtm.groups[0].maps[1][0] = {70, 71, 72, 73, 74};
  write_file(dir.file("KQvK.rtbm"), build_table_file(dtm));
  tb_init_quiet(dir.path);

  int answered = 0, refused = 0;
  for (const std::string& fen : positions_of("KQvK", 200, 3)) {
    auto pos = make_position(fen);
    if (stm(pos.get()) != WHITE) continue;
    int ws = 1, ds = 1;
    const int stored = probe_wdl_table(pos.get(), &ws) + 2;
    const int v = probe_dtm_table(pos.get(), &ds);
    if (stored < 2) {
      EXPECT_EQ(ds, 1) << fen;
      EXPECT_EQ(v, 40 + stored) << fen;
      answered++;
    } else {
      EXPECT_EQ(ds, 0) << fen;
      refused++;
    }
  }
  EXPECT_GT(answered, 10);
  EXPECT_GT(refused, 10);
  tb_init_quiet("");
}

// KPvK with one constant sub-table per rank of the pawn and side; each first map holds one
// distance naming its group and side: 100 + 10 x group + side.
void write_kpvk(const TempDir& dir, bool coloursExchanged) {
  FixtureFile wdl{TB_WDL, 1, {}};
  for (int file = 0; file < 4; file++) {
    FixtureGroup g;
    g.descriptor = {both_sides(0), both_sides(W_PAWN), both_sides(W_KING), both_sides(B_KING)};
    g.side[0].constantValue = g.side[1].constantValue = 2;
    wdl.groups.push_back(g);
  }
  write_file(dir.file("KPvK.rtbw"), build_table_file(wdl));

  // Exchanged colours: the file calls the pawn's side black.
  const uint8_t pawn = coloursExchanged ? B_PAWN : W_PAWN;
  const uint8_t k1 = coloursExchanged ? B_KING : W_KING, k2 = coloursExchanged ? W_KING : B_KING;
  FixtureFile dtm{TB_DTM, 1, {}};
  for (int rank = 0; rank < 6; rank++) {
    FixtureGroup g;
    g.descriptor = {both_sides(0), both_sides(pawn), both_sides(k1), both_sides(k2)};
    for (int side = 0; side < 2; side++) {
      g.maps[side][0] = {uint16_t(100 + 10 * rank + side)};
      g.maps[side][1] = {1, 2, 3};
    }
    dtm.groups.push_back(g);
  }
  write_file(dir.file("KPvK.rtbm"), build_table_file(dtm));
}

TEST(TBDtmFile, PawnTablesChooseTheRankGroupAndSideEvenWithColoursExchanged) {
  const struct {
    const char* fen;
    int asNamed, exchanged;  // expected distance with each file
  } cases[] = {
      // A white pawn: its rank picks the group; exchanged, the file sees it from the other side.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 100, 151},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 101, 150},
      {"4k3/8/8/8/8/4P3/8/4K3 b - - 0 1", 111, 140},
      {"4k3/8/8/8/8/8/7P/K7 w - - 0 1", 100, 151},
      {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", 150, 101},
      // A black pawn, found through the colour-swapped key.
      {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", 100, 151},
      {"4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", 151, 100},
      {"k7/8/8/8/2p5/8/8/4K3 b - - 0 1", 130, 121},
  };
  for (bool exchanged : {false, true}) {
    TempDir dir;
    write_kpvk(dir, exchanged);
    tb_init_quiet(dir.path);
    for (auto c : cases) {
      auto pos = make_position(c.fen);
      int success = 1;
      const int v = probe_dtm_table(pos.get(), &success);
      EXPECT_EQ(success, 1) << c.fen;
      EXPECT_EQ(v, exchanged ? c.exchanged : c.asNamed) << c.fen << (exchanged ? " (colours exchanged)" : "");
    }
  }
  tb_init_quiet("");
}

// A checkmated side has no capture: its value is the stored distance alone. With a capture
// available the capture is searched, and a child without a winning line is no answer.
TEST(TBDtmFile, LossProbeOfAMateUsesTheStoredDistanceAlone) {
  TempDir dir;
  FixtureFile wdl{TB_WDL, 1, {kqvk_group()}};
  wdl.groups[0].side[0].constantValue = 4;
  wdl.groups[0].side[1].constantValue = 0;
  write_file(dir.file("KQvK.rtbw"), build_table_file(wdl));
  const struct {
    uint16_t stored;
    Value expected;
  } cases[] = {{0, -VALUE_MATE}, {3, -VALUE_MATE + 6}};
  for (auto c : cases) {
    FixtureFile dtm{TB_DTM, 1, {kqvk_group()}};
    dtm.groups[0].maps[0][0] = {9};
    dtm.groups[0].maps[1][0] = {c.stored};
    write_file(dir.file("KQvK.rtbm"), build_table_file(dtm));
    tb_init_quiet(dir.path);
    auto mated = make_position("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    int success = 1;
    EXPECT_EQ(probe_dtm_loss(mated.get(), &success), c.expected);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(TB_probe_dtm(mated.get(), -2, &success), c.expected);
    EXPECT_EQ(success, 1);
  }
  // Black can take the queen into bare kings, where no side wins.
  auto capture = make_position("k7/1Q6/8/8/8/8/8/7K b - - 0 1");
  int success = 1;
  TB_probe_dtm(capture.get(), -2, &success);
  EXPECT_EQ(success, 0);
  tb_init_quiet("");
}

}  // namespace
