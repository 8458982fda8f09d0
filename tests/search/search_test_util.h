// Shared set-up of the search tests: a pool with one thread, a small table, classical
// evaluation, and a way to run a whole search and read its output.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/notation.h"
#include "board/position_alloc.h"
#include "eval/evaluate.h"
#include "frontend/options.h"
#include "moves/movegen.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support.h"
#include "tablebases/tbprobe.h"

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = settings;
    savedNNUE = useNNUE;
    options_init();
    threads_set_number(1);
    settings.largePages = false;
    settings.ttSize = 16;
    tt_allocate(16);
    search_clear();
    driver_clear_state();
    Limits = {};
    useNNUE = 2;
    TB_Cardinality = 0;
  }
  void TearDown() override {
    tt_free();
    threads_set_number(0);
    settings = saved;
    useNNUE = savedNNUE;
    Limits = {};
    options_init();
  }

  // Searches the position with the limits already in Limits; returns what the search printed.
  std::string think(const std::string& fen, bool chess960 = false) {
    PositionPtr root = make_position(fen, chess960);
    root->rootKeyXor = root->state->key;  // as `position` leaves it for a position without history
    Limits.startTime = time_now_ms();
    ::testing::internal::CaptureStdout();
    start_thinking(root.get(), false);
    thread_wait_until_sleeping(Threads.pos[0]);
    return ::testing::internal::GetCapturedStdout();
  }

  // The main thread's position set up as a search root, for calling the node searches directly.
  Position* node_position(const std::string& fen) {
    Position* pos = Threads.pos[0];
    pos->state = pos->stateStack + 10;
    pos_set(pos, fen.c_str(), false);
    search_stack_init(pos, rootPv);
    pos->nodes = 0;
    Threads.stopRequested = false;
    return pos;
  }

  // Plays moves given in UCI notation on a node position, as the search would.
  void play(Position* pos, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      ScoredMove list[MAX_MOVES];
      ScoredMove* end = generate_legal(pos, list);
      Move found = MOVE_NONE;
      char buf[8];
      for (ScoredMove* p = list; p < end; p++)
        if (std::string(uci_move(buf, p->move, pos->isChess960)) == text) found = p->move;
      ASSERT_NE(found, MOVE_NONE) << text;
      pos->state->currentMove = found;
      pos->state->contTable = cmh_sentinel(pos);
      pos->state->moveListEnd = (pos->state - 1)->moveListEnd;  // the child's list starts here
      do_move(pos, found, gives_check(pos, found));
    }
    pos->state->pv = pos->state[-pos->state->ply].pv;  // the root's buffer serves the node
  }

  static const RootMove& best_root_move() { return Threads.pos[0]->rootMoves->move[0]; }

  static std::string move_text(Move m, bool chess960 = false) {
    char buf[8];
    return uci_move(buf, m, chess960);
  }

  // The last line of the output that starts with prefix.
  static std::string last_line(const std::string& out, const std::string& prefix) {
    std::string last;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      if (line.rfind(prefix, 0) == 0) last = line;
      start = end + 1;
    }
    return last;
  }

  Settings saved;
  int savedNNUE = 0;
  Move rootPv[MAX_PLY + 1];
};
