// The search driver: root moves, `info` and `bestmove` output, limits, and the UCI
// handshakes of a running search (stop, ponderhit, quit, isready) through the binary.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "engine_process.h"
#include "nnue/nnue.h"
#include "search_test_util.h"

namespace {

// The legal move texts of a position reached from a FEN by moves.
std::vector<std::string> legal_texts(const std::string& fen, const std::vector<std::string>& moves = {}) {
  PositionPtr pos = make_position(fen);
  char buf[8];
  for (const std::string& m : moves) {
    ScoredMove list[MAX_MOVES];
    ScoredMove* end = generate_legal(pos.get(), list);
    for (ScoredMove* p = list; p < end; p++)
      if (uci_move(buf, p->move, false) == m) {
        do_move(pos.get(), p->move, gives_check(pos.get(), p->move));
        break;
      }
  }
  std::vector<std::string> out;
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos.get(), list);
  for (ScoredMove* p = list; p < end; p++) out.push_back(uci_move(buf, p->move, false));
  return out;
}

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const std::regex kPvLine(
    "info depth \\d+ seldepth \\d+ multipv \\d+ score (cp|mate) -?\\d+( lowerbound| upperbound)? nodes \\d+ "
    "nps \\d+( hashfull \\d+)? tbhits \\d+ time \\d+ pv( [a-h][1-8][a-h][1-8][nbrq]?)+");

using DriverTest = SearchTest;

TEST_F(DriverTest, InfoLinesAndBestmoveOfADepthSearch) {
  Limits.depthLimit = 6;
  const std::string out = think(kStart);
  const auto lines = lines_of(out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "info string Classical evaluation enabled.");
  int depth = 0;
  for (const std::string& l : lines) {
    if (l.rfind("info depth", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(l, kPvLine)) << l;
    EXPECT_EQ(std::stoi(l.substr(11)), ++depth) << l;
  }
  EXPECT_EQ(depth, 6);
  EXPECT_EQ(count_prefix(out, "bestmove"), 1);
  const std::string best = last_line(out, "bestmove");
  // The best move and a ponder move from the PV.
  const std::regex bm("bestmove ([a-h][1-8][a-h][1-8]) ponder ([a-h][1-8][a-h][1-8])");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(best, m, bm)) << best;
  const auto legal = legal_texts(kStart);
  EXPECT_NE(std::find(legal.begin(), legal.end(), m[1].str()), legal.end());
  EXPECT_EQ(Threads.pos[0]->completedDepth, 6);
}

// A root whose state lies at the very bottom of its stack: the searchers still get the seven states
// below their root that the search reads, and play the same as from a deeper root.
TEST_F(DriverTest, RootAtTheBottomOfItsStack) {
  Limits = {};
  Limits.depthLimit = 6;
  think(kStart);
  const uint64_t expected = threads_nodes_searched();

  PositionPtr root(position_new(16, 1000));
  root->state = root->stateStack;
  pos_set(root.get(), kStart, false);
  root->rootKeyXor = root->state->key;
  search_clear();
  Limits = {};
  Limits.depthLimit = 6;
  Limits.startTime = time_now_ms();
  ::testing::internal::CaptureStdout();
  start_thinking(root.get(), false);
  thread_wait_until_sleeping(Threads.pos[0]);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bestmove "), std::string::npos);
  EXPECT_GE(Threads.pos[0]->state - Threads.pos[0]->stateStack, 7);
  EXPECT_EQ(threads_nodes_searched(), expected);
}

TEST_F(DriverTest, SameSearchSameNodes) {
  uint64_t nodes[2];
  for (uint64_t& n : nodes) {
    search_clear();
    driver_clear_state();
    Limits = {};
    Limits.depthLimit = 9;
    think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    n = threads_nodes_searched();
  }
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_GT(nodes[0], 1000u);
}

TEST_F(DriverTest, SearchmovesRestrictsTheRoot) {
  Limits.depthLimit = 5;
  Limits.searchMoveCount = 1;
  Limits.searchMoves[0] = make_move(SQ_E1 + 8, SQ_E1 + 24);  // e2e4
  const std::string out = think(kStart);
  EXPECT_EQ(Threads.pos[0]->rootMoves->size, 1);
  EXPECT_EQ(last_line(out, "bestmove").substr(0, 13), "bestmove e2e4");
  for (const std::string& l : lines_of(out))
    if (l.rfind("info depth", 0) == 0) {
      EXPECT_NE(l.find(" pv e2e4"), std::string::npos) << l;
    }
}

