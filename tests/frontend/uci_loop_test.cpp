// The command loop driven through the built binary, as an interface drives it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

TEST(UciLoop, HandshakeListsTheOptions) {
  std::string out = run_engine("uci\nisready\nquit\n");
  auto lines = lines_of(out);
  // Banner, two id lines, uciok and readyok are the least that makes the fixed indexes below
  // valid, so a shorter answer stops the test here.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Velmar ", 0), 0u) << "banner first";
  EXPECT_EQ(lines[1].rfind("id name Velmar ", 0), 0u);
  EXPECT_EQ(lines[2], "id author the Velmar developers");
  // The count is exact, so adding or removing an engine option means changing this number too.
  EXPECT_EQ(count_prefix(out, "option name "), 30);
  EXPECT_EQ(count_prefix(out, "uciok"), 1);
  EXPECT_EQ(lines.back(), "readyok");
}

TEST(UciLoop, BoardDump) {
  // No quit is sent here; the end of the input ends the engine.
  std::string out = run_engine("position fen 4k3/8/8/8/8/8/4r3/4K3 w - - 3 40\nd\n");
  EXPECT_NE(out.find(" +---+---+---+---+---+---+---+---+\n | "), std::string::npos);
  // The fifth cell is the e file, so this row shows the black rook on e2, the same piece that is
  // listed as giving check to the king on e1.
  EXPECT_NE(out.find(" |   |   |   |   | r |   |   |   | 2\n"), std::string::npos);
  EXPECT_NE(out.find("   a   b   c   d   e   f   g   h\n\nFen: 4k3/8/8/8/8/8/4r3/4K3 w - - 3 40\nKey: "),
            std::string::npos);
  EXPECT_NE(out.find("\nCheckers: e2 \n"), std::string::npos);
  std::string start = run_engine("d\n");
  // Without a position command, d shows the start position. The key is a fixed value, so a change
  // to how positions are hashed shows up here.
  EXPECT_NE(start.find("Key: 8F8F01D4562F59FB\nCheckers: \n"), std::string::npos);
}

TEST(UciLoop, UnknownCommandsAndBlankLines) {
  std::string out = run_engine("frobnicate now please\n\n   \nGo\nquit\n");
  EXPECT_NE(out.find("Unknown command: frobnicate now please\n"), std::string::npos);
  // The message is the first word, a blank, then the rest of the line. With no word at all, only
  // that blank follows the usual one, hence two blanks here and the trailing one after Go below.
  EXPECT_EQ(count_prefix(out, "Unknown command:  "), 2) << "an empty line and a line of blanks";
  EXPECT_NE(out.find("Unknown command: Go \n"), std::string::npos) << "commands are case-sensitive";
}

TEST(UciLoop, EchoedInputIsPrintableAndShort) {
  // The escape byte and 0xff must each come back as a question mark, while the printable "[2J"
  // stays as it is.
  std::string out = run_engine("fr\x1b[2Job \xff" + std::string(100000, 'x') + "\nposition startpos moves e2e4 \x07\x07\n");
  EXPECT_NE(out.find("Unknown command: fr?[2Job ?xxx"), std::string::npos) << out.substr(0, 300);
  EXPECT_NE(out.find("x...\n"), std::string::npos);
  // The backslash keeps two question marks and the parenthesis from forming a trigraph, which
  // would turn into a closing bracket. Move 2 is the bad text after e2e4, one question mark for
  // each control byte.
  EXPECT_NE(out.find("Move 2 (?\?) is not legal here"), std::string::npos);
  EXPECT_LT(out.size(), 1000u) << "a long line is not echoed whole";
}

TEST(UciLoop, EndOfInputActsAsQuit) {
  std::string err;
  std::string out = run_engine("isready\n", "", &err);
  EXPECT_EQ(lines_of(out).back(), "readyok");
}

