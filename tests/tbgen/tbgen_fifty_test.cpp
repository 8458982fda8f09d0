// The fifty-move classes, with the rule shortened so that small materials reach it.
#include <gtest/gtest.h>

#include "tbgen_test_util.h"

namespace {

// Without pawns and with no capture that helps the stronger side, nothing resets the count: a
// position is won or lost under the rule exactly when the mate comes within the rule's plies.
TEST(TbgenFiftyMoveRule, WithoutResetsTheClassFollowsTheMateDistance) {
  for (const char* name : {"KQvK", "KRvK"})
    for (int plies : {3, 10, 17}) {
      SCOPED_TRACE(std::string(name) + " within " + std::to_string(plies) + " plies");
      Material m;
      std::string error;
      ASSERT_TRUE(material_parse(name, &m, &error));
      TableSet set;
      const Table& t = *solve_material(m, &set, &test_pool(), false, plies);
      uint64_t cursed = 0, blessed = 0, wrong = 0;
      for (size_t i = 0; i < t.dtm.size(); i++) {
        const uint16_t d = t.dtm[i];
        if (d == V_INVALID) continue;
        const uint8_t want = v_is_win(d)    ? (v_plies(d) <= plies ? WDL_WIN : WDL_CURSED_WIN)
                             : v_is_loss(d) ? (v_plies(d) <= plies ? WDL_LOSS : WDL_BLESSED_LOSS)
                                            : WDL_DRAW;
        wrong += t.wdl[i] != want;
        cursed += t.wdl[i] == WDL_CURSED_WIN;
        blessed += t.wdl[i] == WDL_BLESSED_LOSS;
      }
      EXPECT_EQ(wrong, 0u);
      EXPECT_GT(cursed, 0u);
      EXPECT_GT(blessed, 0u);
    }
}

// Pawn moves reset the count: a win whose mate lies beyond the rule can still be a win when pawn
// moves come often enough, and never the other way round.
TEST(TbgenFiftyMoveRule, PawnMovesResetTheCount) {
  constexpr int plies = 8;
  TableSet set;
  for (const char* name : {"KQvK", "KRvK", "KBvK", "KNvK"}) {
    Material m;
    std::string error;
    material_parse(name, &m, &error);
    solve_material(m, &set, &test_pool(), false, plies);
  }
  Material m;
  std::string error;
  material_parse("KPvK", &m, &error);
  const Table& t = *solve_material(m, &set, &test_pool(), false, plies);
  uint64_t wonBeyond = 0, wrong = 0;
  for (size_t i = 0; i < t.dtm.size(); i++) {
    const uint16_t d = t.dtm[i];
    if (d == V_INVALID) continue;
    const bool win = v_is_win(d), loss = v_is_loss(d), within = v_decided(d) && v_plies(d) <= plies;
    const uint8_t w = t.wdl[i];
    // The sign never changes; a mate within the rule's plies is never spoilt.
    wrong += win != (w >= WDL_CURSED_WIN) || loss != (w <= WDL_BLESSED_LOSS);
    wrong += within && w != WDL_WIN && w != WDL_LOSS;
    wonBeyond += win && !within && w == WDL_WIN;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(wonBeyond, 0u);
}

}  // namespace
