#include "frontend/uci.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/fen_check.h"
#include "board/notation.h"
#include "board/position_alloc.h"
#include "eval/eval_trace.h"
#include "frontend/bench.h"
#include "frontend/debug_log.h"
#include "frontend/options.h"
#include "frontend/uci_text.h"
#include "moves/movegen.h"
#include "nnue/nnue.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "tablebases/tbprobe.h"

namespace {

constexpr int ROOT_STATES = 215;
constexpr int ROOT_MOVES = 1000;
constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Splits off the next blank-separated token; returns nullptr at the end of the text.
char* next_token(char** cursor) {
  char* p = *cursor;
  while (*p && is_blank(*p)) p++;
  if (!*p) return nullptr;
  char* start = p;
  while (*p && !is_blank(*p)) p++;
  if (*p) *p++ = 0;
  *cursor = p;
  return start;
}

// The legal move whose text is the token, or MOVE_NONE. A promotion letter may be upper case.
Move find_move(Position* pos, std::string_view token) {
  char text[8];
  if (token.size() < 4 || token.size() > 5) return MOVE_NONE;
  token.copy(text, token.size());
  text[token.size()] = 0;
  if (token.size() == 5) text[4] = char(std::tolower(static_cast<unsigned char>(text[4])));
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  char buf[8];
  for (ScoredMove* m = list; m < end; m++)
    if (!std::strcmp(text, uci_move(buf, m->move, pos->isChess960))) return m->move;
  return MOVE_NONE;
}

std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) i++;
    if (i == text.size()) return tokens;
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i])) i++;
    tokens.push_back(text.substr(start, i - start));
  }
}

// Perft runs through the bench machinery on the current position, with the hash and thread options.
// A depth that is no number of at least 1 is refused with one line.
void perft_command(Position* pos, std::string_view depthText) {
  int64_t depth;
  if (!parse_integer(depthText, &depth) || depth < 1) {
    std::printf("perft needs a depth of 1 or more, not \"%s\"\n", printable_text(depthText).c_str());
    std::fflush(stdout);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d current perft", option_value(OPTION_HASH), option_value(OPTION_THREADS),
                int(std::min<int64_t>(depth, MAX_PLY)));
  benchmark(pos, text);
}

// Keeps only history states that repeat an earlier one inside the window, so a position of the
// game counts as a draw in the search only at its third occurrence.
void prepare_history_keys(Position* pos) {
  PlyState* st = pos->state;
  Key rootKey = st->key;
  (st - 1)->moveListEnd = pos->moveBuffer;
  int window = st->repetitionWindow;
  for (int d = 0; d <= window; d++) {
    PlyState* s = st - d;
    bool repeats = false;
    for (int e = d + 4; e <= window; e += 2)
      if ((st - e)->key == s->key) {
        repeats = true;
        break;
      }
    if (repeats)
      pos->historyRepeats = true;
    else
      s->key = 0;
  }
  pos->rootKeyXor = st->key ^ rootKey;
  st->key = rootKey;
}

void stop_search() {
  if (Threads.searching) threads_release_stop_wait(true);
}

// True while the main search thread is busy; a search that has ended is collected here.
bool search_running() {
  if (!Threads.searching) return false;
  Position* main = Threads.pos[0];
  {
    std::lock_guard<std::mutex> lock(main->mutex);
    if (main->action != THREAD_IDLE) return true;
  }
  thread_wait_until_sleeping(main);
  return false;
}

// Commands that change the settings or the tables end a running search first, as `stop` would.
void end_search() {
  if (!Threads.searching) return;
  stop_search();
  thread_wait_until_sleeping(Threads.pos[0]);
}

constexpr std::string_view GoKeywords[] = {"searchmoves", "wtime",  "btime", "winc",     "binc",
                                           "movestogo",   "depth",  "nodes", "movetime", "mate",
                                           "infinite",    "ponder", "perft"};

bool is_go_keyword(std::string_view token) {
  return std::find(std::begin(GoKeywords), std::end(GoKeywords), token) != std::end(GoKeywords);
}

