// What clients and people really send: bad limits, bad moves, bad option values, requests for help.
// Every case goes through the built binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// The last `info ... pv` line before the bestmove, and the bestmove line.
struct Answer {
  // An empty info means that no matching line was seen. The numbers then stay at -1, which passes
  // an upper limit, so tests need a lower limit on depth to notice it.
  std::string info, bestmove;
  int depth = -1;
  long long nodes = -1;
};

// Later lines overwrite earlier ones, so the last of each kind remains. The search for " pv "
// includes the leading space, so "multipv 1" alone does not make a line count.
Answer answer_of(const std::string& out) {
  Answer a;
  for (const auto& line : lines_of(out)) {
    if (line.rfind("bestmove ", 0) == 0) a.bestmove = line;
    if (line.rfind("info depth ", 0) == 0 && line.find(" pv ") != std::string::npos) a.info = line;
  }
  std::smatch m;
  // Both numbers come from one match: "info depth 6 ... nodes 1234 " gives depth 6 and nodes 1234.
  // If the line does not have this form, both keep -1.
  if (std::regex_search(a.info, m, std::regex("^info depth (\\d+) .* nodes (\\d+) "))) {
    a.depth = std::stoi(m[1]);
    a.nodes = std::stoll(m[2]);
  }
  return a;
}

// Keeps the input open until the bestmove (or two minutes), so an unbounded search shows as one.
Answer search(const std::string& commands) { return answer_of(run_engine_search(commands + "\n")); }

// A limit that is zero, negative, unreadable or missing must still end the search quickly. Bad
// depth and mate values, and words that name no limit, stop at depth 1, and bad node counts by
// depth 2. The time rows have looser bounds, because how far a search gets in a moment depends on
// the machine.
TEST(UciInput, GivenLimitsAreNeverNoLimit) {
  struct Case {
    const char* go;
    int maxDepth;        // of the last info line
    long long maxNodes;  // of the last info line
  } cases[] = {
      {"go depth 0", 1, 1000},
      {"go depth -3", 1, 1000},
      {"go depth abc", 1, 1000},
      {"go depth", 1, 1000},
      {"go nodes 0", 2, 1000},
      {"go nodes -5", 2, 1000},
      {"go movetime 0", 30, 20000},
      {"go movetime x", 30, 20000},
      {"go mate 0", 1, 1000},
      {"go mate", 1, 1000},
      {"go wtime 0 btime 0", 30, 20000},
      {"go wtime 0 btime 0 movestogo 5", 30, 20000},
      {"go wtime -100 btime -100 winc -5 binc -5", 30, 20000},
      {"go foo", 1, 1000},
      {"go foo bar 12", 1, 1000},
      {"go depth movetime 0", 1, 1000},  // a keyword is no value: depth 1, movetime 1 ms
  };
  for (const auto& c : cases) {
    Answer a = search(c.go);
    EXPECT_EQ(a.bestmove.rfind("bestmove ", 0), 0u) << c.go;
    EXPECT_NE(a.bestmove, "bestmove (none)") << c.go;
    // This lower bound also catches a run without any usable info line, whose depth is -1 and
    // would pass the two upper bounds.
    EXPECT_GE(a.depth, 1) << c.go << "\n" << a.info;
    EXPECT_LE(a.depth, c.maxDepth) << c.go << "\n" << a.info;
    EXPECT_LE(a.nodes, c.maxNodes) << c.go << "\n" << a.info;
  }
  // Unknown words next to real limits are skipped, not taken for values.
  Answer a = search("go foo depth 4 bar");
  EXPECT_EQ(a.depth, 4) << a.info;
}

