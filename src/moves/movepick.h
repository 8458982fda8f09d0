// The staged move picker: hands a node its moves one at a time, best first, generating lazily.
#pragma once

#include "board/position.h"

// Stages; callers set the first one and add 1 to skip the TT move.
enum PickerStage : uint8_t {
  MAIN_TT,
  CAPTURE_INIT,
  GOOD_CAPTURE,
  SECOND_KILLER,
  COUNTER_MOVE,
  QUIET_INIT,
  QUIET,
  BAD_CAPTURE,
  EVASION_TT,
  EVASION_INIT,
  EVASION,
  QSEARCH_TT,
  QCAPTURE_INIT,
  QCAPTURE,
  QCHECK,
  PROBCUT_TT,
  PROBCUT_INIT,
  PROBCUT
};

// The picker of the current node (pos->state); its list starts where the previous ply's ends.
// The continuation tables of the plies 1, 2, 4 and 6 above the node must be set.
// Main search and nodes in check: depth, ply, killers, counter move of the previous move.
void mp_init_main(Position* pos, Move ttMove, Depth depth);
// Quiescence: the TT move only when it is searched at this depth; recaptures from depth -5 on.
void mp_init_qsearch(Position* pos, Move ttMove, Depth depth);
// ProbCut: captures passing the exchange threshold; the TT move only when it is one of them.
void mp_init_probcut(Position* pos, Move ttMove, Value threshold);

// The next move, or 0 when there are no more. With skipQuiets the quiet stages yield nothing.
Move next_move(Position* pos, bool skipQuiets);

// Whether the move buffer has room for a full list at the current node. Without it the picker
// generates nothing (only a pseudo-legal TT move is returned), so a caller treats the node like
// one at the maximum ply instead of reading "no moves" as mate or stalemate.
bool mp_has_room(const Position* pos);
