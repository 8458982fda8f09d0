// The command loop under a stream of random well-formed and malformed commands, through the
// binary: every go is answered by exactly one bestmove within its limit and a margin, every
// isready by readyok, every output line is well-formed, and afterwards the engine still finds the
// right move in a known position and ends promptly on quit in the middle of a search.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "engine_process.h"
#include "moves/movegen.h"
#include "support.h"

namespace {

constexpr int kShards = 8;
constexpr int kEpisodesPerShard = 320 / kSlowBuildStride;
// Time an answer may take beyond its limit on a loaded machine; the checking builds run many times
// slower and share the machine with the other tests, which run alongside.
constexpr int kMarginMs = kSlowBuildStride > 1 ? 15000 : 1500;
// A search limited by depth or nodes only.
constexpr int kUntimedMs = 20000;

constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The game as the engine should have it, with room for the longest game sent.
PositionPtr make_game(const char* fen) {
  PositionPtr pos(position_new(2100, 1000));
  pos->state = pos->stateStack + 10;
  (pos->state - 1)->moveListEnd = pos->moveBuffer;
  pos_set(pos.get(), fen, false);
  return pos;
}

std::vector<std::string> legal_moves(Position* pos) {
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  std::vector<std::string> texts;
  char buf[8];
  for (ScoredMove* m = list; m < end; m++) texts.push_back(uci_move(buf, m->move, pos->isChess960));
  return texts;
}

void play(Position* pos, const std::string& text) {
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  char buf[8];
  for (ScoredMove* m = list; m < end; m++)
    if (text == uci_move(buf, m->move, pos->isChess960)) {
      do_move(pos, m->move, gives_check(pos, m->move));
      return;
    }
  ADD_FAILURE() << "not legal: " << text;
}

bool is_move_text(const std::string& t) {
  if (t.size() != 4 && t.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]) && (t.size() == 4 || std::string("qrbn").find(t[4]) != std::string::npos);
}

// Valid UTF-8 without control characters.
bool printable(const std::string& line) {
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) return false;
    int extra = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xc2) || i + extra >= line.size() + (extra == 0)) return false;
    for (int k = 1; k <= extra; k++)
      if ((static_cast<unsigned char>(line[i + k]) & 0xc0) != 0x80) return false;
    i += 1 + extra;
  }
  return true;
}

// One engine and the random commands sent to it, with the position it should have.
class Session {
 public:
  explicit Session(uint64_t seed) : rng(seed), game(make_game(kStartFen)) {}

  // A reply line, checked for form; "<timeout>" or "<eof>" when none came.
  std::string next_line(int timeoutMs) {
    std::string l = engine.line(timeoutMs);
    if (l == "<timeout>" || l == "<eof>") return l;
    lines++;
    static const char* const kPrefixes[] = {"info ", "bestmove ", "readyok", "id ", "option name ", "uciok",
                                           "Unknown command: ", "Velmar ", "perft needs "};
    bool known = false;
    for (const char* p : kPrefixes) known |= l.rfind(p, 0) == 0;
    EXPECT_TRUE(known) << "unexpected line: " << l.substr(0, 200);
    EXPECT_TRUE(printable(l)) << "unprintable line: " << l.substr(0, 200);
    EXPECT_LE(l.size(), 4096u) << "line of " << l.size() << " characters: " << l.substr(0, 200);
    if (l.rfind("bestmove ", 0) == 0) check_bestmove(l);
    return l;
  }