// Four or five characters of move text (e2e4, b7b8q), of any case; what ends a searchmoves list.
bool looks_like_move(std::string_view t) {
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  if (t.size() != 4 && t.size() != 5) return false;
  for (int i = 0; i < 4; i++)
    if (!(i % 2 ? lower(t[i]) >= '1' && lower(t[i]) <= '8' : lower(t[i]) >= 'a' && lower(t[i]) <= 'h')) return false;
  return t.size() == 4 || std::strchr("nbrq", lower(t[4]));
}

int32_t held_to(int64_t v, int32_t low) { return int32_t(std::clamp<int64_t>(v, low, INT32_MAX)); }

// The moves of a searchmoves list, up to the first token that is not move text; entries that are
// no legal move here are skipped (and named), repeats kept once.
size_t read_search_moves(Position* pos, const std::vector<std::string_view>& tokens, size_t i) {
  std::string skipped;
  for (; i < tokens.size() && looks_like_move(tokens[i]); i++) {
    const Move m = find_move(pos, tokens[i]);
    Move* end = Limits.searchMoves + Limits.searchMoveCount;
    if (!m)
      skipped += " " + std::string(tokens[i]);
    else if (std::find(Limits.searchMoves, end, m) == end)
      Limits.searchMoves[Limits.searchMoveCount++] = m;
  }
  if (!skipped.empty()) {
    std::printf("info string searchmoves skips what is no legal move here:%s\n", printable_text(skipped).c_str());
    std::fflush(stdout);
  }
  return i;
}

void go(Position* pos, char* str) {
  // The move's time runs from the arrival of `go`: ending a search or resizing the table counts.
  const int64_t arrival = time_now_ms();
  end_search();
  process_delayed_settings();
  std::memset(&Limits, 0, sizeof(Limits));
  Limits.startTime = arrival;
  bool ponder = false, sawKeyword = false, badMate = false;

  // A limit that is given is never "no limit": a missing, unreadable, zero or negative value
  // becomes the smallest meaningful one. The value is the next token unless that is a keyword.
  const std::vector<std::string_view> tokens = split_tokens(str);
  for (size_t i = 0; i < tokens.size(); i++) {
    const std::string_view t = tokens[i];
    auto value = [&]() -> int64_t {
      int64_t n = 0;
      if (i + 1 < tokens.size() && !is_go_keyword(tokens[i + 1]) && !parse_integer(tokens[++i], &n)) n = 0;
      return n;
    };
    if (!is_go_keyword(t)) continue;  // unknown tokens are ignored
    sawKeyword = true;
    if (t == "searchmoves")
      i = read_search_moves(pos, tokens, i + 1) - 1;
    else if (t == "wtime")
      Limits.clock[WHITE] = held_to(value(), 1);
    else if (t == "btime")
      Limits.clock[BLACK] = held_to(value(), 1);
    else if (t == "winc")
      Limits.increment[WHITE] = held_to(value(), 0);
    else if (t == "binc")
      Limits.increment[BLACK] = held_to(value(), 0);
    else if (t == "movestogo")
      Limits.movesToGo = held_to(value(), 0);
    else if (t == "depth")
      Limits.depthLimit = held_to(value(), 1);
    else if (t == "nodes")
      Limits.nodeLimit = std::max<int64_t>(value(), 1);
    else if (t == "movetime")
      Limits.moveTime = held_to(value(), 1);
    else if (t == "mate") {
      const int64_t n = value();
      badMate = n < 1;
      Limits.mateLimit = held_to(n, 1);
    } else if (t == "infinite")
      Limits.infinite = true;
    else if (t == "ponder")
      ponder = true;
    else if (t == "perft") {
      perft_command(pos, i + 1 < tokens.size() ? tokens[i + 1] : std::string_view());
      return;
    }
  }
  // No mate distance, or only words the engine does not know: one iteration.
  if ((badMate || (!tokens.empty() && !sawKeyword)) && !Limits.depthLimit) Limits.depthLimit = 1;
  start_thinking(pos, ponder);
}

