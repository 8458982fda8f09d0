// A term-by-term breakdown of the classical evaluation, for the `eval` command and the tests.
#pragma once

#include "board/position.h"
#include "board/types.h"

enum EvalTerm : int {
  TERM_MATERIAL,   // piece-square sums, material included
  TERM_IMBALANCE,  // total only
  TERM_PAWNS,
  TERM_KNIGHTS,
  TERM_BISHOPS,
  TERM_ROOKS,
  TERM_QUEENS,
  TERM_MOBILITY,
  TERM_KING_SAFETY,
  TERM_THREATS,
  TERM_PASSED,
  TERM_SPACE,
  TERM_CONTEMPT,  // total only
  TERM_WINNABLE,  // total only: the correction of both halves
  TERM_NB
};

struct EvalTrace {
  Score part[TERM_NB][2];  // [term][colour]: that colour's share, from its own point of view
  Score total[TERM_NB];    // [term]: what the term adds to the score, from White's point of view
  bool hasParts[TERM_NB];  // [term]: the term is computed per colour
  bool computed[TERM_NB];  // [term]: false when a lazy exit or a material condition skipped it
  int lazyExit;            // 0 none, 1 first, 2 second lazy exit
  int evalIndex;           // specialised evaluation function that decided the value, 0 if none
  int phase;
  int scaleFactor;
  Score finalScore;  // after the winnable correction, before scaling; White's point of view
  Value whiteValue;  // the classical value from White's point of view, tempo included
  Value classical;   // evaluate_classical: side to move's point of view
};

const char* eval_term_name(EvalTerm t);

// evaluate_classical with every term recorded; same result, same table updates.
Value evaluate_classical_trace(Position* pos, EvalTrace* trace);

// Fills `trace` for the position using private material and pawn tables, so that nothing
// the search relies on changes. Returns evaluate_classical.
Value eval_trace(Position* pos, EvalTrace* trace);

// Prints the breakdown of the position to standard output.
void print_eval(Position* pos);
