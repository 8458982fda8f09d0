// Index tables and encoders: fixed values, sub-table sizes, symmetry and injectivity.
#include "tablebases/tb_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "board/psqt.h"
#include "tablebases/tbprobe.h"

namespace {

struct IndexTables : ::testing::Test {
  static void SetUpTestSuite() { TB_init(""); }  // builds the start-up tables, registers nothing
};

TEST_F(IndexTables, BinomialExamples) {
  const struct {
    int k, n;
    uint64_t value;
  } cases[] = {{0, 0, 1}, {0, 63, 1}, {1, 5, 5}, {2, 3, 3}, {6, 5, 0}, {3, 62, 37820}, {6, 63, 67945521}};
  for (auto c : cases) EXPECT_EQ(Binomial[c.k][c.n], c.value) << c.k << " of " << c.n;
}

TEST_F(IndexTables, LeadingPawnPlacements) {
  for (int j = 0; j < 24; j++) {
    EXPECT_EQ(PawnIdx[0][0][j], uint64_t(j % 6));
    EXPECT_EQ(PawnIdx[1][0][j], uint64_t(j % 4));
  }
  for (int g = 0; g < 4; g++) EXPECT_EQ(PawnFactorFile[0][g], 6u);
  for (int g = 0; g < 6; g++) EXPECT_EQ(PawnFactorRank[0][g], 4u);
  // One more leading pawn below the first: the sum of 47 - 2j over the 24 positions.
  EXPECT_EQ(PawnFactorFile[1][0] + PawnFactorFile[1][1] + PawnFactorFile[1][2] + PawnFactorFile[1][3], 576u);
}

TEST_F(IndexTables, FlapAndTwistRankThePawnSquares) {
  for (int e = 0; e < 2; e++) {
    std::set<int> twists;
    for (Square s = 8; s < 56; s++) {
      twists.insert(PawnTwist[e][s]);
      EXPECT_EQ(Flap[e][s], Flap[e][s ^ 7]) << "the file mirror shares the position";
      const int j = Flap[e][s];
      EXPECT_EQ(PawnTwist[e][s], file_of(s) < 4 ? 47 - 2 * j : 46 - 2 * j);
    }
    EXPECT_EQ(twists.size(), 48u);
    EXPECT_EQ(*twists.rbegin(), 47);
  }
}

TEST_F(IndexTables, KingPairExamples) {
  const int16_t row0[8] = {-1, -1, -1, 0, 1, 2, 3, 4};
  for (int s = 0; s < 8; s++) EXPECT_EQ(KKIdx[0][s], row0[s]);
  EXPECT_EQ(KKIdx[6][SQ_C1], 339);
  EXPECT_EQ(KKIdx[6][18], 441);  // c3
  EXPECT_EQ(KKIdx[6][SQ_H8], 446);
  EXPECT_EQ(KKIdx[9][SQ_A1], 457);
  int maxIdx = -1, used = 0;
  for (auto& row : KKIdx)
    for (int16_t v : row) maxIdx = std::max<int>(maxIdx, v), used += v >= 0;
  EXPECT_EQ(maxIdx, 461);
  EXPECT_EQ(used, 462);
}

// A pawnless record and one sub-table described by the given piece codes (one group, order 0).
struct Fixture {
  TBPieceEntry piece{};
  TBPawnEntry pawn{};
  TBSubtable sub{};
  uint64_t size = 0;
};

Key key_of(const std::vector<int>& codes) {
  Key k = 0;
  for (int c : codes) k += matKey[c];
  return k;
}

// Descriptor bytes for side 0: the order nibbles, then the codes.
void make_desc(uint8_t* desc, const std::vector<int>& orders, const std::vector<int>& codes) {
  int i = 0;
  for (int o : orders) desc[i++] = uint8_t(o);
  for (int c : codes) desc[i++] = uint8_t(c);
}

TEST_F(IndexTables, SubTableSizes) {
  struct Case {
    std::vector<int> codes;
    bool kk;
    uint64_t size;
  };
  const Case cases[] = {
      {{W_KING, W_QUEEN, B_KING}, false, 31332},
      {{W_KING, B_KING, W_QUEEN, W_QUEEN}, true, 462 * 1891},
      {{W_KING, W_QUEEN, B_KING, B_ROOK}, false, 31332 * 61},
  };
  for (const Case& c : cases)
    for (int order = 0; order < (c.codes.size() > 3 ? 2 : 1); order++) {
      TBPieceEntry e{};
      e.key = key_of(c.codes);
      e.numPieces = uint8_t(c.codes.size());
      e.kkEncoding = c.kk;
      uint8_t desc[8];
      make_desc(desc, {order}, c.codes);
      TBSubtable sub{};
      EXPECT_EQ(init_enc_info(&sub, &e, desc, 0, 0, ENC_PIECE), c.size) << "order " << order;
    }
}

TEST_F(IndexTables, DescriptorsNotMatchingTheMaterialAreRejected) {
  TBPieceEntry e{};
  e.key = key_of({W_KING, W_QUEEN, B_KING, B_ROOK});
  e.numPieces = 4;
  struct Case {
    const char* what;
    std::vector<int> orders, codes;
  } cases[] = {
      {"another material", {0}, {W_KING, W_QUEEN, B_KING, B_QUEEN}},
      {"a code that is no piece", {0}, {W_KING, W_QUEEN, B_KING, 7}},
      {"an order past the last group", {2}, {W_KING, W_QUEEN, B_KING, B_ROOK}},
  };
  for (const Case& c : cases) {
    uint8_t desc[8];
    make_desc(desc, c.orders, c.codes);
    TBSubtable sub{};
    EXPECT_EQ(init_enc_info(&sub, &e, desc, 0, 0, ENC_PIECE), 0u) << c.what;
  }
  // Equal pieces split into two runs would make the probe list them twice.
  TBPieceEntry e2{};
  e2.key = key_of({W_KING, B_KING, W_ROOK, W_ROOK, B_KNIGHT});
  e2.numPieces = 5;
  uint8_t desc[8];
  make_desc(desc, {0}, {W_KING, B_KING, W_ROOK, B_KNIGHT, W_ROOK});
  TBSubtable sub{};
  EXPECT_EQ(init_enc_info(&sub, &e2, desc, 0, 0, ENC_PIECE), 0u);
  make_desc(desc, {0}, {W_KING, B_KING, W_ROOK, W_ROOK, B_KNIGHT});
  EXPECT_NE(init_enc_info(&sub, &e2, desc, 0, 0, ENC_PIECE), 0u);
}

// The eight symmetries of the board.
Square transform(Square s, int sym) {
  if (sym & 1) s ^= 7;
  if (sym & 2) s ^= 56;
  if (sym & 4) s = make_square(rank_of(s), file_of(s));
  return s;
}

uint64_t encode_copy(std::vector<int> p, const TBSubtable& sub, const TBEntryHeader& e, bool pawns) {
  return pawns ? encode_pawn_f(p.data(), &sub, &e) : encode_piece(p.data(), &sub, &e);
}

TEST_F(IndexTables, PawnlessIndexIsInvariantUnderTheBoardSymmetriesAndOtherwiseOneToOne) {
  for (bool kk : {false, true}) {
    // KQvK leading three pieces; KQQvK king pair then the queen pair.
    TBPieceEntry e{};
    const std::vector<int> codes =
        kk ? std::vector<int>{W_KING, B_KING, W_QUEEN, W_QUEEN} : std::vector<int>{W_KING, W_QUEEN, B_KING};
    e.key = key_of(codes);
    e.numPieces = uint8_t(codes.size());
    e.kkEncoding = kk;
    uint8_t desc[8];
    make_desc(desc, {0}, codes);
    TBSubtable sub{};
    const uint64_t size = init_enc_info(&sub, &e, desc, 0, 0, ENC_PIECE);

    std::map<uint64_t, std::vector<int>> seen;  // index -> canonical placement
    const int n = int(codes.size());
    // Every placement of three pieces; every 97th of four.
    for (int code = 0; code < (1 << (6 * n)); code += n == 3 ? 1 : 97) {
      std::vector<int> p(n);
      for (int i = 0; i < n; i++) p[i] = (code >> (6 * i)) & 63;
      const int bk = kk ? 1 : 2;
      if (std::set<int>(p.begin(), p.end()).size() != size_t(n) || distance(p[0], p[bk]) < 2) continue;
      if (kk && p[2] > p[3]) continue;
      const uint64_t idx = encode_copy(p, sub, e, false);
      ASSERT_LT(idx, size);
      // Every image under a symmetry has the same index, except that the reflection in the a1-h8
      // diagonal is not folded when the whole leading group stands on that diagonal (or its
      // image, the h1-a8 diagonal): the file then stores both positions.
      bool leadOnDiagonal = true;
      for (int i = 0; i < (kk ? 2 : 3); i++)
        leadOnDiagonal &= file_of(p[i]) == rank_of(p[i]) || file_of(p[i]) + rank_of(p[i]) == 7;
      std::vector<int> canon = p;
      for (int sym = 1; sym < 8; sym++) {
        std::vector<int> q(n);
        for (int i = 0; i < n; i++) q[i] = transform(p[i], sym);
        if (kk && q[2] > q[3]) std::swap(q[2], q[3]);
        if (!leadOnDiagonal) {
          ASSERT_EQ(encode_copy(q, sub, e, false), idx) << "symmetry " << sym;
        }
        canon = std::min(canon, q);
      }
      // Different positions (up to symmetry) have different indices.
      auto [it, inserted] = seen.emplace(idx, canon);
      ASSERT_TRUE(inserted || it->second == canon) << "two positions share index " << idx;
    }
  }
}

TEST_F(IndexTables, PawnIndexIsInvariantUnderTheFileMirrorAndOtherwiseOneToOne) {
  // KPvK: the pawn leads, the kings follow.
  TBPawnEntry e{};
  e.key = key_of({W_PAWN, W_KING, B_KING});
  e.numPieces = 3;
  e.hasPawns = true;
  e.pawnCount[0] = 1;
  uint8_t desc[8];
  make_desc(desc, {0}, {W_PAWN, W_KING, B_KING});
  TBSubtable subs[4];
  uint64_t sizes[4];
  for (int t = 0; t < 4; t++) sizes[t] = init_enc_info(&subs[t], &e, desc, 0, t, ENC_FILE);
  EXPECT_EQ(sizes[0], 6u * 63 * 62);

  std::map<std::pair<int, uint64_t>, std::vector<int>> seen;
  for (int pawn = 8; pawn < 56; pawn++)
    for (int wk = 0; wk < 64; wk++)
      for (int bk = 0; bk < 64; bk++) {
        if (wk == pawn || bk == pawn || distance(wk, bk) < 2) continue;
        const std::vector<int> p = {pawn, wk, bk}, q = {pawn ^ 7, wk ^ 7, bk ^ 7};
        const int t = FileToFile[file_of(pawn)];
        ASSERT_EQ(t, FileToFile[file_of(pawn ^ 7)]);
        const uint64_t idx = encode_copy(p, subs[t], e, true);
        ASSERT_LT(idx, sizes[t]);
        ASSERT_EQ(encode_copy(q, subs[t], e, true), idx);
        auto [it, inserted] = seen.emplace(std::make_pair(t, idx), std::min(p, q));
        ASSERT_TRUE(inserted || it->second == std::min(p, q)) << "two positions share index " << idx;
      }
}

}  // namespace
