// Books and tablebases as an interface meets them: through the binary, with a real search behind them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "moves/movegen.h"
#include "support.h"

namespace {

// Takes the last "bestmove " in the output, so an earlier answer in the same text does not count.
// Reading one word drops a ponder part: "bestmove e2e4 ponder e7e5" gives "e2e4". Without a
// bestmove the result is empty, which equals no legal move text.
std::string bestmove_of(const std::string& out) {
  size_t at = out.rfind("bestmove ");
  if (at == std::string::npos) return "";
  std::istringstream in(out.substr(at + 9));
  std::string move;
  in >> move;
  return move;
}

// The legal moves of a position as UCI texts.
std::vector<std::string> legal_texts(const std::string& fen) {
  auto pos = make_position(fen);
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos.get(), list);
  std::vector<std::string> texts;
  char buf[8];
  for (ScoredMove* m = list; m < end; m++) texts.emplace_back(uci_move(buf, m->move, false));
  return texts;
}

// The moves must be empty or start with a space, since they are joined straight to the word
// "moves". The result is the text between "Fen: " (five characters) and the end of that line.
std::string fen_after(const std::string& moves) {
  std::string out = run_engine("position startpos moves" + moves + "\nd\n");
  size_t at = out.find("Fen: ");
  return out.substr(at + 5, out.find('\n', at) - at - 5);
}

TEST(EngineSources, BookMovesAreAnsweredAtOnce) {
  REQUIRE_SHARED(dir);
  std::string book = "setoption name BookFile value " + dir + "/data/books/gnuchess.bin\n";
  std::string out = run_engine_search(book + "position startpos\ngo wtime 60000 btime 60000\n");
  EXPECT_NE(out.find("info string Book loaded: "), std::string::npos);
  EXPECT_EQ(out.find("info depth"), std::string::npos) << out;
  EXPECT_EQ(bestmove_of(out), "e2e4") << "the best book move of the start position";

  // A game of ten moves from the book stays legal; each answer comes from the book at once.
  std::string moves;
  // Twenty plies are ten moves for each side. Each round replays the whole line so far, and the
  // answer is checked for legality before the loop may end, so the first searched move is checked
  // too.
  for (int ply = 0; ply < 20; ply++) {
    std::string fen = fen_after(moves);
    out = run_engine_search(book + "position startpos moves" + moves + "\ngo depth 3\n");
    std::string best = bestmove_of(out);
    auto legal = legal_texts(fen);
    ASSERT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << best << " in " << fen;
    if (out.find("info depth") != std::string::npos) break;  // out of book
    moves += " " + best;
  }
  // Each ply adds a space and four characters, so 50 characters stand for ten plies.
  EXPECT_GE(moves.size(), 10u * 5) << "at least ten plies from the book:" << moves;
}

TEST(EngineSources, TablebaseWinIsReportedAndKept) {
  REQUIRE_SHARED(dir);
  std::string tb = "setoption name UmbralPath value " + dir + "/data/tb\n";
  const char* fens[] = {"8/8/8/8/8/2k5/8/2KQ4 w - - 0 1", "8/4P3/8/8/8/k7/8/4K3 w - - 0 1",
                        "8/8/4k3/8/8/8/8/R3K3 w - - 0 1"};
  for (const char* fen : fens) {
    std::string before = run_engine(tb + "position fen " + fen + "\nd\n");
    ASSERT_NE(before.find("Tablebases WDL:    2 (1)"), std::string::npos) << fen << " must be a win";
    std::string out = run_engine_search(tb + "position fen " + fen + "\ngo depth 8\n");
    size_t info = out.rfind("info depth");
    ASSERT_NE(info, std::string::npos) << out;
    std::string last = out.substr(info, out.find('\n', info) - info);
    // A mate score wins unless it is negative; a centipawn score has to exceed 10000. So "score
    // mate 9" passes, while "score mate -9" and "score cp 800" fail.
    bool winning = last.find("score mate ") != std::string::npos
                       ? last.find("score mate -") == std::string::npos
                       : std::stoi(last.substr(last.find("score cp ") + 9)) > 10000;
    EXPECT_TRUE(winning) << fen << ": " << last;
    std::string best = bestmove_of(out);
    std::string after = run_engine(tb + "position fen " + std::string(fen) + " moves " + best + "\nd\n");
    // The other side is to move now, so a win that was kept reads as -2 from its view.
    EXPECT_NE(after.find("Tablebases WDL:   -2 (1)"), std::string::npos) << fen << " after " << best;
  }
}

}  // namespace