TEST_F(DriverTest, NoRootMoveStillAnswers) {
  struct Case {
    const char* fen;
    Move searchMove;  // MOVE_NONE in the searchmoves list matches no root move
    bool restrict;
    const char* info;
  };
  const Case cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 0, false, "info depth 0 score mate 0"},  // mated
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0, false, "info depth 0 score cp 0"},    // stalemate
      {kStart, MOVE_NONE, true, "info depth 0 score cp 0"},                       // searchmoves matched nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Limits = {};
    Limits.depthLimit = 5;
    if (c.restrict) {
      Limits.searchMoveCount = 1;
      Limits.searchMoves[0] = c.searchMove;
    }
    const std::string out = think(c.fen);
    const auto lines = lines_of(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], c.info);
    EXPECT_EQ(lines.back(), "bestmove (none)");
  }
}

TEST_F(DriverTest, MultiPvPrintsSearchedLinesAtDepthOneAndAllLaterOn) {
  ASSERT_TRUE(option_set_by_name("MultiPV", "3"));
  Limits.depthLimit = 5;
  const std::string out = think(kStart);
  // [depth][multipv]
  int seen[6][4] = {};
  // The last line before bestmove repeats the first line: clients keep the last one.
  std::vector<std::string> lines = lines_of(out);
  ASSERT_GE(lines.size(), 5u);
  ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  const std::string final = lines[lines.size() - 2];
  EXPECT_EQ(final, lines[lines.size() - 5]);
  EXPECT_NE(final.find(" multipv 1 "), std::string::npos) << final;
  lines.erase(lines.end() - 2);
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_search(l, m, std::regex("^info depth (\\d+) seldepth \\d+ multipv (\\d+) "))) {
      EXPECT_TRUE(std::regex_match(l, kPvLine)) << l;
      seen[std::stoi(m[1])][std::stoi(m[2])]++;
    }
  }
  for (int d = 1; d <= 5; d++)
    for (int k = 1; k <= 3; k++) EXPECT_EQ(seen[d][k], 1) << "depth " << d << " multipv " << k;
  // Lines come out best first.
  const RootMove* rm = Threads.pos[0]->rootMoves->move;
  EXPECT_GE(rm[0].score, rm[1].score);
  EXPECT_GE(rm[1].score, rm[2].score);
  EXPECT_EQ(count_prefix(out, "bestmove"), 1);
}

TEST_F(DriverTest, LaterMultiPvLinesDoNotOverwriteTheRootEntry) {
  // Each later line searches the root without the better moves; storing its result would
  // replace the best move in the table with the second best.
  ASSERT_TRUE(option_set_by_name("MultiPV", "3"));
  Limits.depthLimit = 6;
  const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  think(fen);
  PositionPtr root = make_position(fen);
  bool found;
  const TTEntry* e = tt_probe(root->state->key, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(tt_move(e), best_root_move().pv[0]);
  EXPECT_NE(tt_move(e), Threads.pos[0]->rootMoves->move[1].pv[0]);
}

TEST_F(DriverTest, NodeLimitIsHonouredClosely) {
  Limits.nodeLimit = 20000;
  think(kStart);
  const uint64_t n = threads_nodes_searched();
  EXPECT_GE(n, 20000u);
  EXPECT_LT(n, 20000u + 200);
}

TEST_F(DriverTest, NodestimeReportsNodesAsTime) {
  ASSERT_TRUE(option_set_by_name("nodestime", "1000"));
  Limits.clock[WHITE] = Limits.clock[BLACK] = 10000;
  const std::string out = think(kStart);
  EXPECT_EQ(Time.optimumTime, int((0.008 + std::sqrt(3.0) / 250.0) * (10000000 - 10 * 52)));
  int checked = 0;
  for (const std::string& l : lines_of(out)) {
    std::smatch m;
    if (!std::regex_search(l, m, std::regex(" nodes (\\d+) .* time (\\d+) "))) continue;
    EXPECT_EQ(std::stoull(m[2]), std::stoull(m[1]) + 1) << l;
    checked++;
  }
  EXPECT_GT(checked, 0);
  // The bank paid for the nodes.
  EXPECT_EQ(Time.availableNodes, 10000000 - int64_t(threads_nodes_searched()));
  EXPECT_NE(mainThread.previousScore, VALUE_INFINITE);
  // A new game (ucinewgame) empties the bank and forgets the previous score.
  search_clear();
  EXPECT_EQ(Time.availableNodes, 0);
  EXPECT_EQ(mainThread.previousScore, VALUE_INFINITE);
  EXPECT_EQ(mainThread.previousTimeReduction, 1.0);
}

TEST_F(DriverTest, BookMoveIsAnsweredAtOnce) {
  REQUIRE_SHARED(dir);
  const std::string book = dir + "/data/books/gnuchess.bin";
  if (!std::ifstream(book)) GTEST_SKIP() << "no book";
  ::testing::internal::CaptureStdout();
  const bool set = option_set_by_name("BookFile", book);
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(set);
  Limits.clock[WHITE] = Limits.clock[BLACK] = 60000;
  const std::string out = think(kStart);
  ::testing::internal::CaptureStdout();
  option_set_by_name("BookFile", "<empty>");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_prefix(out, "info depth"), 0) << out;
  EXPECT_LE(threads_nodes_searched(), 1u);  // only the move made to look up a ponder move
  const std::string best = last_line(out, "bestmove");
  ASSERT_GE(best.size(), 13u);
  const auto legal = legal_texts(kStart);
  EXPECT_NE(std::find(legal.begin(), legal.end(), best.substr(9, 4)), legal.end()) << best;
}