TEST(UciLoop, CommandLinePerft) {
  std::string err;
  std::string out = run_engine("", "perft 3", &err);
  auto lines = lines_of(out);
  // Only the per-move lines go to standard output; the position header and the node total are
  // looked for in err.
  EXPECT_EQ(lines.size(), 21u) << "banner and twenty root moves";
  // Checking the first and last lines also pins the order of the root moves: pawn moves from the a
  // file come first, the knight move g1h3 last.
  EXPECT_EQ(lines[1], "a2a3: 380");
  EXPECT_EQ(lines.back(), "g1h3: 400");
  EXPECT_NE(err.find("\nPosition: 1/1\n"), std::string::npos);
  EXPECT_NE(err.find("Nodes searched  : 8902\n"), std::string::npos);
}

TEST(UciLoop, PerftOfTheCurrentPosition) {
  std::string err;
  std::string out = run_engine("position startpos moves e2e4\ngo perft 2\nperft 1\nperft 0\nperft x\n", "", &err);
  // 600 is the sum of White's answers to Black's twenty replies after e2e4, so it also proves that
  // perft starts from the current position and not the start position.
  EXPECT_NE(err.find("Nodes searched  : 600\n"), std::string::npos);
  // The depth 2 run prints a7a6 as well, but with 30, which does not match this prefix; only the
  // depth 1 line counts.
  EXPECT_EQ(count_prefix(out, "a7a6: 1"), 1) << "perft 1 counts single moves; 0 and a non-number are refused";
  EXPECT_EQ(count_prefix(out, "perft needs a depth of 1 or more"), 2) << out;
  // Castling and promotion texts.
  out = run_engine("position fen r3k3/1P6/8/8/8/8/8/4K2R w Kq - 0 1\nperft 1\n");
  // In standard chess castling is written as the king's two-square step. With UCI_Chess960 on, the
  // same move in the same position is written as the king going to its rook's square, e1h1.
  EXPECT_NE(out.find("e1g1: 1\n"), std::string::npos);
  EXPECT_NE(out.find("b7b8q: 1\n"), std::string::npos);
  EXPECT_NE(out.find("b7a8n: 1\n"), std::string::npos);
  out =
      run_engine("setoption name UCI_Chess960 value true\nposition fen r3k3/1P6/8/8/8/8/8/4K2R w Kq - 0 1\nperft 1\n");
  EXPECT_NE(out.find("e1h1: 1\n"), std::string::npos);
  // A mated side has no moves: nothing is printed and the total is 0.
  out = run_engine("position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\nperft 3\n", "", &err);
  // Black has only the king on a8, so a printed move of any kind would start with that square.
  EXPECT_EQ(count_prefix(out, "a8"), 0);
  EXPECT_NE(err.find("Nodes searched  : 0\n"), std::string::npos);
}

TEST(UciLoop, BenchPerftFromAFile) {
  // mkstemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char path[] = "/tmp/velmar-bench-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the stream below opens the file again by that name.
  close(fd);
  // Entry 2 is blank and entry 4 has no kings, so both are skipped yet keep their numbers. The
  // setoption line is not counted as a position, which leaves four to run.
  std::ofstream(path) << "8/8/8/8/8/8/8/K6k w - - 0 1\n\n"
                         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4\n"
                         "8/8/8/8/8/8/8/8 w - - 0 1\n"
                         "setoption name UCI_Chess960 value false\n"
                         "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -\n"
                         "k7/8/8/8/8/8/8/K6r  w  -  - 0 1\n";
  std::string err;
  run_engine("", std::string("bench 16 1 2 ") + path + " perft", &err);
  std::remove(path);
  EXPECT_NE(err.find("Position: 1/4\n"), std::string::npos);
  EXPECT_NE(err.find("Position: 4/4\n"), std::string::npos) << "blanks between fields read as one";
  EXPECT_EQ(err.find("Position: 5/"), std::string::npos);
  EXPECT_NE(err.find("Skipping bench entry 2: blank entry\n"), std::string::npos);
  EXPECT_NE(err.find("Skipping bench entry 4: "), std::string::npos);
  // Depth 2 totals in file order: two lone kings with 3 moves each give 9, then 600 after e2e4,
  // then 191. In the last, the checked king has 2 moves and Black 17 replies to each, 34.
  EXPECT_NE(err.find("Nodes searched  : " + std::to_string(9 + 600 + 191 + 34) + "\n"), std::string::npos) << err;

  run_engine("", "bench 16 1 2 /nonexistent/velmar/list perft", &err);
  EXPECT_NE(err.find("Unable to open file /nonexistent/velmar/list\n"), std::string::npos);
}