// In the second row e7e5 is not a move for White and E2E4 is in capitals, so just a2a3 remains,
// yet "depth 3" after them still counts. A repeated move, as in the last row, is no reason for a
// notice.
TEST(UciInput, SearchmovesEndsAtTheFirstWordThatIsNoMove) {
  struct Case {
    const char* commands;
    std::vector<std::string> allowed;  // empty: any legal move
    int depth;
    bool skipNotice;
  } cases[] = {
      {"go searchmoves e2e4 d2d4 depth 6", {"e2e4", "d2d4"}, 6, false},
      {"go searchmoves a2a3 e7e5 E2E4 depth 3", {"a2a3"}, 3, true},
      {"go searchmoves e7e5 h7h5 depth 2", {}, 2, true},  // nothing legal left: every move
      {"position fen 7k/8/8/8/8/8/8/R6K w - - 0 1\ngo searchmoves a1a8 a1a8 depth 3", {"a1a8"}, 3, false},
  };
  for (const auto& c : cases) {
    std::string out = run_engine_search(std::string(c.commands) + "\n");
    Answer a = answer_of(out);
    ASSERT_EQ(a.bestmove.rfind("bestmove ", 0), 0u) << c.commands << "\n" << out;
    // The move starts after the nine characters of "bestmove " and ends before the next space: in
    // "bestmove e2e4 ponder e7e5" that space is at 13, so the length is 4. Without a ponder move
    // the length is huge and substr stops at the end of the line.
    std::string move = a.bestmove.substr(9, a.bestmove.find(' ', 9) - 9);
    EXPECT_NE(move, "(none)") << c.commands;
    if (!c.allowed.empty()) {
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), move), c.allowed.end()) << c.commands << ": " << move;
    }
    EXPECT_EQ(a.depth, c.depth) << c.commands << "\n" << out;
    // Several skipped words share one notice, so the count is 1 even where two moves are refused.
    EXPECT_EQ(count_prefix(out, "info string searchmoves skips"), c.skipNotice ? 1 : 0) << c.commands << "\n" << out;
  }
}

// Moves are numbered from 1. In the first row e2e4 and e7e5 are played, "xx" is move 3, and e1e2
// is dropped although it would be legal there. The `d` that follows proves that the position
// matches what the notice says.
TEST(UciInput, RefusedPositionMovesAreNamed) {
  struct Case {
    const char* commands;
    const char* notice;  // nullptr: none
    const char* fen;
  } cases[] = {
      {"position startpos moves e2e4 e7e5 xx e1e2",
       "info string Move 3 (xx) is not legal here: it and the moves after it are ignored, the position after move 2 "
       "stands",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position startpos moves e2e5",
       "info string Move 1 (e2e5) is not legal here: it and the moves after it are ignored, the starting position "
       "stands",
       "rnbqkbnr/pppppppp/8/8/8/8/"
       "PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position startpos moves g1f3 g8f6", nullptr, "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2"},
  };
  for (const auto& c : cases) {
    std::string out = run_engine(std::string(c.commands) + "\nd\n");
    EXPECT_EQ(count_prefix(out, "info string Move "), c.notice ? 1 : 0) << c.commands << "\n" << out;
    if (c.notice) {
      EXPECT_NE(out.find(c.notice), std::string::npos) << out;
    }
    // The line end belongs to the search text, so a FEN ending in "0 1" cannot match one that ends
    // in "0 10".
    EXPECT_NE(out.find(std::string("Fen: ") + c.fen + "\n"), std::string::npos) << out;
  }
}

// The notice quotes the value as typed and then the one still in force. A combo lists its choices
// as declared but shows the stored value in lower case, hence "Hybrid" and "stays hybrid" in one
// line. "3x" is refused as a whole and not read as 3, while spaces after a number do no harm.
TEST(UciInput, RefusedOptionValuesSayWhatStays) {
  struct Case {
    const char* command;
    const char* line;  // nullptr: accepted silently
  } cases[] = {
      {"setoption name Hash value abc", "info string Hash: value \"abc\" refused (not a whole number); it stays 16"},
      {"setoption name Hash value 0", "info string Hash: value \"0\" refused (outside 1..33554432); it stays 16"},
      {"setoption name MultiPV value 3x", "info string MultiPV: value \"3x\" refused (not a whole number); it stays 1"},
      {"setoption name Ponder value maybe",
       "info string Ponder: value \"maybe\" refused (not true or false); it stays false"},
      {"setoption name Use NNUE value Fast",
       "info string Use NNUE: value \"Fast\" refused (not one of Hybrid, Pure, Classical); it stays hybrid"},
      {"setoption name Analysis Contempt value Both",
       "info string Analysis Contempt: value \"Both\" refused (not one of Off, White, Black); it stays off"},
      {"setoption name Contempt value -100", nullptr},
      {"setoption name Use NNUE value CLASSICAL", nullptr},
      {"setoption name Hash value 32  ", nullptr},
  };
  for (const auto& c : cases) {
    std::string out = run_engine(std::string(c.command) + "\n");
    EXPECT_EQ(count_prefix(out, "info string"), c.line ? 1 : 0) << c.command << "\n" << out;
    if (c.line) {
      EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos) << out;
    }
  }
  // An accepted value works as before; a refused one changes nothing.
  std::string out = run_engine_search("setoption name MultiPV value 3\nsetoption name MultiPV value 0\ngo depth 2\n");
  // A third line at depth 2 shows that the 3 took effect and that the refused 0 did not replace
  // it.
  EXPECT_EQ(count_prefix(out, "info depth 2 seldepth 2 multipv 3 "), 1) << out;
}

