// Distance to mate as an interface meets it, through the binary: `go` in won and lost positions
// reports the exact mate and a line that replays to it; `d` shows the distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board/notation.h"
#include "moves/movegen.h"
#include "tb_dtm_cases.h"
#include "tb_generated.h"
#include "tb_test_util.h"

namespace {

// The published .rtbw and .rtbz files when present, and the generated .rtbm files; the generated
// .rtbw files stand in on a machine without the shared folder.
std::string table_path(const std::string& generated) {
  const std::string shared = tb_dir();
  return shared.empty() ? generated : shared + ":" + generated;
}

struct Info {
  std::string score;  // "mate 10", "cp 0"
  std::vector<std::string> pv;
};

// The last `info` line with a PV before `bestmove`, and the best move.
Info last_info(const std::string& out, std::string* bestmove) {
  Info info;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("bestmove ", 0) == 0) {
      std::istringstream words(line.substr(9));
      words >> *bestmove;
      break;
    }
    if (line.rfind("info depth", 0) != 0 || line.find(" pv ") == std::string::npos) continue;
    const size_t at = line.find(" score ");
    const size_t end = line.find_first_of(" ", line.find(' ', at + 7) + 1);
    info.score = line.substr(at + 7, end - at - 7);
    std::istringstream moves(line.substr(line.find(" pv ") + 4));
    info.pv.clear();
    for (std::string m; moves >> m;) info.pv.push_back(m);
  }
  return info;
}

// Plays a PV given as UCI texts; the number of plies until checkmate, -1 when a move is illegal
// or the line ends before mate (or goes on after it).
int plies_to_mate(const std::string& fen, const std::vector<std::string>& pv) {
  auto pos = make_position(fen);
  char buf[8];
  for (size_t i = 0; i <= pv.size(); i++) {
    ScoredMove* list = (pos->state - 1)->moveListEnd;
    ScoredMove* end = generate_legal(pos.get(), list);
    if (end == list) return checkers(pos.get()) && i == pv.size() ? int(i) : -1;
    if (i == pv.size()) return -1;
    ScoredMove* m = std::find_if(list, end, [&](const ScoredMove& s) { return pv[i] == uci_move(buf, s.move, false); });
    if (m == end) return -1;
    pos->state->moveListEnd = end;
    do_move(pos.get(), m->move, gives_check(pos.get(), m->move));
  }
  return -1;
}

std::string joined(const std::vector<std::string>& pv) {
  std::string s;
  for (const auto& m : pv) s += " " + m;
  return s;
}

TEST(TBDtmUci, GoReportsTheExactMateAndALineThatReachesIt) {
  REQUIRE_GENERATED_TB(gen);
  const std::string setup = "setoption name UmbralPath value " + table_path(gen) + "\n";
  for (const DtmCase& c : Mates) {
    const std::string out = run_engine_search(setup + "position fen " + c.fen + "\ngo depth 8\n");
    std::string best;
    const Info info = last_info(out, &best);
    EXPECT_EQ(info.score, "mate " + std::to_string(c.dm)) << c.fen << "\n" << out;
    ASSERT_FALSE(info.pv.empty()) << c.fen << "\n" << out;
    EXPECT_EQ(best, info.pv[0]) << c.fen;
    EXPECT_EQ(plies_to_mate(c.fen, info.pv), c.dm > 0 ? 2 * c.dm - 1 : -2 * c.dm) << c.fen << ":" << joined(info.pv);
  }
}

// With DTM switched off the root is ranked by WDL and DTZ alone: a win, but no mate distance.
TEST(TBDtmUci, WithoutDtmTheWinHasNoMateDistance) {
  REQUIRE_GENERATED_TB(gen);
  const std::string out = run_engine_search("setoption name UmbralPath value " + table_path(gen) +
                                            "\nsetoption name UmbralUseDTM value false\nposition fen " +
                                            Mates[3].fen + "\ngo depth 8\n");
  std::string best;
  const Info info = last_info(out, &best);
  EXPECT_EQ(info.score.rfind("cp ", 0), 0u) << out;
  EXPECT_GT(std::atoi(info.score.c_str() + 3), 10000) << out;
}

// Five pieces with four-piece tables: the search meets the tables after a capture, takes the exact
// distance there and the PV is carried on to the mate.
TEST(TBDtmUci, TheSearchTakesExactMatesFromSmallerTables) {
  REQUIRE_GENERATED_TB(gen);
  const std::string fen = "6k1/8/8/8/8/8/3r4/3QK2R w - - 0 1";
  const std::string out = run_engine_search("setoption name UmbralPath value " + gen + "\nposition fen " + fen +
                                            "\ngo depth 10\n");
  std::string best;
  const Info info = last_info(out, &best);
  ASSERT_EQ(info.score.rfind("mate ", 0), 0u) << out;
  const int n = std::atoi(info.score.c_str() + 5);
  ASSERT_GT(n, 0) << out;
  EXPECT_EQ(plies_to_mate(fen, info.pv), 2 * n - 1) << joined(info.pv);
}

TEST(TBDtmUci, DShowsTheDistanceToMate) {
  REQUIRE_GENERATED_TB(gen);
  const std::string setup = "setoption name UmbralPath value " + table_path(gen) + "\n";
  for (const DtmCase& c : Mates) {
    const std::string out = run_engine(setup + "position fen " + c.fen + "\nd\n");
    EXPECT_NE(out.find("\nTablebases DTM: mate " + std::to_string(c.dm) + " (1)\n"), std::string::npos)
        << c.fen << "\n" << out;
  }
  // A draw has no distance to show.
  const std::string draw = run_engine(setup + "position fen 8/8/8/8/8/2k5/8/KB6 w - - 0 1\nd\n");
  EXPECT_NE(draw.find("Tablebases WDL:    0 (1)"), std::string::npos) << draw;
  EXPECT_EQ(draw.find("Tablebases DTM"), std::string::npos) << draw;
}

}  // namespace