TEST(UciLoop, VeryLongGameAndLongLines) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::string cmd = "position startpos moves";
  // Every four plies restore the start position, so 2000 plies end there with White to move.
  for (int i = 0; i < 2000; i++) cmd += std::string(" ") + cycle[i % 4];
  cmd += " e2e4\nd\n";
  std::string out = run_engine(cmd);
  // The 2000 plies raise the move number from 1 to 1001. The pawn move resets the halfmove
  // counter, and no en passant square is shown because no black pawn could capture on e3.
  EXPECT_NE(out.find("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1001\n"), std::string::npos);

  std::string junk(100000, 'x');
  out = run_engine(junk + "\nisready\n");
  EXPECT_EQ(lines_of(out).back(), "readyok");
}

TEST(UciLoop, GoWithMissingValuesOrOverlongMoveListsDoesNotCrash) {
  std::string many = "go depth 1 searchmoves";
  for (int i = 0; i < 600; i++) many += i % 2 ? " e2e4" : " g1f3";
  // No stop is sent between these lines, so a go may arrive while the search before it is still
  // running.
  std::string out = run_engine("go depth\ngo searchmoves e2e4 E7E5\ngo wtime\n" + many + "\nisready\n");
  // The last search may still run when isready is answered, so readyok need not be the last line.
  EXPECT_NE(out.find("readyok\n"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST(UciLoop, TablebasePathAndBoardDump) {
  REQUIRE_SHARED(dir);
  std::string tb = dir + "/data/tb";
  std::string out = run_engine("setoption name UmbralPath value " + tb +
                               "\nposition fen 8/8/8/8/8/2k5/8/2KQ4 w - - 0 1\nd\n"
                               "position fen 8/8/8/8/8/2k5/8/2KQ4 b - - 0 1\nd\n"
                               "setoption name UmbralPath\nd\n");
  int wdl = 0, dtz = 0, dtm = 0;
  // The expected counts come from the directory itself, so the test holds for whatever set of
  // tables is there.
  for (const auto& f : std::filesystem::directory_iterator(tb)) {
    wdl += f.path().extension() == ".rtbw";
    dtz += f.path().extension() == ".rtbz";
    dtm += f.path().extension() == ".rtbm";
  }
  std::string found = "info string Found " + std::to_string(wdl) + " WDL, " + std::to_string(dtm) + " DTM and " +
                      std::to_string(dtz) + " DTZ tablebase files.\n";
  EXPECT_NE(out.find(found), std::string::npos) << out;
  EXPECT_NE(out.find("Checkers: \nTablebases WDL:    2 (1)\nTablebases DTZ:    7 (1)\n"), std::string::npos) << out;
  // The same pieces with Black to move are a loss for the side to move, so the sign turns.
  EXPECT_NE(out.find("Tablebases WDL:   -2 (1)\n"), std::string::npos) << out;
  EXPECT_EQ(count_prefix(out, "Tablebases WDL"), 2) << "no lines once the path is cleared";
  // The start position has castling rights and too many pieces: no lines.
  EXPECT_EQ(run_engine("setoption name UmbralPath value " + tb + "\nd\n").find("Tablebases"), std::string::npos);
}

}  // namespace

namespace {

TEST(UciLoop, CommandLineSearchWithoutEndWaitsForStop) {
  // A stop, a quit and the bare end of input must each end the endless search with exactly one
  // bestmove.
  for (const char* input : {"stop\n", "quit\n", ""}) {
    std::string out = run_engine(input, "go infinite");
    EXPECT_EQ(count_prefix(out, "bestmove "), 1) << "input: " << input << "\n" << out;
  }
  std::string out = run_engine("isready\nstop\n", "go infinite");
  EXPECT_EQ(count_prefix(out, "readyok"), 1) << "commands are read while the search runs";
  EXPECT_EQ(count_prefix(out, "bestmove "), 1);
  // A search with its own limit must also report its move when the input is already at its end.
  out = run_engine("", "go depth 3");
  EXPECT_EQ(count_prefix(out, "bestmove "), 1);
}

}  // namespace

namespace {

// setoption ends a running search before it changes anything the search threads read: its
// bestmove comes before the answer to the isready that follows.
TEST(UciLoop, SetoptionEndsARunningSearchFirst) {
  const std::string shared = shared_dir();
  const std::vector<std::string> options = {"MultiPV value 3", "Contempt value 10", "BookFile value <empty>",
                                            "Clear Hash",
                                            "UmbralPath value " + (shared.empty() ? "<empty>" : shared + "/data/tb")};
  for (const std::string& option : options) {
    // No stop is sent, and the end of input comes only after isready. A bestmove ahead of readyok
    // therefore shows that setoption itself ended the search.
    std::string out = run_engine("position fen 8/8/4k3/8/2R5/3PK3/8/6r1 w - - 0 1\ngo infinite\nsetoption name " +
                                 option + "\nisready\n");
    const size_t best = out.find("bestmove "), ready = out.find("readyok");
    ASSERT_NE(best, std::string::npos) << option;
    EXPECT_LT(best, ready) << option << "\n" << out;
  }
}

// Commands that change settings or tables end a running search first; isready answers at once.
TEST(UciLoop, SettingsAndTablesAreNotChangedUnderARunningSearch) {
  std::string out = run_engine_search(
      "go infinite\nsetoption name Hash value 32\nsetoption name Threads value 2\nisready\ngo depth 3\n", 2);
  EXPECT_EQ(count_prefix(out, "readyok"), 1);
  // One bestmove is from the infinite search cut short by the first setoption, the other from the
  // depth 3 search run with the new settings.
  EXPECT_EQ(count_prefix(out, "bestmove "), 2) << out;

  std::string err;
  out = run_engine_search("go infinite\nucinewgame\nisready\nperft 1\ngo depth 2\n", 2);
  EXPECT_EQ(count_prefix(out, "readyok"), 1);
  EXPECT_EQ(count_prefix(out, "a2a3: 1"), 1);
  EXPECT_EQ(count_prefix(out, "bestmove "), 2) << out;

  out = run_engine_search("go infinite\nsetoption name Clear Hash\ngo perft 1\ngo depth 2\n", 2);
  EXPECT_EQ(count_prefix(out, "h2h4: 1"), 1);
  // There are three go commands but two answers, since go perft prints move counts and no
  // bestmove.
  EXPECT_EQ(count_prefix(out, "bestmove "), 2) << out;
}

TEST(UciLoop, BenchHoldsThreadsAndHashToTheirRanges) {
  std::string err;
  // Zero is passed for both threads and hash. The 20 nodes of a depth 1 perft from the start
  // position show that the run still took place.
  run_engine("isready\nbench 0 0 1 current perft\n", "", &err);
  EXPECT_NE(err.find("Nodes searched  : 20\n"), std::string::npos) << err;
}

TEST(UciLoop, CommandLineTextHasNoTrailingBlank) {
  EXPECT_NE(run_engine("", "frobnicate now").find("Unknown command: frobnicate now\n"), std::string::npos);
}

}  // namespace