void print_usage() {
  std::fputs(
      "Velmar is a UCI chess engine: a GUI, a match manager or a person at a terminal sends it\n"
      "commands on standard input, one per line.\n"
      "\n"
      "UCI commands:\n"
      "  uci, isready, ucinewgame, setoption name NAME [value VALUE], quit\n"
      "  position [startpos | fen FEN] [moves MOVE...]\n"
      "  go [wtime MS] [btime MS] [winc MS] [binc MS] [movestogo N] [depth N] [nodes N]\n"
      "     [movetime MS] [mate N] [infinite] [ponder] [searchmoves MOVE...]\n"
      "  stop, ponderhit\n"
      "Velmar's own commands:\n"
      "  d                 the board, its FEN and key\n"
      "  eval              the classical evaluation term by term, the network's value, Hybrid's choice\n"
      "  perft N           leaf counts of the move tree to depth N\n"
      "  bench [hash] [threads] [limit] [default|current|FILE] [depth|time|nodes|mate|perft]\n"
      "        [mixed|classical|nnue|pure]\n"
      "                    a fixed benchmark; figures on standard error\n"
      "  compiler          the build\n"
      "  help              this text\n"
      "\n"
      "Command line: velmar [COMMAND ...] runs the arguments as one command and ends\n"
      "(velmar bench, velmar perft 5); velmar --help, velmar --version.\n"
      "The options are listed by `uci` and described in the README.\n",
      stdout);
  std::fflush(stdout);
}

void ponderhit() {
  Threads.pondering.exchange(false);
  threads_release_stop_wait(Threads.stopAfterPonderhit);
}

}  // namespace

const char* position_fen(char* str, char fen[128], char** moves) {
  *moves = std::strstr(str, "moves");
  if (*moves) {
    if (*moves > str) (*moves)[-1] = 0;
    *moves += 5;
  }
  if (!std::strncmp(str, "fen", 3)) {
    if (std::strlen(str) <= 4) return "no FEN given";
    std::strncpy(fen, str + 4, 127);
    fen[127] = 0;
  } else if (!std::strncmp(str, "startpos", 8)) {
    std::strcpy(fen, StartFEN);
  } else {
    return "";
  }
  // Fields are read at fixed offsets: runs of blanks become one space.
  char* w = fen;
  for (const char* r = fen; *r; r++)
    if (!is_blank(*r))
      *w++ = *r;
    else if (w > fen && w[-1] != ' ')
      *w++ = ' ';
  *w = 0;
  if (const char* problem = fen_problem(fen)) return problem;
  return nullptr;
}

bool position(Position* pos, char* str) {
  char fen[128];
  char* moves;
  if (const char* problem = position_fen(str, fen, &moves)) {
    // Text that names no position at all is ignored silently.
    if (*problem) {
      std::printf("info string Invalid FEN ignored: %s\n", problem);
      std::fflush(stdout);
    }
    return false;
  }

  pos->state = pos->stateStack + 100;
  pos_set(pos, fen, option_value(OPTION_CHESS960) != 0);

  if (moves) {
    int applied = 0, index = 0;
    for (char* token; (token = next_token(&moves));) {
      Move m = find_move(pos, token);
      index++;
      if (!m) {
        char stands[48] = "the starting position stands";
        if (index > 1) std::snprintf(stands, sizeof stands, "the position after move %d stands", index - 1);
        std::printf("info string Move %d (%s) is not legal here: it and the moves after it are ignored, %s\n", index,
                    printable_text(token).c_str(), stands);
        std::fflush(stdout);
        break;
      }
      do_move(pos, m, gives_check(pos, m));
      pos->gamePlies++;
      // The state stays in 100..199: every 100 moves the head moves back to index 100.
      if (++applied == 100) {
        std::memcpy(pos->state - 100, pos->state, PLY_STATE_HEAD);
        pos->state -= 100;
        pos_set_check_info(pos);
        applied = 0;
      }
    }
    PlyState* st = pos->state;
    if (st->repetitionWindow >= 100) st->repetitionWindow = 99;
    int i = int(st - pos->stateStack) - 100;
    int n = st->repetitionWindow > 7 ? st->repetitionWindow : 7;
    // The previous block's last states now lie behind the current block.
    if (n > i)
      for (int k = 200 - (n - i); k < 200; k++)
        std::memcpy(pos->stateStack + k - 100, pos->stateStack + k, PLY_STATE_HEAD);
  }
  prepare_history_keys(pos);
  return true;
}

