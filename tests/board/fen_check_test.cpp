// The FEN check that keeps texts the engine cannot work with away from the board.
#include "board/fen_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board_helpers.h"

namespace {

// Runs fen_problem() over usable and broken texts, then checks that accepted texts really set up
// their position. The function returns nullptr for a usable text and otherwise a reason, of which
// the table holds only a fragment, so the wording around it may change. The second test passes
// accepted texts to make_position and compares fen_of with the input.
TEST(FenProblem, AcceptsUsableAndRejectsBrokenTexts) {
  struct {
    const char* fen;
    const char* problem;  // a part of the reason, nullptr when usable
  } const cases[] = {
      {START_POSITION, nullptr},
      {"  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
      {"4k3/8/8/8/8/8/8/4K3 b - -", nullptr},
      {"4k3/8/8/8/8/8/4R3/4K3 b - - 0 1", nullptr},  // the side to move may be in check
      {"", "empty"},
      {"   ", "empty"},
      {"rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8 ranks of 8 squares"},
      {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", "8 ranks of 8 squares"},
      {"rnbqkbnr1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8 ranks of 8 squares"},
      {"rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8 ranks of 8 squares"},
      {"rnbqkbnr/pppppppp/54/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "8 ranks of 8 squares"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq - 0 1", "8 ranks of 8 squares"},
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character"},
      {"rnbqkbnr/pppppppp/08/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character"},
      {"rnbqkbnr/pppppppp/7x/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "unknown character"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "exactly one king"},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "exactly one king"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "exactly one king"},
      {"3kk3/8/8/8/8/8/8/4K3 w - - 0 1", "exactly one king"},
      {"rnbqkbnr/pppppppp/8/8/3N4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than 32 pieces"},
      {"NNNNNNNN/NNNNNNNN/N7/8/8/8/8/K6k w - - 0 1", "more than 16"},
      {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "first or last rank"},
      {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "first or last rank"},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", "side to move"},
      {"4k3/8/8/8/8/8/8/4K3 white - - 0 1", "side to move"},
      {"4k3/8/8/8/8/8/8/4K3", "side to move"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "not to move is in check"},
      {"8/8/8/8/8/8/8/Kk6 b - - 0 1", "not to move is in check"},
      {"4k3/8/8/8/8/5n2/8/4K3 b - - 0 1", "not to move is in check"},
  };
  for (const auto& c : cases) {
    const char* problem = fen_problem(c.fen);
    // The two outcomes need separate branches because strstr must not be given a null pointer. The
    // message that streams problem is built only on failure, when it is not null.
    if (!c.problem) {
      EXPECT_EQ(problem, nullptr) << c.fen << ": " << problem;
    } else {
      // ASSERT leaves the test here, before the next line could search a null reason.
      ASSERT_NE(problem, nullptr) << c.fen;
      EXPECT_NE(std::strstr(problem, c.problem), nullptr) << c.fen << ": " << problem;
    }
  }
}

// A text that passes the check sets up the position it describes.
TEST(FenProblem, AcceptedTextsSetUpTheirPosition) {
  for (const char* fen : {"  4k3/8/8/8/8/8/4R3/4K3 b - - 7 30", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"}) {
    // Stopping here keeps a rejected text from reaching make_position.
    ASSERT_EQ(fen_problem(fen), nullptr) << fen;
    auto pos = make_position(fen);
    // The first text starts with blanks, which fen_of does not write back, so they are cut before
    // the comparison. Both texts contain other characters, so the search finds a position.
    std::string trimmed = std::string(fen).substr(std::string(fen).find_first_not_of(' '));
    EXPECT_EQ(fen_of(pos.get()), trimmed);
    EXPECT_EQ(piece_count(pos.get(), W_KING), 1);
    EXPECT_EQ(piece_count(pos.get(), B_KING), 1);
  }
}

}  // namespace
