/*
 * Counts the leaves of the legal move tree by playing a move, counting below it and undoing it.
 * perft handles the root and prints each move's share, while perft_helper recurses. Each ply
 * records its list's end in moveListEnd, where the next ply starts its own list.
 */
#include "frontend/perft.h"

#include <cstdio>

#include "board/notation.h"
#include "moves/movegen.h"

// Lists of one path lie one after another in the move buffer; the last ply is only counted.
uint64_t perft_helper(Position* pos, int depth) {
  PlyState* st = pos->state;
  ScoredMove* list = (st - 1)->moveListEnd;
  ScoredMove* end = generate_legal(pos, list);
  st->moveListEnd = end;
  uint64_t nodes = 0;
  for (ScoredMove* m = list; m < end; m++) {
    do_move(pos, m->move, gives_check(pos, m->move));
    // With one ply left, the number of generated moves is the leaf count, so none of them is
    // played.
    if (depth == 2)
      nodes += uint64_t(generate_legal(pos, end) - end);
    else
      nodes += perft_helper(pos, depth - 1);
    undo_move(pos, m->move);
  }
  return nodes;
}

uint64_t perft(Position* pos, int depth) {
  ScoredMove* list = pos->moveBuffer;
  ScoredMove* end = generate_legal(pos, list);
  pos->state->moveListEnd = end;
  uint64_t total = 0;
  char buf[16];
  for (ScoredMove* m = list; m < end; m++) {
    // At depth 1 each root move is itself a leaf.
    uint64_t count = 1;
    if (depth >= 2) {
      do_move(pos, m->move, gives_check(pos, m->move));
      count = depth == 2 ? uint64_t(generate_legal(pos, end) - end) : perft_helper(pos, depth - 1);
      undo_move(pos, m->move);
    }
    std::printf("%s: %llu\n", uci_move(buf, m->move, pos->isChess960), (unsigned long long)count);
    total += count;
  }
  std::fflush(stdout);
  return total;
}