void print_pos(Position* pos) {
  std::string out = "\n +---+---+---+---+---+---+---+---+\n";
  char buf[128];
  for (int r = RANK_8; r >= RANK_1; r--) {
    for (int f = FILE_A; f <= FILE_H; f++) {
      std::snprintf(buf, sizeof buf, " | %c", PieceToChar[pos->board[make_square(f, r)]]);
      out += buf;
    }
    std::snprintf(buf, sizeof buf, " | %d\n +---+---+---+---+---+---+---+---+\n", r + 1);
    out += buf;
  }
  char fen[128];
  pos_fen(pos, fen);
  out += std::string("   a   b   c   d   e   f   g   h\n\nFen: ") + fen;
  std::snprintf(buf, sizeof buf, "\nKey: %16llX\nCheckers: ", (unsigned long long)pos->state->key);
  out += buf;
  for (Bitboard b = pos->state->checkers; b;) {
    uci_square(buf, pop_lsb(&b));
    out += std::string(buf) + " ";
  }
  // Tablebase values when the position is small enough and cannot castle.
  if (popcount(pieces(pos)) <= TB_MaxCardinality && !pos->state->castlingRights) {
    (pos->state - 1)->moveListEnd = pos->moveBuffer;
    int wdlOk, dtzOk;
    int wdl = TB_probe_wdl(pos, &wdlOk);
    int dtz = TB_probe_dtz(pos, &dtzOk);
    std::snprintf(buf, sizeof buf, "\nTablebases WDL: %4d (%d)\nTablebases DTZ: %4d (%d)", wdl, wdlOk, dtz, dtzOk);
    out += buf;
    if (wdl != 0 && wdlOk) {
      int dtmOk;
      const Value dtm = TB_probe_dtm(pos, wdl, &dtmOk);
      char text[16];
      std::snprintf(buf, sizeof buf, "\nTablebases DTM: %s (%d)", uci_value(text, dtm), dtmOk);
      out += buf;
    }
  }
  out += "\n";
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
}

bool read_line(FILE* in, char** buf, size_t* size) {
  if (!*size) {
    *size = 100;
    *buf = static_cast<char*>(std::malloc(*size));
  }
  size_t n = 0;
  int c;
  while ((c = std::getc(in)) != EOF) {
    if (n + 1 >= *size) {
      *size = n + 101;
      *buf = static_cast<char*>(std::realloc(*buf, *size));
    }
    (*buf)[n++] = char(c);
    if (c == '\n') break;
  }
  (*buf)[n] = 0;
  if (n && (*buf)[n - 1] == '\n') (*buf)[--n] = 0;
  return n > 0 || c != EOF;
}

