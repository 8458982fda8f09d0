// The `position` command: set-up, move lists, bad input, and the game history kept for repetitions.
#include <gtest/gtest.h>

#include <string>

#include "board/psqt.h"
#include "frontend/options.h"
#include "frontend/uci.h"
#include "support.h"

namespace {

class PositionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    root.reset(position_new(215, 1000));
    run("startpos");
  }
  // Runs the command and returns what it printed.
  std::string run(const std::string& args) {
    std::string s = args;
    ::testing::internal::CaptureStdout();
    position(root.get(), s.data());
    return ::testing::internal::GetCapturedStdout();
  }
  std::string fen() const { return fen_of(root.get()); }
  int state_index() const { return int(root->state - root->stateStack); }
  PositionPtr root;
};

TEST_F(PositionCommand, MovesAreAppliedUntilTheFirstIllegalOne) {
  struct Case {
    const char* args;
    const char* fen;
    int applied;
  } cases[] = {
      {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"startpos moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"startpos moves e2e4 e7e5 xx e1e2", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 2},
      {"startpos moves e2e4 e7e5 e1e3 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 2},
      {"fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8N", "N7/7k/8/8/8/8/8/K7 b - - 0 1", 1},
      {"fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2", 2},
      {"fen\t8/8/8/8/8/8/8/K6k b - -", "8/8/8/8/8/8/8/K6k b - - 0 1", 0},
      {"fen  8/8/8/8/8/8/8/K6k  w \t -  -  7   30", "8/8/8/8/8/8/8/K6k w - - 7 30", 0},
  };
  for (const auto& c : cases) {
    run(c.args);
    EXPECT_EQ(fen(), c.fen) << c.args;
    EXPECT_EQ(state_index(), 100 + c.applied) << c.args;
  }
}

TEST_F(PositionCommand, UnusableTextKeepsThePreviousPosition) {
  struct Case {
    const char* args;
    bool message;
  } cases[] = {
      {"fen", true},
      {"fen ", true},
      {"fen 8/8/8/8/8/8/8/8 w - - 0 1", true},     // no kings
      {"fen kk6/8/8/8/8/8/8/K7 w - - 0 1", true},  // two black kings
      {"fen k7/8/8/8/8/8/8/KP6 w - - 0 1", true},  // pawn on the first rank
      {"fen k7/8/8/8/8/8/8/K8 w - - 0 1", true},   // rank runs off the board
      {"fen k7/8/8/8/8/8/8 w - - 0 1", true},      // seven ranks
      {"fen k7/8/8/8/8/8/8/K6r b - - 0 1", true},  // black to move could take the king
      {"fen k7/8/8/8/8/8/8/K7 x - - 0 1", true},   // side is neither w nor b
      {"fen k7/8/8/8/8/8/8/KX6 w - - 0 1", true},  // unknown letter
      {"fen QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQ1/8/7k/K7 w - - 0 1", true},  // too many pieces
      {"something else", false},
      {"", false},
  };
  for (const auto& c : cases) {
    run("startpos moves e2e4");
    std::string before = fen();
    std::string out = run(c.args);
    EXPECT_EQ(fen(), before) << c.args;
    if (c.message)
      EXPECT_EQ(out.rfind("info string ", 0), 0u) << c.args << ": " << out;
    else
      EXPECT_EQ(out, "") << c.args;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.message ? 1 : 0) << c.args;
  }
}

TEST_F(PositionCommand, CastlingLettersWithoutRooksAreDropped) {
  run("fen r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1");
  EXPECT_EQ(fen(), "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1");
}

TEST_F(PositionCommand, LongFenTextIsCutTo127Characters) {
  std::string padded = "fen 8/8/8/8/8/8/8/K6k w - - 0 1" + std::string(200, ' ') + "junk";
  run(padded);
  EXPECT_EQ(fen(), "8/8/8/8/8/8/8/K6k w - - 0 1");
}

TEST_F(PositionCommand, RepetitionInTheHistory) {
  // The start position occurs twice: the root repeats the first occurrence.
  run("startpos moves g1f3 g8f6 f3g1 f6g8");
  EXPECT_TRUE(root->historyRepeats);
  EXPECT_EQ(root->rootKeyXor, 0u);
  EXPECT_EQ(root->state->key, 0x8F8F01D4562F59FBULL);
  EXPECT_EQ((root->state - 4)->key, 0u) << "the first occurrence repeats nothing earlier";
  EXPECT_EQ((root->state - 1)->key, 0u) << "states that do not repeat lose their keys";

  run("startpos moves");
  EXPECT_FALSE(root->historyRepeats);
  EXPECT_EQ(root->rootKeyXor, 0x8F8F01D4562F59FBULL);

  run("startpos moves e2e4 e7e5 g1f3 b8c6");
  EXPECT_FALSE(root->historyRepeats);
  EXPECT_EQ(root->rootKeyXor, root->state->key);
  EXPECT_EQ((root->state - 1)->moveListEnd, root->moveBuffer);
}

// Knights shuffle back and forth so that the game is long and repeats without ending.
std::string knight_dance(int moves) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string s = "startpos moves";
  for (int i = 0; i < moves; i++) s += std::string(" ") + cycle[i % 4];
  return s;
}

TEST_F(PositionCommand, LongGamesStayInsideTheStateBlock) {
  for (int moves : {99, 100, 101, 199, 250, 2000, 2001}) {
    run(knight_dance(moves));
    EXPECT_GE(state_index(), 100) << moves;
    EXPECT_LT(state_index(), 200) << moves;
    EXPECT_EQ(root->gamePlies, moves) << moves;
    EXPECT_EQ(root->state->repetitionWindow, moves < 100 ? moves : 99) << moves;
    // The window's states lie below the root and carry the keys of the real game.
    auto fresh = make_position(fen(), false);
    EXPECT_EQ(root->state->key, fresh->state->key) << moves;
    EXPECT_TRUE(root->historyRepeats) << moves;
  }
  // A non-repeating long game: pawn and piece moves up to move 100 and beyond.
  run("startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7");
  EXPECT_EQ(fen(), "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6");
}

TEST_F(PositionCommand, Chess960FlagComesFromTheOption) {
  std::string on = "name UCI_Chess960 value true";
  setoption(on.data());
  run("fen r3k2r/8/8/8/8/8/8/1R2K1R1 w GBha - 0 1 moves e1g1 e8a8");
  EXPECT_EQ(fen(), "2kr3r/8/8/8/8/8/8/1R3RK1 w - - 2 2");
  std::string off = "name UCI_Chess960 value false";
  setoption(off.data());
}

}  // namespace
