// Fuzzes a FEN text followed by move texts, as the `position` command reads them, then checks the
// position it leaves: its FEN read back gives the same keys, every legal move passes the legality
// tests, announces check exactly when it checks and is undone cleanly; perft 2 and a search of a
// few hundred nodes follow and the search answers with one of the legal moves.
//
// Input: the first line is the FEN, the rest are move texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/position_alloc.h"
#include "board/root_moves.h"
#include "frontend/perft.h"
#include "frontend/uci.h"
#include "fuzz_support.h"
#include "moves/movegen.h"
#include "search/driver.h"
#include "search/limits.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

constexpr int ROOT_STATES = 215;  // as the command loop keeps them
constexpr int ROOT_MOVES = 1000;
constexpr uint64_t SEARCH_NODES = 300;

bool in_list(const ScoredMove* begin, const ScoredMove* end, Move m) {
  for (const ScoredMove* p = begin; p < end; p++)
    if (p->move == m) return true;
  return false;
}

// Keys and FEN survive a round trip through the FEN text.
void check_fen_round_trip(const Position* pos) {
  char fen[128], again[128];
  pos_fen(pos, fen);
  PositionPtr fresh(position_new(8, MAX_MOVES));
  fresh->state = fresh->stateStack + 4;
  pos_set(fresh.get(), fen, pos->isChess960);
  pos_fen(fresh.get(), again);
  FUZZ_CHECK(!std::strcmp(fen, again));
  FUZZ_CHECK(fresh->state->pawnKey == pos->state->pawnKey);
  FUZZ_CHECK(fresh->state->materialKey == pos->state->materialKey);
  FUZZ_CHECK(fresh->state->checkers == pos->state->checkers);
}

void check_moves(Position* pos) {
  PlyState* st = pos->state;
  ScoredMove* list = (st - 1)->moveListEnd;
  ScoredMove* end = generate_legal(pos, list);
  st->moveListEnd = end;
  const Key key = st->key;
  for (ScoredMove* m = list; m < end; m++) {
    FUZZ_CHECK(is_pseudo_legal(pos, m->move));
    FUZZ_CHECK(is_legal(pos, m->move));
    const bool check = gives_check(pos, m->move);
    do_move(pos, m->move, check);
    FUZZ_CHECK(bool(pos->state->checkers) == check);
    undo_move(pos, m->move);
    FUZZ_CHECK(pos->state->key == key);
  }
}

// A search of a few hundred nodes on one thread; its move is legal (or none when there is none).
void check_search(Position* pos) {
  Limits = {};
  Limits.nodeLimit = SEARCH_NODES;
  Limits.startTime = time_now_ms();
  start_thinking(pos, false);
  thread_wait_until_sleeping(Threads.pos[0]);
  ScoredMove list[MAX_MOVES];
  ScoredMove* end = generate_legal(pos, list);
  const RootMoves* rm = Threads.pos[0]->rootMoves;
  if (end == list) return;
  FUZZ_CHECK(rm->size > 0 && rm->move[0].pvSize > 0);
  FUZZ_CHECK(in_list(list, end, rm->move[0].pv[0]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Position* root = position_new(ROOT_STATES, ROOT_MOVES);
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return 0;  // a command line cannot hold one
  const size_t newline = text.find('\n');
  std::string command = "fen " + text.substr(0, newline);
  if (newline != std::string::npos) command += " moves " + text.substr(newline + 1);
  for (char& c : command)
    if (c == '\n' || c == '\r') c = ' ';

  std::string buffer = command;
  if (!position(root, buffer.data())) return 0;
  check_fen_round_trip(root);
  check_moves(root);
  perft_helper(root, 2);
  check_search(root);
  return 0;
}
