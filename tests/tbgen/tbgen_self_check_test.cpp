// The generator's check of its own files through the engine's probes: a damaged solve or a
// damaged file is caught, and named by its first wrong position.
#include <gtest/gtest.h>

#include <functional>

#include "self_check.h"
#include "tablebases/tbprobe.h"
#include "tbgen_test_util.h"

namespace {

// The first index whose values satisfy the predicate.
uint64_t first_index(const Table& t, const std::function<bool(uint16_t dtm, uint8_t wdl)>& pick) {
  for (uint64_t idx = 0; idx < t.lay.size; idx++)
    if (pick(t.dtm[idx], t.wdl[idx])) return idx;
  ADD_FAILURE() << t.mat.name << ": no position to damage";
  return 0;
}

std::string fen_at(const Table& t, uint64_t idx) {
  Squares s;
  index_decode(t.lay, idx, &s);
  return fen_of_squares(t.lay, s);
}

bool long_loss(uint16_t d, uint8_t) { return v_is_loss(d) && v_plies(d) >= 10; }
bool long_win(uint16_t d, uint8_t) { return v_is_win(d) && v_plies(d) >= 11; }
bool draw(uint16_t d, uint8_t) { return d == V_DRAW; }

struct Damage {
  const char* what;
  bool toFile;  // written into the files (else only the solve checked against them is changed)
  std::function<bool(uint16_t, uint8_t)> pick;
  std::function<void(uint16_t*, uint8_t*)> change;
  uint64_t wdlWrong, dtmWrongAll, dtmWrongStored;  // exact counts; files: at least this many
};

const Damage Damages[] = {
    {"lost two plies later", false, long_loss, [](uint16_t* d, uint8_t*) { *d = v_loss(v_plies(*d) + 2); }, 0, 1, 1},
    {"won two plies sooner", false, long_win, [](uint16_t* d, uint8_t*) { *d = v_win(v_plies(*d) - 2); }, 0, 1, 0},
    {"a drawn position won", false, draw, [](uint16_t* d, uint8_t*) { *d = v_win(7); }, 0, 1, 0},
    {"a win's class a draw", false, long_win, [](uint16_t*, uint8_t* w) { *w = WDL_DRAW; }, 1, 0, 0},
    {"a loss stored two plies later", true, long_loss, [](uint16_t* d, uint8_t*) { *d = v_loss(v_plies(*d) + 2); }, 0,
     1, 1},
    {"a loss stored as a blessed loss", true, long_loss, [](uint16_t*, uint8_t* w) { *w = WDL_BLESSED_LOSS; }, 1, 0,
     0},
};

class TbgenSelfCheck : public ::testing::TestWithParam<std::string> {};

TEST_P(TbgenSelfCheck, CatchesADamagedSolveOrFile) {
  TableSet set;
  const Table& sound = solve_with_dependencies(GetParam(), &set);
  for (const Damage& dmg : Damages) {
    SCOPED_TRACE(dmg.what);
    TempDir dir;
    write_all(set, dir.path);
    Table damaged = sound;
    const uint64_t idx = first_index(sound, dmg.pick);
    dmg.change(&damaged.dtm[idx], &damaged.wdl[idx]);
    const Table* expected = &damaged;
    if (dmg.toFile) {
      WriteReport report;
      std::string error;
      ASSERT_TRUE(write_table_files(damaged, set, dir.path, DtmVariant::Smallest, &test_pool(), &report, &error)) << error;
      expected = &sound;
    }
    tb_init_quiet(dir.path);
    const CheckReport all = check_table_files(*expected, &test_pool(), CheckWhat::All);
    const CheckReport stored = check_table_files(*expected, &test_pool(), CheckWhat::Stored);
    TB_init("");
    if (dmg.toFile) {
      EXPECT_GE(all.wdlWrong, dmg.wdlWrong);
      EXPECT_GE(all.dtmWrong, dmg.dtmWrongAll);
      EXPECT_GE(stored.dtmWrong, dmg.dtmWrongStored);
    } else {
      EXPECT_EQ(all.wdlWrong, dmg.wdlWrong);
      EXPECT_EQ(all.dtmWrong, dmg.dtmWrongAll);
      EXPECT_EQ(stored.dtmWrong, dmg.dtmWrongStored);
    }
    EXPECT_EQ(stored.wdlWrong, all.wdlWrong);
    // A damaged solve is wrong at that one position, which the report names.
    if (!dmg.toFile) {
      EXPECT_EQ(all.firstWrong.rfind(fen_at(sound, idx) + ":", 0), 0u) << all.firstWrong;
    }
  }
}

// The stored-only check probes the losses alone; the full one every decided position.
TEST_P(TbgenSelfCheck, SoundFilesPassWithEveryDecidedPositionProbed) {
  TableSet set;
  const Table& t = solve_with_dependencies(GetParam(), &set);
  TempDir dir;
  write_all(set, dir.path);
  tb_init_quiet(dir.path);
  const CheckReport all = check_table_files(t, &test_pool(), CheckWhat::All);
  const CheckReport stored = check_table_files(t, &test_pool(), CheckWhat::Stored);
  const CheckReport wdl = check_table_files(t, &test_pool(), CheckWhat::WdlOnly);
  TB_init("");
  uint64_t positions = 0, wins = 0, losses = 0;
  for (uint64_t idx = 0; idx < t.lay.size; idx++) {
    positions += t.dtm[idx] != V_INVALID;
    wins += v_is_win(t.dtm[idx]);
    losses += v_is_loss(t.dtm[idx]);
  }
  for (const CheckReport* r : {&all, &stored, &wdl}) {
    EXPECT_EQ(r->wdlPositions, positions);
    EXPECT_EQ(r->wdlWrong + r->dtmWrong, 0u) << r->firstWrong;
  }
  EXPECT_EQ(all.dtmPositions, wins + losses);
  EXPECT_EQ(stored.dtmPositions, losses);
  EXPECT_EQ(wdl.dtmPositions, 0u);
}

// A pawnless material, and one with a pawn (rank groups, promotions into other tables).
INSTANTIATE_TEST_SUITE_P(Materials, TbgenSelfCheck, ::testing::Values("KRvK", "KPvK"),
                         [](const auto& info) { return info.param; });

}  // namespace
