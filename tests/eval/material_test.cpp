// Material entries: phase, imbalance, the choice of endgame functions and default scale factors.
#include "eval/material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "board/psqt.h"
#include "eval_support.h"

namespace {

// The arrays are indexed by colour, White first. An index of 0 means that no function was chosen,
// and strongSide is then not compared.
struct MaterialCase {
  const char* fen;
  int phase, imbalance, evalIndex, strongSide;
  int scaleIndex[2], scaleFactor[2];
  const char* what;
};

TEST(EvalMaterial, EntriesOfMaterialSets) {
  // A side that has pawns keeps the factor 64. Without pawns it can fall: to 4 for the rook
  // against bishop and pawn, to 14 for both sides in KRNKR, to 0 for a lone bishop or a bare king.
  // Where an evaluation function is set, or a scaling function was found by key as in KRPKR, both
  // factors stay at 64, pawns or not.
  const MaterialCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 128, 0, 0, 0, {0, 0}, {64, 64}, "start position"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", 0, 0, 1, WHITE, {0, 0}, {64, 64}, "KPK"},
      {"4k3/4p3/8/8/8/8/8/4K3 w - -", 0, 0, 1, BLACK, {0, 0}, {64, 64}, "KPK, Black has the pawn"},
      {"4k3/8/8/8/8/8/8/R3K3 w - -", 0, 0, 10, WHITE, {0, 0}, {64, 64}, "KRK: the generic rule"},
      {"r3k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 10, BLACK, {0, 0}, {64, 64}, "KRK for Black"},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - -", 0, 0, 2, WHITE, {0, 0}, {64, 64}, "KNNK by its key, not KXK"},
      {"4k3/8/8/8/8/8/3PP3/2B1K3 w - -", 0, 22, 0, 0, {17, 0}, {64, 0}, "KBPPK: bishop and pawns"},
      {"4k3/8/8/8/8/8/4p3/2B1K3 w - -", 0, 1, 0, 0, {0, 0}, {0, 64}, "KBKP: the bishop cannot win"},
      {"4k3/8/8/8/8/8/2bp4/R3K3 w - -", 0, -20, 0, 0, {0, 17}, {4, 64}, "KRKBP"},
      {"4k3/r7/8/8/8/8/8/RN2K3 w - -", 0, -2, 0, 0, {0, 0}, {14, 14}, "KRNKR"},
      {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0, 0, 0, {0, 0}, {0, 0}, "bare kings: no side can win"},
      {"4k3/3r4/4p3/8/8/8/8/3QK3 w - -", 0, 33, 0, 0, {18, 0}, {64, 64}, "KQKRP"},
      {"4k3/4p3/8/8/8/8/3P4/4K3 w - -", 0, 0, 0, 0, {20, 20}, {64, 64}, "KPKP"},
      {"4k3/8/8/8/8/8/2PP4/4K3 w - -", 0, 9, 0, 0, {19, 0}, {64, 0}, "KPPK"},
      {"4k3/r7/8/8/8/8/4P3/R3K3 w - -", 0, 0, 0, 0, {11, 0}, {64, 64}, "KRPKR by its key"},
      {"4k3/r7/8/8/8/8/4P3/R3K3 b - -", 0, 0, 0, 0, {11, 0}, {64, 64}, "the entry ignores the side to move"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    EvalPosition pos(c.fen);
    const MaterialEntry* e = material_probe(pos.get());
    EXPECT_EQ(e->key, pos->state->materialKey);
    EXPECT_EQ(e->phase, c.phase);
    EXPECT_EQ(e->imbalanceValue, c.imbalance);
    EXPECT_EQ(e->evalIndex, c.evalIndex);
    if (c.evalIndex) {
      EXPECT_EQ(e->evalStrongSide, c.strongSide);
    }
    EXPECT_EQ(e->scaleIndex[WHITE], c.scaleIndex[WHITE]);
    EXPECT_EQ(e->scaleIndex[BLACK], c.scaleIndex[BLACK]);
    EXPECT_EQ(e->scaleFactor[WHITE], c.scaleFactor[WHITE]);
    EXPECT_EQ(e->scaleFactor[BLACK], c.scaleFactor[BLACK]);
  }
}

TEST(EvalMaterial, PhaseTapersBetweenTheLimits) {
  // Non-pawn material 3915 or less is phase 0, 15258 or more is 128; in between it is linear.
  EXPECT_EQ(material_probe(EvalPosition("4k3/8/8/8/8/8/8/RR2K3 w - -").get())->phase, 0);     // 2552
  // (5076 - 3915) * 128 / (15258 - 3915) is 13.1, truncated to 13; the next line reaches 41.9 and
  // gives 41.
  EXPECT_EQ(material_probe(EvalPosition("q3k3/8/8/8/8/8/8/Q3K3 w - -").get())->phase, 13);    // 5076
  EXPECT_EQ(material_probe(EvalPosition("rq2k3/8/8/8/8/8/8/RQ2K3 w - -").get())->phase, 41);  // 7628
  EXPECT_EQ(material_probe(EvalPosition("rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w - -").get())->phase, 128);
}

TEST(EvalMaterial, Imbalance) {
  // Bishop pair against knight and bishop: {pair, pawns, knights, bishops, rooks, queens}.
  int counts[2][6] = {{1, 0, 0, 2, 0, 0}, {0, 0, 1, 1, 0, 0}};
  EXPECT_EQ(imbalance(WHITE, counts), 1438 + 2 * 42);
  EXPECT_EQ(imbalance(BLACK, counts), (-62 + 9) + (4 + 59));

  // (1522 - 10) / 16 in the entry, negated with the colours exchanged.
  const char* fen = "2b1kn2/8/8/8/8/8/8/2B1KB2 w - -";
  EXPECT_EQ(material_probe(EvalPosition(fen).get())->imbalanceValue, 94);
  EXPECT_EQ(material_probe(EvalPosition(flip_fen(fen)).get())->imbalanceValue, -94);
  // Truncation toward zero: 27 / 16 and -27 / 16.
  EXPECT_EQ(material_probe(EvalPosition("4k3/8/8/8/8/8/4p3/2B1K3 w - -").get())->imbalanceValue, 1);
  // A right shift in place of the division would round -27 / 16 down to -2.
  EXPECT_EQ(material_probe(EvalPosition(flip_fen("4k3/8/8/8/8/8/4p3/2B1K3 w - -")).get())->imbalanceValue, -1);
}

// Piece counts -> a FEN with those pieces; kings on e1/e8, white pieces from a2, black from a7 down.
std::string fen_of_counts(const int w[5], const int b[5]) {
  // The board index is 8 * rank + file, so 8 is a2 and 55 is h7, and the two sides fill toward
  // each other. The counts must add up to at most 48, or the sides would overwrite one another.
  char board[64];
  std::fill(board, board + 64, ' ');
  board[SQ_E1] = 'K';
  board[make_square(FILE_E, RANK_8)] = 'k';
  const char* letters = "PNBRQ";
  int ws = 8, bs = 55;
  for (int t = 0; t < 5; ++t)
    for (int i = 0; i < w[t]; ++i) board[ws++] = letters[t];
  for (int t = 0; t < 5; ++t)
    for (int i = 0; i < b[t]; ++i) board[bs--] = char(letters[t] + 32);
  std::string fen;
  for (int r = 7; r >= 0; --r) {
    int empty = 0;
    for (int f = 0; f < 8; ++f) {
      char c = board[8 * r + f];
      if (c == ' ') {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty), empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (r) fen += '/';
  }
  return fen + " w - -";
}

TEST(EvalMaterial, CollidingKeysOverwriteEachOther) {
  // Find two material sets whose keys share the top 13 bits.
  std::map<uint64_t, std::pair<std::string, uint64_t>> seen;
  std::string first, second;
  for (int code = 0; code < 6561 && first.empty(); ++code) {  // 0-2 of each of eight piece codes
    // The base-3 digits of the code are the counts, White's knights to queens first and then
    // Black's: code 5 gives White two knights and one bishop. Pawns stay at 0, and 6561 is 3 to
    // the power of 8.
    int w[5] = {0}, b[5] = {0}, c = code;
    for (int t = 1; t < 5; ++t) w[t] = c % 3, c /= 3;
    for (int t = 1; t < 5; ++t) b[t] = c % 3, c /= 3;
    std::string fen = fen_of_counts(w, b);
    uint64_t key = make_position(fen)->state->materialKey;
    auto [it, fresh] = seen.emplace(key >> 51, std::make_pair(fen, key));
    // emplace keeps the earlier element when the top bits are already present, so first receives
    // the older FEN. Equal full keys are no collision and are passed over. Setting first also ends
    // the loop.
    if (!fresh && it->second.second != key) first = it->second.first, second = fen;
  }
  ASSERT_FALSE(first.empty());

  EvalPosition a(first), b(second);
  // b still owns its own table; a is declared first and so destroyed last, which keeps the shared
  // table alive for b.
  b.pos->materialTable = a.pos->materialTable;  // one table for both
  MaterialEntry* ea = material_probe(a.get());
  // Copied by value, because the next probe overwrites the slot that ea points to.
  const MaterialEntry copy = *ea;
  MaterialEntry* eb = material_probe(b.get());
  EXPECT_EQ(ea, eb);
  EXPECT_EQ(eb->key, b->state->materialKey);
  ea = material_probe(a.get());
  EXPECT_EQ(ea->key, a->state->materialKey);
  // The rebuilt entry must match byte for byte, so nothing of b's material may remain in the slot.
  EXPECT_EQ(std::memcmp(ea, &copy, sizeof copy), 0);
}

}  // namespace