// Each row uses either standard input or the command line. The perft rows quote the bad depth
// back, with an empty text when none was given.
TEST(UciInput, HelpVersionAndPerftDepth) {
  struct Case {
    const char* input;
    const char* args;
    const char* expected;
  } cases[] = {
      {"help\n", "", "Velmar's own commands:\n"},
      {"", "--help", "Command line: velmar [COMMAND ...]"},
      {"", "-h", "  go [wtime MS]"},
      {"perft 0\n", "", "perft needs a depth of 1 or more, not \"0\"\n"},
      {"perft -2\n", "", "perft needs a depth of 1 or more, not \"-2\"\n"},
      {"go perft five\n", "", "perft needs a depth of 1 or more, not \"five\"\n"},
      {"perft\n", "", "perft needs a depth of 1 or more, not \"\"\n"},
  };
  for (const auto& c : cases) {
    std::string out = run_engine(c.input, c.args);
    EXPECT_NE(out.find(c.expected), std::string::npos) << c.input << c.args << "\n" << out;
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
    // At depth 1 each root move leads to one position, so a count of 1 in the output would mean
    // that the bad depth was run as 1.
    EXPECT_EQ(out.find(": 1\n"), std::string::npos) << "no depth-1 count\n" << out;
  }
  std::string version = run_engine("", "--version");
  auto lines = lines_of(version);
  ASSERT_EQ(lines.size(), 1u) << version;
  EXPECT_EQ(lines[0].rfind("Velmar ", 0), 0u);
  EXPECT_NE(lines[0].find(" by the Velmar developers"), std::string::npos);
}

// The last line before bestmove is the move played, exact, with a seldepth that covers its line.
TEST(UciInput, LastInfoLineIsTheMovePlayed) {
  // The groups are 1 depth, 2 seldepth, 3 the kind of score, 4 the optional hashfull and 5 the
  // whole move list. No word may stand between the score and "nodes", so a line marked lowerbound
  // or upperbound does not match.
  const std::regex exactLine(
      "info depth (\\d+) seldepth (\\d+) multipv 1 score (cp|mate) -?\\d+ nodes \\d+ nps \\d+( hashfull \\d+)? "
      "tbhits \\d+ time \\d+ pv(( [a-h][1-8][a-h][1-8][nbrq]?)+)");
  const char* searches[] = {
      "go nodes 30000",  // cut short inside an iteration
      "go nodes 120000",
      "position startpos moves e2e4 c7c5 g1f3\ngo nodes 50000",
      "setoption name Threads value 3\ngo nodes 60000",
      "setoption name MultiPV value 3\ngo depth 6",
      "go movetime 150",
      "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1\ngo depth 4",
  };
  for (const char* s : searches) {
    std::string out = run_engine_search(std::string(s) + "\n");
    auto lines = lines_of(out);
    size_t b = 0;
    while (b < lines.size() && lines[b].rfind("bestmove ", 0) != 0) b++;
    // The bestmove must exist and have a line before it, since the next step reads lines[b - 1].
    ASSERT_TRUE(b > 0 && b < lines.size()) << s << "\n" << out;
    const std::string& last = lines[b - 1];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(last, m, exactLine)) << s << "\n" << last;
    std::istringstream pv(m[5].str());
    std::vector<std::string> moves;
    for (std::string mv; pv >> mv;) moves.push_back(mv);
    // A line of six moves needs a seldepth of at least 6.
    EXPECT_GE(std::stoi(m[2]), int(moves.size())) << s << "\n" << last;
    std::istringstream bm(lines[b]);
    std::string word, best, ponderWord, ponder;
    // "bestmove e2e4 ponder e7e5" fills all four words. Without a ponder move the last two stay
    // empty, and the check below is skipped.
    bm >> word >> best >> ponderWord >> ponder;
    EXPECT_EQ(best, moves[0]) << s << "\n" << last << "\n" << lines[b];
    if (!ponder.empty()) {
      // The ponder move has to be the second move of the printed line, so that line needs two
      // moves before moves[1] is read.
      ASSERT_GE(moves.size(), 2u) << s << "\n" << last << "\n" << lines[b];
      EXPECT_EQ(ponder, moves[1]) << s << "\n" << last << "\n" << lines[b];
    }
  }
}