// ---- Through the binary, with commands sent while the engine searches. ----


void expect_legal_bestmove(const std::string& line, const std::vector<std::string>& moves = {}) {
  ASSERT_EQ(line.rfind("bestmove ", 0), 0u) << line;
  std::istringstream in(line.substr(9));
  std::string best;
  in >> best;
  const auto legal = legal_texts(kStart, moves);
  EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << line;
}

TEST(DriverBinaryTest, InfiniteSearchAnswersOnlyAfterStop) {
  Engine e;
  e.start();
  e.send("position startpos");
  e.send("go infinite");
  EXPECT_FALSE(e.bestmove_within(500));
  e.send("stop");
  std::string best;
  ASSERT_TRUE(e.bestmove_within(5000, &best)) << e.transcript;
  expect_legal_bestmove(best);
  // Exactly one answer: nothing more after it.
  e.send("isready");
  EXPECT_EQ(e.until("readyok", 5000), "readyok");
  EXPECT_EQ(e.transcript.find("bestmove", e.transcript.find(best) + 1), std::string::npos) << e.transcript;
}

TEST(DriverBinaryTest, StopRightAfterGoIsNotLost) {
  Engine e;
  e.start();
  for (int i = 0; i < 20; i++) {
    e.send("go infinite");
    e.send("stop");
    std::string best;
    ASSERT_TRUE(e.bestmove_within(5000, &best)) << "round " << i << "\n" << e.transcript;
    expect_legal_bestmove(best);
  }
  e.send("isready");
  EXPECT_EQ(e.until("readyok", 5000), "readyok");
  EXPECT_EQ(count_prefix(e.transcript, "bestmove"), 20);
}

TEST(DriverBinaryTest, GoDuringASearchEndsTheRunningOneFirst) {
  // The interface forgot `stop`: each search still answers once, and the loop stays responsive.
  Engine e;
  e.start();
  e.send("go infinite");
  e.send("go ponder");
  e.send("go");
  e.send("go depth 3");
  e.send("isready");
  EXPECT_EQ(e.until("readyok", 10000), "readyok") << e.transcript;
  std::string best;
  ASSERT_TRUE(e.bestmove_within(10000, &best)) << e.transcript;
  expect_legal_bestmove(best);
  EXPECT_EQ(count_prefix(e.transcript, "bestmove"), 4) << e.transcript;
}

TEST(DriverBinaryTest, PonderhitBeforeTheTimeRunsOutContinuesTheSearch) {
  Engine e;
  e.start();
  e.send("position startpos moves e2e4");
  e.send("go ponder wtime 60000 btime 60000");
  EXPECT_FALSE(e.bestmove_within(300));
  e.send("ponderhit");
  // Now under normal time control: the maximum for 60 s is 3.5 s.
  std::string best;
  ASSERT_TRUE(e.bestmove_within(6000, &best)) << e.transcript;
  expect_legal_bestmove(best, {"e2e4"});
}

TEST(DriverBinaryTest, PonderhitAfterTheTimeRanOutAnswersAtOnce) {
  Engine e;
  e.start();
  e.send("position startpos moves e2e4");
  e.send("go ponder wtime 1000 btime 1000");
  // The budget (about 15 ms) is long gone, but a ponder search never answers by itself.
  EXPECT_FALSE(e.bestmove_within(800));
  const auto t0 = std::chrono::steady_clock::now();
  e.send("ponderhit");
  std::string best;
  ASSERT_TRUE(e.bestmove_within(2000, &best)) << e.transcript;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 1000);  // at once, with room for a loaded machine
  expect_legal_bestmove(best, {"e2e4"});
}

