// The search driver: turns `go` into a `bestmove` answer.
#pragma once

#include "board/position.h"
#include "board/root_moves.h"

// What the main thread remembers from one search to the next.
struct MainThreadRecord {
  double previousTimeReduction;  // 1.0 after search_clear
  Value previousScore;           // VALUE_INFINITE (none) after search_clear
  Value recentScores[4];
};

extern MainThreadRecord mainThread;
// The contempt of the current search in internal units.
extern int base_ct;

// Forgets what the driver carried from game to game: the nodestime bank, the previous score and
// time reduction. Part of search_clear.
void driver_clear_state();

// Starts a search of the position with the limits in Limits; returns at once.
void start_thinking(Position* pos, bool ponder);
// The work of the main search thread and of every other search thread.
void mainthread_search();
void thread_search(Position* pos);

// Prepares the search stack around the position's current state (the root): clean search
// fields for the plies around it, sentinel histories before it, ply numbers, the root's PV
// buffer (MAX_PLY + 1 moves).
void search_stack_init(Position* pos, Move* rootPv);

// One `info` line per MultiPV line of this thread's root moves.
void uci_print_pv(Position* pos, int depth, Value alpha, Value beta);
// After the search: makes the best thread's first root move the record that speaks for the move
// played (the last completed iteration's, when that iteration chose the same move), with a reply
// for ponder when one is known; returns the depth of that record.
int settle_played_move(Position* best);
// The line printed last before bestmove: the first root move of the thread, exact (no bound mark).
void uci_print_final_pv(Position* best, int depth);

// Root bookkeeping after a root move's search (ss is the root's state): its score, the depth
// reached and its line when it is the first or beat alpha, else a score below every other.
void update_root_move(Position* pos, PlyState* ss, Move move, Value value, Value alpha, int moveCount);

// Insertion sort into descending order of (tablebaseRank, score, previousScore); equal
// records keep their order.
void stable_sort(RootMove* records, int count);