// A depth of 0, -4 or "abc" must still give a bench that ends, and stop or quit must cut short one
// of depth 60. The summary on stderr is the proof: a run killed after 100 seconds would not have
// printed it.
TEST(UciInput, BenchIsBoundedAndStoppable) {
  struct Case {
    const char* input;
    const char* args;
  } cases[] = {
      {"", "bench 16 1 0"},
      {"", "bench 16 1 abc default nodes"},
      {"", "bench 16 1 -4 current time"},
      {"bench 16 1 60\nstop\nisready\n", ""},
      {"bench 16 1 60\nquit\n", ""},
  };
  for (const auto& c : cases) {
    std::string err;
    std::string out = run_engine_with("timeout 100", c.input, c.args, &err);
    EXPECT_NE(err.find("Nodes searched  : "), std::string::npos) << c.input << c.args << "\n" << err;
    // The answer to isready shows that commands are still read after a stopped bench.
    if (std::string(c.input).find("isready") != std::string::npos) {
      EXPECT_EQ(count_prefix(out, "readyok"), 1) << out;
    }
  }
  // A bench whose input simply ends still runs every position.
  std::string err;
  // The input ends right after the command, and that must not act like a stop: the position
  // counter has to reach 47/47.
  run_engine_with("timeout 100", "bench 16 1 1\n", "", &err);
  EXPECT_NE(err.find("Position: 47/47\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Nodes searched  : "), std::string::npos) << err;
}

// The move's time runs from the arrival of `go`: a table resize it applies first counts against it.
TEST(UciInput, ResizeTimeCountsAgainstTheMove) {
  // No isready is sent in between, so the new table size is still pending when `go` arrives and
  // the resize falls into the 50 ms.
  Answer a = search("setoption name Hash value 1024\ngo movetime 50");
  ASSERT_FALSE(a.bestmove.empty());
  // Clearing 1 GiB takes far longer than 50 ms, so the search stops at its first time check
  // instead of searching 50 ms after the resize.
  EXPECT_LT(a.nodes, 10000) << a.info;
}

TEST(UciInput, TableThatCannotBeMappedIsNotFatal) {
  // Sanitizers such as AddressSanitizer reserve a very large range of addresses at start, far
  // beyond this cap.
  if (kSanitizerBuild) GTEST_SKIP() << "a sanitizer build cannot start with its address space capped";
  // The address space is capped at about 680 MiB: 4096 and 1024 MiB cannot be had, 512 MiB can.
  std::string out = run_engine_with("ulimit -v 700000;",
                                    "setoption name Hash value 4096\nisready\n"
                                    "setoption name Hash value 8192\nisready\ngo depth 2\n");
  EXPECT_NE(out.find("info string Hash: 4096 MiB could not be allocated; using 512 MiB\n"), std::string::npos) << out;
  // The first request falls back to a smaller table, but the second finds a 512 MiB table in place
  // and must keep it. Both isready commands are answered, and the search then runs with that
  // table.
  EXPECT_NE(out.find("info string Hash: 8192 MiB could not be allocated; the 512 MiB table stays\n"), std::string::npos)
      << out;
  EXPECT_EQ(count_prefix(out, "readyok"), 2) << out;
  EXPECT_EQ(count_prefix(out, "bestmove "), 1) << out;
}

}  // namespace