  // Waits for the answer that starts with prefix; lines before it must not be bestmoves unless
  // allowed.
  bool expect(const std::string& prefix, int timeoutMs, const std::string& after) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      const int left = int(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
      std::string l = next_line(std::max(left, 0));
      if (l == "<timeout>" || l == "<eof>") {
        ADD_FAILURE() << "no " << prefix << " within " << timeoutMs << " ms after " << after.substr(0, 200) << ": " << l
                      << "; the commands before:\n" << history;
        return false;
      }
      if (l.rfind(prefix, 0) == 0) return true;
      if (l.rfind("bestmove ", 0) == 0) {
        ADD_FAILURE() << "an extra bestmove after " << after.substr(0, 200) << "; the commands before:\n" << history;
        return false;
      }
    }
  }

  void send(const std::string& line) {
    engine.send(line);
    last = line;
    history = history.substr(history.size() > 600 ? history.size() - 600 : 0) + line.substr(0, 120) + "\n";
  }

  // isready answered, and no bestmove left over from earlier commands.
  bool ready() {
    send("isready");
    return expect("readyok", kMarginMs, last);
  }

  void go_and_wait(const std::string& command, int limitMs) {
    send(command);
    expect("bestmove ", limitMs + kMarginMs, command);
  }

  int pick(int n) { return int(rng() % uint64_t(n)); }
  std::string number(int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); }

  void check_bestmove(const std::string& line) {
    std::istringstream in(line.substr(9));
    std::string best, ponder, reply;
    in >> best >> ponder >> reply;
    const auto legal = legal_moves(game.get());
    if (legal.empty()) {
      EXPECT_EQ(best, "(none)") << line;
      return;
    }
    EXPECT_TRUE(std::find(legal.begin(), legal.end(), best) != legal.end())
        << line << " in " << fen_of(game.get()) << " after\n" << history;
    if (!ponder.empty()) {
      EXPECT_EQ(ponder, "ponder") << line;
      EXPECT_TRUE(is_move_text(reply)) << line;
    }
  }

  // ---- Episodes: one kind of command sequence each. ----

  // go with a limit, well-formed or not; a given limit, however bad, ends the search.
  void limited_go() {
    static const char* const kBad[] = {"depth 0",  "nodes 0",      "movetime 0",   "mate 0 movetime 30",
                                       "wtime 0 btime 0",          "wtime 0 btime 0 movestogo 3",
                                       "depth abc", "foo",         "depth",        "movetime",
                                       "nodes -1", "depth -3",     "movetime -5",  "wtime -100 btime -100",
                                       "depth 2 depth", "wtime",   "depth 1e9x",   "movestogo 0 movetime 20"};
    switch (pick(6)) {
      case 0: go_and_wait("go movetime " + number(1, 40), 40); break;
      case 1: go_and_wait("go wtime " + number(10, 400) + " btime " + number(10, 400) + " winc " + number(0, 20) +
                              (pick(2) ? " movestogo " + number(1, 40) : ""),
                          400);
        break;
      case 2: go_and_wait("go depth " + number(1, 5), kUntimedMs); break;
      case 3: go_and_wait("go nodes " + number(1, 20000), kUntimedMs); break;
      case 4: go_and_wait("go mate " + number(1, 2) + " movetime 30", 30); break;
      default: go_and_wait(std::string("go ") + kBad[pick(sizeof kBad / sizeof *kBad)], 30); break;
    }
  }

  // Open-ended searches ended by stop or ponderhit, at once or a little later, with isready
  // answered in between.
  void open_go() {
    static const char* const kOpen[] = {"go infinite", "go ponder", "go", "go nodes 99999999999999",
                                        "go movetime 99999999999", "go depth 245", "go infinite searchmoves"};
    const std::string command = kOpen[pick(sizeof kOpen / sizeof *kOpen)];
    // Only infinite and ponder searches wait for stop; the others may reach the deepest depth first
    // in a simple position and answer on their own.
    const bool waitsForStop = command.find("infinite") != std::string::npos || command == "go ponder";
    send(command);
    if (pick(2)) usleep(useconds_t(pick(30000)));
    if (waitsForStop && pick(2)) {
      send("isready");
      expect("readyok", kMarginMs, command + " / isready");
    }
    send(pick(2) || command != "go ponder" ? "stop" : "ponderhit");
    if (last == "ponderhit") send("stop");
    expect("bestmove ", kMarginMs, command + " / " + last);
  }

  void ponder_then_hit() {
    send("go ponder movetime " + number(5, 40));
    usleep(useconds_t(pick(20000)));
    go_and_wait("ponderhit", 40);
  }

  void idle_commands() {
    static const char* const kIdle[] = {"stop", "ponderhit", "", "   ", "\t", "ucinewgame", "position", "position fen",
                                        "position foo", "go perft", "perft -1", "perft x", "setoption",
                                        "setoption name", "setoption name Hash value -5",
                                        "setoption name Threads value 9999999999",
                                        "setoption name MultiPV value abc", "setoption name Ponder value maybe",
                                        "setoption name Use NNUE value weird", "setoption name Contempt value 101",
                                        "setoption name Hash value 99999999", "setoption value 3 name Hash"};
    send(kIdle[pick(sizeof kIdle / sizeof *kIdle)]);
  }

  // Bytes no interface should send: control characters, invalid UTF-8, a line of a megabyte.
  void garbage() {
    std::string line;
    switch (pick(4)) {
      case 0:  // the first byte keeps the line from reading as a command
        line = "\x01";
        for (int i = 0, n = pick(200); i < n; i++) line += char(1 + pick(255));
        for (char& c : line)
          if (c == '\n') c = ' ';
        break;
      case 1: line = "go \x1b[2J\x07 depth \xff\xfe 2"; break;
      case 2: line = std::string(1 << 20, pick(2) ? 'x' : ' '); break;
      default: line = "position startpos moves " + std::string(1 << 20, 'e'); break;
    }
    send(line);
    if (line.rfind("go ", 0) == 0) expect("bestmove ", kUntimedMs, "a go line with control characters");
    if (line.rfind("position ", 0) == 0) game = make_game(kStartFen);
  }

  // A random game of up to 2000 plies, maybe with an illegal move in the middle: the position
  // stands at the last good move.
  void long_game() {
    game = make_game(kStartFen);
    std::string command = "position startpos moves";
    const int plies = pick(2001), bad = pick(3) ? -1 : pick(plies + 1);
    bool stopped = false;
    for (int i = 0; i < plies; i++) {
      if (i == bad) {
        command += pick(2) ? " e2e5" : " zz";
        stopped = true;
      }
      auto legal = legal_moves(game.get());
      if (legal.empty()) break;
      const std::string m = legal[size_t(pick(int(legal.size())))];
      command += " " + m;
      if (!stopped) play(game.get(), m);
    }
    send(command);
    go_and_wait("go depth " + number(1, 3), kUntimedMs);
  }

  // searchmoves with more than 256 entries, legal and illegal.
  void many_searchmoves() {
    auto legal = legal_moves(game.get());
    std::string command = "go depth 2 searchmoves";
    for (int i = 0; i < 300; i++) command += " " + (pick(3) && !legal.empty() ? legal[size_t(pick(int(legal.size())))] : "a1a1");
    go_and_wait(command, kUntimedMs);
  }

  void new_position() {
    static const char* const kFens[] = {kStartFen, "8/8/8/3k4/8/8/4R3/3K4 w - - 0 1",
                                        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "k7/8/1QK5/8/8/8/8/8 b - - 0 1"};
    const char* fen = kFens[pick(sizeof kFens / sizeof *kFens)];
    game = make_game(fen);
    send(std::string("position fen ") + fen);
  }

  void episode() {
    switch (pick(10)) {
      case 0:
      case 1: limited_go(); break;
      case 2: open_go(); break;
      case 3: ponder_then_hit(); break;
      case 4: idle_commands(); break;
      case 5: garbage(); break;
      case 6: long_game(); break;
      case 7: many_searchmoves(); break;
      default: new_position(); break;
    }
    ready();
  }

  std::mt19937_64 rng;
  Engine engine;
  PositionPtr game;
  std::string last, history;  // the last command, the last few
  int lines = 0;
};

