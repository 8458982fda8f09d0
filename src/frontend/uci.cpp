#include "frontend/uci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/fen_check.h"
#include "board/position_alloc.h"
#include "eval/eval_trace.h"
#include "frontend/bench.h"
#include "frontend/limits.h"
#include "frontend/options.h"
#include "frontend/uci_text.h"
#include "moves/movegen.h"
#include "nnue/nnue.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/threads.h"
#include "tablebases/tbprobe.h"

SearchLimits Limits;

namespace {

constexpr int ROOT_STATES = 215;
constexpr int ROOT_MOVES = 1000;
constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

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
Move find_move(Position* pos, char* token) {
  if (std::strlen(token) == 5) token[4] = char(std::tolower(static_cast<unsigned char>(token[4])));
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  char buf[8];
  for (ScoredMove* m = list; m < end; m++)
    if (!std::strcmp(token, uci_move(buf, m->move, pos->isChess960))) return m->move;
  return MOVE_NONE;
}

// Perft runs through the bench machinery on the current position, with the hash and thread options.
void perft_command(Position* pos, int depth) {
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d current perft", option_value(OPTION_HASH), option_value(OPTION_THREADS),
                depth);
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
  if (!Threads.searching) return;
  Threads.stopRequested.exchange(true);
  std::lock_guard<std::mutex> pool(Threads.poolLock);
  if (Threads.awaitingStop) {
    Threads.awaitingStop = false;
    thread_wake_up(Threads.pos[0], THREAD_SIGNAL);
  }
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

void go(Position* pos, char* str) {
  end_search();
  process_delayed_settings();
  std::memset(&Limits, 0, sizeof(Limits));
  Limits.startTime = time_now_ms();
  bool ponder = false;

  char* cursor = str;
  for (char* token; (token = next_token(&cursor));) {
    auto value = [&]() {
      char* v = next_token(&cursor);
      return v ? std::atoi(v) : 0;
    };
    if (!std::strcmp(token, "searchmoves")) {
      // Tokens beyond the list's capacity are ignored.
      while ((token = next_token(&cursor)))
        if (Limits.searchMoveCount < MAX_MOVES) Limits.searchMoves[Limits.searchMoveCount++] = find_move(pos, token);
    } else if (!std::strcmp(token, "wtime"))
      Limits.clock[WHITE] = value();
    else if (!std::strcmp(token, "btime"))
      Limits.clock[BLACK] = value();
    else if (!std::strcmp(token, "winc"))
      Limits.increment[WHITE] = value();
    else if (!std::strcmp(token, "binc"))
      Limits.increment[BLACK] = value();
    else if (!std::strcmp(token, "movestogo"))
      Limits.movesToGo = value();
    else if (!std::strcmp(token, "depth"))
      Limits.depthLimit = value();
    else if (!std::strcmp(token, "nodes"))
      Limits.nodeLimit = value();
    else if (!std::strcmp(token, "movetime"))
      Limits.moveTime = value();
    else if (!std::strcmp(token, "mate"))
      Limits.mateLimit = value();
    else if (!std::strcmp(token, "infinite"))
      Limits.infinite = true;
    else if (!std::strcmp(token, "ponder"))
      ponder = true;
    else if (!std::strcmp(token, "perft")) {
      perft_command(pos, value());
      return;
    }
  }
  start_thinking(pos, ponder);
}

void ponderhit() {
  Threads.pondering.exchange(false);
  if (Threads.stopAfterPonderhit) Threads.stopRequested.exchange(true);
  std::lock_guard<std::mutex> pool(Threads.poolLock);
  if (Threads.awaitingStop) {
    Threads.stopRequested.exchange(true);
    Threads.awaitingStop = false;
    thread_wake_up(Threads.pos[0], THREAD_SIGNAL);
  }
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
    int applied = 0;
    for (char* token; (token = next_token(&moves));) {
      Move m = find_move(pos, token);
      if (!m) break;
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

  bool quit = false, argsDone = false;
  while (!quit) {
    if ((argc == 1 || argsDone) && !read_line(stdin, &line, &size)) std::strcpy(line, "quit");

    char* cmd = line;
    while (is_blank(*cmd)) cmd++;
    char* args = cmd;
    while (*args && !is_blank(*args)) args++;
    if (*args) *args++ = 0;
    while (is_blank(*args)) args++;

    bool ending = false;
    if (!std::strcmp(cmd, "quit")) {
      stop_search();
      quit = true;
    } else if (!std::strcmp(cmd, "stop")) {
      stop_search();
      ending = true;
    } else if (!std::strcmp(cmd, "ponderhit")) {
      ponderhit();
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
      // During a search the answer comes at once; the settings wait for the next go.
      if (!search_running()) process_delayed_settings();
      std::printf("readyok\n");
      std::fflush(stdout);
    } else if (!std::strcmp(cmd, "go")) {
      go(pos, args);
    } else if (!std::strcmp(cmd, "position")) {
      position(pos, args);
    } else if (!std::strcmp(cmd, "setoption")) {
      setoption(args);
    } else if (!std::strcmp(cmd, "bench")) {
      end_search();
      benchmark(pos, args);
    } else if (!std::strcmp(cmd, "d")) {
      flockfile(stdout);
      print_pos(pos);
      funlockfile(stdout);
    } else if (!std::strcmp(cmd, "perft")) {
      end_search();
      perft_command(pos, std::atoi(args));
    } else if (!std::strcmp(cmd, "eval")) {
      // Before the first isready no network is in memory yet: load the one the next isready would.
      if (!search_running() && !nnue_loaded()) nnue_init();
      flockfile(stdout);
      print_eval(pos);
      funlockfile(stdout);
    } else if (!std::strcmp(cmd, "compiler")) {
      print_compiler_info();
    } else {
      std::printf("Unknown command: %s %s\n", cmd, args);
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

  if (Threads.searching) thread_wait_until_sleeping(Threads.pos[0]);
  std::free(line);
}
