// The record of one node's shared locals, and the steps of the search that run on the node's
// behalf outside the move loop: cut-off tests that search or probe, and the history updates.
#pragma once

#include "board/position.h"
#include "search/tt.h"

// The locals of one node that its helpers share, filled in as the node learns them.
struct Node {
  Position* pos;
  PlyState* ss;
  Key posKey;
  TTEntry* tte;
  Move ttMove;
  Value ttValue;
  Value beta;   // after mate-distance pruning
  Depth depth;  // after internal iterative reduction once the move loop starts
  Square prevSq;
  bool pvNode, cutNode, inCheck, improving, formerPv, ttCapture, otherThread;
  Value singularBeta;
  Depth singularDepth;
  PieceSquareStats *c1, *c2, *c4, *c6;  // continuation tables of plies 1, 2, 4 and 6 above
};

// One move of the move loop.
struct MoveFacts {
  Move move;
  Piece movedPiece;
  Square to;
  bool captureOrPromotion, givesCheck;
};

// Moves searched without becoming the best: they are punished in the histories.
struct SearchedMoves {
  Move captures[32], quiets[64];
  int captureCount = 0, quietCount = 0;
};

// Result of the tablebase probe inside the tree.
struct TbProbe {
  bool cutoff;  // return `value` at once
  Value value;
  bool win, loss;  // continue the search with this knowledge (PV)
};

// The tablebase probe inside the tree (not at the root); stores what it learns in the table.
TbProbe tablebase_probe(const Node& n, Value alpha);
// Null-move pruning with verification at high depth; VALUE_NONE when it does not cut.
Value null_move_search(Position* pos, PlyState* ss, Value beta, Depth depth, Value eval, bool cutNode);
// ProbCut: a good capture that beats beta by a margin in a reduced search; VALUE_NONE when none does.
Value probcut(const Node& n);
// Singular extension test on the TT move: sets *extension and *singularQuietLMR, or returns the
// value the node must return at once (VALUE_NONE when it goes on).
Value singular_test(const Node& n, Move move, int* extension, bool* singularQuietLMR);

// A TT cut-off still teaches the histories: the move that caused it, or the one that failed.
void tt_cutoff_stats(const Node& n);
// Root bookkeeping after a move's search: its score, depth reached and line.
void update_root_move(Position* pos, PlyState* ss, Move move, Value value, Value alpha, int moveCount);
// History updates when the node is done.
void update_stats_at_end(const Node& n, Move bestMove, Value bestValue, const SearchedMoves& searched);