namespace {

// The path is given under its Syzygy name here. A 2 stands for a win of the side to move, which
// has the queen.
TEST(UciInput, SyzygyPathFindsTheTables) {
  REQUIRE_SHARED(dir);
  std::string out = run_engine("setoption name SyzygyPath value " + dir +
                               "/data/tb\nposition fen 8/8/8/8/8/2k5/8/2KQ4 w - - 0 1\nd\n");
  EXPECT_EQ(count_prefix(out, "info string Found "), 1) << out;
  EXPECT_NE(out.find("Tablebases WDL:    2 (1)\n"), std::string::npos) << out;
}

TEST(UciInput, WdlFollowsTheScoreWhenAskedFor) {
  // Groups 3, 4 and 5 are win, draw and loss in thousandths. A bound word may stand between the
  // score and "wdl", and the last number must be followed by "nodes" or the end of the line.
  const std::regex wdl(" score (cp|mate) -?\\d+( lowerbound| upperbound)? wdl (\\d+) (\\d+) (\\d+)( nodes |$)");
  struct Case {
    // The numbers are from the view of the side to move: the same queen ending asks for 900 wins
    // with White to move and 900 losses with Black to move. The first row sets no minimum, so it
    // tests just the form and the sum.
    const char* commands;
    int minWin, minDraw, minLoss;  // of the last line
  } cases[] = {
      {"go depth 6", 0, 0, 0},
      {"position fen 8/8/8/8/8/2k5/8/2KQ4 w - - 0 1\ngo depth 8", 900, 0, 0},
      {"position fen 8/8/8/8/8/2k5/8/2KQ4 b - - 0 1\ngo depth 8", 0, 0, 900},
      {"position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\ngo depth 3", 0, 0, 1000},  // mated
      {"position fen k7/8/1Q6/8/8/8/8/K7 b - - 0 1\ngo depth 3", 0, 1000, 0},   // stalemate
  };
  for (const auto& c : cases) {
    std::string out = run_engine_search("setoption name UCI_ShowWDL value true\n" + std::string(c.commands) + "\n");
    int lines = 0;
    std::smatch m;
    std::string last;
    for (const auto& line : lines_of(out)) {
      if (line.find(" score ") == std::string::npos) continue;
      lines++;
      ASSERT_TRUE(std::regex_search(line, m, wdl)) << c.commands << "\n" << line;
      EXPECT_EQ(std::stoi(m[3]) + std::stoi(m[4]) + std::stoi(m[5]), 1000) << line;
      last = line;
    }
    // Without this, output that has no score line at all would pass the loop unnoticed.
    ASSERT_GT(lines, 0) << out;
    // The match results point into the text they were made from, and the lines of the loop are
    // gone by now, so the match is repeated on the copy.
    ASSERT_TRUE(std::regex_search(last, m, wdl));
    EXPECT_GE(std::stoi(m[3]), c.minWin) << c.commands << "\n" << last;
    EXPECT_GE(std::stoi(m[4]), c.minDraw) << c.commands << "\n" << last;
    EXPECT_GE(std::stoi(m[5]), c.minLoss) << c.commands << "\n" << last;
  }
  EXPECT_EQ(run_engine_search("go depth 4\n").find(" wdl "), std::string::npos) << "off by default";
}

// A path that cannot be opened gives an empty string.
std::string slurp_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(UciInput, DebugLogFileAppendsBothDirections) {
  // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
  char path[] = "/tmp/velmar-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string set = std::string("setoption name Debug Log File value ") + path + "\n";
  // Two rounds on one path show that the log is appended to: if opening it emptied it, the counts
  // below would be 1.
  for (int run = 0; run < 2; run++) {
    run_engine(set + "isready\nsetoption name Debug Log File value\nisready\n");
    run_engine_search(set + "go depth 2\n");
  }
  std::string log = slurp_file(path);
  std::remove(path);
  EXPECT_EQ(count_prefix(log, "<< isready"), 2) << log;  // the isready after the log is closed is not kept
  EXPECT_EQ(count_prefix(log, ">> readyok"), 2) << log;
  // The command that opens the log is not in it, or this count would be higher. The one that
  // closes it is, once per round.
  EXPECT_EQ(count_prefix(log, "<< setoption name Debug Log File value"), 2) << log;
  EXPECT_EQ(count_prefix(log, "<< go depth 2"), 2) << log;
  EXPECT_EQ(count_prefix(log, ">> bestmove "), 2) << log;
  EXPECT_GE(count_prefix(log, ">> info depth 2 "), 2) << log;
  // In each round the first engine has closed its log before it quits, so just the search run
  // records a quit.
  EXPECT_EQ(count_prefix(log, "<< quit"), 2) << log;
  for (const auto& line : lines_of(log)) EXPECT_TRUE(line.rfind("<< ", 0) == 0 || line.rfind(">> ", 0) == 0) << line;

  std::string out = run_engine("setoption name Debug Log File value /nonexistent/velmar/debug.log\nisready\n");
  EXPECT_EQ(count_prefix(out, "info string Debug Log File: /nonexistent/velmar/debug.log cannot be opened"), 1) << out;
  // The engine carries on without a log and still answers, with readyok as its last line.
  EXPECT_EQ(lines_of(out).back(), "readyok");
}

}  // namespace
