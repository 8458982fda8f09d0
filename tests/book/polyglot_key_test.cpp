#include "book/polyglot_key.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "book_fixtures.h"

namespace {

// The published Polyglot key examples: they cover every piece kind, castling rights being lost,
// en-passant files that count (a pawn can take) and double pushes that do not.
struct KeyCase {
  std::vector<const char*> moves;
  Key key;
};

const KeyCase KEY_CASES[] = {
    {{}, 0x463B96181691FC9CULL},
    {{"e2e4"}, 0x823C9B50FD114196ULL},
    {{"e2e4", "d7d5"}, 0x0756B94461C50FB0ULL},
    {{"e2e4", "d7d5", "e4e5"}, 0x662FAFB965DB29D4ULL},
    {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22A48B5A8E47FF78ULL},
    {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652A607CA3F242C1ULL},
    {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00FDD303C946BDD9ULL},
    {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3C8123EA7B067637ULL},
    {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5C3F9B829B279560ULL},
};

TEST(PolyglotKey, PublishedVectorsAfterMoves) {
  for (const KeyCase& c : KEY_CASES) {
    PositionPtr pos = make_position(START_FEN);
    for (const char* text : c.moves) {
      Move m = pg_legal_move(pos.get(), text);
      ASSERT_NE(m, MOVE_NONE) << text;
      play_move(pos.get(), m);
    }
    EXPECT_EQ(polyglot_key(pos.get()), c.key) << fen_of(pos.get());
  }
}

// The same positions read from FEN give the same keys: the key depends on the board, not on how
// the position was reached (e3 after 1. e4 is no en-passant square, f6 after 3... f5 is).
TEST(PolyglotKey, SameKeysFromFen) {
  const std::pair<const char*, Key> cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ULL},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9ULL},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637ULL},
  };
  for (auto [fen, key] : cases) EXPECT_EQ(polyglot_key(make_position(fen).get()), key) << fen;
}

// Each castling right, each en-passant file and the side to move have their own key.
TEST(PolyglotKey, CastlingRightsAndSideEachToggleTheirKey) {
  Key all = polyglot_key(make_position("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1").get());
  const std::pair<const char*, int> cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", 768},  {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", 769},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQq - 0 1", 770},  {"r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", 771},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 780},
  };
  for (auto [fen, index] : cases) EXPECT_EQ(polyglot_key(make_position(fen).get()), all ^ PG[index]) << fen;

  for (int file = 0; file < 8; file++) {
    // A black pawn beside a white pawn that has just made a double push on `file`.
    std::string rank4 = std::string(8, '1');
    rank4[file] = 'P';
    rank4[file == 0 ? 1 : file - 1] = 'p';
    std::string fen = "4k3/8/8/8/" + rank4 + "/8/8/4K3 b - " + char('a' + file) + "3 0 1";
    PositionPtr pos = make_position(fen);
    PositionPtr noEp = make_position("4k3/8/8/8/" + rank4 + "/8/8/4K3 b - - 0 1");
    EXPECT_EQ(polyglot_key(pos.get()), polyglot_key(noEp.get()) ^ PG[772 + file]) << fen;
  }
}

// The compiled table is the published list, value for value.
TEST(PolyglotKey, TableMatchesPublishedList) {
  REQUIRE_SHARED(dir);
  std::ifstream in(dir + "/data/polyglot/random64.txt");
  if (!in) GTEST_SKIP() << "random64.txt not found";
  std::string line;
  int i = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    ASSERT_LT(i, 781);
    EXPECT_EQ(PG[i], std::stoull(line, nullptr, 16)) << "index " << i;
    i++;
  }
  EXPECT_EQ(i, 781);
}

}  // namespace