class UciStress : public ::testing::TestWithParam<int> {};

TEST_P(UciStress, RandomCommandStreamsLeaveTheEngineSound) {
  Session s(0x5eed0000u + uint64_t(GetParam()));
  s.engine.start();
  for (int i = 0; i < kEpisodesPerShard && !::testing::Test::HasFailure(); i++) s.episode();
  ASSERT_FALSE(::testing::Test::HasFailure()) << "last command: " << s.last.substr(0, 200);

  // The state is sound: a mate in one is found.
  s.game = make_game("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  s.send("ucinewgame");
  s.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  s.send("go depth 4");
  std::string best;
  while (best.rfind("bestmove ", 0) != 0) {
    best = s.next_line(kUntimedMs);
    ASSERT_NE(best, "<timeout>");
    ASSERT_NE(best, "<eof>");
  }
  EXPECT_EQ(best.substr(0, 13), "bestmove d1d8") << best;

  // quit in the middle of a search ends the program at once and cleanly.
  s.send("go infinite");
  s.send("quit");
  EXPECT_EQ(s.engine.wait_exit(kMarginMs), 0);
  EXPECT_GT(s.lines, kEpisodesPerShard);
}

INSTANTIATE_TEST_SUITE_P(Shards, UciStress, ::testing::Range(0, kShards));

}  // namespace
