// What a node of the alpha-beta search hands its helpers. The records are small and passed by
// value, so they travel in registers and the node's own locals never have to live in memory.
#pragma once

#include "board/position.h"
#include "search/tt.h"

// The table entry of a node, the key it was read under (a singular test reads the position under
// another), and the stored value (VALUE_NONE without one) and move.
struct NodeTT {
  TTEntry* entry;
  Key key;
  Value value;
  Move move;
};

// Facts of a node that hold for all its moves; depth is after the internal iterative reduction.
struct NodeFacts {
  Depth depth;
  Value beta;
  bool inCheck, improving, cutNode;
  bool otherThread;  // another thread searches this position
  bool formerPv;     // a non-PV node that lies or lay on a PV
  bool ttCapture;    // the TT move is a capture or promotion
};
static_assert(sizeof(NodeFacts) == 16, "two registers");

// A move of the loop, before it is made.
struct MoveFacts {
  Move move;
  Piece movedPiece;
  bool captureOrPromotion, givesCheck;
};
static_assert(sizeof(MoveFacts) == 12, "two registers");

// The move loop so far.
struct MoveLoop {
  int moveCount;
  Value bestValue;
  bool moveCountPruning;  // late quiet moves are skipped
  bool singularQuietLMR;  // the TT move is a singular quiet move
};
static_assert(sizeof(MoveLoop) == 12, "two registers");

// The moves a node searched that did not raise alpha, for the history penalties at its end.
struct SearchedMoves {
  Move captures[32], quiets[64];
  int captureCount = 0, quietCount = 0;
  void add(Move m, bool captureOrPromotion) {
    if (captureOrPromotion && captureCount < 32)
      captures[captureCount++] = m;
    else if (!captureOrPromotion && quietCount < 64)
      quiets[quietCount++] = m;
  }
};
