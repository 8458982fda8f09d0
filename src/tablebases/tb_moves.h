// Move lists and move making shared by the tablebase wrappers, which search small trees on the
// thread's own state stack.
#pragma once

#include "board/position.h"
#include "moves/movegen.h"

// The moves that can decide a result before the table is consulted: all evasions in check,
// otherwise the captures with every under-promotion that captures. The list starts at the
// previous ply's end and is recorded as the current ply's list.
ScoredMove* tb_capture_list(Position* pos);

// A listed move that the stored values do not account for: a legal capture or en passant.
inline bool tb_counts_as_capture(const Position* pos, Move m) { return is_capture(pos, m) && is_legal(pos, m); }

inline void tb_make(Position* pos, Move m) { do_move(pos, m, gives_check(pos, m)); }

// The side to move is in check with no legal move.
bool tb_is_mated(Position* pos);