TEST(DriverBinaryTest, QuitDuringASearchEndsTheProgram) {
  Engine e;
  e.start();
  e.send("go infinite");
  EXPECT_FALSE(e.bestmove_within(200));
  e.send("quit");
  EXPECT_EQ(e.wait_exit(5000), 0);
  std::string rest;
  while (true) {
    std::string l = e.line(1000);
    if (l == "<eof>" || l == "<timeout>") break;
  }
  EXPECT_EQ(count_prefix(e.transcript, "bestmove"), 1);
}

TEST(DriverBinaryTest, IsreadyIsAnsweredDuringASearch) {
  Engine e;
  e.start();
  e.send("go infinite");
  e.send("isready");
  EXPECT_EQ(e.until("readyok", 3000), "readyok");
  EXPECT_EQ(e.transcript.find("bestmove"), std::string::npos);
  e.send("stop");
  std::string best;
  ASSERT_TRUE(e.bestmove_within(5000, &best));
  expect_legal_bestmove(best);
}

TEST(DriverBinaryTest, HundredShortSearchesEachAnswerOnce) {
  Engine e;
  e.start();
  std::vector<std::string> game;
  const char* limits[] = {"go depth 3", "go nodes 3000", "go movetime 20", "go wtime 500 btime 500 winc 10 binc 10"};
  for (int i = 0; i < 100; i++) {
    if (i % 10 == 0) {
      e.send("ucinewgame");
      game.clear();
    }
    std::string cmd = "position startpos";
    if (!game.empty()) {
      cmd += " moves";
      for (const std::string& m : game) cmd += " " + m;
    }
    e.send(cmd);
    e.send(limits[i % 4]);
    std::string best;
    ASSERT_TRUE(e.bestmove_within(10000, &best)) << "search " << i << "\n" << e.transcript;
    if (best == "bestmove (none)") {  // the game ended: start another
      game.clear();
      continue;
    }
    expect_legal_bestmove(best, game);
    std::istringstream in(best.substr(9));
    std::string m;
    in >> m;
    game.push_back(m);
  }
  e.send("isready");
  EXPECT_EQ(e.until("readyok", 5000), "readyok");
  EXPECT_EQ(count_prefix(e.transcript, "bestmove"), 100);
}

TEST(DriverBinaryTest, TimeLimitsBoundTheSearch) {
  struct Case {
    const char* go;
    int minMs, maxMs;
  };
  // movetime is used in full; one move to go on a 2 s clock may take at most 0.8 * 2000 - 10 ms;
  // a 60 s clock without moves to go aims at under a second; depth and nodes end on their own.
  const Case cases[] = {
      {"go movetime 400", 390, 400 + 1500},
      {"go wtime 2000 btime 2000 movestogo 1", 0, 1590 + 1000},
      {"go wtime 60000 btime 60000 winc 0 binc 0", 0, 3548 + 1000},
      {"go depth 4", 0, 2000},
      {"go nodes 5000", 0, 2000},
  };
  Engine e;
  e.start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    e.send("position startpos moves d2d4");
    const auto t0 = std::chrono::steady_clock::now();
    e.send(c.go);
    std::string best;
    ASSERT_TRUE(e.bestmove_within(c.maxMs + 2000, &best)) << e.transcript;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, c.minMs);
    EXPECT_LE(ms, c.maxMs);
    expect_legal_bestmove(best, {"d2d4"});
  }
}

// The network in nets/ is one the repository ships (git knows the file), or git cannot tell.
bool shipped_network() {
  if (!nnue_embedded_data()) return true;
  const std::string git = "git -C '" + std::string(VELMAR_SOURCE_DIR) + "' ";
  if (std::system((git + "rev-parse >/dev/null 2>&1").c_str()) != 0) return true;
  return std::system((git + "ls-files --error-unmatch 'nets/" + NnueDefaultName + "' >/dev/null 2>&1").c_str()) == 0;
}

TEST(DriverBinaryTest, BenchSignatureIsStable) {
  // The signature follows the default evaluation, so it holds for the network the repository ships.
  if (!shipped_network())
    GTEST_SKIP() << "nets/" << NnueDefaultName << " is a development network that git does not track";
  std::ifstream sig(std::string(VELMAR_SOURCE_DIR) + "/tests/bench_signature.txt");
  ASSERT_TRUE(sig) << "tests/bench_signature.txt missing";
  std::string expected;
  sig >> expected;
  for (int run = 0; run < 2; run++) {
    std::string err;
    run_engine("", "bench", &err);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("Nodes searched  : (\\d+)"))) << err;
    EXPECT_EQ(m[1].str(), expected) << "run " << run;
  }
}

}  // namespace