void uci_loop(int argc, char** argv) {
  PositionPtr root(position_new(ROOT_STATES, ROOT_MOVES));
  Position* pos = root.get();
  char start[] = "startpos";
  position(pos, start);

  // Command-line mode: the arguments joined by spaces form one command.
  size_t size = 1;
  for (int i = 1; i < argc; i++) size += std::strlen(argv[i]) + 1;
  if (size < 1024) size = 1024;
  char* line = static_cast<char*>(std::malloc(size));
  line[0] = 0;
  for (int i = 1; i < argc; i++) {
    std::strcat(line, argv[i]);
    std::strcat(line, " ");
  }
  // The joined text ends in a space, which would make a value "true " or a button name "Clear Hash ".
  if (argc > 1) line[std::strlen(line) - 1] = 0;

  // An interactive bench runs on its own thread so that stop and quit reach it and isready is
  // answered; every other command waits for it. The end of input waits for it too, so a piped
  // "bench" still gives its figures.
  std::thread bench;
  std::string benchArgs;
  auto finish_bench = [&](bool stop) {
    if (!bench.joinable()) return;
    if (stop) bench_stop();
    bench.join();
  };

  bool quit = false, argsDone = false;
  while (!quit) {
    bool endOfInput = false;
    if ((argc == 1 || argsDone) && !read_line(stdin, &line, &size)) {
      std::strcpy(line, "quit");
      endOfInput = true;
    }

    if (!endOfInput) debug_log_input(line);
    char* cmd = line;
    while (is_blank(*cmd)) cmd++;
    char* args = cmd;
    while (*args && !is_blank(*args)) args++;
    if (*args) *args++ = 0;
    while (is_blank(*args)) args++;

    const bool benchRunning = bench.joinable();
    const bool keepsBench = !std::strcmp(cmd, "isready") || !std::strcmp(cmd, "ponderhit");
    if (benchRunning && !keepsBench)
      finish_bench(!endOfInput && (!std::strcmp(cmd, "quit") || !std::strcmp(cmd, "stop")));

    bool ending = false;
    if (!std::strcmp(cmd, "quit")) {
      stop_search();
      quit = true;
    } else if (!std::strcmp(cmd, "stop")) {
      stop_search();
      ending = true;
    } else if (!std::strcmp(cmd, "ponderhit")) {
      if (!benchRunning) ponderhit();
      ending = true;
    } else if (!std::strcmp(cmd, "uci")) {
      flockfile(stdout);
      std::printf("id name ");
      print_engine_info(true);
      std::printf("\n");
      print_options();
      std::printf("uciok\n");
      std::fflush(stdout);
      funlockfile(stdout);
    } else if (!std::strcmp(cmd, "ucinewgame")) {
      end_search();
      process_delayed_settings();
      search_clear();
    } else if (!std::strcmp(cmd, "isready")) {
      // During a search or a bench the answer comes at once; the settings wait for the next go.
      if (!benchRunning && !search_running()) process_delayed_settings();
      std::printf("readyok\n");
      std::fflush(stdout);
    } else if (!std::strcmp(cmd, "go")) {
      go(pos, args);
    } else if (!std::strcmp(cmd, "position")) {
      position(pos, args);
    } else if (!std::strcmp(cmd, "setoption")) {
      // The search threads read the options and the tables and books their handlers replace.
      end_search();
      setoption(args);
    } else if (!std::strcmp(cmd, "bench")) {
      end_search();
      if (argc > 1) {
        benchmark(pos, args);
      } else {
        benchArgs = args;
        bench_clear_stop();
        bench = std::thread([pos, &benchArgs] { benchmark(pos, benchArgs.data()); });
      }
    } else if (!std::strcmp(cmd, "d")) {
      flockfile(stdout);
      print_pos(pos);
      funlockfile(stdout);
    } else if (!std::strcmp(cmd, "perft")) {
      end_search();
      perft_command(pos, split_tokens(args).empty() ? std::string_view() : split_tokens(args)[0]);
    } else if (!std::strcmp(cmd, "eval")) {
      // Before the first isready no network is in memory yet: load the one the next isready would.
      if (!search_running() && !nnue_loaded()) network_init_from_options();
      flockfile(stdout);
      print_eval(pos);
      funlockfile(stdout);
    } else if (!std::strcmp(cmd, "compiler")) {
      print_compiler_info();
    } else if (!std::strcmp(cmd, "help") || !std::strcmp(cmd, "--help") || !std::strcmp(cmd, "-h")) {
      print_usage();
    } else if (!std::strcmp(cmd, "--version")) {
      // The banner is the version; main leaves out its own for this command.
      print_engine_info(false);
    } else {
      std::printf("Unknown command: %s %s\n", printable_text(cmd).c_str(), printable_text(args).c_str());
      std::fflush(stdout);
    }
    // In command-line mode one command runs; a search that only `stop` can end keeps the input
    // open until stop, ponderhit, quit or its end.
    if (argc > 1) {
      bool openEnded = Threads.searching && (Limits.infinite || Threads.pondering.load());
      if (!openEnded || (argsDone && ending)) break;
      argsDone = true;
    }
  }

  finish_bench(false);
  if (Threads.searching) thread_wait_until_sleeping(Threads.pos[0]);
  std::free(line);
}
