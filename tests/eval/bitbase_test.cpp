// The KPK bitbase: index layout, size and known won and drawn positions.
#include "eval/bitbase.h"

#include <gtest/gtest.h>

namespace {

constexpr Square sq(const char* s) { return make_square(s[0] - 'a', s[1] - '1'); }

TEST(EvalBitbase, IndexLayout) {
  // White king a1, pawn a2, Black king h8, White to move.
  EXPECT_EQ(kpk_index(WHITE, sq("h8"), sq("a1"), sq("a2")), 167872u);
  // Every field lands in its own bits: pawn d7 is file 3 and rank field 0.
  EXPECT_EQ(kpk_index(BLACK, sq("a1"), sq("h8"), sq("d7")), 63u | 0u << 6 | 1u << 12 | 3u << 13 | 0u << 15);
  EXPECT_LT(kpk_index(BLACK, sq("h8"), sq("h8"), sq("d2")), unsigned(KPK_INDEX_MAX));
}

TEST(EvalBitbase, BuildCountsWonPositions) {
  // The start-up build already ran; rebuilding gives the same table and the known count.
  uint32_t before[KPK_INDEX_MAX / 32];
  std::copy(std::begin(KPKBitbase), std::end(KPKBitbase), before);
  EXPECT_EQ(bitbases_init(), 111282);
  EXPECT_TRUE(std::equal(std::begin(KPKBitbase), std::end(KPKBitbase), before));
}

struct KpkCase {
  const char *wk, *pawn, *bk;
  Color stm;
  bool won;
};

TEST(EvalBitbase, KnownPositions) {
  const KpkCase cases[] = {
      {"a1", "a2", "h8", WHITE, true},                                     // the index example: the pawn runs
      {"h1", "d7", "a1", WHITE, true},                                     // promotes at once, the king is far away
      {"b6", "a6", "a8", WHITE, false},                                    // rook pawn, defending king in the corner
      {"b6", "a6", "a8", BLACK, false}, {"a1", "a5", "a8", WHITE, false},  // rook pawn with the king in front of it
      {"c1", "d5", "d8", WHITE, false},                                    // opposition held in front of the pawn
      {"d6", "d5", "d8", WHITE, true},  // king in front of its pawn on the sixth, opposition
      {"d6", "d5", "d8", BLACK, true},  {"a1", "d7", "d8", WHITE, false},  // blocked on the seventh, the pawn falls
      {"b6", "a7", "a8", BLACK, false},                                    // stalemate, Black to move
      {"c6", "b7", "b8", BLACK, true},                                     // the king steps aside and the pawn queens
  };
  for (const auto& c : cases)
    EXPECT_EQ(bitbases_probe(sq(c.wk), sq(c.pawn), sq(c.bk), c.stm), c.won)
        << c.wk << " " << c.pawn << " " << c.bk << (c.stm == WHITE ? " w" : " b");
}

TEST(EvalBitbase, IllegalPositionsAreNotWon) {
  EXPECT_FALSE(bitbases_probe(sq("d4"), sq("b2"), sq("d5"), WHITE));  // adjacent kings
  EXPECT_FALSE(bitbases_probe(sq("d4"), sq("b2"), sq("e5"), BLACK));
  EXPECT_FALSE(bitbases_probe(sq("b2"), sq("b2"), sq("h8"), WHITE));  // king on the pawn square
  EXPECT_FALSE(bitbases_probe(sq("h1"), sq("b2"), sq("b2"), BLACK));
  EXPECT_FALSE(bitbases_probe(sq("h1"), sq("c5"), sq("d6"), WHITE));  // the pawn attacks the king, White to move
}

}  // namespace
