// Score, square and move texts shared by every output path, and input echoed back.
#include "board/notation.h"

#include <gtest/gtest.h>

#include "support.h"

namespace {

TEST(Notation, Values) {
  // Centipawns follow v * 100 / 208, cut toward zero: -1 gives 0, and 31753 gives 15265. From
  // 31754 on, the distance to mate in plies becomes full moves, rounded up for the winning side: 3
  // plies are mate 2.
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {0, "cp 0"},
      {208, "cp 100"},
      {-208, "cp -100"},
      {-1, "cp 0"},
      {31753, "cp 15265"},
      {31754, "mate 123"},
      {-31754, "mate -123"},
      {VALUE_MATE - 1, "mate 1"},
      {VALUE_MATE - 2, "mate 1"},
      {VALUE_MATE - 3, "mate 2"},
      {-VALUE_MATE, "mate 0"},
      {-VALUE_MATE + 2, "mate -1"},
  };
  char buf[16];
  for (const auto& c : cases) EXPECT_STREQ(uci_value(buf, c.v), c.text) << c.v;
}

TEST(Notation, SpecialMovesAndPromotions) {
  char buf[8];
  EXPECT_STREQ(uci_move(buf, MOVE_NONE, false), "(none)");
  EXPECT_STREQ(uci_move(buf, MOVE_NULL, false), "0000");
  // Squares count from a1 = 0 as rank * 8 + file, so 12 is e2, and 59 = 7 * 8 + 3 is d8.
  EXPECT_STREQ(uci_move(buf, make_move(12, 28), false), "e2e4");
  EXPECT_STREQ(uci_move(buf, make_promotion(52, 60, KNIGHT), false), "e7e8n");
  EXPECT_STREQ(uci_move(buf, make_promotion(52, 59, QUEEN), false), "e7d8q");
  EXPECT_STREQ(uci_square(buf, 63), "h8");
}

TEST(Notation, CastlingShowsTheKingsDestinationUnlessChess960) {
  struct Case {
    // Castling is stored as king takes own rook; outside Chess960 the text must show the king's
    // destination instead, so 60 and 63 print as e8g8.
    Square from, rook;
    bool chess960;
    const char* text;
  } cases[] = {
      {SQ_E1, SQ_H1, false, "e1g1"}, {SQ_E1, SQ_A1, false, "e1c1"}, {60, 63, false, "e8g8"},
      {60, 56, false, "e8c8"},       {SQ_E1, SQ_H1, true, "e1h1"},  {SQ_B1, SQ_A1, true, "b1a1"},
      {SQ_F1, SQ_G1, true, "f1g1"},
  };
  char buf[8];
  for (const auto& c : cases) EXPECT_STREQ(uci_move(buf, make_special(CASTLING, c.from, c.rook), c.chess960), c.text);
}

TEST(Notation, EchoedInputIsPrintableAndShort) {
  struct Case {
    std::string in;
    // Counted in bytes, without the dots: in the case with limit 3 the two-byte character would
    // end at byte 4, so it is dropped whole.
    size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"e2e4 depth 3", 200, "e2e4 depth 3"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 200, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // kept
      {"a\x1b[2Jb\x07\tc\x7f", 200, "a?[2Jb??c?"},                                                      // controls
      {"\xff\xfe x \xc3", 200, "?? x ?"},                                               // stray bytes, a cut sequence
      {"\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80", 200, "?? ??? ??? ????"},  // overlong, surrogate, too high
      {"abcdefgh", 5, "abcde..."},
      {"ab\xc3\xa9", 3, "ab..."},  // a character is never cut in half
      {"", 200, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.in, c.limit), c.out) << c.in;
  // The default limit is 200 bytes, plus three for the dots.
  EXPECT_EQ(printable_text(std::string(1 << 20, 'x')).size(), 203u);
}

}  // namespace
