// Retrograde solving of one material: distance to mate without the fifty-move rule, then the
// win/draw/loss classes under the fifty-move rule from the distance to the next zeroing move.
#pragma once

#include "table_set.h"
#include "work_pool.h"

constexpr int FIFTY_MOVE_PLIES = 100;

// Solves a material whose dependencies are all in the set, adds it to the set and returns it.
// With progress, reports the phases on standard error. fiftyPlies is the rule's count of plies
// without a capture or pawn move (another count only for tests of the rule's classes).
const Table* solve_material(const Material& m, TableSet* set, WorkPool* pool, bool progress,
                            int fiftyPlies = FIFTY_MOVE_PLIES);

// Positions where the solved values break the rules that define them (0 for a sound table):
// checkmates 0, a win one ply more than the fastest move into a lost position, a loss one ply
// more than the slowest move, draws with no move into a loss and none into a draw when lost; the
// fifty-move classes agree in sign with the distance.
uint64_t table_inconsistencies(const Table& t, const TableSet& set, WorkPool* pool);
