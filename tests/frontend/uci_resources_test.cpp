// Resource limits through the binary: the largest thread count and back, games far longer than
// the root's state stack, the deepest depth limit, and a clean exit with everything released
// (the sanitizer builds' leak check turns a leak into a failing exit status).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine_process.h"
#include "support.h"

namespace {

constexpr int kSlowMs = 60000;  // thread creation and clearing under a sanitizer on a loaded machine

int thread_count(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(UciResources, FiveHundredTwelveThreadsAndBack) {
  Engine e;
  e.start();
  e.send("setoption name Threads value 512");
  e.send("isready");
  ASSERT_EQ(e.until("readyok", kSlowMs), "readyok") << e.transcript;
  EXPECT_GE(thread_count(e.pid), 512);
  e.send("position startpos moves e2e4");
  e.send("go depth 4");
  ASSERT_TRUE(e.bestmove_within(kSlowMs)) << e.transcript;

  e.send("setoption name Threads value 1");
  e.send("isready");
  ASSERT_EQ(e.until("readyok", kSlowMs), "readyok");
  EXPECT_LE(thread_count(e.pid), 3) << "the extra threads are joined";
  e.send("go depth 4");
  ASSERT_TRUE(e.bestmove_within(kSlowMs)) << e.transcript;
  e.send("quit");
  EXPECT_EQ(e.wait_exit(kSlowMs), 0);
}

// Knights out and back, the side to move first: a game that repeats its position over and over.
std::string shuffle_game(int plies, bool blackFirst = false) {
  static const char* const white[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  static const char* const black[] = {"g8f6", "g1f3", "f6g8", "f3g1"};
  const char* const* cycle = blackFirst ? black : white;
  std::string moves;
  for (int i = 0; i < plies; i++) {
    moves += ' ';
    moves += cycle[i % 4];
  }
  return moves;
}

TEST(UciResources, LongGamesAndTheDeepestDepth) {
  struct Case {
    std::string position;
    std::string go;
    std::string fen;  // what `d` must show afterwards
  };
  const Case cases[] = {
      // The start position after 5000 plies: a draw by rule, the fifty-move counter held at its top.
      {"position startpos moves" + shuffle_game(5000), "go depth 8",
       "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 255 2501"},
      // A pawn move, then 4996 more plies.
      {"position startpos moves e2e4" + shuffle_game(4996, true), "go depth 8",
       "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 255 2499"},
      {"position fen 7k/8/8/8/8/8/8/K7 w - - 0 1", "go depth 245 movetime 2000", "Fen: 7k/8/8/8/8/8/8/K7 w - - 0 1"},
      {"position fen 8/8/8/3k4/8/8/4R3/3K4 w - - 0 1", "go depth 245 movetime 2000",
       "Fen: 8/8/8/3k4/8/8/4R3/3K4 w - - 0 1"},
  };
  Engine e;
  e.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go + " after " + c.position.substr(0, 60));
    e.send(c.position);
    e.send("d");
    EXPECT_EQ(e.until("Fen: ", kSlowMs), c.fen);
    e.send(c.go);
    std::string best;
    ASSERT_TRUE(e.bestmove_within(kSlowMs, &best)) << e.transcript.substr(e.transcript.size() > 2000 ? e.transcript.size() - 2000 : 0);
    EXPECT_NE(best, "bestmove (none)");
  }
  e.send("quit");
  EXPECT_EQ(e.wait_exit(kSlowMs), 0);
}

}  // namespace
